#include <vost/gzip.hpp>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/deflate_samples.hpp"
#include "support/temp_dir.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost_test::bytes;
using gz = vost::gzip::status;

static_assert(std::is_nothrow_move_constructible<vost::gzip_reader>::value &&
                  !std::is_copy_constructible<vost::gzip_reader>::value,
              "a reader moves and is not copied");

enum class from { memory, source, file };

struct reading {
  gz status;
  bytes out;
  bool finished;
  std::uint64_t members;
};

// Reads in through the reader in random pieces (and, from a source, random input pieces).
reading read_all(const bytes& in, from where, std::uint32_t seed) {
  std::mt19937 rng(seed);
  vost::gzip_reader r;
  vost_test::temp_dir dir;
  std::size_t fed = 0;
  gz opened;
  if (where == from::memory) {
    opened = r.open(in.data(), in.size());
  } else if (where == from::file) {
    opened = r.open(vost::string(dir.put("in.gz", in).c_str()));
  } else {
    opened = r.open([&in, &fed, &rng](std::uint8_t* to, std::size_t n) -> std::size_t {
      std::size_t k = std::min<std::size_t>({n, in.size() - fed, 1 + rng() % 3000});
      std::memcpy(to, in.data() + fed, k);
      fed += k;
      return k;
    });
  }
  EXPECT_EQ(opened, r.status());
  reading got{gz::ok, {}, false, 0};
  bytes piece(70000);
  for (;;) {
    const std::size_t n = rng() % 4 == 0 ? 1 + rng() % 7 : 1 + rng() % piece.size();
    const std::size_t k = r.read(piece.data(), n);
    EXPECT_LE(k, n);
    got.out.insert(got.out.end(), piece.begin(), piece.begin() + static_cast<long>(k));
    if (k == 0) break;
    if (k < n) {
      EXPECT_TRUE(r.finished() || r.status() != gz::ok) << "a short read before the end";
    }
  }
  EXPECT_EQ(r.read(piece.data(), 5), 0u);  // and stays there
  got.status = r.status();
  got.finished = r.finished();
  got.members = r.members();
  return got;
}

// The reader from every source against gzip::extract() on the whole input; truth: the output of
// the undamaged input, of which whatever a failing read handed out must be a prefix.
void expect_reader_matches_extract(const bytes& in, const bytes& truth, std::uint32_t seed,
                                   bool from_file = false) {
  vost::gzip whole;
  const gz want = whole.extract(in.data(), in.size());
  for (from where : {from::memory, from::source, from::file}) {
    if (where == from::file && !from_file) continue;
    SCOPED_TRACE(where == from::memory ? "memory" : where == from::source ? "source" : "file");
    const reading got = read_all(in, where, seed);
    EXPECT_EQ(got.status, want);
    EXPECT_EQ(got.finished, want == gz::ok || want == gz::trailing_data);
    if (want == gz::ok || want == gz::trailing_data) {
      EXPECT_TRUE(got.out.size() == whole.size && std::equal(got.out.begin(), got.out.end(), whole.data));
    } else {
      EXPECT_TRUE(got.out.size() <= truth.size() && std::equal(got.out.begin(), got.out.end(), truth.begin()))
          << got.out.size() << " bytes handed out";
    }
  }
}

struct member_data {
  bytes data;
  vost_test::gzip_fields fields;
};

// Three members (a name with a header CRC, a comment and an extra field, nothing), and their output.
struct three_members {
  bytes gz, out;
  std::vector<std::size_t> ends;  // where each member ends in gz
  three_members(std::size_t a, std::size_t b) {
    vost_test::gzip_fields first, second;
    first.name = "first.txt";
    first.hcrc = true;
    second.comment = "made for the test";
    second.extra = {'A', 'B', 2, 0, 7, 9};
    const member_data members[] = {{vost_test::text_sample(a), first},
                                   {vost_test::binary_sample(b), second},
                                   {bytes(), vost_test::gzip_fields()}};
    for (const member_data& m : members) {
      const bytes one = vost_test::gzip_member(m.data, m.fields, 6);
      gz.insert(gz.end(), one.begin(), one.end());
      out.insert(out.end(), m.data.begin(), m.data.end());
      ends.push_back(gz.size());
    }
  }
};

bytes plus(bytes a, std::initializer_list<std::uint8_t> tail) {
  a.insert(a.end(), tail);
  return a;
}

TEST(gzip_reader, gives_extracts_status_and_bytes_on_each_input) {
  const three_members m(20000, 90000);
  bytes lying_isize = m.gz, bad_crc = m.gz, bad_method = m.gz, bad_hcrc = m.gz, reserved_flag = m.gz;
  lying_isize[m.ends[1] - 1] ^= 0x01;  // the second member's ISIZE, high byte
  bad_crc[m.ends[0] - 8] ^= 0x40;      // the first member's CRC-32
  bad_method[m.ends[0] + 2] = 7;       // the second member's CM
  bad_hcrc[20] ^= 0x01;                // the first header's CRC16 (after the 10 bytes and "first.txt\0")
  reserved_flag[3] |= 0x80;
  bytes then_member = plus(m.gz, {0, 0});
  then_member.insert(then_member.end(), m.gz.begin(), m.gz.begin() + static_cast<long>(m.ends[0]));
  struct input_case {
    const char* name;
    bytes in;
    gz want;
  };
  const input_case cases[] = {
      {"three_members", m.gz, gz::ok},
      {"zero_padding", plus(m.gz, {0, 0, 0, 0, 0}), gz::ok},
      {"trailing_bytes", plus(m.gz, {'j', 'u', 'n', 'k'}), gz::trailing_data},
      {"zeros_then_member", then_member, gz::trailing_data},
      {"lone_1f_after", plus(m.gz, {0x1f}), gz::truncated},
      {"1f_not_8b_after", plus(m.gz, {0x1f, 0x00, 0x00}), gz::trailing_data},
      {"lying_isize", lying_isize, gz::bad_size},
      {"bad_crc", bad_crc, gz::bad_crc},
      {"bad_method", bad_method, gz::bad_header},
      {"bad_header_crc", bad_hcrc, gz::bad_header},
      {"reserved_flag", reserved_flag, gz::bad_header},
      {"not_gzip", bytes(40, 'x'), gz::not_gzip},
      {"empty", bytes(), gz::not_gzip},
      {"short_member_start", bytes{0x1f, 0x8b, 8, 0}, gz::truncated},
  };
  std::uint32_t seed = 1;
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.name);
    vost::gzip whole;
    ASSERT_EQ(whole.extract(c.in.data(), c.in.size()), c.want);  // the row builds what it names
    expect_reader_matches_extract(c.in, m.out, seed++, true);
  }
}

TEST(gzip_reader, every_truncation_and_flipped_byte_gives_extracts_status) {
  const three_members m(300, 200);
  for (std::size_t n = 0; n < m.gz.size(); n++) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    expect_reader_matches_extract(bytes(m.gz.begin(), m.gz.begin() + static_cast<long>(n)), m.out,
                                  static_cast<std::uint32_t>(n));
  }
  for (std::size_t at = 0; at < m.gz.size(); at++) {
    SCOPED_TRACE("flipped byte " + std::to_string(at));
    bytes in = m.gz;
    in[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
    vost::gzip whole;
    const gz want = whole.extract(in.data(), in.size());
    const reading got = read_all(in, from::source, static_cast<std::uint32_t>(at));
    EXPECT_EQ(got.status, want);
  }
}

TEST(gzip_reader, describes_each_member_as_it_reads) {
  const three_members m(5000, 3000);
  vost::gzip_reader r;
  ASSERT_EQ(r.open(m.gz.data(), m.gz.size()), gz::ok);
  EXPECT_EQ(r.members(), 1u);
  EXPECT_STREQ(r.current().name.data, "first.txt");
  EXPECT_EQ(r.current().offset, 0u);
  bytes out(m.out.size() + 10);
  // Up to the last byte of the first member: its trailer is not read yet.
  ASSERT_EQ(r.read(out.data(), 5000), 5000u);
  EXPECT_EQ(r.current().length, 5000u);
  EXPECT_EQ(r.current().crc32, 0u);
  // One more byte: the first member verified, the second begun.
  ASSERT_EQ(r.read(out.data() + 5000, 1), 1u);
  EXPECT_EQ(r.members(), 2u);
  EXPECT_STREQ(r.current().name.data, "");
  EXPECT_EQ(r.current().offset, m.ends[0]);
  EXPECT_EQ(r.current().length, 1u);
  EXPECT_EQ(r.read(out.data() + 5001, out.size() - 5001), m.out.size() - 5001);
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.status(), gz::ok);
  EXPECT_EQ(r.members(), 3u);
  EXPECT_EQ(r.current().offset, m.ends[1]);
  EXPECT_EQ(r.current().length, 0u);
  EXPECT_EQ(r.current().crc32, 0u);  // of no bytes
  EXPECT_TRUE(std::equal(m.out.begin(), m.out.end(), out.begin()));

  // The failing member is the one described.
  bytes bad = m.gz;
  bad[m.ends[1] - 8] ^= 1;  // the second member's CRC-32
  ASSERT_EQ(r.open(bad.data(), bad.size()), gz::ok);
  EXPECT_EQ(r.read(out.data(), out.size()), 8000u);
  EXPECT_EQ(r.status(), gz::bad_crc);
  EXPECT_FALSE(r.finished());
  EXPECT_EQ(r.members(), 2u);
  EXPECT_EQ(r.current().offset, m.ends[0]);
  EXPECT_EQ(r.current().crc32, crc32(0, out.data() + 5000, 3000) ^ 1);

  // Only regular files by name: a FIFO is refused at once (a pipe goes through a source).
  vost_test::temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::string& name : {std::string("/nonexistent/in.gz"), dir.path.string(), dir / "fifo"}) {
    EXPECT_EQ(r.open(vost::string(name.c_str())), gz::unreadable) << name;
    EXPECT_EQ(r.read(out.data(), 1), 0u);
  }
  r.close();
  EXPECT_EQ(r.read(out.data(), 1), 0u);
  EXPECT_FALSE(r.finished());
}

TEST(gzip_reader, moves_while_reading) {
  const three_members m(40000, 40000);
  vost::gzip_reader first;
  ASSERT_EQ(first.open(m.gz.data(), m.gz.size()), gz::ok);
  bytes out(m.out.size());
  ASSERT_EQ(first.read(out.data(), 30000), 30000u);
  vost::gzip_reader second(std::move(first));
  EXPECT_EQ(first.read(out.data(), 1), 0u);
  EXPECT_EQ(second.read(out.data() + 30000, out.size()), out.size() - 30000);
  EXPECT_TRUE(second.finished());
  EXPECT_TRUE(out == m.out);
}

#if !defined(VOST_GZIP_LARGE)
#define VOST_GZIP_LARGE 1
#endif

// The peak resident memory of this process, in KiB.
long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A member of more than 4 GiB of output, made here by zlib at level 1 from a repeating text (a few
// MiB compressed), read back in 1 MiB pieces: every byte checked, ISIZE taken modulo 2^32, and the
// reader's memory fixed.
TEST(gzip_reader_large, reads_a_member_past_4_gib_in_fixed_memory) {
  if (!VOST_GZIP_LARGE || sizeof(void*) < 8) GTEST_SKIP() << "past 4 GiB only in 64-bit native builds";
  const std::uint64_t total = (std::uint64_t(1) << 32) + 123457;
  const bytes period = vost_test::text_sample(4093);
  bytes pattern;  // the period repeated over a read piece and one more period
  const std::size_t piece = std::size_t(1) << 20;
  while (pattern.size() < piece + period.size()) pattern.insert(pattern.end(), period.begin(), period.end());

  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  bytes gz_file, chunk(std::size_t(1) << 16);
  for (std::uint64_t fed = 0; fed < total;) {
    const std::uint64_t left = total - fed;
    const std::size_t n = left < piece ? static_cast<std::size_t>(left) : piece;
    z.next_in = const_cast<Bytef*>(pattern.data() + fed % period.size());
    z.avail_in = static_cast<uInt>(n);
    fed += n;
    const int flush = fed == total ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      gz_file.insert(gz_file.end(), chunk.data(), z.next_out);
    } while (z.avail_out == 0 || z.avail_in != 0);
  }
  deflateEnd(&z);

  const long before = peak_kib();
  vost::gzip_reader r;
  std::size_t fed = 0;
  ASSERT_EQ(r.open([&](std::uint8_t* to, std::size_t n) -> std::size_t {
    const std::size_t k = std::min(n, gz_file.size() - fed);
    std::memcpy(to, gz_file.data() + fed, k);
    fed += k;
    return k;
  }),
            gz::ok);
  bytes out(piece);
  std::uint64_t got = 0;
  bool same = true;
  for (std::size_t k; (k = r.read(out.data(), out.size())) != 0; got += k)
    same = same && std::memcmp(out.data(), pattern.data() + got % period.size(), k) == 0;
  EXPECT_TRUE(same);
  EXPECT_EQ(r.status(), gz::ok);
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(got, total);
  EXPECT_EQ(r.current().length, total);
  EXPECT_EQ(r.current().isize, static_cast<std::uint32_t>(total));
  EXPECT_LT(peak_kib() - before, 64 * 1024) << "KiB more at the peak";
}

}  // namespace
