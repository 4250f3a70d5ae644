// gunzip: decompresses every member of a gzip file, verifying each, and writes the bytes to
// standard output; on failure prints the reason and exits with 1 (2 for a wrong command line).
// Bytes after the last member that are not zero padding are reported, after the members before
// them were written. Usage: gunzip FILE.gz > FILE
#include <vost/gzip.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gunzip FILE.gz\n");
    return 2;
  }
  vost::gzip archive;
  vost::gzip::status s = archive.extract(argv[1]);
  if (s == vost::gzip::status::ok || s == vost::gzip::status::trailing_data) {
    if (std::fwrite(archive.data, 1, archive.size, stdout) != archive.size || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "gunzip: cannot write the output\n");
      return 1;
    }
  }
  if (s != vost::gzip::status::ok) {
    std::fprintf(stderr, "gunzip: %s: %s\n", argv[1], vost::gzip::message(s));
    return 1;
  }
  std::fprintf(stderr, "%s: %u bytes, stored name \"%s\"\n", argv[1], archive.size, archive.filename.data);
  return 0;
}
