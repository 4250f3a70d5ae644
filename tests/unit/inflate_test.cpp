#include <vost/inflate.hpp>

#include <gtest/gtest.h>
#include <vost/detail/inflate/into.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/bit_writer.hpp"
#include "support/inflate_paths.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost_test::bit_writer;
using vost_test::bytes;
using R = vost::puff::result;
using vost_test::expect_paths_agree;
using vost_test::zlib_settings;

constexpr unsigned long all_input = ~0ul;  // "every input byte was consumed"
constexpr std::uint8_t canary = vost_test::inflate_canary;

// ---- stream builders ----

void fixed_header(bit_writer& w, bool final) {
  w.put(final, 1);  // BFINAL
  w.put(1, 2);      // BTYPE: fixed
}

void stored_block(bit_writer& w, bool final, const std::string& text) {
  w.put(final, 1);  // BFINAL
  w.put(0, 2);      // BTYPE: stored
  w.align();        // LEN starts at the next byte
  unsigned len = static_cast<unsigned>(text.size());
  w.byte(len & 0xff);          // LEN, low byte
  w.byte(len >> 8);            // LEN, high byte
  w.byte(~len & 0xff);         // NLEN, low byte
  w.byte((~len >> 8) & 0xff);  // NLEN, high byte
  for (char c : text) w.byte(static_cast<std::uint8_t>(c));
}

// A dynamic block whose code-length code gives symbols 0..12 four bits and 13..18 five bits.
struct dynamic_code {
  std::vector<int> lit, dist;  // code lengths; lit.size() = nlen, dist.size() = ndist
  std::vector<int> cl = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
  std::vector<unsigned> litc, distc, clc;

  dynamic_code(std::vector<int> lit_, std::vector<int> dist_) : lit(lit_), dist(dist_) {
    litc = vost_test::canonical_codes(lit);
    distc = vost_test::canonical_codes(dist);
    clc = vost_test::canonical_codes(cl);
  }
  // BFINAL, BTYPE, HLIT, HDIST, HCLEN and the 19 code-length code lengths; no lengths yet.
  void start(bit_writer& w, bool final) const {
    w.put(final, 1);                                    // BFINAL
    w.put(2, 2);                                        // BTYPE: dynamic
    w.put(static_cast<unsigned>(lit.size() - 257), 5);  // HLIT
    w.put(static_cast<unsigned>(dist.size() - 1), 5);   // HDIST
    w.put(15, 4);                                       // HCLEN: all 19 lengths follow
    for (short s : vost::puff::order) w.put(static_cast<unsigned>(cl[s]), 3);
  }
  void length_symbol(bit_writer& w, int symbol) const { w.code(clc[symbol], cl[symbol]); }
  // start(), then every literal/length and distance code length as a plain code-length symbol.
  void header(bit_writer& w, bool final) const {
    start(w, final);
    for (int l : lit) length_symbol(w, l);
    for (int l : dist) length_symbol(w, l);
  }
  void literal(bit_writer& w, int symbol) const { w.code(litc[symbol], lit[symbol]); }
  void distance(bit_writer& w, int symbol) const { w.code(distc[symbol], dist[symbol]); }
};

std::vector<int> lengths(int n, std::initializer_list<std::pair<int, int>> coded) {
  std::vector<int> l(n, 0);
  for (auto [symbol, len] : coded) l[symbol] = len;
  return l;
}

std::string repeated(const std::string& text, int times) {
  std::string r;
  while (times-- > 0) r += text;
  return r;
}

// 'a', then length 258 at distance 1: 259 bytes of 'a'.
void literal_then_long_match(bit_writer& w) {
  fixed_header(w, true);
  w.fixed_symbol('a');  // literal
  w.fixed_symbol(285);  // length 258, no extra bits
  w.fixed_distance(0);  // distance 1
  w.fixed_symbol(256);  // end of block
}

// 'a' 1 bit, end-of-block and length 3 (257) 2 bits; distances 1 and 2, 1 bit each.
const dynamic_code small_code(lengths(258, {{'a', 1}, {256, 2}, {257, 2}}), {1, 1});

// ---- result codes and edge cases, each as a hand-built stream ----

struct inflate_case {
  const char* name;
  void (*build)(bit_writer&);
  unsigned long capacity;
  int rc;
  std::string out;      // what dest holds afterwards (for 1: what was written before)
  unsigned long incnt;  // for 0 and negative codes; all_input = the whole stream
};

// GoogleTest names a failing row by this instead of dumping the struct's bytes.
void PrintTo(const inflate_case& c, std::ostream* os) { *os << c.name; }

const inflate_case inflate_cases[] = {
    {"empty_input", [](bit_writer&) {}, 16, R::input_short, "", 0},
    {"stored_empty_final", [](bit_writer& w) { stored_block(w, true, ""); }, 16, R::success, "", all_input},
    {"stored_nlen_not_complement",
     [](bit_writer& w) {
       w.put(1, 1), w.put(0, 2);    // BFINAL, BTYPE: stored
       w.byte(0), w.byte(0);        // LEN 0
       w.byte(0xfe), w.byte(0xff);  // NLEN 0xfffe: not the complement
     },
     16, R::input_short, "", 0},
    {"stored_len_nlen_cut",
     [](bit_writer& w) {
       w.put(1, 1), w.put(0, 2);            // BFINAL, BTYPE: stored
       w.byte(0), w.byte(0), w.byte(0xff);  // LEN, half of NLEN
     },
     16, R::input_short, "", 0},
    {"stored_bytes_past_input",
     [](bit_writer& w) {
       stored_block(w, true, "abcde");
       w.bytes.resize(w.bytes.size() - 2);  // two of the five bytes missing
     },
     16, R::input_short, "", 0},
    {"stored_exactly_fits", [](bit_writer& w) { stored_block(w, true, "abc"); }, 3, R::success, "abc",
     all_input},
    {"stored_one_byte_over", [](bit_writer& w) { stored_block(w, true, "abc"); }, 2, R::output_full, "", 0},
    {"stored_then_fixed",
     [](bit_writer& w) {
       stored_block(w, false, "ab");
       fixed_header(w, true);
       w.fixed_symbol('c');  // literal
       w.fixed_symbol(256);  // end of block
     },
     16, R::success, "abc", all_input},
    {"fixed_only_end_of_block",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol(256);  // end of block: seven zero bits, two bytes in all
     },
     16, R::success, "", 2},
    {"bytes_after_final_block_ignored",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol(256);                     // end of block
       w.byte('x'), w.byte('y'), w.byte(0xff);  // trailing bytes, not a valid block
     },
     16, R::success, "", 2},
    {"literals_exactly_full",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('a'), w.fixed_symbol('b');  // literals
       w.fixed_symbol(256);                       // end of block
     },
     2, R::success, "ab", all_input},
    {"literal_one_over",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('a'), w.fixed_symbol('b'), w.fixed_symbol('c');  // literals
       w.fixed_symbol(256);                                            // end of block
     },
     2, R::output_full, "ab", 0},
    {"match_repeats_last_byte", literal_then_long_match, 259, R::success, std::string(259, 'a'), all_input},
    {"match_one_over", literal_then_long_match, 258, R::output_full, "a", 0},
    {"match_with_extra_bits",
     [](bit_writer& w) {
       fixed_header(w, true);
       for (char c : std::string("abcde")) w.fixed_symbol(static_cast<unsigned char>(c));  // literals
       w.fixed_symbol(265);  // length 11 + 1 extra bit
       w.put(1, 1);          // extra: 1 -> length 12
       w.fixed_distance(4);  // distance 5 + 1 extra bit
       w.put(0, 1);          // extra: 0 -> distance 5
       w.fixed_symbol(256);  // end of block
     },
     32, R::success, "abcdeabcdeabcdeab", all_input},
    {"match_as_first_symbol",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol(257);  // length 3
       w.fixed_distance(0);  // distance 1, but nothing produced yet
     },
     16, R::distance_too_far, "", all_input},
    {"distance_too_far",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('a');  // literal
       w.fixed_symbol(257);  // length 3
       w.fixed_distance(1);  // distance 2 > 1 byte produced
     },
     16, R::distance_too_far, "a", all_input},
    {"fixed_symbol_286",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol(286);  // never a length
     },
     16, R::bad_symbol, "", all_input},
    {"fixed_symbol_287",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('z');  // literal
       w.fixed_symbol(287);  // never a length
     },
     16, R::bad_symbol, "z", all_input},
    {"fixed_distance_30",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('a');   // literal
       w.fixed_symbol(257);   // length 3
       w.fixed_distance(30);  // no such distance code
       w.byte(0), w.byte(0);  // enough bits for the search to give up at 15
     },
     16, R::bad_symbol, "a", all_input},
    {"fixed_distance_31",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('a');   // literal
       w.fixed_symbol(257);   // length 3
       w.fixed_distance(31);  // no such distance code
       w.byte(0), w.byte(0);  // padding
     },
     16, R::bad_symbol, "a", all_input},
    {"fixed_distance_30_input_ends",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('a');   // literal
       w.fixed_symbol(257);   // length 3
       w.fixed_distance(30);  // the stream ends before 15 bits were searched
     },
     16, R::input_short, "a", 0},
    {"block_type_3",
     [](bit_writer& w) {
       w.put(1, 1);  // BFINAL
       w.put(3, 2);  // BTYPE: reserved
     },
     16, R::bad_block_type, "", 1},
    {"truncated_mid_block",
     [](bit_writer& w) {
       fixed_header(w, true);
       w.fixed_symbol('a'), w.fixed_symbol('b');  // literals, no end of block
     },
     16, R::input_short, "ab", 0},
    {"second_block_missing",
     [](bit_writer& w) {
       fixed_header(w, false);  // not final
       w.fixed_symbol('a');     // literal
       w.fixed_symbol(256);     // end of block, and then nothing
     },
     16, R::input_short, "a", 0},

    // dynamic blocks
    {"dynamic_valid",
     [](bit_writer& w) {
       small_code.header(w, true);
       small_code.literal(w, 'a');  // literal
       small_code.literal(w, 257);  // length 3
       small_code.distance(w, 0);   // distance 1
       small_code.literal(w, 256);  // end of block
     },
     16, R::success, "aaaa", all_input},
    {"dynamic_287_lengths",
     [](bit_writer& w) {
       w.put(1, 1), w.put(2, 2);   // BFINAL, BTYPE: dynamic
       w.put(30, 5);               // HLIT: 287 literal/length codes
       w.put(0, 5), w.put(15, 4);  // HDIST, HCLEN
     },
     16, R::too_many_codes, "", all_input},
    {"dynamic_31_distances",
     [](bit_writer& w) {
       w.put(1, 1), w.put(2, 2);  // BFINAL, BTYPE: dynamic
       w.put(0, 5);               // HLIT
       w.put(30, 5);              // HDIST: 31 distance codes
       w.put(15, 4);              // HCLEN
     },
     16, R::too_many_codes, "", all_input},
    {"code_length_code_single_length",
     [](bit_writer& w) {
       w.put(1, 1), w.put(2, 2);               // BFINAL, BTYPE: dynamic
       w.put(0, 5), w.put(0, 5);               // HLIT, HDIST
       w.put(0, 4);                            // HCLEN: 4 lengths (symbols 16, 17, 18, 0)
       w.put(1, 3);                            // symbol 16: length 1
       w.put(0, 3), w.put(0, 3), w.put(0, 3);  // the others: none (incomplete)
     },
     16, R::bad_code_length_code, "", all_input},
    {"code_length_code_oversubscribed",
     [](bit_writer& w) {
       w.put(1, 1), w.put(2, 2);               // BFINAL, BTYPE: dynamic
       w.put(0, 5), w.put(0, 5), w.put(0, 4);  // HLIT, HDIST, HCLEN: 4 lengths
       w.put(1, 3), w.put(1, 3), w.put(1, 3);  // three codes of one bit
       w.put(0, 3);
     },
     16, R::bad_code_length_code, "", all_input},
    {"code_length_code_empty",
     [](bit_writer& w) {
       w.put(1, 1), w.put(2, 2);               // BFINAL, BTYPE: dynamic
       w.put(0, 5), w.put(0, 5), w.put(0, 4);  // HLIT, HDIST, HCLEN: 4 lengths
       w.put(0, 12);                           // all four zero: no codes, accepted
       w.byte(0), w.byte(0);                   // the first code length finds no code in 15 bits
     },
     16, R::bad_symbol, "", all_input},
    {"code_length_code_empty_input_ends",
     [](bit_writer& w) {
       w.put(1, 1), w.put(2, 2);               // BFINAL, BTYPE: dynamic
       w.put(0, 5), w.put(0, 5), w.put(0, 4);  // HLIT, HDIST, HCLEN
       w.put(0, 12);                           // no codes; fewer than 15 bits follow
     },
     16, R::input_short, "", 0},
    {"repeat_as_first_length",
     [](bit_writer& w) {
       small_code.start(w, true);
       small_code.length_symbol(w, 16);  // repeat previous: there is none (its extra bits not read)
     },
     16, R::repeat_without_length, "", all_input},
    {"repeat_past_the_lengths",
     [](bit_writer& w) {
       small_code.start(w, true);        // 258 + 2 = 260 lengths declared
       small_code.length_symbol(w, 18);  // 138 zeros
       w.put(127, 7);
       small_code.length_symbol(w, 18);  // 138 more: 276 > 260
       w.put(127, 7);
     },
     16, R::repeat_past_lengths, "", all_input},
    {"repeat_across_literal_and_distance_lengths",
     [](bit_writer& w) {
       // 'a' 1 bit, 255 and 256 2 bits; distances 0 and 1 2 bits, 2 one bit.
       dynamic_code c(lengths(257, {{'a', 1}, {255, 2}, {256, 2}}), {2, 2, 1});
       c.start(w, true);
       c.length_symbol(w, 18), w.put(97 - 11, 7);   // lengths 0..96: zero
       c.length_symbol(w, 1);                       // 'a': 1
       c.length_symbol(w, 18), w.put(138 - 11, 7);  // 98..235: zero
       c.length_symbol(w, 17), w.put(10 - 3, 3);    // 236..245: zero
       c.length_symbol(w, 17), w.put(9 - 3, 3);     // 246..254: zero
       c.length_symbol(w, 2);                       // 255: 2
       c.length_symbol(w, 16), w.put(0, 2);         // 256, distances 0 and 1: 2 again
       c.length_symbol(w, 1);                       // distance 2: 1
       c.literal(w, 'a'), c.literal(w, 255);        // literals
       c.literal(w, 256);                           // end of block
     },
     16, R::success, "a\xff", all_input},
    {"end_of_block_without_code",
     [](bit_writer& w) {
       dynamic_code c(lengths(258, {{'a', 1}, {257, 1}}), {1, 1});  // 256 has no code
       c.header(w, true);
     },
     16, R::no_end_of_block, "", all_input},
    {"only_end_of_block_coded",
     [](bit_writer& w) {
       dynamic_code c(lengths(257, {{256, 3}}), {0});  // incomplete, but a single code
       c.header(w, true);
       c.literal(w, 256);  // end of block
     },
     16, R::success, "", all_input},
    {"literal_code_incomplete",
     [](bit_writer& w) {
       dynamic_code c(lengths(257, {{'a', 2}, {256, 2}}), {1, 1});  // half the code space unused
       c.header(w, true);
     },
     16, R::bad_literal_code, "", all_input},
    {"literal_code_oversubscribed",
     [](bit_writer& w) {
       dynamic_code c(lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1, 1});
       c.header(w, true);
     },
     16, R::bad_literal_code, "", all_input},
    {"distance_code_oversubscribed",
     [](bit_writer& w) {
       dynamic_code c(lengths(257, {{'a', 1}, {256, 1}}), {1, 1, 1});
       c.header(w, true);
     },
     16, R::bad_distance_code, "", all_input},
    {"distance_code_incomplete",
     [](bit_writer& w) {
       dynamic_code c(lengths(257, {{'a', 1}, {256, 1}}), {2, 2});
       c.header(w, true);
     },
     16, R::bad_distance_code, "", all_input},
    {"distance_code_empty_unused",
     [](bit_writer& w) {
       dynamic_code c(lengths(257, {{'a', 1}, {256, 1}}), {0});  // no distance codes: accepted
       c.header(w, true);
       c.literal(w, 'a'), c.literal(w, 256);  // literal, end of block
     },
     16, R::success, "a", all_input},
    {"codes_up_to_15_bits",
     [](bit_writer& w) {
       // 'a'..'n' take 1..14 bits, end-of-block and length 3 (257) 15 bits: a complete code whose
       // long codes lie beyond the fast loop's lookup table.
       std::vector<int> lit(258, 0);
       for (int i = 0; i < 14; i++) lit['a' + i] = i + 1;
       lit[256] = lit[257] = 15;
       dynamic_code c(lit, {1, 1});
       c.header(w, true);
       for (int i = 0; i < 40; i++) c.literal(w, 'n'), c.literal(w, 'm'), c.literal(w, 'a');
       c.literal(w, 257);  // length 3
       c.distance(w, 1);   // distance 2
       c.literal(w, 256);  // end of block
     },
     1024, R::success, repeated("nma", 40) + "mam", all_input},
    {"distance_codes_up_to_15_bits",
     [](bit_writer& w) {
       // Distance symbols 0..13 take 1..14 bits, 14 and 15 (distances 129 and 193) 15 bits: long
       // codes beyond the distance table's main part, in the subtables.
       std::vector<int> dist(16, 0);
       for (int i = 0; i < 14; i++) dist[i] = i + 1;
       dist[14] = dist[15] = 15;
       dynamic_code c(lengths(258, {{'a', 1}, {256, 2}, {257, 2}}), dist);
       c.header(w, true);
       for (int i = 0; i < 200; i++) c.literal(w, 'a');
       c.literal(w, 257), c.distance(w, 14), w.put(0, 6);  // length 3, distance 129
       c.literal(w, 257), c.distance(w, 15), w.put(0, 6);  // length 3, distance 193
       c.literal(w, 257), c.distance(w, 13), w.put(0, 5);  // length 3, distance 97 (14 bits)
       c.literal(w, 256);                                  // end of block
     },
     1024, R::success, std::string(209, 'a'), all_input},
    {"distance_code_empty_used",
     [](bit_writer& w) {
       dynamic_code c(lengths(258, {{'a', 1}, {256, 2}, {257, 2}}), {0});
       c.header(w, true);
       c.literal(w, 'a');  // literal
       c.literal(w, 257);  // length 3, then a distance from a code with no codes
       w.byte(0);          // with the 7 bits left in the last byte: the 15 bits searched
     },
     16, R::bad_symbol, "a", all_input},
};

class inflate_table : public ::testing::TestWithParam<inflate_case> {};

TEST_P(inflate_table, gives_the_result_code_counts_and_output_of_its_row) {
  const inflate_case& c = GetParam();
  bit_writer w;
  c.build(w);
  const bytes& in = w.bytes;

  std::vector<unsigned char> out(c.capacity + 16, canary);
  unsigned long destlen = c.capacity, sourcelen = in.size();
  int rc = vost::puff::puff(out.data(), &destlen, in.data(), &sourcelen);
  EXPECT_EQ(rc, c.rc);
  if (rc > 0) {  // the counts keep the values passed in
    EXPECT_EQ(destlen, c.capacity);
    EXPECT_EQ(sourcelen, in.size());
  } else {
    EXPECT_EQ(destlen, c.out.size());
    EXPECT_EQ(sourcelen, c.incnt == all_input ? in.size() : c.incnt);
  }
  EXPECT_EQ(std::string(out.begin(), out.begin() + c.out.size()), c.out);
  for (std::size_t i = c.out.size(); i < out.size(); i++) ASSERT_EQ(out[i], canary) << "written at " << i;
  EXPECT_EQ(vost::inflate(out.data(), static_cast<unsigned>(c.capacity), in.data(),
                          static_cast<unsigned>(in.size())),
            c.rc == 0);

  // The counting run agrees, except that it never runs out of room.
  if (c.rc == R::output_full) return;
  unsigned long countlen = 12345, countsource = in.size();
  EXPECT_EQ(vost::puff::puff(nullptr, &countlen, in.data(), &countsource), c.rc);
  EXPECT_EQ(countlen, rc > 0 ? 12345 : destlen);
  EXPECT_EQ(countsource, sourcelen);
}

// ---- the fast loops against the careful loops ----

// Each row as it stands, with room for the fast loop, and followed by bytes that keep the fast
// loop going past where the row's stream ends or fails.
TEST_P(inflate_table, decodes_the_same_through_the_fast_and_the_careful_loop) {
  bit_writer w;
  GetParam().build(w);
  for (std::uint8_t pad : {0x00, 0xff, 0x5a}) {
    bytes in = w.bytes;
    expect_paths_agree(in, GetParam().capacity);
    expect_paths_agree(in, GetParam().capacity + 300);
    in.insert(in.end(), 16, pad);
    expect_paths_agree(in, GetParam().capacity);
    expect_paths_agree(in, GetParam().capacity + 300);
  }
}

INSTANTIATE_TEST_SUITE_P(rows, inflate_table, ::testing::ValuesIn(inflate_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- literal pairs ----

// A code with literal codes short enough for the fast loop's table to carry pairs of them: 'a' 2
// bits; 'b' 'i' 'j' 3; 'c' 'k' 4; 'd' 5; 'h' 'l' 6; 'm' 7; 'n' 8; 'o' 9; 'p' 10 ('a' then 'p'
// fills the table's 12 bits); 'f' 11; 's' 12; 'g' 'r' 13 (in a subtable). End of block and length 3
// (257) 4 bits, length 4 (258) 5, length 258 (285) 6; distances 1 and 2, 1 bit each.
const dynamic_code pair_code(lengths(286, {{'a', 2},  {'b', 3},  {'i', 3},  {'j', 3},  {'c', 4},  {'k', 4},
                                           {'d', 5},  {'h', 6},  {'l', 6},  {'m', 7},  {'n', 8},  {'o', 9},
                                           {'p', 10}, {'f', 11}, {'s', 12}, {'g', 13}, {'r', 13}, {256, 4},
                                           {257, 4},  {258, 5},  {285, 6}}),
                             {1, 1});

// Every entry of the fast loop's literal/length table for pair_code, against the careful decoder
// run on the bits of its index: an entry of two literals is the two symbols decode() finds there,
// taking their bits, and an entry of one literal is one whose next code is no literal or does not
// end within the table's bits.
TEST(puff, literal_pair_entries_are_two_careful_steps) {
  namespace p = vost::puff;
  short lens[p::MAXCODES];
  for (std::size_t i = 0; i < pair_code.lit.size(); i++) lens[i] = static_cast<short>(pair_code.lit[i]);
  short lencnt[p::MAXBITS + 1], lensym[p::MAXLCODES], distcnt[p::MAXBITS + 1], distsym[p::MAXDCODES];
  p::huffman lencode{lencnt, lensym};
  ASSERT_EQ(p::construct(&lencode, lens, static_cast<int>(pair_code.lit.size())), 0);
  const short dlens[2] = {1, 1};
  p::huffman distcode{distcnt, distsym};
  ASSERT_EQ(p::construct(&distcode, dlens, 2), 0);
  auto t = std::make_unique<p::fast_code>();
  ASSERT_TRUE(p::build_tables(t.get(), lencnt, lensym, distcnt, distsym));
  ASSERT_TRUE(t->pairs);

  int pairs = 0;
  for (unsigned index = 0; index < 1u << p::LPBITS; index++) {
    const std::uint32_t e = t->len[index];
    if ((e & p::entry_literal) == 0) continue;
    const unsigned char in[8] = {static_cast<unsigned char>(index), static_cast<unsigned char>(index >> 8)};
    p::state s;
    p::start(&s, nullptr, 0, in, sizeof in);
    auto used = [&s] { return static_cast<std::uint32_t>(s.incnt * 8 - static_cast<unsigned>(s.bitcnt)); };
    const int first = p::decode(&s, &lencode);
    const std::uint32_t first_bits = used();
    const int second = p::decode(&s, &lencode);
    const bool fits = second < 256 && used() <= static_cast<std::uint32_t>(p::LPBITS);
    SCOPED_TRACE(index);
    EXPECT_EQ(static_cast<int>((e >> 16) & 0xff), first);
    EXPECT_EQ((e >> 8) & 15, fits ? 2u : 1u);
    EXPECT_EQ(e & 0xff, fits ? used() : first_bits);
    EXPECT_EQ(static_cast<int>(e >> 24), fits ? second : first);
    pairs += fits;
  }
  EXPECT_GT(pairs, 1 << (p::LPBITS - 1));  // 'a' then 'a' alone covers 1/16
}

// Runs of literals of pair_code, repeated, then end of block: pairs that fit, pairs whose second
// code does not, runs of odd length, and a length code straight after a pair (the last one, with
// too little room, stops the fast loop just after a literal). '3' stands for a
// length 3 at distance 1, '#' for length 258 at distance 2. Each stream is decoded through every
// path at capacities that end the output at each literal of a fast step (with and without bytes
// after the stream, which keep the fast loop going to its end), cut at every length, and through
// the readers' entry with slack after its buffer.
TEST(puff, literal_pairs_decode_as_the_careful_loop) {
  struct pair_case {
    const char* name;
    const char* run;
    int times;
  };
  const pair_case cases[] = {
      {"pairs_that_fit", "abacadakaiaj", 24},
      {"pair_filling_the_table_bits", "ap", 60},
      {"second_code_does_not_fit", "bpafcsps", 30},
      {"second_code_in_a_subtable", "agrgarg", 30},
      {"triples", "aaabbbcccjjj", 20},
      {"odd_runs", "abcdhlmno", 25},
      {"length_after_a_pair", "ab3ba#ka3", 12},
      {"match_that_does_not_fit_after_a_literal", "kpas#", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bit_writer w;
    pair_code.header(w, true);
    std::string expected;
    for (int k = 0; k < c.times; k++) {
      for (const char* r = c.run; *r != '\0'; r++) {
        if (*r == '3' || *r == '#') {
          const bool longest = *r == '#';
          pair_code.literal(w, longest ? 285 : 257);  // length 258 or 3, no extra bits
          pair_code.distance(w, longest ? 1 : 0);     // distance 2 or 1
          for (int n = 0; n < (longest ? 258 : 3); n++)
            expected += expected[expected.size() - (longest ? 2 : 1)];
        } else {
          pair_code.literal(w, *r);
          expected += *r;
        }
      }
    }
    pair_code.literal(w, 256);  // end of block
    const unsigned long size = expected.size();

    vost_test::outcome whole = vost_test::run_path(vost::puff::path::careful, w.bytes, size);
    ASSERT_EQ(whole.rc, R::success);
    ASSERT_EQ(std::string(whole.out.begin(), whole.out.begin() + static_cast<long>(size)), expected);
    bytes padded = w.bytes;  // so that the fast loop runs up to the end of the stream
    padded.insert(padded.end(), 16, 0);
    for (unsigned long capacity = size - 12; capacity <= size + 1; capacity++) {
      expect_paths_agree(w.bytes, capacity);
      expect_paths_agree(padded, capacity);
    }
    for (std::size_t n = 0; n < w.bytes.size(); n++)
      expect_paths_agree(bytes(w.bytes.begin(), w.bytes.begin() + static_cast<long>(n)), size);
    for (unsigned long room : {size, size - 1}) {
      bytes out(room + vost::detail::inflate_slack);
      const auto r = vost::detail::inflate_run_at(w.bytes.data(), w.bytes.size(), out.data(), room,
                                                  vost::detail::inflate_slack);
      vost_test::outcome careful = vost_test::run_path(vost::puff::path::careful, w.bytes, room);
      EXPECT_EQ(r.code, careful.rc);
      EXPECT_EQ(r.produced == size, careful.rc == R::success);
      EXPECT_LE(r.produced, room);
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(r.produced)),
                expected.substr(0, r.produced));
    }
  }
}

TEST(puff, counting_run_takes_any_capacity_and_reports_the_length) {
  for (unsigned long capacity : {0ul, 1ul, 1000000ul}) {
    bit_writer w;
    literal_then_long_match(w);
    unsigned long destlen = capacity, sourcelen = w.bytes.size();
    EXPECT_EQ(vost::puff::puff(nullptr, &destlen, w.bytes.data(), &sourcelen), 0);
    EXPECT_EQ(destlen, 259u);
    EXPECT_TRUE(vost::inflate(nullptr, 0, w.bytes.data(), static_cast<unsigned>(w.bytes.size())));
  }
}

TEST(puff, fixed_tables_equal_a_run_time_build) {
  static_assert(vost::puff::fixed_code.lencnt[7] == 24, "built at compile time");
  short lengths[vost::puff::FIXLCODES];
  for (int i = 0; i < vost::puff::FIXLCODES; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  short lencnt[16], lensym[vost::puff::FIXLCODES], distcnt[16], distsym[vost::puff::MAXDCODES];
  vost::puff::huffman lencode{lencnt, lensym}, distcode{distcnt, distsym};
  EXPECT_EQ(vost::puff::construct(&lencode, lengths, vost::puff::FIXLCODES), 0);
  for (short& l : lengths) l = 5;
  EXPECT_EQ(vost::puff::construct(&distcode, lengths, vost::puff::MAXDCODES),
            2 << 10);  // 2 five-bit codes free
  const auto& f = vost::puff::fixed_code;
  EXPECT_EQ(std::memcmp(f.lencnt, lencnt, sizeof lencnt), 0);
  EXPECT_EQ(std::memcmp(f.lensym, lensym, sizeof lensym), 0);
  EXPECT_EQ(std::memcmp(f.distcnt, distcnt, sizeof distcnt), 0);
  EXPECT_EQ(std::memcmp(f.distsym, distsym, sizeof distsym), 0);
}

// ---- zlib as the reference ----

TEST(inflate, decodes_zlib_streams_byte_for_byte) {
  for (const auto& sample : vost_test::sample_buffers()) {
    for (const auto& setting : zlib_settings) {
      SCOPED_TRACE(sample.name + " " + setting.name);
      bytes packed = vost_test::deflate_raw(sample.data, setting.level, setting.strategy);
      packed.push_back(0x5a);  // a trailing byte that is not part of the stream
      bytes out(sample.data.size() + 1, canary);
      unsigned long destlen = sample.data.size(), sourcelen = packed.size();
      ASSERT_EQ(vost::puff::puff(out.data(), &destlen, packed.data(), &sourcelen), 0);
      EXPECT_EQ(destlen, sample.data.size());
      EXPECT_EQ(sourcelen, packed.size() - 1);
      EXPECT_TRUE(std::equal(sample.data.begin(), sample.data.end(), out.begin()));
      EXPECT_EQ(out.back(), canary);

      EXPECT_TRUE(vost::inflate(out.data(), static_cast<unsigned>(sample.data.size()), packed.data(),
                                static_cast<unsigned>(packed.size())));
      unsigned long countlen = 0, countsource = packed.size();
      EXPECT_EQ(vost::puff::puff(nullptr, &countlen, packed.data(), &countsource), 0);
      EXPECT_EQ(countlen, sample.data.size());
      if (!sample.data.empty()) {  // one byte short of room
        EXPECT_FALSE(vost::inflate(out.data(), static_cast<unsigned>(sample.data.size() - 1), packed.data(),
                                   static_cast<unsigned>(packed.size())));
      }
    }
  }
}

TEST(inflate, every_truncation_of_a_zlib_stream_runs_out_of_input) {
  const std::string text = "abracadabra, abracadabra, abracadabra! said the magician to the rabbit.";
  for (const auto& setting : zlib_settings) {
    SCOPED_TRACE(setting.name);
    bytes packed = vost_test::deflate_raw(bytes(text.begin(), text.end()), setting.level, setting.strategy);
    for (std::size_t n = 0; n < packed.size(); n++) {
      bytes cut(packed.begin(), packed.begin() + static_cast<long>(n));  // exact size: overreads show
      bytes out(text.size());
      unsigned long destlen = 777, sourcelen = n;
      ASSERT_EQ(vost::puff::puff(out.data(), &destlen, cut.data(), &sourcelen), 2) << "length " << n;
      EXPECT_EQ(destlen, 777u);
      EXPECT_EQ(sourcelen, n);
    }
  }
}

}  // namespace
