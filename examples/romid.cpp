// romid: identifies files by size, CRC-32 and SHA-256, so a disc image or a dump can be checked
// against a list of known ones. For each file named on the command line it prints one line
//   SIZE  CRC-32  SHA-256  NAME
// read through vost::file_reader in 1 MiB pieces, so a file of any size takes the same memory,
// and hashed by a vost::hash_set, the CRC-32 and the SHA-256 on two threads.
// A ZIP archive (recognised by its signature, not its name) gets the same line for the archive,
// then one for each entry, named ARCHIVE:ENTRY; folders are skipped, encrypted and damaged entries
// are reported in place of their line. On any failure it goes on with the next file or entry,
// reports the reason on standard error and exits with 1 at the end (2 for a wrong command line).
// Usage: romid FILE...
//
// Entries are extracted whole into one byte_buffer and then hashed as a stream of pieces, so an
// entry takes as much memory as its size (at most 4 GiB). Each source, a file or an entry, is one
// function that fills a buffer and returns how many bytes it wrote (0 at its end), so a reader
// that decodes an entry in pieces slots in for the extracted buffer without touching the hashing.
#include <vost/byte_buffer.hpp>
#include <vost/file_reader.hpp>
#include <vost/hash_set.hpp>
#include <vost/string/core.hpp>
#include <vost/zip.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t piece_size = 1u << 20;

// Size, CRC-32 and SHA-256 of one message fed in pieces; the two hashes run on two threads.
struct identity {
  std::uint64_t size = 0;
  vost::hash_set hashes{vost::hash_crc32 | vost::hash_sha256, 2};

  void feed(const std::uint8_t* data, std::size_t n) {
    size += n;
    hashes.feed(data, n);
  }
  void print(const char* name, const char* entry) {
    hashes.finish();
    std::printf("%12llu  %08x  %s  %s%s%s\n", static_cast<unsigned long long>(size), hashes.crc32(),
                hashes.sha256().data, name, entry ? ":" : "", entry ? entry : "");
  }
};

// The one buffer every source fills.
std::uint8_t* piece_buffer() {
  static const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece_size]);
  return buffer.get();
}

// Feeds every piece that read(buffer, capacity) gives into id, until it gives 0.
template <class Source> void feed_all(Source&& read, identity& id) {
  std::uint8_t* buffer = piece_buffer();
  while (const std::size_t n = read(buffer, piece_size)) id.feed(buffer, n);
}

// Reports a failure on standard error, after the lines printed so far.
void report(const char* path, const char* entry, const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "romid: %s%s%s: %s\n", path, entry ? ":" : "", entry ? entry : "", what);
}

// Prints the line of each entry of the archive at path; false when one cannot be read.
bool identify_entries(const char* path) {
  vost::zip archive;
  const vost::zip_status opened = archive.open(vost::string(path));
  if (opened != vost::zip_status::ok) {
    report(path, nullptr, vost::zip_message(opened));
    return false;
  }
  bool all = true;
  for (unsigned k = 0; k < archive.entries.size(); k++) {
    const vost::zip_entry& e = archive.entries[k];
    if (e.directory) continue;
    vost::byte_buffer bytes;
    const vost::zip_status s = archive.extract(k, bytes);
    if (s != vost::zip_status::ok) {
      report(path, e.name.data, vost::zip_message(s));
      all = false;
      continue;
    }
    std::size_t at = 0;
    identity id;
    feed_all(
        [&](std::uint8_t* out, std::size_t n) {
          const std::size_t run = bytes.size() - at < n ? bytes.size() - at : n;
          if (run) std::memcpy(out, bytes.data() + at, run);
          at += run;
          return run;
        },
        id);
    id.print(path, e.name.data);
  }
  return all;
}

// Prints the line of the file at path, and of its entries when it is a ZIP archive.
bool identify(const char* path) {
  vost::file_reader file;
  if (!file.open(vost::string(path))) {
    report(path, nullptr, "not a regular file that can be read");
    return false;
  }
  std::uint8_t signature[4] = {};
  const bool zip = file.read_at(0, signature, 4) == 4 &&
                   (std::memcmp(signature, "PK\3\4", 4) == 0 || std::memcmp(signature, "PK\5\6", 4) == 0);
  identity id;
  feed_all([&](std::uint8_t* out, std::size_t n) { return file.read(out, n); }, id);
  if (file.failed()) {
    report(path, nullptr, "read error");
    return false;
  }
  id.print(path, nullptr);
  return !zip || identify_entries(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: romid FILE...\n");
    return 2;
  }
  bool all = true;
  for (int k = 1; k < argc; k++) all = identify(argv[k]) && all;
  return all ? 0 : 1;
}
