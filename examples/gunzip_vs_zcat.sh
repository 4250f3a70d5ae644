#!/usr/bin/env bash
# Runs examples/gunzip and zcat on the same files (concatenated members in both size orders, zero
# padding, junk after a member, a lying ISIZE, a wrong CRC-32) and fails unless they print the
# same bytes and agree on success (zcat's status 2, a warning for trailing garbage, counts as a
# failure with its bytes kept; on an error zcat has already printed what it decoded, gunzip prints
# nothing, so only the statuses are compared). A FIFO must be refused at once.
# Usage: gunzip_vs_zcat.sh PATH/TO/example_gunzip
# VOST_EMULATOR, when set, is the command (words separated by spaces) that runs a cross build's
# programs, such as qemu with its options.
set -euo pipefail
read -r -a gunzip <<<"${VOST_EMULATOR:-}"
gunzip+=("$(realpath "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'a is smaller.' > a
printf 'b is the larger of the two, forty-one b.' > b
gzip -n -c a > a.gz
gzip -n -c b > b.gz
cat a.gz b.gz > small_then_large.gz
cat b.gz a.gz > large_then_small.gz
{ cat a.gz; head -c 100 /dev/zero; } > padded.gz
{ cat b.gz; printf 'garbage'; } > junk.gz
# A member whose trailer claims ISIZE 0xFFFFFFFF, and one with its CRC-32 flipped.
size=$(stat -c %s a.gz)
{ head -c $((size - 4)) a.gz; printf '\377\377\377\377'; } > lying_isize.gz
{ head -c $((size - 8)) a.gz; printf '\0\0\0\0'; tail -c 4 a.gz; } > bad_crc.gz

failed=0
for f in a.gz small_then_large.gz large_then_small.gz padded.gz junk.gz lying_isize.gz bad_crc.gz; do
  zcat_ok=0; ours_ok=0
  zcat "$f" > zcat.out 2>/dev/null || zcat_ok=$?
  "${gunzip[@]}" "$f" > ours.out 2>/dev/null || ours_ok=$?
  same_bytes=1
  if [ $zcat_ok -eq 0 ] || [ $zcat_ok -eq 2 ]; then cmp -s zcat.out ours.out || same_bytes=0; fi
  if [ $same_bytes -eq 0 ] || { [ $zcat_ok -eq 0 ] && [ $ours_ok -ne 0 ]; } ||
     { [ $zcat_ok -ne 0 ] && [ $ours_ok -eq 0 ]; }; then
    echo "$f: zcat status $zcat_ok, $(stat -c %s zcat.out) bytes; gunzip status $ours_ok, $(stat -c %s ours.out) bytes"
    failed=1
  else
    echo "$f: agree (status $zcat_ok / $ours_ok, $(stat -c %s ours.out) bytes)"
  fi
done

mkfifo fifo
if timeout 10 "${gunzip[@]}" fifo > /dev/null 2> fifo.err; then
  echo "fifo: accepted"; failed=1
elif [ $? -eq 124 ]; then
  echo "fifo: blocked"; failed=1
else
  echo "fifo: refused ($(cat fifo.err))"
fi
exit $failed
