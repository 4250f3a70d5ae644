// gunzip: decompresses the first member of a gzip file, checks its CRC-32 and writes the bytes
// to standard output. Usage: gunzip FILE.gz > FILE
#include <vost/crc32.hpp>
#include <vost/gzip.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gunzip FILE.gz\n");
    return 2;
  }
  vost::gzip member;
  if (!member.decompress(argv[1])) {
    std::fprintf(stderr, "gunzip: %s is not a readable gzip member\n", argv[1]);
    return 1;
  }
  // The reader does not check the trailer's CRC-32; do it here (it sits 8 bytes from the end).
  std::uint8_t* file = nullptr;
  unsigned size = 0;
  vost::file::read(argv[1], file, size);
  std::uint32_t stored =
      file[size - 8] | file[size - 7] << 8 | file[size - 6] << 16 | std::uint32_t(file[size - 5]) << 24;
  delete[] file;
  if (vost::crc32_calculate(member.data, member.size) != stored) {
    std::fprintf(stderr, "gunzip: %s: CRC-32 mismatch\n", argv[1]);
    return 1;
  }
  std::fwrite(member.data, 1, member.size, stdout);
  std::fprintf(stderr, "%s: %u bytes, stored name \"%s\"\n", argv[1], member.size, member.filename.data);
  return 0;
}
