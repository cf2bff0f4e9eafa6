# JUCE 9 as ordinary CMake targets. The modules are added with juce_add_modules and compiled once
# into the static library velmora_juce; nothing here runs juceaide.

if(VELMORA_USE_SYSTEM_JUCE)
  find_package(JUCE 9 CONFIG REQUIRED)
else()
  # Resolve links so that every checkout sharing one unpacked JUCE compiles it under one path.
  get_filename_component(VELMORA_JUCE_DIR "${VELMORA_JUCE_DIR}" REALPATH)
  if(NOT EXISTS "${VELMORA_JUCE_DIR}/cmake/JUCEModuleSupport.cmake")
    message(FATAL_ERROR "JUCE 9 not found in ${VELMORA_JUCE_DIR}: run scripts/setup.sh first")
  endif()
  include("${VELMORA_JUCE_DIR}/cmake/JUCEModuleSupport.cmake")
  juce_add_modules(ALIAS_NAMESPACE juce
    "${VELMORA_JUCE_DIR}/modules/juce_core"
    "${VELMORA_JUCE_DIR}/modules/juce_events"
    "${VELMORA_JUCE_DIR}/modules/juce_data_structures"
    "${VELMORA_JUCE_DIR}/modules/juce_graphics"
    "${VELMORA_JUCE_DIR}/modules/juce_gui_basics"
    "${VELMORA_JUCE_DIR}/modules/juce_gui_extra"
    "${VELMORA_JUCE_DIR}/modules/juce_audio_basics"
    "${VELMORA_JUCE_DIR}/modules/juce_audio_formats"
    "${VELMORA_JUCE_DIR}/modules/juce_audio_devices"
    "${VELMORA_JUCE_DIR}/modules/juce_audio_processors_headless"
    "${VELMORA_JUCE_DIR}/modules/juce_audio_processors"
    "${VELMORA_JUCE_DIR}/modules/juce_audio_utils")
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(VELMORA_IMAGE_LIBS REQUIRED IMPORTED_TARGET libjpeg libpng zlib)

add_library(velmora_juce STATIC)
target_link_libraries(velmora_juce
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_gui_extra
  PUBLIC
    PkgConfig::VELMORA_IMAGE_LIBS
    pthread dl rt)

target_compile_definitions(velmora_juce PUBLIC
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_FLAC=0
  JUCE_USE_OPUS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WEBP=0
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OPUS_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_WEBPLIB_CODE=0
  JUCE_ALSA=0
  JUCE_JACK=0
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_ARA=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_CATCH_UNHANDLED_EXCEPTIONS=0
  JUCE_USE_XSHM=1
  $<$<CONFIG:Debug>:DEBUG=1>
  $<$<CONFIG:Debug>:_DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

# Users of velmora_juce see the module headers and the configuration above, but do not compile
# the module sources again.
target_include_directories(velmora_juce INTERFACE
  $<TARGET_PROPERTY:velmora_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(velmora_juce INTERFACE
  $<TARGET_PROPERTY:velmora_juce,COMPILE_DEFINITIONS>)
# JUCE's own sources are not ours to warn about.
target_compile_options(velmora_juce PRIVATE -w)
set_target_properties(velmora_juce PROPERTIES CXX_VISIBILITY_PRESET hidden)
