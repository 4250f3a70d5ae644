/*
 * Reads zip entries piece by piece through a zip_entry_reader and holds the outcome against what
 * the archive's extract() says of the same entry. A list of good and deliberately damaged items is
 * laid out as archive bytes, opened once from memory and once from a file, and each entry is
 * drained in random piece sizes. Status, finished flag and bytes must then agree. A second test
 * takes a reader past the closing of its archive and through a move in mid-entry.
 */
#include <vost/zip.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/deflate_samples.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace {

using vost::zip_status;
using vost_test::bytes;
using vost_test::zip_item;

static_assert(std::is_nothrow_move_constructible<vost::zip_entry_reader>::value &&
                  !std::is_copy_constructible<vost::zip_entry_reader>::value,
              "a reader moves and is not copied");

// Leaves packed, crc and size unset; prepare() has to fill them before build() uses the item.
zip_item item(const std::string& name, bytes data, std::uint16_t method) {
  zip_item i;
  i.name = name;
  i.data = std::move(data);
  i.method = method;
  return i;
}

// Entries of every kind the reader meets, each named for how it ends.
std::vector<zip_item> entries() {
  std::vector<zip_item> items = {
      item("stored.txt", vost_test::text_sample(70000), 0),
      item("deflated.txt", vost_test::text_sample(300000), 8),
      item("deflated.bin", vost_test::binary_sample(100000), 8),
      item("empty_stored", {}, 0),
      item("empty_deflated", {}, 8),
      item("wrong_crc_stored", vost_test::text_sample(5000), 0),
      item("wrong_crc_deflated", vost_test::image_sample(50000), 8),
      item("size_short", vost_test::text_sample(9000), 8),
      item("size_long", vost_test::text_sample(9000), 8),
      item("stream_cut", vost_test::text_sample(20000), 8),
      item("stream_broken", vost_test::text_sample(20000), 8),
      item("method_9", vost_test::text_sample(100), 9),
      item("encrypted", vost_test::text_sample(100), 0),
  };
  // Must come before the loop below: prepare() recomputes packed, crc and size from data and would
  // undo the damage. data itself stays true, so the tests can compare against it.
  vost_test::prepare(items);
  for (zip_item& i : items) {
    if (i.name.rfind("wrong_crc", 0) == 0) i.crc ^= 0x10;
    if (i.name == "size_short") i.size -= 1;  // the stream runs past the stated size
    if (i.name == "size_long") i.size += 1;   // the stream ends before it
    // build() takes the packed size from packed, so the headers agree with the halved stream and
    // only the decoder can notice the cut.
    if (i.name == "stream_cut") i.packed.resize(i.packed.size() / 2);
    if (i.name == "stream_broken") i.packed[0] |= 0x06;  // BTYPE 3
    if (i.name == "encrypted") i.flags = 1;
  }
  return items;
}

struct reading {
  zip_status status;
  bytes out;
  bool finished;
};

// Drains one entry and returns what the reader gave. A failed open does not return early: the loop
// still runs, so reads after a failure are tested too.
reading read_entry(const vost::zip& archive, unsigned index, std::uint32_t seed) {
  std::mt19937 rng(seed);
  vost::zip_entry_reader r;
  reading got{archive.open_entry(index, r), {}, false};
  EXPECT_EQ(r.status(), got.status);
  bytes piece(100000);
  for (;;) {
    // A third of the pieces are 1 to 9 bytes, the rest 1 to 100000. n is never 0, so a read that
    // gives nothing always ends the loop.
    const std::size_t n = rng() % 3 == 0 ? 1 + rng() % 9 : 1 + rng() % piece.size();
    const std::size_t k = r.read(piece.data(), n);
    got.out.insert(got.out.end(), piece.begin(), piece.begin() + static_cast<long>(k));
    if (k < n) break;
  }
  EXPECT_EQ(r.read(piece.data(), 1), 0u);
  EXPECT_EQ(r.produced(), got.out.size());
  // Replaces the status of open_entry(), since damage in the data may show only while reading.
  got.status = r.status();
  got.finished = r.finished();
  return got;
}

TEST(zip_entry_reader, gives_extracts_status_and_bytes_for_each_entry) {
  const std::vector<zip_item> items = entries();
  const vost_test::zip_layout layout = vost_test::build(items);
  vost_test::temp_dir dir;
  const std::string path = dir.put("entries.zip", layout.bytes);
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "file" : "memory");
    vost::zip archive;
    ASSERT_EQ(from_file ? archive.open(vost::string(path.c_str()))
                        : archive.open(layout.bytes.data(), layout.bytes.size()),
              zip_status::ok);
    for (unsigned k = 0; k <= items.size(); k++) {  // and one past the last
      SCOPED_TRACE(k < items.size() ? items[k].name : "past the last");
      std::uint8_t* data = nullptr;
      std::size_t size = 0;
      const zip_status want = archive.extract(k, data, size, ~0ull);
      // Takes the array before any check, so it is freed on each round; a null pointer is harmless
      // here.
      std::unique_ptr<std::uint8_t[]> owner(data);
      const reading got = read_entry(archive, k, k);
      EXPECT_EQ(got.status, want);
      EXPECT_EQ(got.finished, want == zip_status::ok);
      if (want == zip_status::ok) {
        EXPECT_TRUE(got.out.size() == size && std::equal(got.out.begin(), got.out.end(), data));
      } else if (k < items.size()) {  // what was handed out is the true data's start
        const bytes& truth = items[k].data;
        // The size test must come first, as it keeps std::equal from running past the end of
        // truth.
        EXPECT_TRUE(got.out.size() <= truth.size() &&
                    std::equal(got.out.begin(), got.out.end(), truth.begin()));
      }
    }
  }
}

TEST(zip_entry_reader, reads_on_after_the_archive_closes_and_moves) {
  std::vector<zip_item> items = {item("a.txt", vost_test::text_sample(200000), 8)};
  vost_test::prepare(items);
  vost_test::temp_dir dir;
  const std::string path = dir.put("one.zip", vost_test::build(items).bytes);
  // Declared outside the block so that it outlives the archive.
  vost::zip_entry_reader first;
  {
    vost::zip archive;
    ASSERT_EQ(archive.open(vost::string(path.c_str())), zip_status::ok);
    ASSERT_EQ(archive.open_entry(0, first), zip_status::ok);
  }
  // One spare byte makes the last read ask for more than is left: with 200000 bytes, 199001 asked
  // and 199000 expected.
  bytes out(items[0].data.size() + 1);
  ASSERT_EQ(first.read(out.data(), 1000), 1000u);
  vost::zip_entry_reader second(std::move(first));
  EXPECT_EQ(first.read(out.data(), 1), 0u);
  EXPECT_EQ(second.read(out.data() + 1000, out.size() - 1000), items[0].data.size() - 1000);
  EXPECT_TRUE(second.finished());
  EXPECT_EQ(second.status(), zip_status::ok);
  // Matches only if the checksum state of the first 1000 bytes came across with the move.
  EXPECT_EQ(second.crc32(), items[0].crc);
  out.pop_back();
  EXPECT_TRUE(out == items[0].data);
}

}  // namespace
