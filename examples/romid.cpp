// romid: identifies files by size, CRC-32 and SHA-256, so a disc image or a dump can be checked
// against a list of known ones. For each file named on the command line it prints one line
//   SIZE  CRC-32  SHA-256  NAME
// read through vost::file_reader in 1 MiB pieces and hashed by a vost::hash_set (the CRC-32 and
// the SHA-256 on two threads). A ZIP archive and a gzip file (recognised by their signatures, not
// their names) get the same line for the file, then one for each ZIP entry, named ARCHIVE:ENTRY
// (folders skipped), or one for the gzip file's decompressed contents, named FILE:NAME with the
// name stored in its first member ("(contents)" when there is none). Entries and contents are
// decoded in pieces too, so memory stays the same whatever the sizes.
// With --dat DAT, the files are matched against a ROM database: an XML file whose root (datafile)
// holds game or machine elements, each with rom elements that carry name, size, crc, md5 and sha1
// attributes (hexadecimal in either case; any of them may be missing) and sometimes a status
// (baddump, nodump, verified). The lines then carry the MD5 and the SHA-1 as well,
//   SIZE  CRC-32  MD5  SHA-1  SHA-256  NAME
// all four hashes taken in the same pass (on three threads), and each is followed by what the DAT
// says of it:
//   matches game "G", rom "R", by SHA-1            one line for each ROM it is: found by the SHA-1
//   matches game "G", rom "R", by size and CRC-32  listed, or by size and CRC-32 where none is
//   not the known dump of game "G", rom "R"        bytes of no ROM, under a ROM's name (the last part
//                                                  of the path, entry name or stored gzip name,
//                                                  compared byte for byte): one line for each
//   unknown                                        anything else
// a ROM's line ending in ", status S" when the DAT gives it a status. A ROM matches only when the
// size and every other hash it lists agree too. The DAT is read whole and indexed in memory; the
// files are hashed in pieces as without it.
// A damaged entry or gzip file (a CRC-32 that differs, data that does not decode, a size that
// disagrees) still gets its line, of the bytes that did come out, and a report that says so with
// the CRC-32 those bytes have, beside the stored one where it was reached (a ZIP entry's always,
// a gzip member's at its trailer). An encrypted entry or one in another method than stored and
// DEFLATE gets a report in place of its line. On any failure it goes on with the next file or
// entry, reports the reason on standard error after the lines printed so far, and exits with 1 at
// the end. A wrong command line, and a DAT that is not well-formed XML (reported with the line and
// column of the fault), holds no ROM or lists a hash or size that is not one, stop it before any
// file is read, with exit status 2.
// Usage: romid [--dat DAT] FILE...
#include <vost/file_reader.hpp>
#include <vost/gzip.hpp>
#include <vost/hash_set.hpp>
#include <vost/string/core.hpp>
#include <vost/string/xml.hpp>
#include <vost/zip.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t piece_size = 1u << 20;

// ---------------------------------------------------------------------------------------------
// The ROM database

// One rom element of a DAT; a hash it does not list is the empty text, the others are lower case.
struct rom_entry {
  std::string game, name, status;
  bool has_size = false;
  std::uint64_t size = 0;
  std::string crc, md5, sha1;
};

// A DAT's ROMs, indexed by SHA-1, by size and CRC-32 (those without SHA-1) and by name.
struct rom_database {
  std::vector<rom_entry> roms;
  std::unordered_map<std::string, std::vector<std::size_t>> by_sha1, by_size_crc, by_name;
};

// What makes a DAT unusable beyond its XML: a message naming the ROM.
struct dat_fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string size_crc_key(std::uint64_t size, const std::string& crc) {
  return std::to_string(size) + ":" + crc;
}

// The text of attribute name of e, or the empty text when it has none.
std::string attribute_text(const vost::xml_element& e, const char* name) {
  const vost::optional<vost::string> v = e.value(name);
  return v.valid ? std::string(v.value.data) : std::string();
}

std::string rom_label(const std::string& game, const std::string& rom) {
  return "game \"" + game + "\", rom \"" + rom + "\"";
}

// The hash attribute kind of rom in lower case, empty when missing or empty; a value other than
// a run of `digits` hexadecimal digits is a dat_fault.
std::string hex_attribute(const vost::xml_element& rom, const char* kind, std::size_t digits,
                          const std::string& label) {
  std::string text = attribute_text(rom, kind);
  if (text.empty()) return text;
  bool hex = text.size() == digits;
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  }
  if (!hex)
    throw dat_fault(label + ": " + kind + " \"" + attribute_text(rom, kind) + "\" is not " +
                    std::to_string(digits) + " hexadecimal digits");
  return text;
}

// The decimal size attribute of rom into entry; a value that is not a number is a dat_fault.
void size_attribute(const vost::xml_element& rom, rom_entry& entry, const std::string& label) {
  const std::string text = attribute_text(rom, "size");
  if (text.empty()) return;
  std::uint64_t size = 0;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned('0');
    if (digit > 9 || size > (UINT64_MAX - digit) / 10)
      throw dat_fault(label + ": size \"" + text + "\" is not a decimal number of bytes");
    size = size * 10 + digit;
  }
  entry.has_size = true;
  entry.size = size;
}

// Adds the rom elements of every game or machine under root.
void index_roms(const vost::xml_element& root, rom_database& dat) {
  for (const vost::xml_element& game : root.element) {
    if (game.name != "game" && game.name != "machine") continue;
    const std::string game_name = attribute_text(game, "name");
    for (const vost::xml_element& rom : game.element) {
      if (rom.name != "rom") continue;
      rom_entry entry;
      entry.game = game_name;
      entry.name = attribute_text(rom, "name");
      entry.status = attribute_text(rom, "status");
      const std::string label = rom_label(entry.game, entry.name);
      size_attribute(rom, entry, label);
      entry.crc = hex_attribute(rom, "crc", 8, label);
      entry.md5 = hex_attribute(rom, "md5", 32, label);
      entry.sha1 = hex_attribute(rom, "sha1", 40, label);
      const std::size_t k = dat.roms.size();
      if (!entry.sha1.empty())
        dat.by_sha1[entry.sha1].push_back(k);
      else if (entry.has_size && !entry.crc.empty())
        dat.by_size_crc[size_crc_key(entry.size, entry.crc)].push_back(k);
      dat.by_name[entry.name].push_back(k);
      dat.roms.push_back(std::move(entry));
    }
  }
  if (dat.roms.empty()) throw dat_fault("no game or machine with a rom");
}

// Loads and indexes the DAT at path; false, with the reason on standard error, when it cannot.
bool load_dat(const char* path, rom_database& dat) {
  try {
    const vost::xml_element document = vost::xml_load(vost::string(path));
    index_roms(document.element[0], dat);
    return true;
  } catch (const vost::xml_error& e) {
    if (e.line == 0)
      std::fprintf(stderr, "romid: %s\n", e.what());
    else
      std::fprintf(stderr, "romid: %s: %s at line %zu, column %zu\n", path, e.reason, e.line, e.column);
  } catch (const dat_fault& e) {
    std::fprintf(stderr, "romid: %s: %s\n", path, e.what());
  }
  return false;
}

// The last part of a path or entry name.
const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The size and hashes of a message, written as a DAT writes them.
struct message_digests {
  std::uint64_t size;
  std::string crc, md5, sha1;
};

// Whether rom lists nothing that differs from the message.
bool agrees(const rom_entry& rom, const message_digests& m) {
  return (!rom.has_size || rom.size == m.size) && (rom.crc.empty() || rom.crc == m.crc) &&
         (rom.md5.empty() || rom.md5 == m.md5) && (rom.sha1.empty() || rom.sha1 == m.sha1);
}

void print_rom(const char* lead, const rom_entry& rom, const char* how) {
  std::printf("  %s%s%s", lead, rom_label(rom.game, rom.name).c_str(), how);
  if (!rom.status.empty()) std::printf(", status %s", rom.status.c_str());
  std::printf("\n");
}

// Prints the ROMs filed under key in index that the message is, by how; true when there was one.
bool print_matches(const rom_database& dat,
                   const std::unordered_map<std::string, std::vector<std::size_t>>& index,
                   const std::string& key, const message_digests& m, const char* how) {
  const auto found = index.find(key);
  if (found == index.end()) return false;
  bool any = false;
  for (const std::size_t k : found->second) {
    if (!agrees(dat.roms[k], m)) continue;
    print_rom("matches ", dat.roms[k], how);
    any = true;
  }
  return any;
}

// Prints what dat says of the message: the ROMs it is, else those named rom_name (null: none),
// else that it is unknown.
void print_verdict(const rom_database& dat, const message_digests& m, const char* rom_name) {
  const bool by_sha1 = print_matches(dat, dat.by_sha1, m.sha1, m, ", by SHA-1");
  const bool by_crc =
      print_matches(dat, dat.by_size_crc, size_crc_key(m.size, m.crc), m, ", by size and CRC-32");
  if (by_sha1 || by_crc) return;
  const auto named = rom_name ? dat.by_name.find(rom_name) : dat.by_name.end();
  if (named == dat.by_name.end()) {
    std::printf("  unknown\n");
    return;
  }
  for (const std::size_t k : named->second) print_rom("not the known dump of ", dat.roms[k], "");
}

// ---------------------------------------------------------------------------------------------
// Identification

// The hashes of one message fed in pieces: CRC-32 and SHA-256, with MD5 and SHA-1 as well when a
// DAT is there to match them; they run on two threads, or three with the DAT.
struct identity {
  const rom_database* dat;
  std::uint64_t size = 0;
  vost::hash_set hashes;

  explicit identity(const rom_database* dat_)
      : dat(dat_),
        hashes(dat_ ? vost::hash_crc32 | vost::hash_md5 | vost::hash_sha1 | vost::hash_sha256
                    : vost::hash_crc32 | vost::hash_sha256,
               dat_ ? 3 : 2) {}

  void feed(const std::uint8_t* data, std::size_t n) {
    size += n;
    hashes.feed(data, n);
  }
  // Prints the line of the message named name (a file) or name:entry, then, with a DAT, what it
  // says of it; rom_name is the name to look up among its ROMs (null: none).
  void print(const char* name, const char* entry, const char* rom_name) {
    hashes.finish();
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", hashes.crc32());
    const message_digests m{size, crc, hashes.md5().data, hashes.sha1().data};
    std::printf("%12llu  %s  ", static_cast<unsigned long long>(size), crc);
    if (dat) std::printf("%s  %s  ", m.md5.c_str(), m.sha1.c_str());
    std::printf("%s  %s%s%s\n", hashes.sha256().data, name, entry ? ":" : "", entry ? entry : "");
    if (dat) print_verdict(*dat, m, rom_name);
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
bool identify_contents(const char* path, const rom_database* dat) {
  vost::gzip_reader contents;
  const vost::gzip::status opened = contents.open(vost::string(path));
  if (opened != vost::gzip::status::ok) {
    report(path, nullptr, vost::gzip::message(opened));
    return false;
  }
  const bool named = contents.current().name.data[0] != 0;
  const vost::string name(named ? contents.current().name.data : "(contents)");
  identity id(dat);
  feed_all([&](std::uint8_t* out, std::size_t n) { return contents.read(out, n); }, id);
  id.print(path, name.data, named ? base_name(name.data) : nullptr);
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
bool identify_entries(const char* path, const rom_database* dat) {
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
    identity id(dat);
    feed_all([&](std::uint8_t* out, std::size_t n) { return entry.read(out, n); }, id);
    id.print(path, e.name.data, base_name(e.name.data));
    if (!entry.finished()) {
      report_damage(path, e.name.data, vost::zip_message(entry.status()), id, &e.crc32);
      all = false;
    }
  }
  return all;
}

// Prints the line of the file at path, then those of its entries when it is a ZIP archive or of
// its contents when it is a gzip file.
bool identify(const char* path, const rom_database* dat) {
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
  identity id(dat);
  feed_all([&](std::uint8_t* out, std::size_t n) { return file.read(out, n); }, id);
  if (file.failed()) {
    report(path, nullptr, "read error");
    return false;
  }
  id.print(path, nullptr, base_name(path));
  return zip ? identify_entries(path, dat) : gzip ? identify_contents(path, dat) : true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  rom_database dat;
  const bool with_dat = argc > 1 && std::strcmp(argv[1], "--dat") == 0;
  if (with_dat) first = 3;
  if (argc <= first) {
    std::fprintf(stderr, "usage: romid [--dat DAT] FILE...\n");
    return 2;
  }
  if (with_dat && !load_dat(argv[2], dat)) return 2;
  bool all = true;
  for (int k = first; k < argc; k++) all = identify(argv[k], with_dat ? &dat : nullptr) && all;
  return all ? 0 : 1;
}
