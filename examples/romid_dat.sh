#!/usr/bin/env bash
# Writes a few small files and a ROM database (DAT) that lists them, with hashes taken by the
# system's own tools, runs examples/romid --dat on them and prints what it printed, both streams,
# then its exit status, for CTest to compare.
# Usage: romid_dat.sh PATH/TO/example_romid CASE
#   files      one.bin (listed with its SHA-1, in upper case), two.bin (listed by size and CRC-32
#              alone, the CRC in upper case; a second ROM with the same size and CRC-32 but another
#              MD5 is not it), three.bin (listed as a bad dump), four.bin (a ROM's name, other
#              bytes), stranger.bin (not listed), and one.bin gzipped with its name
#   zip        a ZIP of the five files under set/; exits 77 (skipped) when neither Python nor zip
#              is there to make it
#   malformed  a DAT whose tags do not nest
#   bad_hash   a DAT with a CRC-32 of seven digits
# VOST_EMULATOR, when set, is the command (words separated by spaces) that runs a cross build's
# programs, such as qemu with its options.
set -uo pipefail
read -r -a romid <<<"${VOST_EMULATOR:-}"
romid+=("$(realpath "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

crc32() { gzip -c <"$1" | tail -c 8 | od -An -tx1 -N4 | awk '{ print $4 $3 $2 $1 }'; }
md5() { md5sum <"$1" | cut -c1-32; }
sha1() { sha1sum <"$1" | cut -c1-40; }
size() { wc -c <"$1" | tr -d ' '; }
upper() { tr a-f A-F; }

printf 'first ROM, line %s\n' {1..40} >one.bin
printf 'second ROM %s\n' {1..300} >two.bin
printf 'third ROM\n' >three.bin
printf 'the listed fourth ROM\n' >listed-four.bin
printf 'another fourth ROM\n' >four.bin
printf 'nothing the DAT knows\n' >stranger.bin

case "$2" in
files | zip)
  cat >roms.dat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<datafile>
  <header><name>romid test</name></header>
  <game name="Alpha &amp; Co">
    <rom name="one.bin" size="$(size one.bin)" crc="$(crc32 one.bin)" md5="$(md5 one.bin)" sha1="$(sha1 one.bin | upper)"/>
  </game>
  <machine name="Beta">
    <rom name="two.bin" size="$(size two.bin)" crc="$(crc32 two.bin | upper)"/>
    <rom name="three.bin" size="$(size three.bin)" crc="$(crc32 three.bin)" sha1="$(sha1 three.bin)" status="baddump"/>
  </machine>
  <game name="Gamma">
    <rom name="four.bin" size="$(size listed-four.bin)" crc="$(crc32 listed-four.bin)" sha1="$(sha1 listed-four.bin)"/>
    <rom name="five.bin" status="nodump"/>
  </game>
  <game name="Delta">
    <rom name="twin.bin" size="$(size two.bin)" crc="$(crc32 two.bin)" md5="$(md5 four.bin)"/>
  </game>
</datafile>
EOF
  ;;
malformed)
  printf '<datafile>\n  <game name="x">\n    <rom name="one.bin"></game>\n</datafile>\n' >roms.dat
  ;;
bad_hash)
  printf '<datafile>\n  <game name="x">\n    <rom name="one.bin" size="1" crc="1234567"/>\n  </game>\n</datafile>\n' >roms.dat
  ;;
esac

files=(one.bin two.bin three.bin four.bin stranger.bin)
case "$2" in
files)
  gzip -c one.bin >one.bin.gz
  files+=(one.bin.gz)
  ;;
zip)
  if command -v python3 >/dev/null && python3 -c 'import zipfile' 2>/dev/null; then
    python3 -c 'import sys, zipfile
with zipfile.ZipFile("set.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[1:]: z.write(name, "set/" + name)' "${files[@]}"
  elif command -v zip >/dev/null; then
    mkdir set && cp "${files[@]}" set/ && zip -q -r set.zip set
  else
    echo "neither Python's zipfile nor zip is there to make the ZIP"
    exit 77
  fi
  files=(set.zip)
  ;;
esac
"${romid[@]}" --dat roms.dat "${files[@]}" 2>&1
echo "exit $?"
