#include <vost/file_reader.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <vost/sha256.hpp>

#include "support/temp_dir.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::file_reader;

bytes counting(std::size_t n) {
  bytes b(n);
  for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9) + 1);
  return b;
}

vost::string name(const std::string& path) { return vost::string(path.c_str()); }

// ---- opening ----------------------------------------------------------------------------------

// What a row opens: the path it makes in dir, and the bytes the file holds when it opens.
struct open_case {
  const char* name;
  std::function<std::string(const vost_test::temp_dir& dir)> make;
  bool opens;
  std::size_t size;
};

const open_case open_cases[] = {
    {"small_file", [](const vost_test::temp_dir& d) { return d.put("small", counting(10000)); }, true, 10000},
    {"empty_file", [](const vost_test::temp_dir& d) { return d.put("empty", {}); }, true, 0},
    {"directory", [](const vost_test::temp_dir& d) { return d.path.string(); }, false, 0},
    {"fifo_without_writer",  // refused without blocking
     [](const vost_test::temp_dir& d) {
       const std::string path = d / "fifo";
       return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
     },
     false, 0},
    {"missing", [](const vost_test::temp_dir& d) { return d / "missing"; }, false, 0},
};

class file_reader_opens : public ::testing::TestWithParam<open_case> {};

// A file that opens reads back whole, sequentially and at offset 0, then gives 0; one that does
// not leaves a closed reader on which every read gives 0 and writes nothing.
TEST_P(file_reader_opens, reads_what_opens_and_nothing_else) {
  const open_case& c = GetParam();
  vost_test::temp_dir dir;
  const std::string path = c.make(dir);
  ASSERT_FALSE(path.empty());
  file_reader r;
  ASSERT_EQ(r.open(name(path)), c.opens);
  EXPECT_EQ(r.open(), c.opens);
  EXPECT_EQ(r.size(), c.size);
  const bytes want = counting(c.size);
  bytes got(c.size + 16, 0xee);
  EXPECT_EQ(r.read_at(0, got.data(), got.size()), c.size);
  EXPECT_TRUE(bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.size)) == want);
  got.assign(c.size + 16, 0xee);
  EXPECT_EQ(r.read(got.data(), got.size()), c.size);
  EXPECT_TRUE(bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.size)) == want);
  EXPECT_EQ(got[c.size], 0xee);
  EXPECT_EQ(r.offset(), c.size);
  EXPECT_EQ(r.read(got.data(), got.size()), 0u);  // the end
  EXPECT_FALSE(r.failed());
}

INSTANTIATE_TEST_SUITE_P(file_reader, file_reader_opens, ::testing::ValuesIn(open_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- positioned and sequential reads ------------------------------------------------------------

struct read_at_case {
  const char* name;
  std::uint64_t offset;
  std::size_t n, got;
};

// Over a file of 10000 bytes.
const read_at_case read_at_cases[] = {
    {"inside", 4000, 500, 500},        {"from_the_start", 0, 4097, 4097},
    {"to_the_end", 9000, 1000, 1000},  {"across_the_end", 9990, 50, 10},
    {"at_the_end", 10000, 5, 0},       {"past_the_end", 10001, 5, 0},
    {"far_past_the_end", ~0ull, 5, 0}, {"nothing", 300, 0, 0},
};

// Each read gives the bytes at its offset up to the end and writes nothing past them; neither the
// sequential position nor failed() moves.
TEST(file_reader, read_at_gives_the_bytes_up_to_the_end) {
  vost_test::temp_dir dir;
  const bytes content = counting(10000);
  file_reader r;
  ASSERT_TRUE(r.open(name(dir.put("ten", content))));
  bytes first(3);
  ASSERT_EQ(r.read(first.data(), 3), 3u);
  for (const read_at_case& c : read_at_cases) {
    SCOPED_TRACE(c.name);
    bytes got(c.n + 8, 0xee);
    ASSERT_EQ(r.read_at(c.offset, got.data(), c.n), c.got);
    const auto from = content.begin() + static_cast<std::ptrdiff_t>(c.got ? c.offset : 0);
    EXPECT_TRUE(bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.got)) ==
                bytes(from, from + static_cast<std::ptrdiff_t>(c.got)));
    EXPECT_EQ(got[c.got], 0xee);
    EXPECT_EQ(r.offset(), 3u);
    EXPECT_FALSE(r.failed());
  }
  EXPECT_EQ(r.read_at(5, nullptr, 0), 0u);  // out may be null for n 0
}

// Pieces of odd sizes, smaller and larger than a page, join into the file, and the last read
// before the end is cut to what is left.
TEST(file_reader, sequential_pieces_of_odd_sizes_join_into_the_file) {
  vost_test::temp_dir dir;
  const bytes content = counting(150001);
  for (std::size_t piece : {1u, 3u, 4095u, 4097u, 65537u, 150001u, 200000u}) {
    SCOPED_TRACE(piece);
    file_reader r;
    ASSERT_TRUE(r.open(name(dir.put("odd", content))));
    bytes joined, got(piece);
    while (const std::size_t n = r.read(got.data(), piece)) {
      EXPECT_EQ(n, std::min<std::size_t>(piece, content.size() - joined.size()));
      joined.insert(joined.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_TRUE(joined == content);
    EXPECT_EQ(r.offset(), content.size());
    EXPECT_FALSE(r.failed());
  }
}

// The size is taken at open(): bytes appended later are not read, and a file cut short after
// open() gives a short count where its old size promised more, which failed() tells from the end
// until the next open().
TEST(file_reader, reads_the_file_as_it_was_at_open) {
  vost_test::temp_dir dir;
  const std::string path = dir.put("changes", counting(10000));
  file_reader r;
  ASSERT_TRUE(r.open(name(path)));
  ASSERT_EQ(::truncate(path.c_str(), 12000), 0);
  bytes grown(3000);
  EXPECT_EQ(r.read_at(9000, grown.data(), grown.size()), 1000u);
  EXPECT_FALSE(r.failed());
  ASSERT_EQ(::truncate(path.c_str(), 6000), 0);
  EXPECT_EQ(r.size(), 10000u);  // as it was at open()
  bytes got(8000);
  EXPECT_EQ(r.read(got.data(), 4000), 4000u);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.read(got.data(), 8000), 2000u);  // 6000 of 10000: not the end
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.offset(), 6000u);
  ASSERT_TRUE(r.open(name(path)));
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.size(), 6000u);
}

// A move hands over the file and the position and leaves the source closed; a move onto an open
// reader closes its file first.
TEST(file_reader, moves_hand_over_the_file) {
  vost_test::temp_dir dir;
  const bytes content = counting(100);
  file_reader a;
  ASSERT_TRUE(a.open(name(dir.put("a", content))));
  std::uint8_t byte = 0;
  ASSERT_EQ(a.read(&byte, 1), 1u);
  file_reader b(std::move(a));
  EXPECT_FALSE(a.open());
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.read(&byte, 1), 0u);
  EXPECT_EQ(b.offset(), 1u);
  ASSERT_EQ(b.read(&byte, 1), 1u);
  EXPECT_EQ(byte, content[1]);

  file_reader c;
  ASSERT_TRUE(c.open(name(dir.put("c", bytes(7, 1)))));
  c = std::move(b);
  EXPECT_FALSE(b.open());
  EXPECT_EQ(c.size(), 100u);
  ASSERT_EQ(c.read(&byte, 1), 1u);
  EXPECT_EQ(byte, content[2]);
  c.close();
  EXPECT_FALSE(c.open());
  EXPECT_EQ(c.read_at(0, &byte, 1), 0u);
}

// ---- whole files ----------------------------------------------------------------------------------

struct read_file_case {
  const char* name;
  const char* file;  // in the fixture's directory
  std::uint64_t limit;
  bool ok;
  std::size_t size;
};

const read_file_case read_file_cases[] = {
    {"at_the_limit", "ten", 10000, true, 10000},
    {"under_the_default_limit", "ten", 1ull << 32, true, 10000},
    {"one_over_the_limit", "ten", 9999, false, 0},
    {"empty", "empty", 0, true, 0},
    {"directory", ".", ~0ull, false, 0},
    {"fifo", "fifo", ~0ull, false, 0},
    {"missing", "missing", ~0ull, false, 0},
};

// out is emptied first, so a refusal leaves nothing of what it held.
TEST(read_file, loads_regular_files_up_to_the_limit) {
  vost_test::temp_dir dir;
  const bytes content = counting(10000);
  dir.put("ten", content);
  dir.put("empty", {});
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const read_file_case& c : read_file_cases) {
    SCOPED_TRACE(c.name);
    vost::byte_buffer out(new std::uint8_t[3](), 3);
    ASSERT_EQ(vost::read_file(name(dir / c.file), out, c.limit), c.ok);
    ASSERT_EQ(out.size(), c.size);
    EXPECT_TRUE(c.size == 0 || bytes(out.data(), out.data() + out.size()) == content);
  }
}

// ---- past 4 GiB ---------------------------------------------------------------------------------

// A sparse file of 4 GiB + 1 MiB + 77 bytes: zeros but for a few markers, at the start, across
// the 2 GiB and 4 GiB boundaries, across a 1 MiB piece boundary and at the very end.
struct marker {
  std::uint64_t at;
  const char* text;
};
const marker markers[] = {{0, "start"},
                          {(1ull << 31) - 3, "across 2 GiB"},
                          {(1ull << 32) - 5, "across 4 GiB"},
                          {(1ull << 32) + (1u << 20) - 2, "across a piece"},
                          {(1ull << 32) + (1u << 20) + 77 - 3, "end"}};
constexpr std::uint64_t large_size = (1ull << 32) + (1u << 20) + 77;

class file_reader_large : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "sparse.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    bool made = ::ftruncate(fd, static_cast<off_t>(large_size)) == 0;
    for (const marker& m : markers) {
      const std::size_t n = std::strlen(m.text);
      made = made && ::pwrite(fd, m.text, n, static_cast<off_t>(m.at)) == static_cast<ssize_t>(n);
    }
    ::close(fd);
    if (!made) {
      GTEST_SKIP() << "no sparse file past 4 GiB here";
    }
  }

  // The byte at offset of the file's known content.
  static std::uint8_t expected_at(std::uint64_t offset) {
    for (const marker& m : markers)
      if (offset >= m.at && offset - m.at < std::strlen(m.text))
        return static_cast<std::uint8_t>(m.text[offset - m.at]);
    return 0;
  }

  vost_test::temp_dir dir;
  std::string path;
};

// Positioned reads reach each marker at its 64-bit offset; read_file refuses the file at the
// default limit of 4 GiB without trying to hold it.
TEST_F(file_reader_large, reads_markers_at_64_bit_offsets) {
  file_reader r;
  ASSERT_TRUE(r.open(name(path)));
  EXPECT_EQ(r.size(), large_size);
  for (const marker& m : markers) {
    SCOPED_TRACE(m.text);
    bytes got(40, 0xee);
    const std::uint64_t from = m.at - (m.at ? 2 : 0);
    const std::size_t n = r.read_at(from, got.data(), got.size());
    ASSERT_EQ(n, std::min<std::uint64_t>(got.size(), large_size - from));
    for (std::size_t k = 0; k < n; k++) EXPECT_EQ(got[k], expected_at(from + k)) << k;
  }
  vost::byte_buffer out;
  EXPECT_FALSE(vost::read_file(name(path), out));
  EXPECT_TRUE(out.empty());
}

#if VOST_LARGE_FILES
// The peak resident memory of the process so far, in KiB.
long peak_kib() {
  rusage usage{};
  return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

// The whole file in 1 MiB pieces: the SHA-256 of what file_reader gives equals OpenSSL's of the
// known content, and resident memory stays below 64 MiB.
TEST_F(file_reader_large, hashes_the_whole_file_in_pieces_in_fixed_memory) {
  constexpr std::size_t piece = 1u << 20;
  bytes buffer(piece);

  EVP_MD_CTX* reference = EVP_MD_CTX_new();
  ASSERT_TRUE(reference && EVP_DigestInit_ex(reference, EVP_sha256(), nullptr) == 1);
  for (std::uint64_t at = 0; at < large_size; at += piece) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece, large_size - at));
    std::memset(buffer.data(), 0, n);
    for (const marker& m : markers)
      for (std::size_t k = 0; k < std::strlen(m.text); k++)
        if (m.at + k >= at && m.at + k < at + n) buffer[m.at + k - at] = static_cast<std::uint8_t>(m.text[k]);
    EVP_DigestUpdate(reference, buffer.data(), n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(reference, digest, &length);
  EVP_MD_CTX_free(reference);
  std::string want;
  for (unsigned k = 0; k < length; k++) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[k]);
    want += hex;
  }

  const long peak_before = peak_kib();
  file_reader r;
  ASSERT_TRUE(r.open(name(path)));
  vost::sha256_ctx context;
  vost::sha256_start(&context);
  std::uint64_t total = 0;
  while (const std::size_t n = r.read(buffer.data(), piece)) {
    vost::sha256_feed(&context, buffer.data(), n);
    total += n;
  }
  vost::sha256_finish(&context);
  EXPECT_EQ(total, large_size);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(std::string(vost::sha256_hex(&context).data), want);

  // Run alone (as CTest runs each test), the process peaks below 64 MiB; after other tests that
  // peaked higher, reading the file must not raise their peak.
  EXPECT_LT(peak_kib(), std::max(peak_before, 64l * 1024)) << "KiB at the peak";
}
#endif

}  // namespace
