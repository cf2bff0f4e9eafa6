#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [release|asan|tsan|fuzz] [extra ninja targets...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
shift || true

bash "$root/scripts/setup.sh"

# Every scripted build treats warnings as errors: the tree builds without any.
args=(-G Ninja -S "$root" -B "$root/build/$flavour" -DVELMORA_WERROR=ON)
case "$flavour" in
  release) args+=(-DCMAKE_BUILD_TYPE=Release) ;;
  debug)   args+=(-DCMAKE_BUILD_TYPE=Debug) ;;
  asan)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_BUILD_BENCHMARKS=OFF) ;;
  tsan)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON -DVELMORA_BUILD_BENCHMARKS=OFF
                  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  fuzz)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=ON
                  -DVELMORA_BUILD_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown flavour '$flavour'" >&2; exit 2 ;;
esac

# Configure when the folder is new or its options differ from those of its last configure.
stamp="$root/build/$flavour/.configured-with"
if [ ! -f "$root/build/$flavour/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${args[*]}" ]; then
  cmake "${args[@]}" >/dev/null
  printf '%s' "${args[*]}" > "$stamp"
fi
cmake --build "$root/build/$flavour" -- "$@"
