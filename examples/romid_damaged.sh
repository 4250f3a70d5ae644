#!/usr/bin/env bash
# Runs examples/romid on a copy of an archive with one byte of a stored entry flipped, and prints
# what it printed, both streams, then its exit status, for CTest to compare.
# Usage: romid_damaged.sh PATH/TO/example_romid ARCHIVE.zip OFFSET
# VOST_EMULATOR, when set, is the command (words separated by spaces) that runs a cross build's
# programs, such as qemu with its options.
set -uo pipefail
read -r -a romid <<<"${VOST_EMULATOR:-}"
romid+=("$(realpath "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/damaged.zip"
byte=$(od -An -tu1 -j "$3" -N1 "$work/damaged.zip")
printf "\\$(printf '%03o' $((byte ^ 255)))" | dd of="$work/damaged.zip" bs=1 seek="$3" conv=notrunc status=none
"${romid[@]}" "$work/damaged.zip" 2>&1
echo "exit $?"
