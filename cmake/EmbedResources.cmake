# velmora_add_resources(<target> NAMESPACE <ns> HEADER <name.h>
#                       ENTRIES <symbol> <original file name> <path> [<symbol> <name> <path>]...)
# Builds a static library <target> whose header <name.h> declares each file as a byte array.
add_executable(embed_resources ${CMAKE_SOURCE_DIR}/tools/embed/embed_resources.cpp)

function(velmora_add_resources target)
  cmake_parse_arguments(ARG "" "NAMESPACE;HEADER" "ENTRIES" ${ARGN})
  set(outDir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(header "${outDir}/${ARG_HEADER}")
  get_filename_component(stem "${ARG_HEADER}" NAME_WE)
  set(source "${outDir}/${stem}.cpp")
  set(depends "")
  list(LENGTH ARG_ENTRIES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 2 ${last} 3)
    list(GET ARG_ENTRIES ${i} path)
    list(APPEND depends "${path}")
  endforeach()
  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outDir}"
    COMMAND embed_resources "${header}" "${source}" "${ARG_NAMESPACE}" ${ARG_ENTRIES}
    DEPENDS embed_resources ${depends}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${source}" "${header}")
  target_include_directories(${target} PUBLIC "${outDir}")
endfunction()
