#!/usr/bin/env bash
# Runs examples/romid on a copy of FILE (named damaged-FILE) with the byte at OFFSET flipped, and
# prints what it printed, both streams, then its exit status, for CTest to compare.
# Usage: romid_damaged.sh PATH/TO/example_romid FILE OFFSET
# VOST_EMULATOR, when set, is the command (words separated by spaces) that runs a cross build's
# programs, such as qemu with its options.
set -uo pipefail
read -r -a romid <<<"${VOST_EMULATOR:-}"
romid+=("$(realpath "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/damaged-$(basename "$2")"
cp "$2" "$copy"
byte=$(od -An -tu1 -j "$3" -N1 "$copy")
printf "\\$(printf '%03o' $((byte ^ 255)))" | dd of="$copy" bs=1 seek="$3" conv=notrunc status=none
"${romid[@]}" "$copy" 2>&1
echo "exit $?"
