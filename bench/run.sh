#!/usr/bin/env bash
# Installs the peers, builds the benchmarks twice (g++ -O2 without -march, what most users build,
# and g++ -O3) and runs each build in three invocations of its binary:
#   - every benchmark family without a threaded subject, pinned to one core;
#   - the families with a threaded subject (a subject named *thread*: vost_8_threads beside
#     pigz_6_p8, zip_write_96MiB_*, hash_set_all_32MiB), pinned to 9 cores, so that the threads
#     have cores to run on and their single-threaded rivals in the family are timed alike;
#   - OpenSSL's SHA-1 (sha1_*/ref_openssl_evp) once more, on the one core, with its SHA extensions
#     masked (OPENSSL_ia32cap=":~0x20000000", read when libcrypto loads, hence a process of its
#     own); the report names that subject ref_openssl_evp_no_sha_ext.
# Each invocation runs 15 repetitions of each of its subjects, all repetitions in one random order.
# bench/report.py merges a build's three files and turns both builds into the table and chart.
#
# Usage: bench/run.sh [--quick] [--update-readme] [extra Google Benchmark flags]
#   (default)        writes build/bench-results/{O2,O3}{,-threads,-no_sha_ext}.json, names.txt
#                    (the registration order), results.json, results.md, chart.svg and prints the
#                    table; the checkout stays as it was
#   --update-readme  also copies results.json, results.md and chart.svg into bench/ and puts the
#                    tables into README.md (between its bench:table and bench:goals markers)
#   --quick          every benchmark once, briefly, on inputs 32 times smaller (VOST_BENCH_QUICK=1,
#                    read by bench_support.hpp; the names stay those of the full sizes), in the
#                    first build (split into the same three invocations), and the other build
#                    compiled: a check that every subject still runs and checks its output (CI
#                    runs this); its JSON and report go under build/ and are not printed
#   e.g. --benchmark_filter=inflate to run some benchmarks only (the filter picks the benchmarks,
#   which are then split as above)
# Environment: VOST_BENCH_REPETITIONS (15), VOST_BENCH_MIN_TIME (seconds per repetition,
# 0.25), VOST_BENCH_CPU (the core to pin to; default the last one this shell may use),
# VOST_BENCH_THREAD_CPUS (the cores of the threaded families, a taskset list such as 6-14;
# default VOST_BENCH_CPU and the 8 highest other cores this shell may use, or all of them where
# there are fewer than 9, which is then said), VOST_BENCH_PRESETS ("bench-o2:O2 bench:O3"),
# VOST_BENCH_JOBS (build jobs, 6).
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
# The caller's filter picks the benchmarks; the split below makes each invocation's own filter.
filter=""
flags=()
for arg in "$@"; do
  case "$arg" in
    --benchmark_filter=*) filter=${arg#--benchmark_filter=} ;;
    *) flags+=("$arg") ;;
  esac
done
repetitions=${VOST_BENCH_REPETITIONS:-15}
min_time=${VOST_BENCH_MIN_TIME:-0.25}
presets=${VOST_BENCH_PRESETS:-"bench-o2:O2 bench:O3"}
jobs=${VOST_BENCH_JOBS:-6}
out=build/bench-results
mkdir -p "$out"

bash bench/install_peers.sh

# Pinning keeps a run on one core's caches and clock (and the threaded families on cores of their
# own); without taskset the runs go unpinned.
pin=()
pin_threads=()
if command -v taskset >/dev/null 2>&1; then
  allowed=()
  IFS=, read -ra ranges <<<"$(taskset -pc $$ | sed 's/.*: *//')"
  for range in "${ranges[@]}"; do
    for ((c = ${range%-*}; c <= ${range#*-}; c++)); do allowed+=("$c"); done
  done
  cpu=${VOST_BENCH_CPU:-${allowed[-1]}}
  thread_cpus=${VOST_BENCH_THREAD_CPUS:-}
  if [ -z "$thread_cpus" ]; then
    thread_cpus=$cpu
    for ((k = ${#allowed[@]} - 1, n = 1; k >= 0 && n < 9; k--)); do
      if [ "${allowed[k]}" != "$cpu" ]; then
        thread_cpus+=",${allowed[k]}"
        n=$((n + 1))
      fi
    done
    if ((${#allowed[@]} < 9)); then
      echo "run.sh: only ${#allowed[@]} cores may be used; the threaded families run on all of them"
    fi
  fi
  pin=(taskset -c "$cpu")
  pin_threads=(taskset -c "$thread_cpus")
  echo "run.sh: pinned to CPU $cpu; the families with a threaded subject to CPUs $thread_cpus"
else
  echo "run.sh: taskset not found; the runs are not pinned to cores"
fi

# The filters of the three invocations, from the binary's list of benchmarks (the caller's filter
# applied): single (families without a threaded subject), threaded, no_sha_ext (OpenSSL's SHA-1).
# An empty filter: that invocation has nothing to run. Without a caller's filter they are regexes
# over family names (the single one Google Benchmark's negative form, -regex); with one, the list
# of the benchmarks it picked.
split_filters() {
  local binary=$1 names threaded
  names=$("$binary" --benchmark_list_tests ${filter:+"--benchmark_filter=$filter"})
  threaded=$(grep -i 'thread' <<<"$names" | cut -d/ -f1 | sort -u | paste -sd'|' -) || true
  local no_sha_ext='^sha1_[^/]*/ref_openssl_evp$'
  if [ -z "$filter" ]; then
    single_filter=${threaded:+"-^($threaded)/"}
    single_filter=${single_filter:-.}
    threaded_filter=${threaded:+"^($threaded)/"}
    grep -qE "$no_sha_ext" <<<"$names" && no_sha_ext_filter=$no_sha_ext || no_sha_ext_filter=""
    return
  fi
  # Exact names, their regex characters escaped.
  exact() { sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|' - | sed 's/.\{1,\}/^(&)$/'; }
  if [ -n "$threaded" ]; then
    single_filter=$(grep -vE "^($threaded)/" <<<"$names" | exact) || true
    threaded_filter=$(grep -E "^($threaded)/" <<<"$names" | exact) || true
  else
    single_filter=$(exact <<<"$names")
    threaded_filter=""
  fi
  no_sha_ext_filter=$(grep -E "$no_sha_ext" <<<"$names" | exact) || true
}

# One invocation of the binary: run_part WHAT SUFFIX FILTER TAG [VARIABLE=value...] [PIN...], its
# JSON written to $out/<prefix><label><suffix>.json and added to inputs as <label><tag>=json
# (report.py merges the files of a label; a +tag renames their peers). Nothing runs when FILTER is
# empty.
run_part() {
  local what=$1 suffix=$2 part_filter=$3 tag=$4
  shift 4
  [ -n "$part_filter" ] || return 0
  echo "== $label$( ((quick)) && echo " (quick)"): $what"
  local json=$out/$prefix$label$suffix.json run_flags environment
  if ((quick)); then
    environment=(VOST_BENCH_QUICK=1)
    run_flags=(--benchmark_min_time=0.001)
  else
    environment=(-u VOST_BENCH_QUICK)  # full sizes, whatever the caller's environment holds
    run_flags=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
               --benchmark_min_time="$min_time")
  fi
  env "${environment[@]}" "$@" "$binary" "${run_flags[@]}" \
    --benchmark_filter="$part_filter" --benchmark_out="$json" --benchmark_out_format=json \
    ${flags[@]+"${flags[@]}"}
  inputs+=("$label$tag=$json")
}

inputs=()
built=0
for entry in $presets; do
  preset=${entry%%:*}
  label=${entry#*:}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  binary=build/$preset/bench/vost_bench
  if ((quick && built)); then
    # One build's run shows that every benchmark still runs and checks its output; the later
    # builds are only compiled, which is what they add.
    echo "== $label (quick): built, not run"
    continue
  fi
  built=1
  prefix=""
  ((quick)) && prefix=quick-
  split_filters "$binary"
  # The order the benchmarks were registered in, which the report keeps (each invocation numbers
  # only the benchmarks it runs). Every build registers the same ones.
  "$binary" --benchmark_list_tests >"$out/${prefix}names.txt"
  ((quick)) || echo "== $label: $repetitions repetitions of every subject, interleaved, ${min_time}s each"
  run_part "the families without a threaded subject, on one core" "" "$single_filter" "" \
    ${pin[@]+"${pin[@]}"}
  run_part "the families with a threaded subject" -threads "$threaded_filter" "" \
    ${pin_threads[@]+"${pin_threads[@]}"}
  run_part "OpenSSL's SHA-1 with its SHA extensions masked" -no_sha_ext "$no_sha_ext_filter" +no_sha_ext \
    OPENSSL_ia32cap=":~0x20000000" ${pin[@]+"${pin[@]}"}
done
if ((${#inputs[@]} == 0)); then
  echo "run.sh: no benchmark matches --benchmark_filter=$filter" >&2
  exit 1
fi

if ((quick)); then
  # The report must still be made from what the benchmarks write (where Python is at hand).
  if command -v python3 >/dev/null 2>&1; then
    python3 bench/report.py --order "$out/quick-names.txt" --table "$out/quick.md" \
      --chart "$out/quick.svg" "${inputs[@]}"
  else
    echo "run.sh: python3 not found; the report of the quick run is not checked"
  fi
  exit 0
fi
python3 bench/report.py --order "$out/names.txt" --table "$out/results.md" --chart "$out/chart.svg" \
  --json "$out/results.json" "${inputs[@]}"
if ((update)); then
  cp "$out/results.json" "$out/results.md" "$out/chart.svg" bench/
  python3 bench/report.py --readme README.md bench/results.json
  echo "run.sh: refreshed bench/results.json, bench/results.md, bench/chart.svg and README.md's tables"
fi
cat "$out/results.md"
