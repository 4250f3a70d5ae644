// gzcat: writes the decompressed bytes of every member of a gzip file (or of standard input, for
// "-" or no argument) to standard output as they are decoded, in fixed memory whatever the size:
// a pipe works as well as a file. Each member is verified at its end; on a failure the reason and
// the failing member's number and offset go to standard error and the exit status is 1 (the bytes
// written before it stay written). Bytes after the last member that are not zero padding are
// reported the same way, status 1. Usage: gzcat [FILE.gz | -] > FILE
#include <vost/gzip.hpp>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: gzcat [FILE.gz | -]\n");
    return 2;
  }
  const bool from_stdin = argc == 1 || std::strcmp(argv[1], "-") == 0;
  const char* name = from_stdin ? "(standard input)" : argv[1];
  vost::gzip_reader reader;
  const vost::gzip::status opened = from_stdin
                                        ? reader.open([](std::uint8_t* to, std::size_t n) -> std::size_t {
                                            const ::ssize_t got = ::read(0, to, n);
                                            return got > 0 ? static_cast<std::size_t>(got) : 0;
                                          })
                                        : reader.open(vost::string(argv[1]));
  const std::size_t piece = 1 << 16;
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[piece]);
  if (opened == vost::gzip::status::ok) {
    for (std::size_t n; (n = reader.read(out.get(), piece)) != 0;) {
      if (std::fwrite(out.get(), 1, n, stdout) != n) {
        std::fprintf(stderr, "gzcat: cannot write the output\n");
        return 1;
      }
    }
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "gzcat: cannot write the output\n");
    return 1;
  }
  if (reader.status() != vost::gzip::status::ok) {
    std::fprintf(stderr, "gzcat: %s: member %" PRIu64 " at byte %" PRIu64 ": %s\n", name, reader.members(),
                 reader.current().offset, vost::gzip::message(reader.status()));
    return 1;
  }
  return 0;
}
