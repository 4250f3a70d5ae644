// romid: identifies files by size, CRC-32 and SHA-256, so a disc image or a dump can be checked
// against a list of known ones. For each file named on the command line it prints one line
//   SIZE  CRC-32  SHA-256  NAME
// read through vost::file_reader in 1 MiB pieces and hashed by a vost::hash_set (the CRC-32 and
// the SHA-256 on two threads). A ZIP archive and a gzip file (recognised by their signatures, not
// their names) get the same line for the file, then one for each ZIP entry, named ARCHIVE:ENTRY
// (folders skipped), or one for the gzip file's decompressed contents, named FILE:NAME with the
// name stored in its first member ("(contents)" when there is none). Entries and contents are
// decoded in pieces too, so memory stays the same whatever the sizes.
// A damaged entry or gzip file (a CRC-32 that differs, data that does not decode, a size that
// disagrees) still gets its line, of the bytes that did come out, and a report that says so with
// the CRC-32 those bytes have, beside the stored one where it was reached (a ZIP entry's always,
// a gzip member's at its trailer). An encrypted entry or one in another method than stored and
// DEFLATE gets a report in place of its line. On any failure it goes on with the next file or
// entry, reports the reason on standard error after the lines printed so far, and exits with 1 at
// the end (2 for a wrong command line).
// Usage: romid FILE...
#include <vost/file_reader.hpp>
#include <vost/gzip.hpp>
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

// Reports an entry or contents that did not verify: the failure, and the CRC-32 of the bytes that
// came out beside the one stored, where the reader knows it (null otherwise).
void report_damage(const char* path, const char* entry, const char* what, const identity& id,
                   const std::uint32_t* stored) {
  char text[200];
  const int n = std::snprintf(text, sizeof text, "damaged: %s; the %llu bytes read have CRC-32 %08x", what,
                              static_cast<unsigned long long>(id.size), id.hashes.crc32());
  if (stored && n > 0 && static_cast<std::size_t>(n) < sizeof text)
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", not the stored %08x", *stored);
  report(path, entry, text);
}

// Prints the line of the decompressed contents of the gzip file at path; false when they cannot
// be read whole and verified.
bool identify_contents(const char* path) {
  vost::gzip_reader contents;
  const vost::gzip::status opened = contents.open(vost::string(path));
  if (opened != vost::gzip::status::ok) {
    report(path, nullptr, vost::gzip::message(opened));
    return false;
  }
  const vost::string name(contents.current().name.data[0] != 0 ? contents.current().name.data : "(contents)");
  identity id;
  feed_all([&](std::uint8_t* out, std::size_t n) { return contents.read(out, n); }, id);
  id.print(path, name.data);
  if (!contents.finished()) {
    const bool trailer_read = contents.status() == vost::gzip::status::bad_crc;
    report_damage(path, name.data, vost::gzip::message(contents.status()), id,
                  trailer_read ? &contents.current().crc32 : nullptr);
    return false;
  }
  if (contents.status() != vost::gzip::status::ok)
    report(path, nullptr, vost::gzip::message(contents.status()));
  return true;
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
    vost::zip_entry_reader entry;
    const vost::zip_status s = archive.open_entry(k, entry);
    if (s != vost::zip_status::ok) {
      report(path, e.name.data, vost::zip_message(s));
      all = false;
      continue;
    }
    identity id;
    feed_all([&](std::uint8_t* out, std::size_t n) { return entry.read(out, n); }, id);
    id.print(path, e.name.data);
    if (!entry.finished()) {
      report_damage(path, e.name.data, vost::zip_message(entry.status()), id, &e.crc32);
      all = false;
    }
  }
  return all;
}

// Prints the line of the file at path, then those of its entries when it is a ZIP archive or of
// its contents when it is a gzip file.
bool identify(const char* path) {
  vost::file_reader file;
  if (!file.open(vost::string(path))) {
    report(path, nullptr, "not a regular file that can be read");
    return false;
  }
  std::uint8_t signature[4] = {};
  const std::size_t got = file.read_at(0, signature, 4);
  const bool zip =
      got == 4 && (std::memcmp(signature, "PK\3\4", 4) == 0 || std::memcmp(signature, "PK\5\6", 4) == 0);
  const bool gzip = got >= 2 && signature[0] == 0x1f && signature[1] == 0x8b;
  identity id;
  feed_all([&](std::uint8_t* out, std::size_t n) { return file.read(out, n); }, id);
  if (file.failed()) {
    report(path, nullptr, "read error");
    return false;
  }
  id.print(path, nullptr);
  return zip ? identify_entries(path) : gzip ? identify_contents(path) : true;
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
