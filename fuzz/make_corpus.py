#!/usr/bin/env python3
"""Writes the compressed seed corpora under fuzz/corpus/ (deterministic; run from anywhere).

png: small PNGs of each colour type (palette with tRNS, 16-bit interlaced, split IDAT) and, as
bytes that are not a PNG, the parameters the target feeds to libpng; bmp: BMPs of each bit count,
bit fields and RLE.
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


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, depth, colour, interlace, raw, extra=b"", split=0):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    z = zlib.compress(raw, 9)
    pieces = [z[i:i + split] for i in range(0, len(z), split)] if split else [z]
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra
            + b"".join(png_chunk(b"IDAT", p) for p in pieces) + png_chunk(b"IEND", b""))


def bmp_file(bits, width, height, rows, palette=b"", compression=0, masks=b""):
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(rows), 2835, 2835, 0, 0)
    offset = 14 + len(header) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + header + masks + palette + rows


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

    shutil.rmtree(os.path.join(CORPUS, "png"), ignore_errors=True)
    write("png", "grey1", png_file(9, 3, 1, 0, 0, b"\x00\xa5\x80\x01\x5a\x00\x02\xff\x80"))
    write("png", "palette_trns", png_file(4, 2, 4, 3, 0, b"\x00\x01\x23\x04\x32\x10",
                                          png_chunk(b"PLTE", bytes(range(12))) + png_chunk(b"tRNS", b"\x00\x80")))
    rgb16 = b"".join(b"\x04" + bytes((x * 7 + y) & 0xFF for x in range(5 * 6)) for y in range(5))
    write("png", "rgb16", png_file(5, 5, 16, 2, 0, rgb16, png_chunk(b"gAMA", b"\x00\x00\xb1\x8f")))
    rgba = b"".join(bytes([y % 5]) + bytes((x * 3 + y * 5) & 0xFF for x in range(7 * 4)) for y in range(6))
    write("png", "rgba_split", png_file(7, 6, 8, 6, 0, rgba, split=5))
    # 8x8 grey-alpha, interlaced: the seven passes' rows, filter None.
    passes = [(1, 1), (1, 1), (2, 1), (2, 2), (4, 2), (4, 4), (8, 4)]
    inter = b"".join(b"\x00" + bytes(2 * w) for w, h in passes for _ in range(h))
    write("png", "grey_alpha_interlaced", png_file(8, 8, 8, 4, 1, inter))
    write("png", "made_palette", bytes([2, 3, 0x85, 17, 9, 6]) + bytes(range(200)))
    write("png", "made_rgb16", bytes([1, 1, 0x02, 5, 4, 9]) + bytes(range(255, 0, -1)))

    shutil.rmtree(os.path.join(CORPUS, "bmp"), ignore_errors=True)
    palette = b"".join(bytes([i, 255 - i, i // 2, 0]) for i in range(16))
    write("bmp", "four_bits", bmp_file(4, 5, 2, b"\x01\x23\x40\x00\xfe\xdc\xb0\x00", palette))
    write("bmp", "rgb24", bmp_file(24, 2, 2, b"\x01\x02\x03\x04\x05\x06\x00\x00\x07\x08\x09\x0a\x0b\x0c\x00\x00"))
    write("bmp", "fields32", bmp_file(32, 2, -1, b"\x11\x22\x33\x44\x55\x66\x77\x88", compression=6,
                                      masks=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
    write("bmp", "rle8", bmp_file(8, 4, 2, b"\x03\x01\x00\x00\x00\x03\x02\x03\x04\x00\x00\x01",
                                  palette + bytes(4 * 240), compression=1))
    write("bmp", "rle4", bmp_file(4, 5, 2, b"\x05\x12\x00\x02\x01\x01\x02\x34\x00\x01", palette, compression=2))


if __name__ == "__main__":
    main()
