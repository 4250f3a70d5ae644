#!/usr/bin/env python3
"""Writes the compressed seed corpora under fuzz/corpus/ (deterministic; run from anywhere).

inflate, inflate_zlib: raw DEFLATE streams made by zlib at several levels and strategies
(inflate's seeds start with two bytes of output capacity; seeds named regression_* are kept); gzip: members with and without the
optional header fields. The other corpora are plain files kept as written: xml_parse holds copies
of the XML test fixtures, xml_decode and math* hand-written texts and expressions from the tests, fp 10-byte
numbers (x87 long doubles and doubles).
"""
import gzip
import io
import os
import shutil
import struct
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(ROOT, "corpus")

SAMPLES = {
    "empty": b"",
    "text": b"The quick brown fox jumps over the lazy dog. " * 20,
    "runs": b"a" * 300 + b"b" * 5 + b"abcabcabc" * 30,
    "binary": bytes((n * 37 + (n >> 3)) & 0xFF for n in range(700)),
    "xml": b"<a x='1'><b>text &amp; more</b><![CDATA[<raw>]]></a>\n" * 8,
    # Enough symbols for long codes (subtables in the fast loop's tables) and far distances.
    "mixed": b"".join(b"%d: the quick brown fox %x\n" % (n, n * n) for n in range(150))
    + bytes((n * n * 31 + (n >> 5)) & 0xFF for n in range(2500))
    + b"z" * 700 + b"0123456789" * 40,
}
SETTINGS = {  # name: (level, strategy)
    "default": (6, zlib.Z_DEFAULT_STRATEGY),
    "stored": (0, zlib.Z_DEFAULT_STRATEGY),
    "huffman": (9, zlib.Z_HUFFMAN_ONLY),
    "rle": (9, zlib.Z_RLE),
    "fixed": (9, zlib.Z_FIXED),
    "filtered": (1, zlib.Z_FILTERED),
}


def raw_deflate(data, level, strategy):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def write(folder, name, data):
    path = os.path.join(CORPUS, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def gzip_member(data, name=None, comment=None, extra=None, header_crc=False):
    flags = (0x04 if extra is not None else 0) | (0x08 if name else 0) | (0x10 if comment else 0)
    flags |= 0x02 if header_crc else 0
    header = b"\x1f\x8b\x08" + bytes([flags]) + b"\0\0\0\0\0\x03"
    if extra is not None:
        header += struct.pack("<H", len(extra)) + extra
    if name:
        header += name + b"\0"
    if comment:
        header += comment + b"\0"
    if header_crc:
        header += struct.pack("<H", zlib.crc32(header) & 0xFFFF)
    body = raw_deflate(data, 6, zlib.Z_DEFAULT_STRATEGY)
    return header + body + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def main():
    for folder in ("inflate", "inflate_zlib"):  # seeds kept from findings (regression_*) stay
        path = os.path.join(CORPUS, folder)
        for name in os.listdir(path) if os.path.isdir(path) else []:
            if not name.startswith("regression_"):
                os.remove(os.path.join(path, name))
    shutil.rmtree(os.path.join(CORPUS, "gzip"), ignore_errors=True)
    for sample, data in SAMPLES.items():
        for setting, (level, strategy) in SETTINGS.items():
            stream = raw_deflate(data, level, strategy)
            write("inflate_zlib", f"{sample}_{setting}", stream)
            capacity = len(data) if setting != "default" else max(len(data) - 1, 0)
            write("inflate", f"{sample}_{setting}", struct.pack("<H", min(capacity, 0xFFFF)) + stream)
    data = SAMPLES["text"]
    write("gzip", "plain", gzip_member(data))
    write("gzip", "named", gzip_member(data, name=b"fox.txt"))
    write("gzip", "all_fields", gzip_member(data, name=b"n", comment=b"c", extra=b"ab\x02\0xy", header_crc=True))
    write("gzip", "empty", gzip_member(b""))
    buffer = io.BytesIO()
    with gzip.GzipFile(filename="module.gz", mode="wb", fileobj=buffer, mtime=0) as g:
        g.write(SAMPLES["xml"])
    write("gzip", "library_made", buffer.getvalue())


if __name__ == "__main__":
    main()
