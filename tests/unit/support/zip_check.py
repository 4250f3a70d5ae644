#!/usr/bin/env python3
"""Reads an archive with Python's zipfile and prints what it found, for the ZIP writer's tests.

Usage: zip_check.py ARCHIVE

Prints "testzip -" when testzip() finds every entry sound (else "testzip <first bad name, hex>"),
"comment <hex or ->", then one line per entry in directory order:
  "<name as UTF-8, hex> <size> <crc32 of the bytes read, hex> <Unix mode, octal> <method> <dir>"
where the bytes are those ZipFile.open reads (it checks their CRC-32 itself at the end) and dir is 1 for a
directory. Exits with 1 (and a message) when zipfile cannot read the archive.
"""
import sys
import zipfile
import zlib

try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        bad = z.testzip()
        print("testzip", "-" if bad is None else bad.encode().hex())
        print("comment", z.comment.hex() or "-")
        for info in z.infolist():
            size, crc = 0, 0
            with z.open(info) as entry:  # in pieces, so entries past 4 GiB need no such memory
                for piece in iter(lambda: entry.read(1 << 20), b""):
                    size, crc = size + len(piece), zlib.crc32(piece, crc)
            print("%s %d %08x %o %d %d" % (info.filename.encode().hex(), size, crc,
                                           info.external_attr >> 16, info.compress_type, int(info.is_dir())))
except Exception as e:  # noqa: BLE001 - any failure to read is the finding
    print("zipfile:", e, file=sys.stderr)
    sys.exit(1)
