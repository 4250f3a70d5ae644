#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for SECONDS (default 30) on a scratch copy of
# its seeds, VOST_FUZZ_JOBS targets at a time (default: the cores this shell may use, `nproc`), so
# that every target gets a whole core for its SECONDS and no unit times out for want of one. Fails
# when any target finds a crash or a broken property; the input that did it is kept under the
# scratch folder named in the output.
# Usage: fuzz/run.sh [--large] [SECONDS] [TARGET...]   e.g. fuzz/run.sh 600 inflate gzip
# --large builds the targets at -O0 (still with the sanitizers) in build/fuzz-large and feeds
# inputs up to 4 MB, failing on any unit slower than VOST_FUZZ_SLOW_UNIT seconds (default 5):
# cost that grows faster than the input shows up there, where optimisers cannot hide it.
set -euo pipefail
large=0
if [ "${1:-}" = "--large" ]; then large=1; shift; fi
seconds=${1:-30}
shift || true
cd "$(dirname "$0")/.."
build=build/fuzz max_len=65536 unit_timeout=10
if ((large)); then
  build=build/fuzz-large max_len=4194304 unit_timeout=${VOST_FUZZ_SLOW_UNIT:-5}
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O0 \
    -DVOST_FUZZ=ON -DVOST_BUILD_TESTS=OFF >/dev/null
  # Only the targets asked for (all when none is named).
  wanted=()
  for name in "$@"; do wanted+=(--target "${name}_fuzz"); done
  cmake --build "$build" "${wanted[@]}"
else
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for bin in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$bin" _fuzz)"); done
fi

work=$(mktemp -d /tmp/vost-fuzz.XXXXXX)
fuzz_jobs=${VOST_FUZZ_JOBS:-$(nproc)}
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= fuzz_jobs)); do wait -n || true; done
  mkdir -p "$work/$name"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/$name/"; fi
  (
    status=0
    "$build"/fuzz/"${name}_fuzz" -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=2560 \
      -max_len="$max_len" -len_control=$((large ? 0 : 100)) -print_final_stats=1 -artifact_prefix="$work/$name-" \
      "$work/$name" >"$work/$name.log" 2>&1 || status=$?
    echo "$status" >"$work/$name.status"
  ) &
done
wait

passed=0 failed=0
for name in "${targets[@]}"; do
  if [ "$(cat "$work/$name.status")" = 0 ]; then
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
# A clean run leaves nothing behind; a failing one keeps the scratch folder with its findings.
if ((failed == 0)); then rm -rf "$work"; fi
((failed == 0))
