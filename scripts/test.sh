#!/usr/bin/env bash
# Builds the project and runs every test.   scripts/test.sh [release|asan|tsan]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}

bash "$root/scripts/build.sh" "$flavour"
cd "$root/build/$flavour"
ctest --output-on-failure -j "$(nproc)"
