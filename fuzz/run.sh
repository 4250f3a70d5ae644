#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for SECONDS (default 30) on a scratch copy of
# its seeds, all targets at once. Fails when any target finds a crash or a broken property; the
# input that did it is kept under the scratch folder named in the output.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]   e.g. fuzz/run.sh 600 inflate gzip
set -euo pipefail
seconds=${1:-30}
shift || true
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for bin in build/fuzz/fuzz/*_fuzz; do targets+=("$(basename "$bin" _fuzz)"); done
fi

work=$(mktemp -d /tmp/vost-fuzz.XXXXXX)
declare -A pids
for name in "${targets[@]}"; do
  mkdir -p "$work/$name"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/$name/"; fi
  build/fuzz/fuzz/"${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/$name-" "$work/$name" \
    >"$work/$name.log" 2>&1 &
  pids[$name]=$!
done

passed=0 failed=0
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then
    passed=$((passed + 1))
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -n 1 | grep -o '[0-9]*$' || echo '?')
    echo "fuzz $name: clean, $runs executions, coverage $cov"
  else
    failed=$((failed + 1))
    echo "fuzz $name: FAILED, see $work/$name.log"
    tail -n 40 "$work/$name.log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
