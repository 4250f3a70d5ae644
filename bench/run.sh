#!/usr/bin/env bash
# Installs the peers, builds the benchmarks (release, g++) and runs them all in one run, then
# writes bench/results.json, bench/results.md (the ratio table) and bench/chart.svg.
# Usage: bench/run.sh [extra Google Benchmark flags], e.g. --benchmark_filter=inflate
# CI runs it with --quick: every benchmark once, briefly, and nothing written.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
bash bench/install_peers.sh
cmake --preset bench >/dev/null
cmake --build --preset bench
if ((quick)); then
  build/bench/bench/vost_bench --benchmark_min_time=0.001 "$@"
  exit 0
fi
build/bench/bench/vost_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out=bench/results.json --benchmark_out_format=json "$@"
python3 bench/report.py bench/results.json bench/results.md bench/chart.svg
cat bench/results.md
