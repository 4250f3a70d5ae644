/*
 * Checks the ZIP reader against two kinds of archive: reference files with their expected rows
 * beside them, and archives assembled from records that a test can alter before or after building.
 * The extraction helper runs both forms of the reader's extract and compares them, so tests that
 * go through it cover both. Many of the record-built tests start from the same three entries, one
 * deflated, one stored and one directory. The builder's record positions serve both as expected
 * offsets and as places to patch. The archive past 4 GiB is written around a hole, with its
 * deflate stream and checksums computed rather than made from real data.
 */
#include <vost/byte_buffer.hpp>
#include <vost/zip.hpp>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/reader_checks.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace {

using vost::zip_status;
using vost_test::zip_item;

std::vector<std::uint8_t> read_all(const std::string& path) { return vost_test::temp_dir::get(path); }
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Extracts entry i in both forms, the raw array and the byte_buffer, which must agree on the status
// and the bytes; the data as a vector. Whenever the status is not ok, the raw form gives null data
// with size 0 and the buffer is empty, whatever it held before.
zip_status extract(const vost::zip& z, unsigned i, std::vector<std::uint8_t>& out,
                   std::uint64_t limit = 1ull << 32) {
  // Both outputs start with values that no failure may leave behind, so a reader that returns
  // early without setting them fails the null and 0 checks below.
  std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
  std::size_t size = 12345;
  zip_status s = z.extract(i, data, size, limit);
  // Takes over the array at once, so it is freed on every path out of here; for a null pointer
  // there is nothing to free.
  std::unique_ptr<std::uint8_t[]> owner(data);
  if (s != zip_status::ok) {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
  }
  // After a failure this is an empty range, so the bytes of the caller's previous extraction don't
  // stay in out.
  out.assign(data, data + size);

  vost::byte_buffer held(new std::uint8_t[3]{1, 2, 3}, 3);  // an earlier result, replaced
  EXPECT_EQ(z.extract(i, held, limit), s);
  EXPECT_EQ(held.size(), size);
  // An ok entry of size 0 has to leave the buffer as a failure does, empty and with null data.
  // That is why the size is tested along with the status.
  if (s != zip_status::ok || size == 0) {
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(held.data(), nullptr);
  } else {
    EXPECT_TRUE(std::equal(out.begin(), out.end(), held.data()));
  }
  return s;
}

// Repeatable filler without visible pattern. Each step advances the seed by a linear congruence
// modulo 2^32 and keeps the top byte, because the low bits of such a generator repeat after short
// periods. The same n and seed give the same bytes, so a test can make its expected data again.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint32_t seed = 7) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return v;
}
std::vector<std::uint8_t> text(const std::string& s, int times = 1) {
  std::vector<std::uint8_t> v;
  for (int k = 0; k < times; k++) v.insert(v.end(), s.begin(), s.end());
  return v;
}

// Writes names the way the fixture rows hold them: "a/" becomes "612f". An empty name becomes "-",
// since a row is split at white space and an empty field would shift all the columns after it. The
// loop variable is unsigned so that bytes from 0x80 up don't give a negative index.
std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) h += {digits[c >> 4], digits[c & 15]};
  return h.empty() ? "-" : h;
}

// ---- archives written by Python's zipfile and Info-ZIP zip ---------------------------------------

// What tests/unit/support/zip_fixtures.py wrote into VOST_ZIP_FIXTURES: every entry's expected
// status, name, size, CRC and method; the references' bytes of every readable entry in order.
const char* const reference_archives[] = {"py_mixed",  "py_cp437",      "py_zip64",  "py_stream",
                                          "py_many",   "py_prefixed",   "zip_tree",  "zip_pipe",
                                          "zip_zip64", "zip_encrypted", "zip_bzip2", "zip_prefixed"};

class reference_archive : public ::testing::TestWithParam<const char*> {};

TEST_P(reference_archive, matches_python_and_unzip_entry_by_entry) {
  const std::string base = std::string(VOST_ZIP_FIXTURES) + "/" + GetParam();
  if (!exists(base + ".list")) GTEST_SKIP() << "not written here (no python3 or zip)";
  std::vector<std::string> lines;
  {
    std::ifstream list(base + ".list");
    for (std::string line; std::getline(list, line);) lines.push_back(line);
  }
  const std::vector<std::uint8_t> python = read_all(base + ".python");
  const std::vector<std::uint8_t> archive = read_all(base + ".zip");
  vost::zip from_file, from_memory;
  ASSERT_EQ(from_file.open(vost::string((base + ".zip").c_str())), zip_status::ok);
  ASSERT_EQ(from_memory.open(archive.data(), archive.size()), zip_status::ok);
  // The archive opened by path and the one opened from memory are held to the same rows, so the
  // two ways of opening can't drift apart. The archive vector stays alive for the whole loop, as
  // long as from_memory is in use.
  for (const vost::zip* z : {&from_file, &from_memory}) {
    ASSERT_EQ(z->entries.size(), lines.size());
    std::vector<std::uint8_t> all, one;
    for (unsigned i = 0; i < lines.size(); i++) {
      const vost::zip_entry& e = z->entries[i];
      std::istringstream row(lines[i]);
      std::string status, name;
      std::uint64_t size = 0;
      unsigned method = 0;
      std::uint32_t crc = 0;
      // The CRC stands in hexadecimal between two decimal numbers. The stream keeps its base until
      // told otherwise, so without the std::dec the method would be read as hexadecimal and 12
      // would come out as 18.
      row >> status >> name >> size >> std::hex >> crc >> std::dec >> method;
      SCOPED_TRACE(lines[i]);
      EXPECT_EQ(hex(e.name.data), name);
      EXPECT_EQ(e.size, size);
      EXPECT_EQ(e.crc32, crc);
      EXPECT_EQ(e.method, method);
      EXPECT_EQ(e.directory, !e.name.view().empty() && e.name.view().back() == '/');
      zip_status s = extract(*z, i, one);
      // Comparing messages rather than status values makes a failure print words. A row status
      // other than "ok" or "encrypted" stands for unsupported, whatever word the row uses.
      EXPECT_STREQ(vost::zip_message(s), status == "ok" ? "ok"
                                         : status == "encrypted"
                                             ? vost::zip_message(zip_status::encrypted)
                                             : vost::zip_message(zip_status::unsupported));
      if (s == zip_status::ok) all.insert(all.end(), one.begin(), one.end());
    }
    EXPECT_TRUE(all == python) << "differs from zipfile.ZipFile.read";
    if (exists(base + ".unzip")) {
      EXPECT_TRUE(all == read_all(base + ".unzip")) << "differs from unzip -p";
    }
  }
  // An archive without entries is left out, for size() - 1 would wrap around there. The check
  // compares the found entry's name and not its index, so an archive that repeats a name passes
  // whichever of the entries find returns.
  if (!lines.empty()) {
    const vost::string& last = from_file.entries[from_file.entries.size() - 1].name;
    vost::optional<unsigned> at = from_file.find(last);
    ASSERT_TRUE(at.valid);
    EXPECT_STREQ(from_file.entries[at.value].name.data, last.data);
  }
}

// The archive's name becomes the end of the test's name. GoogleTest takes only letters, digits and
// underscores there, and each name once, which a new row in the table has to respect.
INSTANTIATE_TEST_SUITE_P(archives, reference_archive, ::testing::ValuesIn(reference_archives),
                         [](const auto& info) { return std::string(info.param); });

// ---- archives built record by record -------------------------------------------------------------

std::vector<zip_item> sample_items() {
  // Three entries that differ in kind: 44 bytes of text 40 times, 1760 in all, deflated; 300
  // patternless bytes stored; and an empty directory. Tests rely on these positions, for example
  // on entry 0 being the deflated one. prepare runs last because the names, data and methods must
  // be set by then. Changes to size, crc or packed come after this function returns.
  std::vector<zip_item> items(3);
  items[0].name = "text.txt";
  items[0].data = text("the quick brown fox jumps over the lazy dog\n", 40);
  items[0].method = 8;
  items[1].name = "raw.bin";
  items[1].data = bytes(300);
  items[2].name = "dir/";
  vost_test::prepare(items);
  return items;
}

// Builds the same entries in each record form and expects the same view of them, so a form may
// change where the sizes and the CRC are found but not what they are.
TEST(zip, reads_what_the_record_writer_builds_in_every_form) {
  struct form_case {
    const char* name;
    zip_item::descriptor_form descriptor;
    bool zip64, zip64_end;
    const char* comment;
  };
  // One comment holds the four signature bytes of an end record. A search for the end record from
  // the back meets them before the real one and must not stop there.
  const form_case forms[] = {
      {"plain", zip_item::none, false, false, ""},
      {"descriptor_without_signature", zip_item::plain32, false, false, ""},
      {"descriptor_with_signature", zip_item::signed32, false, false, "PK\x05\x06 lookalike"},
      {"descriptor_64_bit", zip_item::signed64, true, true, ""},
      {"zip64_fields_on_small_entries", zip_item::none, true, false, "a comment"},
      {"zip64_end_record", zip_item::none, false, true, ""}};
  for (const form_case& c : forms) {
    SCOPED_TRACE(c.name);
    std::vector<zip_item> items = sample_items();
    for (zip_item& i : items) {
      i.descriptor = c.descriptor;
      i.zip64 = c.zip64;
    }
    vost_test::zip_layout z = vost_test::build(items, c.comment, c.zip64_end);
    vost::zip archive;
    ASSERT_EQ(archive.open(z.bytes.data(), z.bytes.size()), zip_status::ok);
    ASSERT_EQ(archive.entries.size(), 3u);
    for (unsigned k = 0; k < 3; k++) {
      const vost::zip_entry& e = archive.entries[k];
      EXPECT_STREQ(e.name.data, items[k].name.c_str());
      EXPECT_EQ(e.size, items[k].size);
      EXPECT_EQ(e.packed, items[k].packed.size());
      // An entry's offset is that of its local header, not of its data; the damage test patches
      // the header's signature at this same position.
      EXPECT_EQ(e.offset, z.local[k]);
      EXPECT_EQ(e.modified, 0x5a210000u);
      EXPECT_EQ(e.directory, k == 2);
      std::vector<std::uint8_t> out;
      EXPECT_EQ(extract(archive, k, out), zip_status::ok);
      EXPECT_TRUE(out == items[k].data);
    }
  }
}

// Each damage gives its status where it is found (open or extract of entry 0), and the other
// entries still extract.
TEST(zip, damaged_records_give_their_status) {
  enum where { at_open, at_extract };
  struct damage_case {
    const char* name;
    // damage changes the entries before they are built, so the records agree with each other and
    // only disagree with the data. patch changes single bytes afterwards, so one record
    // contradicts another. Either may be null when a case doesn't need it.
    void (*damage)(std::vector<zip_item>& items);  // before building
    void (*patch)(vost_test::zip_layout& z);       // after building
    where found;
    zip_status status;
  };
  using layout = vost_test::zip_layout;
  using items_t = std::vector<zip_item>;
  // Some of the numbers: DEFLATE expands at most 1032 times, so 1033 times the packed size can be
  // refused without inflating. A first stream byte of 0xff has its low three bits set, a final
  // block of the reserved type 3. Setting byte 29 of a central record to 0x10 changes the high
  // byte of the name length, so "dir/" claims 4100 bytes instead of 4. Offsets added to z.local,
  // z.central and z.end count from the start of the local header, the central record and the end
  // record.
  const damage_case cases[] = {
      {"wrong_crc", [](items_t& i) { i[0].crc ^= 1; }, nullptr, at_extract, zip_status::bad_crc},
      {"size_too_large", [](items_t& i) { i[0].size++; }, nullptr, at_extract, zip_status::bad_size},
      {"size_too_small", [](items_t& i) { i[0].size--; }, nullptr, at_extract, zip_status::bad_size},
      {"size_beyond_any_expansion", [](items_t& i) { i[0].size = i[0].packed.size() * 1033; }, nullptr,
       at_extract, zip_status::bad_size},
      {"packed_too_small", [](items_t& i) { i[0].packed.resize(i[0].packed.size() - 3); }, nullptr,
       at_extract, zip_status::truncated},
      {"bad_stream", [](items_t& i) { i[0].packed[0] = 0xff; }, nullptr, at_extract, zip_status::bad_data},
      {"method_bzip2", [](items_t& i) { i[0].method = 12; }, nullptr, at_extract, zip_status::unsupported},
      {"encrypted", [](items_t& i) { i[0].flags = 1; }, nullptr, at_extract, zip_status::encrypted},
      {"local_signature", nullptr, [](layout& z) { z.bytes[z.local[0]] ^= 1; }, at_extract,
       zip_status::bad_header},
      {"local_method", nullptr, [](layout& z) { z.bytes[z.local[0] + 8] = 0; }, at_extract,
       zip_status::bad_header},
      {"local_flags", nullptr, [](layout& z) { z.bytes[z.local[0] + 6] |= 2; }, at_extract,
       zip_status::bad_header},
      {"local_name_length", nullptr, [](layout& z) { z.bytes[z.local[0] + 26]--; }, at_extract,
       zip_status::bad_header},
      {"local_extra_runs_into_the_next_entry", nullptr, [](layout& z) { z.bytes[z.local[0] + 28] = 0xff; },
       at_extract, zip_status::bad_header},
      {"central_signature", nullptr, [](layout& z) { z.bytes[z.central[1]] ^= 1; }, at_open,
       zip_status::bad_header},
      {"central_name_past_the_directory", nullptr, [](layout& z) { z.bytes[z.central[2] + 29] = 0x10; },
       at_open, zip_status::bad_header},
      {"central_offset_past_the_directory", nullptr,
       [](layout& z) { vost_test::poke32(z.bytes, z.central[0] + 42, 0x7fffffff); }, at_open,
       zip_status::bad_header},
      {"overlapping_entries", nullptr, [](layout& z) { vost_test::poke32(z.bytes, z.central[1] + 42, 0); },
       at_open, zip_status::bad_header},
      {"data_runs_into_the_next_entry", [](items_t& i) { i[0].packed.resize(i[0].packed.size() + 40); },
       [](layout& z) {
         // The built record already counts the 40 bytes added to packed, so 80 more claims data up
         // to 80 bytes past its real end. That reaches over the next entry's local header, 30
         // bytes and the 7 of "raw.bin".
         vost_test::poke32(z.bytes, z.central[0] + 20,
                           vost::detail::load_le32(&z.bytes[z.central[0] + 20]) + 80);
       },
       at_open, zip_status::bad_header},
      {"end_record_count", nullptr, [](layout& z) { z.bytes[z.end + 10]++; }, at_open,
       zip_status::bad_header},
      {"end_record_points_outside", nullptr,
       [](layout& z) { vost_test::poke32(z.bytes, z.end + 16, 0x10000000); }, at_open,
       zip_status::bad_header},
      {"directory_size_past_the_end", nullptr,
       [](layout& z) { vost_test::poke32(z.bytes, z.end + 12, 0x10000); }, at_open, zip_status::bad_header},
      {"second_disk", nullptr, [](layout& z) { z.bytes[z.end + 4] = 1; }, at_open, zip_status::unsupported},
      {"end_signature", nullptr, [](layout& z) { z.bytes[z.end] ^= 1; }, at_open, zip_status::truncated},
  };
  // The order is fixed: damage the entries, build, then patch, since the positions patch uses
  // exist only after building. Each case starts from new entries, so no damage carries over to the
  // next.
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<zip_item> items = sample_items();
    if (c.damage) c.damage(items);
    vost_test::zip_layout z = vost_test::build(items);
    if (c.patch) c.patch(z);
    vost::zip archive;
    zip_status opened = archive.open(z.bytes.data(), z.bytes.size());
    if (c.found == at_open) {
      EXPECT_EQ(opened, c.status);
      // A refused archive must not show the entries read before the damage was met, for instance
      // entry 0 when the second central record is the bad one.
      if (opened != zip_status::ok) {
        EXPECT_EQ(archive.entries.size(), 0u);
      }
      continue;
    }
    ASSERT_EQ(opened, zip_status::ok);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(extract(archive, 0, out), c.status);
    for (unsigned k = 1; k < 3; k++) EXPECT_EQ(extract(archive, k, out), zip_status::ok) << k;
  }
  // A stored entry whose two sizes differ.
  std::vector<zip_item> items = sample_items();
  // The table damages entry 0, which is deflated. For a stored entry packed and size must be
  // equal, so 301 against 300 is found by extract while open still accepts the archive.
  items[1].size++;
  vost_test::zip_layout z = vost_test::build(items);
  vost::zip archive;
  ASSERT_EQ(archive.open(z.bytes.data(), z.bytes.size()), zip_status::ok);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(extract(archive, 1, out), zip_status::bad_size);
}

// Bytes in front of the archive shift every offset by their count, as a self-extracting stub does;
// bytes between the directory and the end record leave the offsets as stated.
TEST(zip, bytes_in_front_or_before_the_end_record) {
  std::vector<zip_item> items = sample_items();
  for (bool zip64_end : {false, true}) {
    SCOPED_TRACE(zip64_end);
    vost_test::zip_layout z = vost_test::build(items, "", zip64_end);
    // The prefix is 17 bytes 50 times, 850 in all. An entry the builder placed at offset 0 is
    // therefore expected at 850.
    std::vector<std::uint8_t> prefixed = text("#!/bin/sh\nexit 0\n", 50);
    const std::size_t prefix = prefixed.size();
    prefixed.insert(prefixed.end(), z.bytes.begin(), z.bytes.end());
    std::vector<std::uint8_t> padded(z.bytes.begin(), z.bytes.begin() + static_cast<std::ptrdiff_t>(z.end));
    padded.insert(padded.end(), 100, 0xee);
    if (zip64_end) {  // the padding goes before the zip64 end record, which the locator finds
      // The zip64 end record takes 56 bytes and its locator 20, so the pair starts 76 bytes before
      // the plain end record. All three move back together behind the padding.
      padded.assign(z.bytes.begin(), z.bytes.begin() + static_cast<std::ptrdiff_t>(z.end - 76));
      padded.insert(padded.end(), 100, 0xee);
      const std::vector<std::uint8_t> records(z.bytes.begin() + static_cast<std::ptrdiff_t>(z.end - 76),
                                              z.bytes.end());
      padded.insert(padded.end(), records.begin(), records.end());
      // The locator holds the zip64 end record's position 8 bytes from its start, which is 12
      // before the plain end record, itself the last 22 bytes. The record moved by the 100 bytes
      // of padding, so the stated position has to move as well. Only the low 32 bits are written;
      // the archive is small enough for that.
      vost_test::poke32(padded, padded.size() - 22 - 12, static_cast<std::uint32_t>(z.end - 76 + 100));
    } else {
      padded.insert(padded.end(), z.bytes.begin() + static_cast<std::ptrdiff_t>(z.end), z.bytes.end());
    }
    // Each input comes with the shift expected in its offsets: 850 for the prefixed archive, 0 for
    // the padded one, whose entries haven't moved.
    for (const auto& input : {std::make_pair(&prefixed, prefix), std::make_pair(&padded, std::size_t(0))}) {
      vost::zip archive;
      ASSERT_EQ(archive.open(input.first->data(), input.first->size()), zip_status::ok);
      ASSERT_EQ(archive.entries.size(), 3u);
      for (unsigned k = 0; k < 3; k++) {
        EXPECT_EQ(archive.entries[k].offset, z.local[k] + input.second);
        std::vector<std::uint8_t> out;
        EXPECT_EQ(extract(archive, k, out), zip_status::ok);
        EXPECT_TRUE(out == items[k].data);
      }
    }
  }
  // A damaged zip64 end record or locator.
  vost_test::zip_layout z = vost_test::build(items, "", true);
  // These are the first bytes of the zip64 end record and of its locator, so each round spoils one
  // signature. The plain end record stays intact, and open must still refuse the archive rather
  // than fall back on it.
  for (std::size_t at : {z.end - 76, z.end - 20}) {
    std::vector<std::uint8_t> damaged = z.bytes;
    damaged[at] ^= 1;
    vost::zip archive;
    EXPECT_EQ(archive.open(damaged.data(), damaged.size()), zip_status::bad_header) << at;
  }
}

// Cuts the archive at each length short of the whole. A cut archive counts as truncated from its
// first byte on, and only the empty input as not_zip. No cut may leave entries behind, not even
// one that falls after the central directory.
TEST(zip, every_truncation_is_refused) {
  vost_test::zip_layout z = vost_test::build(sample_items());
  vost_test::expect_each_prefix(
      z.bytes,
      [](const std::uint8_t* data, std::size_t n) {
        vost::zip archive;
        const zip_status s = archive.open(data, n);
        EXPECT_EQ(archive.entries.size(), 0u);
        return s;
      },
      [](std::size_t n) { return n == 0 ? zip_status::not_zip : zip_status::truncated; });
  vost::zip archive;
  const std::uint8_t junk[] = "not an archive at all, just some text that is long enough";
  EXPECT_EQ(archive.open(junk, sizeof junk), zip_status::not_zip);
  // The smallest archive there is: an end record alone, with its signature and 18 zero bytes that
  // state no entries, no directory and no comment. It goes to an object whose last open failed, so
  // a failure must not block the next open.
  const std::uint8_t empty_archive[22] = {'P', 'K', 5, 6};
  EXPECT_EQ(archive.open(empty_archive, sizeof empty_archive), zip_status::ok);
  EXPECT_EQ(archive.entries.size(), 0u);
}

TEST(zip, extract_checks_index_and_limit_before_reading) {
  std::vector<zip_item> items = sample_items();
  vost_test::zip_layout z = vost_test::build(items);
  vost::zip archive;
  ASSERT_EQ(archive.open(z.bytes.data(), z.bytes.size()), zip_status::ok);
  std::vector<std::uint8_t> out;
  // Index 3 equals the number of entries, the first one out of range.
  EXPECT_EQ(extract(archive, 3, out), zip_status::not_found);
  // The limit is inclusive: entry 0 has 1760 bytes, so 1759 refuses it and 1760 lets it through.
  EXPECT_EQ(extract(archive, 0, out, items[0].size - 1), zip_status::too_large);
  EXPECT_EQ(extract(archive, 0, out, items[0].size), zip_status::ok);
  EXPECT_EQ(extract(archive, 2, out, 0), zip_status::ok);  // an empty entry fits any limit
  EXPECT_FALSE(archive.find("TEXT.TXT").valid);
  EXPECT_EQ(archive.find("raw.bin").value, 1u);

  // The move has to carry over all that extract needs, not only the entry list. The object moved
  // from is used again on purpose: it must act as one with no archive open and answer not_found
  // instead of reading.
  vost::zip moved(std::move(archive));
  EXPECT_EQ(archive.entries.size(), 0u);
  EXPECT_EQ(extract(archive, 0, out), zip_status::not_found);
  EXPECT_EQ(extract(moved, 1, out), zip_status::ok);
  EXPECT_TRUE(out == items[1].data);
  moved.close();
  EXPECT_EQ(moved.entries.size(), 0u);
}

TEST(zip, files_that_cannot_be_read) {
  vost_test::temp_dir dir;
  vost::zip archive;
  EXPECT_EQ(archive.open(vost::string((dir / "missing.zip").c_str())), zip_status::unreadable);
  // A directory's path exists and may even open as a file on some systems, but it can't be read as
  // one, so it must give the same status as a missing file.
  EXPECT_EQ(archive.open(vost::string(dir.path.string().c_str())), zip_status::unreadable);
  vost_test::zip_layout z = vost_test::build(sample_items());
  const std::string path = dir.put("a.zip", z.bytes);
  ASSERT_EQ(archive.open(vost::string(path.c_str())), zip_status::ok);
  // The file shrinks after open: the entry's data is no longer there.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(z.local[1] + 40)), 0);
  std::vector<std::uint8_t> out;
  // The file now ends 40 bytes after the start of entry 1. Its header and name take 37 of them,
  // which leaves 3 of the 300 data bytes. Entry 0 lies wholly before the cut and must not suffer
  // from it.
  EXPECT_EQ(extract(archive, 0, out), zip_status::ok);
  EXPECT_EQ(extract(archive, 1, out), zip_status::truncated);
}

TEST(zip_entry, names_and_safety) {
  struct name_case {
    const char* stored;
    std::uint16_t flags;
    const char* utf8;
    bool safe;
  };
  // Two dots count only as a whole path component, so "a/.." is flagged while "a..b" and "c.." are
  // not. An unsafe name doesn't stop open: it is converted and reported like the others, and the
  // entry's safe field carries the verdict.
  const name_case cases[] = {
      {"a/b/c.txt", 0, "a/b/c.txt", true},
      {"./a..b/c..", 0, "./a..b/c..", true},
      {"../up", 0, "../up", false},
      {"a/../../up", 0, "a/../../up", false},
      {"a/..", 0, "a/..", false},
      {"/etc/passwd", 0, "/etc/passwd", false},
      {"C:evil", 0, "C:evil", false},
      {"z:/evil", 0, "z:/evil", false},
      {"a\\b", 0, "a\\b", false},
      {"caf\x82", 0, "caf\xc3\xa9", true},            // code page 437 0x82: e acute
      {"\xe0\xfe", 0, "\xce\xb1\xe2\x96\xa0", true},  // alpha, black square
      {"caf\xc3\xa9", 1 << 11, "caf\xc3\xa9", true},  // flag bit 11: as stored
  };
  std::vector<zip_item> items;
  for (const name_case& c : cases) {
    items.emplace_back();
    items.back().name = c.stored;
    items.back().flags = c.flags;
  }
  items.emplace_back();
  // The length is given because a string made from the literal alone would end at the zero byte.
  // This name stands outside the table, since a C string comparison would stop at the same place;
  // only its flag is checked, after the loop.
  items.back().name = std::string("nul\0inside", 10);
  vost_test::prepare(items);
  vost_test::zip_layout z = vost_test::build(items);
  vost::zip archive;
  ASSERT_EQ(archive.open(z.bytes.data(), z.bytes.size()), zip_status::ok);
  for (unsigned k = 0; k < sizeof cases / sizeof cases[0]; k++) {
    SCOPED_TRACE(cases[k].stored);
    EXPECT_STREQ(archive.entries[k].name.data, cases[k].utf8);
    EXPECT_EQ(archive.entries[k].safe, cases[k].safe);
  }
  EXPECT_FALSE(archive.entries[archive.entries.size() - 1].safe);
}

TEST(zip, every_status_has_its_own_message) {
  vost_test::expect_distinct_messages(zip_status::not_found, vost::zip_message);
}

// ---- past 4 GiB ------------------------------------------------------------------------------------

// The CRC-32 of n zero bytes, by doubling with zlib's crc32_combine.
std::uint32_t crc_of_zeros(std::uint64_t n) {
  // power is the CRC-32 of length zero bytes, starting with one byte and joined with itself in
  // each round. Each set bit of n appends that many zeros to the result. For n = 5, binary 101,
  // bit 1 gives the CRC of one zero and bit 4 appends four more. A length just past 4 GiB takes 33
  // rounds instead of a pass over the data. For n = 0 the loop doesn't run and the result is 0,
  // the CRC-32 of no bytes.
  std::uint32_t result = 0,
                power = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("\0"), 1));
  bool started = false;
  for (std::uint64_t bit = 1, length = 1; bit <= n; bit <<= 1, length <<= 1) {
    if (n & bit) {
      result =
          started ? static_cast<std::uint32_t>(crc32_combine64(result, power, static_cast<z_off64_t>(length)))
                  : power;
      started = true;
    }
    power = static_cast<std::uint32_t>(crc32_combine64(power, power, static_cast<z_off64_t>(length)));
  }
  return result;
}

// A DEFLATE stream of 1 + 258 * matches zero bytes: one fixed block, a literal 0, then matches of
// length 258 at distance 1, 13 bits each.
std::vector<std::uint8_t> deflated_zeros(std::uint64_t matches) {
  std::vector<std::uint8_t> out;
  // 13 bits for each match, and room to spare for the 18 bits of block header, literal and end
  // code. The 16,650,000 matches of the large test come to about 27 million bytes.
  out.reserve(static_cast<std::size_t>(matches * 13 / 8 + 16));
  std::uint64_t buffer = 0;
  unsigned count = 0;
  auto put = [&](std::uint32_t value, unsigned bits) {  // value's bits, least significant first
    buffer |= std::uint64_t(value) << count;
    count += bits;
    // Whole bytes leave from the low end, so fewer than 8 bits wait between calls and the 64-bit
    // buffer can't overflow with the short values put here.
    while (count >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer));
      buffer >>= 8;
      count -= 8;
    }
  };
  // put sends the lowest bit first, so the code is mirrored beforehand: 0x30, 00110000, goes in as
  // 00001100. Header fields are plain numbers and use put directly.
  auto put_code = [&](std::uint32_t code, unsigned bits) {  // Huffman codes go most significant first
    std::uint32_t reversed = 0;
    for (unsigned k = 0; k < bits; k++) reversed |= (code >> k & 1) << (bits - 1 - k);
    put(reversed, bits);
  };
  put(1, 1);          // BFINAL
  put(1, 2);          // BTYPE: fixed
  // A match copies from earlier output, and distance 1 needs one byte to be there already. This
  // literal is that byte and the 1 in the 1 + 258 * matches.
  put_code(0x30, 8);  // literal 0
  for (std::uint64_t m = 0; m < matches; m++) {
    put_code(0xc5, 8);  // length code 285: 258
    put_code(0, 5);     // distance code 0: 1
  }
  put_code(0, 7);  // end of block
  // The last bits fill a byte of their own, with zeros above them. With no matches the stream has
  // 18 bits and so takes 3 bytes.
  if (count) out.push_back(static_cast<std::uint8_t>(buffer));
  return out;
}

// Writes the layout to path with its gaps as holes (sparse where the file system allows).
void write_with_holes(const std::string& path, const vost_test::zip_layout& z) {
  // z.bytes holds the archive without its gaps, and each gap gives a position in z.bytes and a
  // length. The file position is the bytes written plus the gaps passed: with a gap of 1000 at 50,
  // byte 50 lands at 1050. The gaps must be in ascending order. Seeking past the end and writing
  // there leaves a range that reads as zeros, and the stream closes on return, before the archive
  // is opened.
  std::ofstream out(path, std::ios::binary);
  std::size_t from = 0;
  std::uint64_t skipped = 0;
  auto write_to = [&](std::size_t to) {
    out.seekp(static_cast<std::streamoff>(from + skipped));
    out.write(reinterpret_cast<const char*>(z.bytes.data() + from), static_cast<std::streamsize>(to - from));
    from = to;
  };
  for (const auto& gap : z.gaps) {
    write_to(gap.first);
    skipped += gap.second;
  }
  write_to(z.bytes.size());
}

// One archive written around a hole: entry 0 stores 4 GiB + 1 MiB of zeros (the hole), entry 1
// deflates 4 GiB + 700 KiB of zeros into 27 MB, entry 2 is a short text behind both, so every
// offset and size past entry 0 needs its zip64 field. The deflated entry extracts only where
// VOST_ZIP_LARGE_EXTRACT is set (see tests/CMakeLists.txt); the offsets are read everywhere.
TEST(zip_large, entries_and_offsets_past_4_gib_from_a_file) {
  const std::uint64_t stored = (1ull << 32) + (1u << 20), matches = 16650000, inflated = 1 + 258 * matches;
  std::vector<zip_item> items(3);
  items[0].name = "zeros.bin";
  items[1].name = "zeros.deflated";
  items[1].method = 8;
  items[2].name = "after.txt";
  items[2].data = text("behind four gigabytes\n");
  // prepare sees two empty entries here, so the sizes, CRCs and packed bytes of the large ones are
  // put in by hand afterwards. Calling it later would work from the empty data.
  vost_test::prepare(items);
  items[0].gap = stored;
  items[0].size = stored;
  items[0].crc = crc_of_zeros(stored);
  items[1].packed = deflated_zeros(matches);
  items[1].size = inflated;
  items[1].crc = crc_of_zeros(inflated);
  for (zip_item& i : items) i.zip64 = true;
  vost_test::zip_layout z = vost_test::build(items, "", true);
  vost_test::temp_dir dir;
  const std::string path = dir / "large.zip";
  write_with_holes(path, z);

  vost::zip archive;
  ASSERT_EQ(archive.open(vost::string(path.c_str())), zip_status::ok);
  ASSERT_EQ(archive.entries.size(), 3u);
  for (unsigned k = 0; k < 3; k++) {
    EXPECT_EQ(archive.entries[k].offset, z.local[k]);
    EXPECT_EQ(archive.entries[k].size, items[k].size);
    EXPECT_EQ(archive.entries[k].crc32, items[k].crc);
  }
  std::vector<std::uint8_t> out;
  EXPECT_EQ(extract(archive, 2, out), zip_status::ok);
  EXPECT_TRUE(out == items[2].data);
  EXPECT_EQ(extract(archive, 1, out), zip_status::too_large);  // past the default limit
  // The helper always passes a limit of its own, so this direct call is what checks the default of
  // the library.
  vost::byte_buffer held;
  EXPECT_EQ(archive.extract(1, held), zip_status::too_large);  // the same default, 4 GiB
  EXPECT_TRUE(held.empty());
#if VOST_ZIP_LARGE_EXTRACT
  // Both large entries through zip_entry_reader, in 1 MiB pieces: zeros, verified, in fixed memory.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is a high-water mark that never falls. Taken here, it already counts the 27 MB
  // stream this test holds, and the difference below is what the readers add.
  const long peak_before = usage.ru_maxrss;
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  for (unsigned k : {0u, 1u}) {
    vost::zip_entry_reader reader;
    ASSERT_EQ(archive.open_entry(k, reader), zip_status::ok);
    std::vector<std::uint8_t> piece(zeros.size());
    bool all_zero = true;
    // read returns 0 when it has nothing more to give, which alone doesn't say that the entry
    // ended well; finished() and the byte count after the loop settle that.
    for (std::size_t n; (n = reader.read(piece.data(), piece.size())) != 0;)
      all_zero = all_zero && std::memcmp(piece.data(), zeros.data(), n) == 0;
    EXPECT_TRUE(all_zero && reader.finished());
    EXPECT_EQ(reader.produced(), items[k].size);
  }
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss - peak_before, 64 * 1024) << "KiB more at the peak";
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // This comes after the memory check, because holding the whole entry at once raises the peak by
  // more than 4 GiB.
  ASSERT_EQ(archive.extract(1, data, size, ~0ull), zip_status::ok);  // the CRC-32 verified
  std::unique_ptr<std::uint8_t[]> owner(data);
  EXPECT_EQ(size, inflated);
#endif
}

}  // namespace
