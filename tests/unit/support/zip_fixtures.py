#!/usr/bin/env python3
"""Writes the archives the ZIP reader's tests compare against, with what the references read.

Usage: zip_fixtures.py OUT_DIR [ZIP [UNZIP]]

For every archive NAME it writes, OUT_DIR holds:
  NAME.zip     the archive
  NAME.list    one line per central directory entry, in order:
               "<expected status> <name as UTF-8, hex> <size> <crc32> <method>"
  NAME.python  the bytes zipfile.ZipFile.read gives for every entry expected "ok", one after another
  NAME.unzip   what `unzip -p NAME.zip` writes (every file entry, in order), where unzip reads it
Archives made by Info-ZIP zip are left out when zip is not installed; .unzip files when unzip is not.
"""
import io
import os
import random
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
zip_program = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else shutil.which("zip")
unzip_program = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else shutil.which("unzip")
os.makedirs(out, exist_ok=True)
rng = random.Random(29)


def text(n):
    words = [b"alpha", b"beta", b"gamma", b"delta", b"ROM", b"patch", b"level", b"\n"]
    return b" ".join(rng.choice(words) for _ in range(n))[:n]


def noise(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def describe(name, expected=None):
    """Writes NAME.list, NAME.python and NAME.unzip for OUT_DIR/NAME.zip."""
    path = os.path.join(out, name + ".zip")
    expected = expected or {}
    lines, data = [], bytearray()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            status = expected.get(info.filename, "ok")
            if info.flag_bits & 1:
                status = "encrypted"
            elif info.compress_type not in (0, 8):
                status = "unsupported"
            if status == "ok":
                data += z.read(info)
            lines.append("%s %s %d %08x %d" % (status, info.filename.encode().hex() or "-", info.file_size,
                                               info.CRC, info.compress_type))
    with open(os.path.join(out, name + ".list"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(out, name + ".python"), "wb") as f:
        f.write(data)
    if unzip_program and all(line.startswith("ok") for line in lines):
        r = subprocess.run([unzip_program, "-p", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if r.returncode in (0, 1):  # 1: warnings, such as bytes in front of the archive
            with open(os.path.join(out, name + ".unzip"), "wb") as f:
                f.write(r.stdout)


def python_archives():
    mixed = os.path.join(out, "py_mixed.zip")
    with zipfile.ZipFile(mixed, "w") as z:
        z.writestr("readme.txt", text(20000), compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("noise.bin", noise(5000), compress_type=zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("folder/"), b"")
        z.writestr("folder/empty", b"", compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("folder/stored-empty", b"")
        info = zipfile.ZipInfo("folder/level9.txt", date_time=(2024, 2, 29, 23, 59, 58))
        info.comment = b"an entry comment"
        z.writestr(info, text(70000), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
        z.writestr("\u00fcber/\u65e5\u672c.txt", "UTF-8 name".encode(), compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("runs.bin", bytes(100000) + noise(3000), compress_type=zipfile.ZIP_DEFLATED, compresslevel=1)
        z.comment = b"the archive comment"
    describe("py_mixed")

    # Names with every byte from 0x80 up and flag bit 11 clear: written with placeholders of the
    # same length, then patched in both headers (names are outside every checksum).
    buffer = io.BytesIO()
    names = [bytes(range(0x80 + 32 * k, 0xA0 + 32 * k)) for k in range(4)]
    with zipfile.ZipFile(buffer, "w") as z:
        for k, raw in enumerate(names):
            z.writestr("%d" % k * 32, b"code page 437 %d" % k, compress_type=zipfile.ZIP_DEFLATED)
    patched = buffer.getvalue()
    for k, raw in enumerate(names):
        patched = patched.replace(b"%d" % k * 32, raw)
    with open(os.path.join(out, "py_cp437.zip"), "wb") as f:
        f.write(patched)
    describe("py_cp437")

    with zipfile.ZipFile(os.path.join(out, "py_zip64.zip"), "w") as z:
        for name, data, method in [("small-deflated", text(3000), zipfile.ZIP_DEFLATED),
                                   ("small-stored", noise(100), zipfile.ZIP_STORED),
                                   ("empty", b"", zipfile.ZIP_STORED)]:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            with z.open(info, "w", force_zip64=True) as w:
                w.write(data)
    describe("py_zip64")

    class Unseekable(io.RawIOBase):  # a pipe: the writer cannot go back, so it writes data descriptors
        def __init__(self, target):
            self.target = target

        def writable(self):
            return True

        def write(self, b):
            return self.target.write(b)

    with open(os.path.join(out, "py_stream.zip"), "wb") as f:
        with zipfile.ZipFile(Unseekable(f), "w", compression=zipfile.ZIP_DEFLATED) as z:
            z.writestr("first.txt", text(5000))
            with z.open("second.bin", "w") as w:
                w.write(noise(4000))
            with z.open("third-zip64.txt", "w", force_zip64=True) as w:  # a 64-bit descriptor
                w.write(text(9000))
            z.writestr("fourth-empty", b"")
    describe("py_stream")

    with zipfile.ZipFile(os.path.join(out, "py_many.zip"), "w") as z:
        for i in range(70000):
            z.writestr("d%d/f%05d" % (i % 7, i), b"entry %d" % i,
                       compress_type=zipfile.ZIP_DEFLATED if i % 3 == 0 else zipfile.ZIP_STORED)
    describe("py_many")

    with open(mixed, "rb") as f:
        body = f.read()
    with open(os.path.join(out, "py_prefixed.zip"), "wb") as f:
        f.write(b"#!/bin/sh\necho a self-extracting stub\nexit 0\n" + noise(3000) + body)
    describe("py_prefixed")


def zip_archives():
    tree = os.path.join(out, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(os.path.join(tree, "sub", "deeper"))
    files = {"notes.txt": text(30000), "noise.bin": noise(20000), "empty.dat": b"",
             "sub/tiny": b"x", "sub/deeper/zeros": bytes(50000), "sub/caf\u00e9.txt": b"UTF-8 on disk"}
    for name, data in files.items():
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    listed = ["notes.txt", "noise.bin", "empty.dat", "sub", "sub/tiny", "sub/deeper", "sub/deeper/zeros",
              "sub/caf\u00e9.txt"]
    env = dict(os.environ, LC_ALL="C.UTF-8")

    def run(name, options, through_pipe=False, inputs=listed):
        path = os.path.join(out, name + ".zip")
        if os.path.exists(path):
            os.remove(path)
        if through_pipe:  # zip to standard output, through a pipe: it cannot seek back
            zipped = subprocess.run([zip_program, "-q"] + options + ["-"] + inputs, cwd=tree, env=env,
                                    stdout=subprocess.PIPE, check=True).stdout
            with open(path, "wb") as f:
                f.write(zipped)
        else:
            subprocess.run([zip_program, "-q"] + options + [path] + inputs, cwd=tree, env=env, check=True)
        return path

    run("zip_tree", [])
    describe("zip_tree")
    run("zip_pipe", [], through_pipe=True)
    describe("zip_pipe")
    run("zip_zip64", ["-fz"])
    describe("zip_zip64")
    run("zip_encrypted", ["-P", "secret"], inputs=["notes.txt", "noise.bin"])
    describe("zip_encrypted")
    run("zip_bzip2", ["-Z", "bzip2"], inputs=["notes.txt", "sub/deeper/zeros"])
    describe("zip_bzip2")
    with open(os.path.join(out, "zip_tree.zip"), "rb") as f:
        body = f.read()
    with open(os.path.join(out, "zip_prefixed.zip"), "wb") as f:
        f.write(noise(70000) + body)
    describe("zip_prefixed")


python_archives()
if zip_program:
    zip_archives()
