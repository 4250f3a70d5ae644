// unzip_list: lists a ZIP archive (size, compressed size, method, CRC-32, date and time, name) or,
// with -x NAME, writes that one entry to standard output after verifying its size and CRC-32.
// Names that are not safe to join to a folder are marked with '!'. On failure prints the reason
// and exits with 1 (2 for a wrong command line).
// Usage: unzip_list ARCHIVE.zip          unzip_list -x NAME ARCHIVE.zip > FILE
#include <vost/byte_buffer.hpp>
#include <vost/zip.hpp>

#include <cstdio>
#include <cstring>

namespace {

const char* method_name(unsigned method) {
  return method == 0 ? "stored" : method == 8 ? "deflate" : "other";
}

int list(const vost::zip& archive) {
  std::printf("%12s %12s  %-7s  %-8s  %-16s  %s\n", "size", "packed", "method", "crc-32", "modified", "name");
  unsigned long long total = 0;
  for (const vost::zip_entry& e : archive.entries) {
    const unsigned date = e.modified >> 16, time = e.modified & 0xffff;
    std::printf("%12llu %12llu  %-7s  %08x  %04u-%02u-%02u %02u:%02u  %s%s%s\n",
                static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.packed),
                method_name(e.method), e.crc32, 1980 + (date >> 9), date >> 5 & 15, date & 31, time >> 11,
                time >> 5 & 63, e.safe ? "" : "!", e.name.data, e.encrypted ? " (encrypted)" : "");
    total += e.size;
  }
  std::printf("%12llu bytes in %u entries\n", total, archive.entries.size());
  return 0;
}

int extract(const vost::zip& archive, const char* name, const char* path) {
  vost::optional<unsigned> at = archive.find(vost::string(name));
  if (!at.valid) {
    std::fprintf(stderr, "unzip_list: %s: no entry named %s\n", path, name);
    return 1;
  }
  vost::byte_buffer entry;
  vost::zip_status s = archive.extract(at.value, entry);
  if (s != vost::zip_status::ok) {
    std::fprintf(stderr, "unzip_list: %s: %s: %s\n", path, name, vost::zip_message(s));
    return 1;
  }
  if (std::fwrite(entry.data(), 1, entry.size(), stdout) != entry.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "unzip_list: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool extracting = argc == 4 && std::strcmp(argv[1], "-x") == 0;
  if (argc != 2 && !extracting) {
    std::fprintf(stderr, "usage: unzip_list ARCHIVE.zip | unzip_list -x NAME ARCHIVE.zip\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  vost::zip archive;
  vost::zip_status s = archive.open(vost::string(path));
  if (s != vost::zip_status::ok) {
    std::fprintf(stderr, "unzip_list: %s: %s\n", path, vost::zip_message(s));
    return 1;
  }
  return extracting ? extract(archive, argv[2], path) : list(archive);
}
