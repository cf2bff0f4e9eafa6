#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on a copy of its seed corpus.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}

bash "$root/scripts/build.sh" fuzz state_fuzzer preset_fuzzer

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A failing input is kept here for reproduction.
artifacts="$root/build/fuzz/artifacts"
mkdir -p "$artifacts"

for target in state_fuzzer preset_fuzzer; do
  corpus="$root/tools/fuzz/corpus/${target%_fuzzer}"
  mkdir -p "$work/$target"
  echo "fuzz: $target for ${seconds}s"
  log="$work/$target.log"
  if ! "$root/build/fuzz/tools/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$work/$target" "$corpus" >"$log" 2>&1; then
    grep -v "^    #[0-9]* 0x" "$log" | tail -n 60 >&2
    grep -m 40 "^    #[0-9]* 0x" "$log" >&2 || true
    echo "fuzz: $target failed" >&2
    exit 1
  fi
  tail -n 12 "$log"
done
