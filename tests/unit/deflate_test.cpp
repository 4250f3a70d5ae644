#include <vost/deflate.hpp>

#include <gtest/gtest.h>
#include <zlib.h>
#include <vost/inflate.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/deflate_samples.hpp"
#include "support/zlib_reference.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes compress(const bytes& in, int level) {
  bytes out(vost::deflate_bound(in.size()));
  const std::size_t n = vost::deflate(out.data(), out.size(), in.data(), in.size(), level);
  out.resize(n);
  return out;
}

bytes random_bytes(std::mt19937& rng, std::size_t n) {
  bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Decodes a raw stream with zlib; false unless it ends exactly where the stream does.
bool zlib_inflate(const bytes& stream, std::size_t expected, bytes& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.assign(expected + 1, 0);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END && whole;
}

// Both decoders give back in from stream, which fits deflate_bound().
void expect_round_trip(const bytes& in, const bytes& stream) {
  ASSERT_FALSE(stream.empty());
  EXPECT_LE(stream.size(), vost::deflate_bound(in.size()));
  bytes by_zlib;
  EXPECT_TRUE(zlib_inflate(stream, in.size(), by_zlib));
  EXPECT_TRUE(by_zlib == in);
  bytes by_vost(in.size() + 1);
  unsigned long produced = in.size(), consumed = stream.size();
  EXPECT_EQ(vost::puff::puff(by_vost.data(), &produced, stream.data(), &consumed), vost::puff::success);
  EXPECT_EQ(consumed, stream.size());
  by_vost.resize(produced);
  EXPECT_TRUE(by_vost == in);
}

TEST(deflate, every_level_round_trips_through_both_decoders) {
  for (const vost_test::sample& s : vost_test::deflate_samples()) {
    for (int level = 0; level <= 12; level++) {
      SCOPED_TRACE(s.name + " level " + std::to_string(level));
      expect_round_trip(s.data, compress(s.data, level));
    }
  }
}

TEST(deflate, out_of_range_levels_are_clamped) {
  const bytes in = vost_test::text_sample(20000);
  EXPECT_EQ(compress(in, -1), compress(in, 6));
  EXPECT_EQ(compress(in, 99), compress(in, 12));
}

// Matches at the edges: the longest length and one past it, the farthest distance and one past it.
TEST(deflate, edges_of_lengths_and_distances) {
  std::mt19937 rng(7);
  auto random = [&](std::size_t n) { return random_bytes(rng, n); };
  struct edge_case {
    const char* name;
    bytes data;
  };
  std::vector<edge_case> cases;
  for (std::size_t run : {257u, 258u, 259u, 260u, 516u, 517u}) {
    bytes b = random(10);
    b.insert(b.end(), run, 'r');
    cases.push_back({"run", b});
  }
  for (std::size_t gap : {32768u - 300, 32768u - 258, 32768u, 32769u}) {
    bytes head = random(300), b = head;  // head again, gap bytes after it began
    bytes filler = random(gap - head.size());
    b.insert(b.end(), filler.begin(), filler.end());
    b.insert(b.end(), head.begin(), head.end());
    cases.push_back({"distance", b});
  }
  bytes periodic;  // a 3-byte match at every distance up to the window, then past it
  for (std::size_t i = 0; i < 100000; i++) periodic.push_back(static_cast<std::uint8_t>(i * i % 251));
  cases.push_back({"periodic", periodic});
  for (const edge_case& c : cases)
    for (int level : {1, 4, 6, 9, 12}) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.data.size()) + " level " +
                   std::to_string(level));
      expect_round_trip(c.data, compress(c.data, level));
    }
  // The farthest distance is used: the repeat costs far less than its bytes.
  const bytes& far = cases[8].data;
  EXPECT_LT(compress(far, 6).size(), far.size() - 200);
}

// A capacity one byte short of the output gives 0 and leaves the bytes past it alone; the exact
// capacity gives the same stream as an ample one.
TEST(deflate, capacity_one_short_gives_zero) {
  for (const vost_test::sample& s : vost_test::deflate_samples()) {
    for (int level : {0, 1, 6, 9, 12}) {
      SCOPED_TRACE(s.name + " level " + std::to_string(level));
      const bytes want = compress(s.data, level);
      bytes out(want.size() + 16, 0xa5);
      EXPECT_EQ(vost::deflate(out.data(), want.size() - 1, s.data.data(), s.data.size(), level), 0u);
      EXPECT_EQ(bytes(out.begin() + long(want.size()) - 1, out.end()), bytes(17, 0xa5));
      EXPECT_EQ(vost::deflate(out.data(), want.size(), s.data.data(), s.data.size(), level), want.size());
      EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
    }
  }
  std::uint8_t none = 0xa5;
  EXPECT_EQ(vost::deflate(&none, 0, nullptr, 0, 6), 0u);
  EXPECT_EQ(none, 0xa5);
}

// Data that does not compress comes out as stored blocks of the most bytes each, exactly
// deflate_bound() long, at every level.
TEST(deflate, incompressible_data_is_stored_within_the_bound) {
  std::mt19937 rng(3);
  for (std::size_t n : {100u, 65535u, 65536u, 200000u}) {
    bytes in(n);
    for (auto& x : in) x = static_cast<std::uint8_t>(rng());
    for (int level = 0; level <= 12; level++) {
      SCOPED_TRACE(std::to_string(n) + " level " + std::to_string(level));
      const bytes out = compress(in, level);
      EXPECT_EQ(out.size(), vost::deflate_bound(n));
      EXPECT_EQ(out[0] & 6, 0);  // BTYPE 00 first
      expect_round_trip(in, out);
    }
  }
  EXPECT_EQ(vost::deflate_bound(0), 5u);
  EXPECT_EQ(vost::deflate_bound(65535), 65540u);
  EXPECT_EQ(vost::deflate_bound(65536), 65546u);
}

// Parts compressed on several threads join into one stream that both decoders take, within the
// bound, no more than 1% longer than one thread's; incompressible parts stay stored exactly.
TEST(deflate, threads_join_parts_into_one_stream) {
  std::mt19937 rng(11);
  bytes random(700001);
  for (auto& x : random) x = static_cast<std::uint8_t>(rng());
  const std::vector<vost_test::sample> inputs = {{"text", vost_test::text_sample(900000)},
                                                 {"binary", vost_test::binary_sample(500000)},
                                                 {"image", vost_test::image_sample(600000)},
                                                 {"random", random}};
  for (const vost_test::sample& s : inputs) {
    for (int level : {1, 6}) {
      SCOPED_TRACE(s.name + " level " + std::to_string(level));
      const bytes one = compress(s.data, level);
      bytes out(vost::deflate_bound(s.data.size()) + 8, 0xa5);
      const std::size_t n = vost::deflate(out.data(), out.size() - 8, s.data.data(), s.data.size(), level, 4);
      ASSERT_GT(n, 0u);
      EXPECT_LE(n, one.size() + one.size() / 100);
      if (s.name == "random") {
        EXPECT_EQ(n, vost::deflate_bound(s.data.size()));
      }
      const bytes stream(out.begin(), out.begin() + long(n));
      expect_round_trip(s.data, stream);
      EXPECT_EQ(vost::deflate(out.data(), n - 1, s.data.data(), s.data.size(), level, 4), 0u);
      EXPECT_EQ(bytes(out.end() - 8, out.end()), bytes(8, 0xa5));
    }
  }
}

// Level 1 keeps one position per hash: what it must still find, on one thread and on four (each
// part primed with the window before it), and inputs too short to hash.
TEST(deflate, level_one_single_entry_table_edges) {
  std::mt19937 rng(5);
  auto random = [&](std::size_t n) { return random_bytes(rng, n); };
  auto repeated = [](const bytes& unit, std::size_t times) {
    bytes b;
    for (std::size_t i = 0; i < times; i++) b.insert(b.end(), unit.begin(), unit.end());
    return b;
  };
  const bytes head = random(300);
  bytes farthest = head, beyond = head;  // head again 32768 bytes (32769) after it began
  const bytes filler = random(32768 - head.size());
  farthest.insert(farthest.end(), filler.begin(), filler.end());
  farthest.insert(farthest.end(), head.begin(), head.end());
  beyond.insert(beyond.end(), filler.begin(), filler.end());
  beyond.push_back(0);
  beyond.insert(beyond.end(), head.begin(), head.end());
  struct row {
    const char* name;
    bytes data;
    std::size_t most;  // the longest the stream may be, at most the bound
  };
  const row rows[] = {
      {"empty", {}, 5},
      {"one byte", {'a'}, 6},
      {"three bytes", {'a', 'a', 'a'}, 8},
      {"four bytes", {'a', 'b', 'a', 'b'}, 9},
      {"five bytes", {'a', 'a', 'a', 'a', 'a'}, 10},
      {"overlapping run", bytes(100000, 'x'), 1000},
      {"farthest distance", farthest, farthest.size() - 200},
      {"one past it", beyond, vost::deflate_bound(beyond.size())},
      {"repeats across parts", repeated(random(20000), 40), 50000},  // unprimed: 3 x 20000 more
  };
  for (const row& r : rows)
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(threads) + " threads");
      bytes out(vost::deflate_bound(r.data.size()));
      out.resize(vost::deflate(out.data(), out.size(), r.data.data(), r.data.size(), 1, threads));
      EXPECT_LE(out.size(), r.most);
      expect_round_trip(r.data, out);
    }
}

// Lengths for frequencies that a plain Huffman code would give 30-bit codes: cut to the limit,
// complete (Kraft sum exactly 1), and no longer for a more frequent symbol.
TEST(deflate, code_lengths_are_limited_and_complete) {
  std::uint32_t freq[288] = {};
  std::uint32_t a = 1, b = 1;
  for (unsigned s = 0; s < 30; s++) {
    freq[s * 7] = a;  // Fibonacci: the deepest tree there is
    const std::uint32_t c = a + b;
    a = b;
    b = c;
  }
  for (unsigned limit : {7u, 9u, 15u}) {
    for (unsigned n : {19u, 30u, 286u}) {
      SCOPED_TRACE(std::to_string(limit) + " bits, " + std::to_string(n) + " symbols");
      std::uint8_t length[288];
      vost::detail::deflate::build_lengths(freq, n, limit, length);
      std::uint64_t kraft = 0;
      for (unsigned s = 0; s < n; s++) {
        EXPECT_LE(length[s], limit);
        EXPECT_EQ(length[s] == 0, freq[s] == 0);
        if (length[s]) kraft += std::uint64_t(1) << (limit - length[s]);
        for (unsigned t = 0; t < n; t++) {
          if (freq[s] && freq[t] > freq[s]) {
            EXPECT_LE(length[t], length[s]);
          }
        }
      }
      EXPECT_EQ(kraft, std::uint64_t(1) << limit);
    }
  }
  // One used symbol still gets a code beside it; none at all gets two.
  std::uint32_t one[30] = {}, none[30] = {};
  one[5] = 9;
  std::uint8_t length[30];
  vost::detail::deflate::build_lengths(one, 30, 15, length);
  EXPECT_EQ(length[5], 1);
  EXPECT_EQ(length[0], 1);
  vost::detail::deflate::build_lengths(none, 30, 15, length);
  EXPECT_EQ(length[0] + length[1], 2);
}

}  // namespace
