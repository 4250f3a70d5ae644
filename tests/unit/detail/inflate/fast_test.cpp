// The fast loops (detail/inflate/fast.hpp) and the choice of their kernel (detail/inflate/careful.hpp)
// against the careful loops; the result codes of every hand-built stream are in inflate_test.cpp.
#include <vost/detail/inflate/fast.hpp>

#include <gtest/gtest.h>
#include <vost/detail/cpu.hpp>
#include <vost/detail/dispatch.hpp>
#include <vost/detail/inflate/careful.hpp>
#include <vost/detail/inflate/tables.hpp>
#include <vost/inflate.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/bit_writer.hpp"
#include "support/inflate_paths.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost_test::bit_writer;
using vost_test::bytes;
using vost_test::expect_paths_agree;
using vost_test::outcome;
using vost_test::run_path;
using vost_test::zlib_settings;
using R = vost::puff::result;

constexpr std::uint8_t canary = vost_test::inflate_canary;

void fixed_header(bit_writer& w, bool final) {
  w.put(final, 1);  // BFINAL
  w.put(1, 2);      // BTYPE: fixed
}

// Failures met while the fast loop runs (300 literals in, 16 bytes after the stream, room to
// spare): each comes out as the careful loop reports it, with the literals before it in place.
TEST(puff, fast_loop_leaves_each_failure_to_the_careful_loop) {
  struct handover_case {
    const char* name;
    void (*tail)(bit_writer&, unsigned long& incnt);  // sets incnt: what the failure consumed
    unsigned long capacity;
    int rc;
  };
  const handover_case cases[] = {
      {"distance_too_far",
       [](bit_writer& w, unsigned long& incnt) {
         w.fixed_symbol(257);   // length 3
         w.fixed_distance(29);  // distance 24577 + 13 extra bits
         w.put(0, 13);          // extra: 0
         incnt = w.bytes.size();
       },
       4096, R::distance_too_far},
      {"symbol_286",
       [](bit_writer& w, unsigned long& incnt) {
         w.fixed_symbol(286);
         incnt = w.bytes.size();
       },
       4096, R::bad_symbol},
      {"symbol_287",
       [](bit_writer& w, unsigned long& incnt) {
         w.fixed_symbol(287);
         incnt = w.bytes.size();
       },
       4096, R::bad_symbol},
      {"distance_code_31",
       [](bit_writer& w, unsigned long& incnt) {
         w.fixed_symbol(258);  // length 4
         unsigned long at = w.bytes.size() * 8 - (8 - w.used);
         w.fixed_distance(31);  // no such code: the search gives up after 15 bits
         incnt = (at + 15 + 7) / 8;
       },
       4096, R::bad_symbol},
      {"match_does_not_fit",
       [](bit_writer& w, unsigned long&) {
         w.fixed_symbol(285);  // length 258
         w.fixed_distance(0);  // distance 1
       },
       300 + 257, R::output_full},
      {"literal_does_not_fit", [](bit_writer& w, unsigned long&) { w.fixed_symbol('y'); }, 300,
       R::output_full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bit_writer w;
    fixed_header(w, true);
    for (int i = 0; i < 300; i++) w.fixed_symbol('x');
    unsigned long incnt = 0;
    c.tail(w, incnt);
    w.fixed_symbol(256);  // end of block, for the rows that get past their tail
    w.bytes.insert(w.bytes.end(), 16, 0);

    for (auto how : {vost::puff::path::fast, vost::puff::path::careful, vost::puff::path::portable}) {
      outcome o = run_path(how, w.bytes, c.capacity);
      EXPECT_EQ(o.rc, c.rc);
      EXPECT_EQ(o.destlen, c.rc > 0 ? c.capacity : 300);
      EXPECT_EQ(o.sourcelen, c.rc > 0 ? w.bytes.size() : incnt);
      EXPECT_EQ(std::string(o.out.begin(), o.out.begin() + 300), std::string(300, 'x'));
      EXPECT_TRUE(std::all_of(o.out.begin() + 300, o.out.end(), [](std::uint8_t b) { return b == canary; }));
    }
    if (c.rc == R::output_full) continue;
    for (auto how : {vost::puff::path::fast, vost::puff::path::careful}) {  // the counting run
      unsigned long destlen = 0, sourcelen = w.bytes.size();
      EXPECT_EQ(vost::puff::puff_with(nullptr, &destlen, w.bytes.data(), &sourcelen, how), c.rc);
      EXPECT_EQ(destlen, 300u);
      EXPECT_EQ(sourcelen, incnt);
    }
  }
}

// A run of literals meets the end of the buffer at every offset within a step of the fast loop,
// which takes several literals at once: none of them may land past the capacity.
TEST(puff, literal_runs_end_exactly_at_the_capacity) {
  bit_writer w;
  fixed_header(w, true);
  for (int i = 0; i < 64; i++) w.fixed_symbol('a' + i % 26);
  w.fixed_symbol(256);
  w.bytes.insert(w.bytes.end(), 16, 0);
  for (unsigned long capacity = 48; capacity <= 65; capacity++) expect_paths_agree(w.bytes, capacity);
}

TEST(puff, fixed_lookup_tables_equal_a_run_time_build) {
  const auto& f = vost::puff::fixed_code;
  auto built = std::make_unique<vost::puff::fast_code>();
  ASSERT_TRUE(vost::puff::build_tables(built.get(), f.lencnt, f.lensym, f.distcnt, f.distsym));
  const auto& fixed = vost::puff::fixed_fast;
  EXPECT_EQ(std::memcmp(fixed.len, built->len, sizeof(std::uint32_t) << vost::puff::LBITS), 0);
  EXPECT_EQ(std::memcmp(fixed.dist, built->dist, sizeof(std::uint32_t) << vost::puff::DBITS), 0);
}

// The fast loop's match copy against a byte-by-byte copy, at every distance up to 40 and some
// longer ones, every length, from the first possible position and from further in (either side of
// the 16 bytes before the source that the widest blend needs): the same
// bytes, and nothing written before the match or past its end.
TEST(puff, match_copy_equals_a_byte_by_byte_copy) {
  for (unsigned long dist : {1ul,  2ul,  3ul,  4ul,  5ul,  6ul,  7ul,  8ul,  9ul,   12ul,
                             15ul, 16ul, 17ul, 24ul, 31ul, 32ul, 33ul, 40ul, 100ul, 300ul}) {
    for (unsigned long start : {dist, dist + 5, dist + 15, dist + 16, dist + 64}) {
      for (unsigned long len = 3; len <= 258; len++) {
        bytes expected(start + len + 16, canary);
        for (unsigned long i = 0; i < start; i++) expected[i] = static_cast<std::uint8_t>(i * 7 + 1);
        bytes got = expected;
        for (unsigned long i = start; i < start + len; i++) expected[i] = expected[i - dist];
        vost::puff::copy_match(got.data(), got.data() + start, dist, len);
        ASSERT_TRUE(got == expected) << "distance " << dist << ", start " << start << ", length " << len;
      }
    }
  }
}

// Every zlib stream of the corpus at several capacities, cut at random lengths, and with a random
// byte changed: both loops give the same result, counts and buffer.
TEST(inflate, fast_and_careful_loops_agree_on_zlib_streams) {
  std::mt19937 rng(2024);
  for (const auto& sample : vost_test::sample_buffers()) {
    for (const auto& setting : zlib_settings) {
      SCOPED_TRACE(sample.name + " " + setting.name);
      const bytes packed = vost_test::deflate_raw(sample.data, setting.level, setting.strategy);
      const unsigned long size = sample.data.size();
      auto pick = [&](unsigned long n) { return n == 0 ? 0 : rng() % n; };
      for (unsigned long capacity :
           {size, size + 300, size - (size > 0), size - (size > 258) * 258, pick(size)})
        expect_paths_agree(packed, capacity);
      for (int k = 0; k < 3; k++)
        expect_paths_agree(bytes(packed.begin(), packed.begin() + pick(packed.size())), size);
      for (int k = 0; k < 3 && !packed.empty(); k++) {
        bytes changed = packed;
        changed[pick(changed.size())] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        expect_paths_agree(changed, size + 300);
      }
    }
  }
}

// puff() runs the kernel its dispatch family chose, and hiding BMI2 then reset() steers that choice
// to the portable loops (unless the build itself guarantees BMI2); either way the output is the same.
TEST(puff, fast_kernel_follows_the_processor_features) {
  using vost::puff::fast_block_dispatch;
  const bytes plain = vost_test::sample_buffers().back().data;
  const bytes packed = vost_test::deflate_raw(plain, 6, Z_DEFAULT_STRATEGY);
  auto decodes = [&] {
    bytes out(plain.size());
    unsigned long destlen = out.size(), sourcelen = packed.size();
    return vost::puff::puff(out.data(), &destlen, packed.data(), &sourcelen) == 0 && out == plain;
  };
  const bool built_bmi2 = (vost::detail::cpu_built & vost::detail::cpu_bmi2) != 0;
  {
    const vost::detail::cpu_mask_scope no_bmi2(vost::detail::cpu_bmi2);
    fast_block_dispatch::reset();
    EXPECT_TRUE(decodes());
    if (!built_bmi2) {
      EXPECT_EQ(fast_block_dispatch::chosen(), &vost::puff::fast_block_portable);
    }
  }
  fast_block_dispatch::reset();
  EXPECT_TRUE(decodes());
  const bool bmi2 = vost::detail::cpu_has(vost::detail::cpu_bmi2);
  EXPECT_EQ(fast_block_dispatch::chosen() == &vost::puff::fast_block_portable, !bmi2);
}

}  // namespace
