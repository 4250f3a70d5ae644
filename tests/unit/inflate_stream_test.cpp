#include <vost/inflate.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/bit_writer.hpp"
#include "support/deflate_samples.hpp"
#include "support/stream_cuts.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost_test::bit_writer;
using vost_test::bytes;
using R = vost::puff::result;
using status = vost::inflate_stream::status;

static_assert(std::is_nothrow_move_constructible<vost::inflate_stream>::value &&
                  !std::is_copy_constructible<vost::inflate_stream>::value,
              "a stream moves and is not copied");

// What puff() makes of a whole input: its code, the bytes it produced (for 0 and negative codes)
// and the input it used.
struct reference {
  int code;
  bytes out;
  unsigned long consumed;
};

reference puff_whole(const bytes& in) {
  unsigned long length = 0, used = static_cast<unsigned long>(in.size());
  const int counted = vost::puff::puff(nullptr, &length, in.data(), &used);
  reference r{counted, bytes(counted <= 0 ? length + 1 : std::size_t(1) << 22),
              static_cast<unsigned long>(in.size())};
  length = static_cast<unsigned long>(r.out.size());
  r.code = vost::puff::puff(r.out.data(), &length, in.data(), &r.consumed);
  r.out.resize(r.code <= 0 ? length : 0);
  return r;
}

// The stream on in, cut every way, against puff() on the whole of it.
void expect_stream_matches_puff(const bytes& in, std::uint32_t seed) {
  const reference want = puff_whole(in);
  for (const vost_test::cut& c : vost_test::stream_cuts) {
    SCOPED_TRACE(c.name);
    vost::inflate_stream stream;
    const auto got = vost_test::drive(stream, in, seed, c);
    if (want.code == R::input_short) {
      // The input ran out (the stream waits for more), or a stored block's LEN/NLEN are wrong.
      if (got.state == status::more_input) {
        EXPECT_EQ(got.consumed, in.size());
      } else {
        EXPECT_TRUE(got.state == status::bad_data && got.code == R::input_short);
      }
      continue;
    }
    EXPECT_EQ(got.state, want.code == R::success ? status::done : status::bad_data);
    EXPECT_EQ(got.code, want.code);
    EXPECT_EQ(got.consumed, want.consumed);
    EXPECT_TRUE(got.out == want.out) << got.out.size() << " bytes, puff gives " << want.out.size();
  }
}

bytes with_trailer(bytes stream) {
  for (std::uint8_t b : {0x00, 0xff, 0x1f, 0x8b, 0x55}) stream.push_back(b);
  return stream;
}

// ---- hand-built streams, one per result code ----

void fixed_header(bit_writer& w) {
  w.put(1, 1);  // BFINAL
  w.put(1, 2);  // BTYPE: fixed
}

// BFINAL, BTYPE dynamic, HLIT, HDIST, HCLEN, and the first ncode code-length code lengths, taken
// by symbol from cl (19 entries).
void dynamic_start(bit_writer& w, int nlen, int ndist, int ncode, const std::vector<int>& cl) {
  w.put(1, 1);                                  // BFINAL
  w.put(2, 2);                                  // BTYPE: dynamic
  w.put(static_cast<unsigned>(nlen - 257), 5);  // HLIT
  w.put(static_cast<unsigned>(ndist - 1), 5);   // HDIST
  w.put(static_cast<unsigned>(ncode - 4), 4);   // HCLEN
  for (int k = 0; k < ncode; k++) w.put(static_cast<unsigned>(cl[vost::puff::order[k]]), 3);
}

// A code-length code with symbols 0 and 1 two bits (codes 10, 11) and 18 one bit (code 0).
const std::vector<int> zero_one_repeat = {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
void length_one(bit_writer& w) { w.code(3, 2); }  // code-length symbol 1
void zeros(bit_writer& w, int n) {                // n (11..138) zero lengths: symbol 18
  w.code(0, 1);
  w.put(static_cast<unsigned>(n - 11), 7);
}

struct built_case {
  const char* name;
  void (*build)(bit_writer&);
  int code;  // puff()'s
};

const built_case built_cases[] = {
    {"stored_then_fixed_match",
     [](bit_writer& w) {
       w.put(0, 1), w.put(0, 2), w.align();               // BFINAL 0, BTYPE stored
       w.byte(3), w.byte(0), w.byte(0xfc), w.byte(0xff);  // LEN 3, NLEN
       w.byte('a'), w.byte('b'), w.byte('c');
       fixed_header(w);
       w.fixed_symbol(284), w.put(30, 5);  // length 257
       w.fixed_distance(2);                // distance 3
       w.fixed_symbol(256);                // end of block
     },
     R::success},
    {"stored_nlen_wrong",
     [](bit_writer& w) {
       w.put(1, 1), w.put(0, 2), w.align();               // BFINAL, BTYPE stored
       w.byte(1), w.byte(0), w.byte(0xfe), w.byte(0xfe);  // LEN 1, NLEN not its complement
       w.byte('x');
     },
     R::input_short},
    {"block_type_3", [](bit_writer& w) { w.put(1, 1), w.put(3, 2); }, R::bad_block_type},
    {"too_many_codes", [](bit_writer& w) { dynamic_start(w, 287, 1, 4, std::vector<int>(19, 0)); },
     R::too_many_codes},
    {"code_length_code_oversubscribed",
     [](bit_writer& w) { dynamic_start(w, 257, 1, 4, std::vector<int>(19, 1)); }, R::bad_code_length_code},
    {"repeat_first",
     [](bit_writer& w) {
       std::vector<int> cl(19, 0);
       cl[0] = cl[16] = 1;  // 0: code 0, 16: code 1
       dynamic_start(w, 257, 1, 4, cl);
       w.code(1, 1), w.put(0, 2);  // repeat the previous length: there is none
     },
     R::repeat_without_length},
    {"repeat_past_lengths",
     [](bit_writer& w) {
       dynamic_start(w, 257, 1, 19, zero_one_repeat);
       zeros(w, 138), zeros(w, 138);  // 276 of 258 lengths
     },
     R::repeat_past_lengths},
    {"no_end_of_block",
     [](bit_writer& w) {
       dynamic_start(w, 257, 1, 19, zero_one_repeat);
       zeros(w, 138), zeros(w, 120);  // every length 0
     },
     R::no_end_of_block},
    {"literal_code_oversubscribed",
     [](bit_writer& w) {
       dynamic_start(w, 257, 1, 19, zero_one_repeat);
       length_one(w), length_one(w), length_one(w);  // literals 0, 1, 2: one bit each
       zeros(w, 138), zeros(w, 115);                 // 3..255
       length_one(w);                                // 256
       length_one(w);                                // distance 0
     },
     R::bad_literal_code},
    {"distance_code_oversubscribed",
     [](bit_writer& w) {
       dynamic_start(w, 257, 3, 19, zero_one_repeat);
       length_one(w);                                // literal 0
       zeros(w, 138), zeros(w, 117);                 // 1..255
       length_one(w);                                // 256
       length_one(w), length_one(w), length_one(w);  // distances 0, 1, 2
     },
     R::bad_distance_code},
    {"fixed_distance_30",
     [](bit_writer& w) {
       fixed_header(w);
       w.fixed_symbol('a');
       w.fixed_symbol(257);   // length 3
       w.fixed_distance(30);  // no such distance code
       w.put(0, 16);          // the bits searched
     },
     R::bad_symbol},
    {"fixed_length_286", [](bit_writer& w) { fixed_header(w), w.fixed_symbol(286), w.put(0, 8); },
     R::bad_symbol},
    {"distance_before_output",
     [](bit_writer& w) {
       fixed_header(w);
       w.fixed_symbol('a');
       w.fixed_symbol(257);  // length 3
       w.fixed_distance(1);  // distance 2: one byte produced
       w.fixed_symbol(256);
     },
     R::distance_too_far},
};

TEST(inflate_stream, gives_puffs_result_code_on_each_built_stream) {
  for (const built_case& c : built_cases) {
    SCOPED_TRACE(c.name);
    bit_writer w;
    c.build(w);
    ASSERT_EQ(puff_whole(w.bytes).code, c.code);  // the row builds what it names
    expect_stream_matches_puff(with_trailer(w.bytes), 1);
    if (c.code == R::input_short) {  // LEN/NLEN: a failure, however cut
      vost::inflate_stream stream;
      EXPECT_EQ(vost_test::drive(stream, w.bytes, 2, vost_test::stream_cuts[0]).code, R::input_short);
    }
  }
}

// Raw streams of every sample under a compression setting in turn, and the fuzz corpora.
std::vector<vost_test::sample> raw_streams() {
  struct setting {
    int level, strategy;
  };
  const setting settings[] = {{6, Z_DEFAULT_STRATEGY},
                              {1, Z_DEFAULT_STRATEGY},
                              {9, Z_FILTERED},
                              {6, Z_HUFFMAN_ONLY},
                              {6, Z_RLE},
                              {6, Z_FIXED},
                              {0, Z_DEFAULT_STRATEGY}};
  std::vector<vost_test::sample> streams;
  std::size_t k = 0;
  for (const vost_test::sample& s : vost_test::deflate_samples()) {
    if (s.name.rfind("inflate_", 0) == 0) {  // a corpus file: two bytes of capacity, then the stream
      if (s.data.size() >= 2) streams.push_back({s.name, bytes(s.data.begin() + 2, s.data.end())});
      continue;
    }
    if (s.name.rfind("gzip_", 0) == 0) continue;
    const setting& z = settings[k++ % std::size(settings)];
    streams.push_back({s.name + "_level" + std::to_string(z.level) + "_strategy" + std::to_string(z.strategy),
                       vost_test::deflate_raw(s.data, z.level, z.strategy)});
  }
  // The zlib differential's corpus: raw streams as they are.
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(VOST_TEST_DATA) /
                                                           "../../fuzz/corpus/inflate_zlib"))
    paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    streams.push_back({"inflate_zlib_" + p.filename().string(),
                       bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  return streams;
}

TEST(inflate_stream, equals_puff_on_every_stream_however_cut) {
  std::uint32_t seed = 1;
  for (const vost_test::sample& s : raw_streams()) {
    SCOPED_TRACE(s.name);
    expect_stream_matches_puff(with_trailer(s.data), seed++);
  }
}

TEST(inflate_stream, equals_puff_on_damaged_streams) {
  std::mt19937 rng(7);
  const bytes text = vost_test::text_sample(3000), binary = vost_test::binary_sample(2000);
  for (const bytes& stream : {vost_test::deflate_raw(text, 9), vost_test::deflate_raw(binary, 1, Z_FIXED),
                              vost_test::deflate_raw(text, 6, Z_HUFFMAN_ONLY)}) {
    for (int k = 0; k < 60; k++) {
      bytes damaged = stream;
      const std::size_t at =
          k % 2 ? rng() % damaged.size() : rng() % std::min<std::size_t>(damaged.size(), 80);
      damaged[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      SCOPED_TRACE("flipped byte " + std::to_string(at));
      expect_stream_matches_puff(damaged, static_cast<std::uint32_t>(k));
    }
  }
}

TEST(inflate_stream, every_truncation_waits_for_more_input_with_a_prefix_of_the_output) {
  const bytes data = vost_test::text_sample(2000);
  const bytes stream = vost_test::deflate_raw(data, 9);
  for (std::size_t n = 0; n < stream.size(); n++) {
    const bytes part(stream.begin(), stream.begin() + static_cast<long>(n));
    ASSERT_EQ(puff_whole(part).code, R::input_short);
    vost::inflate_stream s;
    const auto got = vost_test::drive(s, part, static_cast<std::uint32_t>(n), vost_test::stream_cuts[3]);
    EXPECT_EQ(got.state, status::more_input) << n;
    EXPECT_EQ(got.consumed, n);
    EXPECT_TRUE(std::equal(got.out.begin(), got.out.end(), data.begin())) << n;
  }
}

// A 15-bit code cut by the end of a piece leaves 10 bits buffered; the next piece has room for
// the fast loops, which must not start on them (they once gave back a byte of the previous piece
// when the code was one they leave to the careful loop: here a match before any output).
TEST(inflate_stream, finishes_a_code_cut_by_a_piece_before_the_fast_loops) {
  std::vector<int> lit(258, 0);  // 'a' 1 bit, 256 2 bits, 'b'.. 3 to 14 bits, 'n' and 257 15 bits
  lit['a'] = 1;
  lit[256] = 2;
  for (int k = 3; k <= 14; k++) lit['b' + k - 3] = k;
  lit['n'] = lit[257] = 15;
  const std::vector<int> dist = {1};
  std::vector<int> cl(19, 4);  // code-length symbols 0..15, four bits each: symbol s is code s
  cl[16] = cl[17] = cl[18] = 0;
  bit_writer w;
  dynamic_start(w, 258, 1, 19, cl);
  for (int l : lit) w.code(static_cast<unsigned>(l), 4);
  for (int l : dist) w.code(static_cast<unsigned>(l), 4);
  ASSERT_EQ(w.bytes.size(), 139u);                   // the 15-bit code starts at bit 6 of byte 138
  w.code(vost_test::canonical_codes(lit)[257], 15);  // length 3
  w.code(0, 1);                                      // distance 1: nothing produced yet
  w.put(0, 160);                                     // room for the fast loops
  ASSERT_EQ(puff_whole(w.bytes).code, R::distance_too_far);

  vost::inflate_stream stream;
  std::uint8_t out[16];
  const auto first = stream.run(w.bytes.data(), 140, out, sizeof out);
  EXPECT_EQ(first.state, status::more_input);
  // The rest in a buffer of its own, after a byte that is not the stream's.
  std::vector<std::uint8_t> rest(1, static_cast<std::uint8_t>(~w.bytes[139]));
  rest.insert(rest.end(), w.bytes.begin() + 140, w.bytes.end());
  const auto second = stream.run(rest.data() + 1, rest.size() - 1, out, sizeof out);
  EXPECT_EQ(second.state, status::bad_data);
  EXPECT_EQ(second.code, R::distance_too_far);
  EXPECT_EQ(first.consumed + second.consumed, puff_whole(w.bytes).consumed);
}

TEST(inflate_stream, moves_mid_stream_and_starts_again_after_reset) {
  const bytes data = vost_test::binary_sample(100000);
  const bytes stream = vost_test::deflate_raw(data, 6);
  vost::inflate_stream first;
  bytes out(data.size());
  auto r = first.run(stream.data(), stream.size() / 2, out.data(), out.size());
  ASSERT_EQ(r.state, status::more_input);
  std::size_t produced = r.produced;
  vost::inflate_stream second(std::move(first));
  r = second.run(stream.data() + stream.size() / 2, stream.size() - stream.size() / 2, out.data() + produced,
                 out.size() - produced);
  EXPECT_EQ(r.state, status::done);
  EXPECT_EQ(produced + r.produced, data.size());
  EXPECT_TRUE(out == data);
  EXPECT_EQ(second.run(stream.data(), stream.size(), out.data(), out.size()).state, status::done);

  second.reset();
  std::fill(out.begin(), out.end(), 0);
  r = second.run(stream.data(), stream.size(), out.data(), out.size());
  EXPECT_EQ(r.state, status::done);
  EXPECT_EQ(r.consumed, stream.size());
  EXPECT_TRUE(out == data);
  // The moved-from stream decodes a new stream.
  r = first.run(stream.data(), stream.size(), out.data(), out.size());
  EXPECT_EQ(r.state, status::done);
  EXPECT_EQ(r.produced, data.size());
}

}  // namespace
