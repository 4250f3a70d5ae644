#!/usr/bin/env bash
# Compresses files with examples/gzip at several levels and fails unless zcat prints each file
# back byte for byte and gzip -t accepts it; the same through standard output and input; then decompresses one with -d and compares, and
# checks that a wrong command line and a missing file fail.
# Usage: gzip_vs_zcat.sh PATH/TO/example_gzip
# VOST_EMULATOR, when set, is the command (words separated by spaces) that runs a cross build's
# programs, such as qemu with its options.
set -euo pipefail
read -r -a ours <<<"${VOST_EMULATOR:-}"
ours+=("$(realpath "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

: > empty
printf 'x' > one
head -c 300000 /dev/urandom > random
for i in $(seq 1 4000); do echo "line $i of a log that repeats itself, more or less"; done > text
failed=0
for f in empty one random text; do
  for level in 1 6 9; do
    rm -f "$f.gz"
    "${ours[@]}" "-$level" "$f"
    if zcat "$f.gz" | cmp -s - "$f" && gzip -t "$f.gz"; then
      echo "$f -$level: zcat agrees ($(stat -c %s "$f.gz") bytes from $(stat -c %s "$f"))"
    else
      echo "$f -$level: zcat DISAGREES"; failed=1
    fi
  done
done
# Standard output and standard input: the same members, in constant memory.
for i in 1 2 3 4 5 6 7 8; do cat random text; done > large
for f in text large; do
  if "${ours[@]}" -c "$f" | zcat | cmp -s - "$f"; then echo "-c $f: zcat agrees"; else echo "-c $f: zcat DISAGREES"; failed=1; fi
  if "${ours[@]}" -9 - < "$f" | zcat | cmp -s - "$f"; then echo "- $f: zcat agrees"; else echo "- $f: zcat DISAGREES"; failed=1; fi
done
cp text.gz copy.gz
"${ours[@]}" -d copy.gz
if cmp -s copy text; then echo "-d: restores the file"; else echo "-d: WRONG OUTPUT"; failed=1; fi
if "${ours[@]}" -x text 2>/dev/null; then echo "-x: accepted"; failed=1; else echo "-x: refused"; fi
if "${ours[@]}" missing 2>/dev/null; then echo "missing file: accepted"; failed=1; else echo "missing file: refused"; fi
exit $failed
