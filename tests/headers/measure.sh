#!/usr/bin/env bash
# Preprocessed size and compile time of every public header alone, as a Markdown table.
#   bash tests/headers/measure.sh [BEFORE]
# BEFORE is an optional earlier run's "header lines" list (as `measure.sh --lines` prints); with it
# the table shows both sizes. Sizes: g++ -std=c++17 -E, in lines. Time: the best of three
# g++ -std=c++17 -fsyntax-only runs, in milliseconds (noisy on a shared machine; compare sizes).
# VOST_INCLUDE=DIR measures another tree's headers (an older checkout's include/, say); CXX=clang++
# measures with another compiler.
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=${CXX:-g++}
inc=${VOST_INCLUDE:-include}

headers=$(cd "$inc" && find vost -name '*.hpp' | LC_ALL=C sort)
lines_of() { echo "#include <$1>" | "$cxx" -std=c++17 -E -I "$inc" -x c++ - | wc -l; }

if [[ ${1:-} == --lines ]]; then
  for h in $headers; do echo "$h $(lines_of "$h")"; done
  exit 0
fi

before=${1:-}
best_ms() {
  local best=999999 start end ms
  for _ in 1 2 3; do
    start=$(date +%s%N)
    echo "#include <$1>" | "$cxx" -std=c++17 -fsyntax-only -I "$inc" -x c++ -
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    ((ms < best)) && best=$ms
  done
  echo "$best"
}

if [[ -n $before ]]; then
  echo "| header | lines before | lines now | compile ms now |"
  echo "|---|---:|---:|---:|"
else
  echo "| header | lines | compile ms |"
  echo "|---|---:|---:|"
fi
for h in $headers; do
  now=$(lines_of "$h")
  ms=$(best_ms "$h")
  if [[ -n $before ]]; then
    was=$(awk -v h="$h" '$1 == h { print $2 }' "$before")
    echo "| \`$h\` | ${was:--} | $now | $ms |"
  else
    echo "| \`$h\` | $now | $ms |"
  fi
done
