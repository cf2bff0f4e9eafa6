#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, one after the other, on a copy of
# its seed corpus; prints each target's executions and coverage.
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
# FUZZ_CORPUS_OUT=dir keeps the grown corpora there (one folder per target) instead of discarding them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(state_fuzzer preset_fuzzer clap_process_fuzzer clap_params_fuzzer clap_state_fuzzer)
fi

bash "$root/scripts/build.sh" fuzz "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A failing input is kept here for reproduction.
artifacts="$root/build/fuzz/artifacts"
mkdir -p "$artifacts"

for target in "${targets[@]}"; do
  corpus="$root/tools/fuzz/corpus/${target%_fuzzer}"
  grown="${FUZZ_CORPUS_OUT:-$work}/$target"
  mkdir -p "$grown"
  echo "fuzz: $target for ${seconds}s"
  log="$work/$target.log"
  if ! "$root/build/fuzz/tools/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$grown" "$corpus" >"$log" 2>&1; then
    grep -v "^    #[0-9]* 0x" "$log" | tail -n 60 >&2
    grep -m 40 "^    #[0-9]* 0x" "$log" >&2 || true
    echo "fuzz: $target failed" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  last=$(grep -E "^#[0-9]+" "$log" | tail -n 1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  units=$(sed -n 's/.*corp: \([0-9]*\).*/\1/p' <<<"$last")
  echo "fuzz: $target: ${runs:-?} runs in ${seconds}s, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${units:-?} inputs"
done
