// deflate_stream and zlib_deflate_stream: one differential loop (random cuts of input and output
// down to one byte, random flushes; every stream decoded by zlib and by vost), and the sizes
// against one deflate() call.
#include <vost/deflate.hpp>
#include <vost/inflate.hpp>
#include <vost/zlib.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/allocation_count.hpp"
#include "support/deflate_samples.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using flush = vost::deflate_stream::flush;

// zlib inflating a stream as it arrives: raw, or zlib framed.
struct zlib_reader {
  z_stream z{};
  bytes out;
  explicit zlib_reader(bool framed) { inflateInit2(&z, framed ? 15 : -15); }
  ~zlib_reader() { inflateEnd(&z); }
  // Decodes more[0..n); the zlib result.
  int feed(const std::uint8_t* more, std::size_t n) {
    z.next_in = const_cast<Bytef*>(more);
    z.avail_in = static_cast<uInt>(n);
    int rc = Z_OK;
    while (rc == Z_OK) {
      std::uint8_t chunk[16384];
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_SYNC_FLUSH);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
      if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    return rc == Z_BUF_ERROR ? Z_OK : rc;
  }
};

// One input made of the samples in a random order, about total bytes.
bytes mixed_input(std::mt19937& rng, std::size_t total) {
  static const std::vector<vost_test::sample> samples = vost_test::deflate_samples();
  bytes in;
  while (in.size() < total) {
    const bytes& s = samples[rng() % samples.size()].data;
    const std::size_t n = std::min(s.size(), total - in.size());
    in.insert(in.end(), s.begin(), s.begin() + long(n));
    if (samples.size() > 0 && in.size() < total && rng() % 8 == 0) in.push_back(std::uint8_t(rng()));
  }
  return in;
}

// A length for a cut: mostly small, some at the edges of the stream's buffers.
std::size_t cut(std::mt19937& rng, unsigned scale) {
  switch (scale) {
    case 0: return 1 + rng() % 4;
    case 1: return 1 + rng() % 3000;
    default: return 1 + rng() % 300000;
  }
}

// Both streams run the same way; Stream is deflate_stream or zlib_deflate_stream.
template <typename Stream> void differential_trial(unsigned seed, Stream& s, bool framed) {
  std::mt19937 rng(seed);
  const int levels[] = {0, 1, 3, 4, 6, 9, 12};
  const int level = levels[rng() % 7];
  const std::size_t total = rng() % 3 == 0 ? 400000 + rng() % 500000 : rng() % 40000;
  const bytes in = mixed_input(rng, level >= 9 ? total / 4 : total);
  const unsigned in_scale = rng() % 3, out_scale = rng() % 3;
  const unsigned flush_odds = rng() % 2 ? 0 : 1 + rng() % 20;
  SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level) + " size " +
               std::to_string(in.size()) + " cuts " + std::to_string(in_scale) + "/" +
               std::to_string(out_scale));
  s = Stream(level);
  if (seed % 3 == 0) {  // a stream begun and reset leaves nothing behind
    std::uint8_t junk[64];
    const std::uint8_t start[] = "started, then abandoned";
    (void)s.run(start, sizeof start, junk, 1 + rng() % 64, flush::sync);
    s.reset();
  }

  bytes out, buffer(300000);
  zlib_reader live(framed);
  std::size_t taken = 0, fed = 0;
  std::size_t full_in = 0, full_out = framed ? 2 : 0;  // the last full flush point
  bool had_full = false;
  for (int calls = 0;; calls++) {
    ASSERT_LT(calls, 40000000);
    const std::size_t piece = std::min(in.size() - taken, cut(rng, in_scale));
    flush mode = taken + piece == in.size() && rng() % 2 ? flush::finish : flush::none;
    if (mode == flush::none && flush_odds && rng() % flush_odds == 0)
      mode = rng() % 3 ? flush::sync : flush::full;
    // A flush is repeated with what is left of its piece until out is not filled.
    for (std::size_t left = piece;;) {
      const std::size_t capacity = cut(rng, out_scale);
      const auto r = s.run(in.data() + taken, left, buffer.data(), capacity, mode);
      ASSERT_LE(r.consumed, left);
      ASSERT_LE(r.produced, capacity);
      out.insert(out.end(), buffer.begin(), buffer.begin() + long(r.produced));
      taken += r.consumed;
      left -= r.consumed;
      if (mode == flush::finish) {
        if (r.done) break;
        ASSERT_TRUE(r.produced || r.consumed || capacity == 0) << "no progress";
        continue;
      }
      if (mode == flush::none && left == 0) break;
      if (mode == flush::none) continue;
      if (left == 0 && r.produced < capacity) break;
    }
    if (mode == flush::finish) break;
    if (mode == flush::sync || mode == flush::full) {
      // Everything taken decodes now.
      ASSERT_EQ(live.feed(out.data() + fed, out.size() - fed), Z_OK);
      fed = out.size();
      ASSERT_EQ(live.out.size(), taken);
      ASSERT_EQ(out.size() >= 4 ? bytes(out.end() - 4, out.end()) : bytes(), (bytes{0, 0, 0xff, 0xff}));
      if (mode == flush::full) {
        full_in = taken;
        full_out = out.size();
        had_full = true;
      }
    }
  }
  ASSERT_EQ(taken, in.size());
  ASSERT_EQ(live.feed(out.data() + fed, out.size() - fed), Z_STREAM_END);
  ASSERT_EQ(live.z.avail_in, 0u);
  ASSERT_TRUE(live.out == in);
  const auto again = s.run(nullptr, 0, buffer.data(), buffer.size(), flush::finish);
  EXPECT_TRUE(again.done && again.produced == 0);

  if (framed) {
    bytes back(in.size() + 1);
    std::size_t produced = 0;
    ASSERT_TRUE(vost::zlib_decompress(back.data(), back.size(), out.data(), out.size(), produced));
    back.resize(produced);
    ASSERT_TRUE(back == in);
  } else {
    bytes back(in.size() + 1);
    unsigned long produced = back.size(), consumed = out.size();
    ASSERT_EQ(vost::puff::puff(back.data(), &produced, out.data(), &consumed), 0);
    ASSERT_EQ(consumed, out.size());
    back.resize(produced);
    ASSERT_TRUE(back == in);
  }
  if (had_full) {  // after a full flush the rest decodes on its own
    zlib_reader rest(false);
    EXPECT_EQ(rest.feed(out.data() + full_out, out.size() - full_out), Z_STREAM_END);
    EXPECT_TRUE(rest.out == bytes(in.begin() + long(full_in), in.end()));
  }
}

TEST(deflate_stream, any_cuts_and_flushes_decode_to_the_input) {
  vost::deflate_stream raw;
  vost::zlib_deflate_stream framed;
  for (unsigned seed = 1; seed <= 48; seed++) {
    if (seed % 2) {
      differential_trial(seed, raw, false);
    } else {
      differential_trial(seed, framed, true);
    }
    if (::testing::Test::HasFatalFailure()) return;
    if (seed % 5 == 0) {  // a moved-to stream carries on; a moved-from one is a new stream
      vost::deflate_stream moved(std::move(raw));
      raw = std::move(moved);
    }
  }
}

// For pieces of 64 KiB the stream is within 0.5% of one deflate() call on inputs that span many
// windows, and all its memory is the one allocation of its first call, whatever the length.
TEST(deflate_stream, pieces_of_64_kib_stay_near_deflate_in_one_allocation) {
  const std::size_t n = 1 << 20;
  const std::pair<const char*, bytes> inputs[] = {{"text", vost_test::text_sample(n)},
                                                  {"binary", vost_test::binary_sample(n)},
                                                  {"image", vost_test::image_sample(n)}};
  for (const auto& input : inputs) {
    for (int level : {1, 6}) {
      SCOPED_TRACE(std::string(input.first) + " level " + std::to_string(level));
      const bytes& in = input.second;
      bytes one(vost::deflate_bound(n));
      one.resize(vost::deflate(one.data(), one.size(), in.data(), n, level));
      bytes out, buffer(65536);
      out.reserve(one.size() * 2);
      const unsigned long allocations = vost_test::allocation_count();
      const unsigned long long allocated = vost_test::allocated_bytes();
      vost::deflate_stream s(level);
      std::size_t taken = 0;
      for (bool done = false; !done;) {
        const std::size_t piece = std::min<std::size_t>(65536, n - taken);
        const auto r = s.run(in.data() + taken, piece, buffer.data(), buffer.size(),
                             taken + piece == n ? flush::finish : flush::none);
        taken += r.consumed;
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(r.produced));
        done = r.done;
      }
      EXPECT_EQ(vost_test::allocation_count() - allocations, 1u);
      EXPECT_LT(vost_test::allocated_bytes() - allocated, 1300u * 1024);
      EXPECT_LE(double(out.size()), double(one.size()) * 1.005) << out.size() << " against " << one.size();
    }
  }
}

}  // namespace
