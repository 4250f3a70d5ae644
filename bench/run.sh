#!/usr/bin/env bash
# Installs the peers, builds the benchmarks twice (g++ -O2 without -march, what most users build,
# and g++ -O3) and runs each build pinned to one core: 15 repetitions of every subject, all
# subjects' repetitions in one random order. bench/report.py turns both into the table and chart.
#
# Usage: bench/run.sh [--quick] [--update-readme] [extra Google Benchmark flags]
#   (default)        writes build/bench-results/{O2,O3}.json, results.json, results.md, chart.svg
#                    and prints the table; the checkout stays as it was
#   --update-readme  also copies results.json, results.md and chart.svg into bench/ and puts the
#                    table into README.md (between its bench:table markers)
#   --quick          every benchmark once, briefly, on inputs 32 times smaller (VOST_BENCH_QUICK=1,
#                    read by bench_support.hpp; the names stay those of the full sizes), in the
#                    first build, and the other build compiled: a check that every subject still
#                    runs and checks its output (CI runs this); its JSON and report go under
#                    build/ and are not printed
#   e.g. --benchmark_filter=inflate to run some benchmarks only
# Environment: VOST_BENCH_REPETITIONS (15), VOST_BENCH_MIN_TIME (seconds per repetition,
# 0.25), VOST_BENCH_CPU (the core to pin to; default the last one this shell may use),
# VOST_BENCH_PRESETS ("bench-o2:O2 bench:O3"), VOST_BENCH_JOBS (build jobs, 6).
# A subject whose output is wrong stops the run with a message and a failing status.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
update=0
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --update-readme) update=1 ;;
    *) break ;;
  esac
  shift
done
if ((quick && update)); then
  echo "run.sh: --quick results are too brief to go into the README" >&2
  exit 2
fi
repetitions=${VOST_BENCH_REPETITIONS:-15}
min_time=${VOST_BENCH_MIN_TIME:-0.25}
presets=${VOST_BENCH_PRESETS:-"bench-o2:O2 bench:O3"}
jobs=${VOST_BENCH_JOBS:-6}
out=build/bench-results
mkdir -p "$out"

bash bench/install_peers.sh

# Pinning keeps a run on one core's caches and clock; without taskset the run goes unpinned.
pin=()
if command -v taskset >/dev/null 2>&1; then
  cpu=${VOST_BENCH_CPU:-}
  if [ -z "$cpu" ]; then
    allowed=$(taskset -pc $$ | sed 's/.*: *//')
    cpu=${allowed##*[,-]}
  fi
  pin=(taskset -c "$cpu")
  echo "run.sh: pinned to CPU $cpu"
else
  echo "run.sh: taskset not found; the run is not pinned to a core"
fi

inputs=()
for entry in $presets; do
  preset=${entry%%:*}
  label=${entry#*:}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  binary=build/$preset/bench/vost_bench
  if ((quick && ${#inputs[@]})); then
    # One build's run shows that every benchmark still runs and checks its output; the later
    # builds are only compiled, which is what they add.
    echo "== $label (quick): built, not run"
  elif ((quick)); then
    echo "== $label (quick)"
    VOST_BENCH_QUICK=1 "${pin[@]}" "$binary" --benchmark_min_time=0.001 --benchmark_out="$out/quick-$label.json" \
      --benchmark_out_format=json "$@"
    inputs+=("$label=$out/quick-$label.json")
  else
    echo "== $label: $repetitions repetitions of every subject, interleaved, ${min_time}s each"
    "${pin[@]}" "$binary" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
      --benchmark_min_time="$min_time" --benchmark_out="$out/$label.json" --benchmark_out_format=json "$@"
    inputs+=("$label=$out/$label.json")
  fi
done

if ((quick)); then
  # The report must still be made from what the benchmarks write (where Python is at hand).
  if command -v python3 >/dev/null 2>&1; then
    python3 bench/report.py --table "$out/quick.md" --chart "$out/quick.svg" "${inputs[@]}"
  else
    echo "run.sh: python3 not found; the report of the quick run is not checked"
  fi
  exit 0
fi
python3 bench/report.py --table "$out/results.md" --chart "$out/chart.svg" --json "$out/results.json" "${inputs[@]}"
if ((update)); then
  cp "$out/results.json" "$out/results.md" "$out/chart.svg" bench/
  python3 bench/report.py --readme README.md bench/results.json
  echo "run.sh: refreshed bench/results.json, bench/results.md, bench/chart.svg and README.md's table"
fi
cat "$out/results.md"
