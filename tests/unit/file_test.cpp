#include <vost/file.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using mode = vost::file::mode;

bytes pattern(std::size_t n, unsigned seed = 0) {
  bytes b(n);
  // i * 31 repeats every 256 bytes, so i >> 12 is added to make each window differ from the next:
  // with seed 0, byte 0 is 0 and byte 4096 is 1. Data taken from the wrong window then fails the
  // comparison.
  for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>((i * 31 + seed + (i >> 12)) & 0xff);
  return b;
}

TEST(file, reads_every_byte_through_the_window_then_0xff) {
  vost_test::temp_dir dir;
  // An empty file, a single byte, one byte either side of a full window, exactly one and two
  // windows, and a partial third.
  for (std::size_t n : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 10000u}) {
    SCOPED_TRACE(n);
    bytes want = pattern(n);
    std::string path = dir.put("f" + std::to_string(n), want);

    vost::file f;
    ASSERT_TRUE(f.open(path.c_str(), mode::read));
    EXPECT_EQ(f.size(), static_cast<int>(n));
    bytes got;
    while (!f.end()) got.push_back(f.read());
    EXPECT_EQ(got, want);
    EXPECT_EQ(f.read(), 0xff);  // at the end: neither fails nor advances
    EXPECT_EQ(f.offset(), n);

    std::uint8_t* data = nullptr;
    unsigned size = 12345;
    ASSERT_TRUE(vost::file::read(path.c_str(), data, size));
    ASSERT_NE(data, nullptr);  // an empty file gives a zero-length array
    EXPECT_EQ(bytes(data, data + size), want);
    delete[] data;
  }
}

// Every entry that takes a file name takes a std::filesystem::path as well (or std::string).
TEST(file, names_may_be_paths) {
  vost_test::temp_dir dir;
  const std::filesystem::path name = dir.path / "named by a path";
  const bytes want = pattern(10);
  ASSERT_TRUE(vost::file::write(name, want.data(), 10));
  EXPECT_TRUE(vost::file::exists(name));
  EXPECT_EQ(vost::file::size(name.string()), 10);
  EXPECT_NE(vost::file::timestamp(name, vost::file::time::modify), 0);
  std::uint8_t* data = nullptr;
  unsigned size = 0;
  ASSERT_TRUE(vost::file::read(name, data, size));
  EXPECT_EQ(bytes(data, data + size), want);
  delete[] data;
  vost::file f;
  ASSERT_TRUE(f.open(name, mode::read));
  EXPECT_EQ(f.read(), want[0]);
}

TEST(file, block_read_past_the_end_pads_with_0xff) {
  vost_test::temp_dir dir;
  std::string path = dir.put("f", pattern(4100));
  vost::file f;
  ASSERT_TRUE(f.open(path.c_str(), mode::read));
  // Four of the 4100 bytes remain from here, so a read of ten gives four data bytes and six of
  // 0xff, and the offset stops at 4100 instead of 4106.
  f.seek(4096);
  std::uint8_t out[10];
  f.read(out, 10);
  bytes want = pattern(4100);
  EXPECT_EQ(bytes(out, out + 4), bytes(want.begin() + 4096, want.end()));
  EXPECT_EQ(bytes(out + 4, out + 10), bytes(6, 0xff));
  EXPECT_EQ(f.offset(), 4100u);
}

TEST(file, closed_handle_reads_nothing) {
  vost::file f;
  EXPECT_FALSE(f.open());
  EXPECT_EQ(f.size(), -1);
  EXPECT_EQ(f.read(), 0xff);
  f.write(1);  // ignored
  f.close();
  f.close();
  EXPECT_EQ(f.size(), -1);

  // Starts as a non-null pointer so that the check for nullptr proves the failed read cleared it.
  // The size, in contrast, has to keep its 7.
  std::uint8_t* data = reinterpret_cast<std::uint8_t*>(&f);
  unsigned size = 7;
  EXPECT_FALSE(vost::file::read("/nonexistent/vost/file", data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(vost::file::size("/nonexistent/vost/file"), -1);
  EXPECT_FALSE(vost::file::exists("/nonexistent/vost/file"));
}

// One way of opening a file and what must follow. When opens is false the test stops after
// checking that the file's existence is unchanged, so the last three fields do not count in those
// rows.
struct mode_case {
  const char* name;
  mode m;
  bool existing;  // the file exists beforehand, holding pattern(100)
  bool opens;
  int size_at_open;    // size() after open
  int read_back;       // read() at 0 after writing 0x42 there
  std::size_t length;  // the file's length after close
};
// In the read row, read_back is 0 because that is pattern(100)[0]: the write of 0x42 was ignored.
// In the mode::write rows it is 0xff, because that mode does not read, although the byte does
// reach the file and gives length 1.
const mode_case mode_cases[] = {
    {"read_keeps_and_never_writes", mode::read, true, true, 100, 0, 100},
    {"read_needs_a_file", mode::read, false, false, 0, 0, 0},
    {"readwrite_keeps", mode::readwrite, true, true, 100, 0x42, 100},
    {"readwrite_needs_a_file", mode::readwrite, false, false, 0, 0, 0},
    {"write_empties", mode::write, true, true, 0, 0xff, 1},
    {"write_creates", mode::write, false, true, 0, 0xff, 1},
    {"writeread_empties", mode::writeread, true, true, 0, 0x42, 1},
    {"writeread_creates", mode::writeread, false, true, 0, 0x42, 1},
    {"no_such_mode", static_cast<mode>(7), true, false, 0, 0, 100},
};

TEST(file, modes_create_empty_keep_or_refuse) {
  vost_test::temp_dir dir;
  for (const mode_case& c : mode_cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    if (c.existing) dir.put(c.name, pattern(100));
    vost::file f;
    ASSERT_EQ(f.open(path.c_str(), c.m), c.opens);
    // Without arguments, open only tells whether the handle is open.
    EXPECT_EQ(f.open(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(std::filesystem::exists(path), c.existing);  // nothing created
      continue;
    }
    EXPECT_EQ(f.size(), c.size_at_open);
    // mode::write would empty the file if this call got through, so the unchanged size below shows
    // that it did not.
    EXPECT_FALSE(f.open(path.c_str(), mode::write));  // already open: nothing changes
    EXPECT_EQ(f.size(), c.size_at_open);
    f.write(0x42);
    f.truncate(3);  // refused in read mode; otherwise cuts
    f.seek(0);
    EXPECT_EQ(f.read(), c.read_back);
    // For readwrite, the cut to 3 followed by an extension to 100 must leave 0x42, two old bytes
    // and 97 zeros; old bytes from 3 on must not come back. In read mode this is refused too, and
    // the file stays at 100.
    f.truncate(c.m == mode::readwrite ? 100 : 1);
    EXPECT_TRUE(f.close());
    bytes want = c.m == mode::read ? pattern(100) : bytes{0x42};
    if (c.m == mode::readwrite) {  // 0x42, two kept bytes, zeros from the cut up to 100
      want = bytes(100, 0);
      want[0] = 0x42;
      want[1] = pattern(100)[1];
      want[2] = pattern(100)[2];
    }
    EXPECT_EQ(vost_test::temp_dir::get(path), want);
    EXPECT_EQ(want.size(), c.length);
  }
}

TEST(file, writes_survive_window_moves_close_and_reopening) {
  vost_test::temp_dir dir;
  std::string path = dir / "f";
  bytes first = pattern(10000, 1);
  {
    vost::file f;
    ASSERT_TRUE(f.open(path.c_str(), mode::writeread));
    for (std::uint8_t b : first) f.write(b);  // byte by byte across two window boundaries
    EXPECT_EQ(f.size(), 10000);
    f.seek(4090);
    bytes back(20);
    f.read(back.data(), 20);  // reads what is still in windows or already written back
    EXPECT_EQ(back, bytes(first.begin() + 4090, first.begin() + 4110));
  }  // the destructor writes the last window back
  EXPECT_EQ(vost_test::temp_dir::get(path), first);

  // Overwrite a run that straddles 4096 and 8192 in a kept file, then append.
  bytes patch = pattern(4200, 7);
  {
    vost::file f;
    ASSERT_TRUE(f.open(path.c_str(), mode::readwrite));
    // The patch covers 4000 to 8199, so it starts in the first window, fills the second and ends
    // eight bytes into the third.
    f.seek(4000);
    f.write(patch.data(), static_cast<unsigned>(patch.size()));
    f.seek(0, vost::file::index::absolute);
    // Relative to the 0 set just before, so the position is 9995 and the ten bytes written there
    // end at 10005.
    f.seek(10000 - 5, vost::file::index::relative);
    f.write(first.data(), 10);  // five bytes over, five past the end
    EXPECT_EQ(f.size(), 10005);
    f.close();
  }
  bytes want(first.begin(), first.begin() + 4000);  // kept, patched, kept, then the appended run
  want.insert(want.end(), patch.begin(), patch.end());
  // Old bytes 8200 to 9994 lie between the patch and the appended run: 4000 + 4200 + 1795 + 10 =
  // 10005.
  want.insert(want.end(), first.begin() + 8200, first.begin() + 9995);
  want.insert(want.end(), first.begin(), first.begin() + 10);
  EXPECT_EQ(vost_test::temp_dir::get(path), want);
  EXPECT_EQ(vost::file::size(path.c_str()), 10005);
}

TEST(file, writing_past_the_end_leaves_zeros_in_the_gap) {
  vost_test::temp_dir dir;
  std::string path = dir / "f";
  vost::file f;
  ASSERT_TRUE(f.open(path.c_str(), mode::writeread));
  for (int i = 0; i < 5000; i++) f.write(0xee);  // leaves window 4096 with stale-looking bytes
  f.truncate(10);
  f.seek(3000);
  EXPECT_EQ(f.offset(), 3000u);
  EXPECT_EQ(f.read(), 0xff);  // past the end
  // Position 6000 is in the window from 4096 to 8191, which held 0xee up to 4999 before the cut.
  // Those bytes must read as zeros in the file now that the gap from 10 to 5999 is part of it.
  f.seek(6000);
  f.write(0x01);
  EXPECT_EQ(f.size(), 6001);
  f.close();
  bytes want(6001, 0);
  std::fill(want.begin(), want.begin() + 10, 0xee);
  want[6000] = 0x01;
  EXPECT_EQ(vost_test::temp_dir::get(path), want);
}

TEST(file, numbers_in_both_byte_orders) {
  vost_test::temp_dir dir;
  std::string path = dir / "f";
  vost::file f;
  ASSERT_TRUE(f.open(path.c_str(), mode::writeread));
  // writel puts the lowest byte first and writem the highest: 0xabcd in three bytes becomes cd ab
  // 00 with the first and 00 ab cd with the second.
  f.writel(0x0102030405060708u, 8);
  f.writem(0x0102030405060708u, 8);
  f.writel(0xabcd, 3);
  f.writem(0xabcd, 3);
  f.writel(0x11, 10);  // wider than uintmax_t: zeros beyond
  f.seek(0);
  EXPECT_EQ(f.readl(8), 0x0102030405060708u);
  EXPECT_EQ(f.readm(8), 0x0102030405060708u);
  EXPECT_EQ(f.readl(3), 0xabcdu);
  EXPECT_EQ(f.readm(3), 0xabcdu);
  EXPECT_EQ(f.readl(10), 0x11u);
  EXPECT_EQ(f.readl(1), 0xffu);  // end
  f.close();
  EXPECT_EQ(vost_test::temp_dir::get(path),
            (bytes{8,    7,    6, 5, 4,    3,    2,    1, 1, 2, 3, 4, 5, 6, 7, 8,
                   0xcd, 0xab, 0, 0, 0xab, 0xcd, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(file, truncate_flush_and_seek_limits) {
  vost_test::temp_dir dir;
  std::string path = dir / "f";
  vost::file f;
  ASSERT_TRUE(f.open(path.c_str(), mode::writeread));
  f.write(pattern(5000).data(), 5000);
  f.flush();  // visible to another reader while still open
  EXPECT_EQ(vost_test::temp_dir::get(path), pattern(5000));

  f.truncate(4097);
  EXPECT_EQ(f.size(), 4097);
  // The offset may lie past the end after a cut, here 5000 in a file of 4097 bytes; truncate does
  // not pull it back.
  EXPECT_EQ(f.offset(), 5000u);  // the position is kept
  f.truncate(4200);              // extends with zeros
  f.seek(4096);
  // Byte 4096 is the last one kept by the cut. The next one held 32 in the pattern and must now be
  // 0, which fails if the extension exposes old window content.
  EXPECT_EQ(f.read(), pattern(5000)[4096]);
  EXPECT_EQ(f.read(), 0);

  // A seek to before the start stops at 0, both for an absolute position and for a relative move.
  f.seek(-5);
  EXPECT_EQ(f.offset(), 0u);
  f.seek(-10, vost::file::index::relative);
  EXPECT_EQ(f.offset(), 0u);
  // Sizes are reported as int, and a byte written here would make the file one longer than an int
  // can hold. The size must stay 4200, so no gap is filled either.
  f.seek(0x7fffffff);
  f.write(1);  // at the largest position: nothing is written
  EXPECT_EQ(f.size(), 4200);
  f.close();
  EXPECT_EQ(vost::file::size(path.c_str()), 4200);
}

TEST(file, refuses_files_of_2_gib_and_more) {
  vost_test::temp_dir dir;
  std::string path = dir / "big";
  { std::ofstream create(path); }
  // The largest length that size() can return as an int; one byte more, below, is refused.
  std::filesystem::resize_file(path, 0x7fffffff);  // sparse: no disk space used
  vost::file f;
  ASSERT_TRUE(f.open(path.c_str(), mode::read));
  EXPECT_EQ(f.size(), 0x7fffffff);
  f.close();

  std::filesystem::resize_file(path, 0x80000000u);
  // The same handle is used again after close, and a refused open has to leave it closed.
  EXPECT_FALSE(f.open(path.c_str(), mode::read));
  EXPECT_FALSE(f.open());
  std::uint8_t* data = nullptr;
  unsigned size = 0;
  EXPECT_FALSE(vost::file::read(path.c_str(), data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(vost::file::size(path.c_str()), -1);
  // The handle must refuse by the full 64-bit length, since the low 32 bits alone look like a tiny
  // file.
  std::filesystem::resize_file(path, 0x100000005u);  // would wrap to 5 in 32 bits
  EXPECT_FALSE(f.open(path.c_str(), mode::readwrite));
}

TEST(file, static_write_and_file_facts) {
  vost_test::temp_dir dir;
  std::string path = dir / "f";
  bytes want = pattern(5000);
  EXPECT_TRUE(vost::file::write(path.c_str(), want.data(), 5000));
  EXPECT_EQ(vost_test::temp_dir::get(path), want);
  EXPECT_TRUE(vost::file::exists(path.c_str()));
  EXPECT_EQ(vost::file::size(path.c_str()), 5000);
  const std::uint8_t* data = nullptr;
  unsigned size = 0;
  EXPECT_TRUE(vost::file::read(path.c_str(), data, size));
  EXPECT_EQ(bytes(data, data + size), want);
  delete[] data;
  EXPECT_FALSE(vost::file::write((dir / "no/such/dir").c_str(), want.data(), 1));

  std::time_t now = std::time(nullptr);
  // Ten minutes either way leaves room for coarse file times and a clock that differs a little
  // from the file system's.
  for (auto which : {vost::file::time::create, vost::file::time::modify, vost::file::time::access}) {
    std::time_t t = vost::file::timestamp(path.c_str(), which);
    EXPECT_GT(t, now - 600);
    EXPECT_LT(t, now + 600);
  }
  EXPECT_EQ(vost::file::timestamp((dir / "missing").c_str(), vost::file::time::modify), 0);
}

// Block reads and writes copy a window's run at a time; they must leave exactly what the same
// bytes read or written one at a time leave: the bytes, the position, the size and the file.
TEST(file, block_transfers_equal_byte_transfers) {
  vost_test::temp_dir dir;
  const bytes original = pattern(9000, 3), data = pattern(6000, 9);
  const struct {
    // Position and length pairs: nothing, the whole file, a run ending exactly at 4096, two bytes
    // across that boundary, a run ending at the file's end, one crossing the end, one starting at
    // it, one starting 500 bytes beyond it, and a long one over two boundaries.
    unsigned at, length;
  } runs[] = {{0, 0},     {0, 9000}, {10, 4086},  {4095, 2},  {4000, 5000},
              {8990, 30}, {9000, 5}, {9500, 100}, {100, 6000}};
  for (auto r : runs) {
    SCOPED_TRACE(std::to_string(r.at) + "+" + std::to_string(r.length));
    std::string block_path = dir.put("block", original), byte_path = dir.put("byte", original);
    vost::file block, byte;
    ASSERT_TRUE(block.open(block_path.c_str(), mode::readwrite));
    ASSERT_TRUE(byte.open(byte_path.c_str(), mode::readwrite));

    bytes got_block(r.length, 0), got_byte(r.length, 0);
    block.seek(static_cast<int>(r.at));
    byte.seek(static_cast<int>(r.at));
    block.read(got_block.data(), r.length);
    for (auto& b : got_byte) b = byte.read();
    EXPECT_EQ(got_block, got_byte);
    EXPECT_EQ(block.offset(), byte.offset());

    block.seek(static_cast<int>(r.at));
    byte.seek(static_cast<int>(r.at));
    // The data holds 6000 bytes and the longest run is 9000, so the write is cut to what there is.
    unsigned n = r.length < data.size() ? r.length : static_cast<unsigned>(data.size());
    block.write(data.data(), n);
    for (unsigned i = 0; i < n; i++) byte.write(data[i]);
    EXPECT_EQ(block.offset(), byte.offset());
    EXPECT_EQ(block.size(), byte.size());
    block.close();
    byte.close();
    EXPECT_EQ(vost_test::temp_dir::get(block_path), vost_test::temp_dir::get(byte_path));
  }
}

// A FIFO without a writer, a directory and a character device are refused at once, as a
// missing file is, by every operation that opens a name.
TEST(file, refuses_names_that_are_not_regular_files) {
  vost_test::temp_dir dir;
  std::string fifo = dir / "fifo", sub = dir / "sub";
  // Opening a FIFO for reading normally waits for a writer, so a missing check would hang the test
  // here instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(sub);
  for (const std::string& name : {fifo, sub, std::string("/dev/null"), dir / "missing"}) {
    SCOPED_TRACE(name);
    vost::file f;
    for (mode m : {mode::read, mode::readwrite, mode::write, mode::writeread}) {
      // These two modes create a missing file, which would spoil the later checks that treat the
      // name as missing. The static write below is skipped for the same reason.
      if (name == dir / "missing" && (m == mode::write || m == mode::writeread)) continue;  // creates
      EXPECT_FALSE(f.open(name.c_str(), m));
      EXPECT_FALSE(f.open());
    }
    std::uint8_t* data = nullptr;
    unsigned size = 7;
    EXPECT_FALSE(vost::file::read(name.c_str(), data, size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(vost::file::size(name.c_str()), -1);
    if (name != dir / "missing") {
      EXPECT_FALSE(vost::file::write(name.c_str(), pattern(10).data(), 10));
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));  // nothing replaced the FIFO
}

using vost_test::with_file_size_limit;

// One write under a limit of 65536 bytes, and whether it must fail.
struct write_error_case {
  const char* name;
  mode m;
  unsigned length;  // bytes written from position 0
  bool by_block;    // one block write instead of byte by byte
  bool fails;
};
// The limit is exactly 16 windows, so a block of 65536 bytes still fits, while 1 << 20 bytes fail
// when the window at 65536 has to be written back.
const write_error_case write_error_cases[] = {
    {"bytes_within_the_limit", mode::write, 60000, false, false},
    {"bytes_past_the_limit", mode::write, 1 << 20, false, true},
    {"block_past_the_limit", mode::writeread, 1 << 20, true, true},
    {"block_at_the_limit", mode::writeread, 65536, true, false},
};

TEST(file, write_errors_are_sticky_and_reported) {
  vost_test::temp_dir dir;
  const bytes data = pattern(1 << 20, 5);
  for (const write_error_case& c : write_error_cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    struct seen {
      bool opened, good_after_writes, flushed, good_after_flush, closed, good_after_close;
    };
    // Results are gathered in a plain struct inside the limited call and checked after it returns.
    seen r = with_file_size_limit<seen>(65536, [&] {
      seen s{};
      vost::file f;
      s.opened = f.open(path.c_str(), c.m);
      if (c.by_block)
        f.write(data.data(), c.length);
      else
        for (unsigned i = 0; i < c.length; i++) f.write(data[i]);
      s.good_after_writes = f.good();
      s.flushed = f.flush();
      s.good_after_flush = f.good();
      s.closed = f.close();
      s.good_after_close = f.good();
      return s;
    });
    ASSERT_TRUE(r.opened);
    // An error has to be reported by flush and again by close, and good() must stay false between
    // and after them.
    EXPECT_EQ(r.flushed, !c.fails);
    EXPECT_EQ(r.good_after_flush, !c.fails);
    EXPECT_EQ(r.closed, !c.fails);
    EXPECT_EQ(r.good_after_close, !c.fails);
    if (c.fails) {
      EXPECT_FALSE(r.good_after_writes);  // a window move already failed
    }
    bytes on_disk = vost_test::temp_dir::get(path);
    // What did reach the file must be an unbroken start of the data, up to the limit when the
    // write failed.
    EXPECT_EQ(on_disk, bytes(data.begin(), data.begin() + static_cast<long>(on_disk.size())));
    EXPECT_EQ(on_disk.size(), c.fails ? 65536u : c.length);
  }
}

TEST(file, a_window_that_cannot_be_written_back_stays_readable) {
  vost_test::temp_dir dir;
  std::string path = dir / "f";
  const bytes data = pattern(200000, 3);
  struct seen {
    std::uint8_t in_window[4], elsewhere, far;
    unsigned window_at;
    bool good, flushed;
  };
  seen r = with_file_size_limit<seen>(65536, [&] {
    seen s{};
    vost::file f;
    if (!f.open(path.c_str(), mode::writeread)) return s;  // good stays false
    f.write(data.data(), static_cast<unsigned>(data.size()));
    s.window_at = f.offset();  // writing stopped at the end of the window it could not move from
    f.seek(65536 + 100);
    f.read(s.in_window, 4);
    f.seek(1000);
    s.elsewhere = f.read();
    f.seek(150000);
    s.far = f.read();
    s.good = f.good();
    s.flushed = f.flush();
    return s;
  });
  EXPECT_EQ(r.window_at, 65536u + 4096);
  EXPECT_EQ(bytes(r.in_window, r.in_window + 4), bytes(data.begin() + 65636, data.begin() + 65640));
  EXPECT_EQ(r.elsewhere, 0xff);  // the window cannot move: a failure byte, not a silent zero
  EXPECT_EQ(r.far, 0xff);
  EXPECT_FALSE(r.good);
  EXPECT_FALSE(r.flushed);
}

TEST(file, facts_of_a_file_over_4_gib_and_of_3_gib) {
  vost_test::temp_dir dir;
  std::string path = dir / "big";
  { std::ofstream create(path); }
  // 3 GiB is negative as a signed 32-bit number and 4 GiB + 5 wraps to 5, so either would give a
  // wrong size if the length were narrowed before the check.
  for (std::uintmax_t length : {std::uintmax_t(3) << 30, (std::uintmax_t(1) << 32) + 5}) {
    SCOPED_TRACE(length);
    std::filesystem::resize_file(path, length);  // sparse: no disk space used
    EXPECT_TRUE(vost::file::exists(path.c_str()));
    EXPECT_GT(vost::file::timestamp(path.c_str(), vost::file::time::modify), 0);
    EXPECT_EQ(vost::file::size(path.c_str()), -1);
    vost::file f;
    EXPECT_FALSE(f.open(path.c_str(), mode::read));
  }
}

// Named sequences at the edges of the fast byte range, each step checked against a model of the
// file: a read right after a write in the same window, reads across a window boundary, past the
// end, after a cut or an extension, and a window read again after it went back to the file.
// Steps: s seek to, r read() bytes, b block read, w write() bytes, W block write, t truncate to.
struct mixed_case {
  const char* name;
  std::size_t initial;  // the file holds pattern(initial) at open
  const char* steps;
};
// For example, in the row with a cut and an extension inside the loaded window, t102 and t200
// follow a read near 100. The last r10 from 100 must then give two pattern bytes and eight zeros,
// not the old bytes from 102 on.
const mixed_case mixed_cases[] = {
    {"read_after_write_in_the_same_window", 5000, "s100 r10 w3 r5 W2 r1 s100 r20"},
    {"reads_across_window_boundaries", 9000, "s4090 r12 s8190 r4"},
    {"write_after_the_last_byte_of_a_window", 9000, "s4095 r1 w1 r1 s4094 r4"},
    {"read_after_seek_past_the_end", 100, "s5000 r3 w1 s4095 r10"},
    {"window_read_again_after_going_back", 0, "W4100 s0 r4100 s10 w5 s8 r9"},
    {"read_to_the_end_then_append", 4096, "s4090 r10 w2 s4095 r4"},
    {"cut_below_the_position", 9000, "s100 r5 t102 r3 s99 r4"},
    {"cut_and_extension_inside_the_loaded_window", 9000, "s100 r5 t102 t200 s100 r10"},
    {"extension_reads_zeros", 100, "s98 r1 t5000 r5 s4094 r4"},
    {"block_read_then_bytes", 9000, "s4000 b200 r3 b5000 r2"},
};

TEST(file, byte_reads_at_range_edges_match_a_model) {
  vost_test::temp_dir dir;
  for (const mixed_case& c : mixed_cases) {
    SCOPED_TRACE(c.name);
    bytes model = pattern(c.initial, 1);
    std::string path = dir.put(c.name, model);
    vost::file f;
    ASSERT_TRUE(f.open(path.c_str(), mode::readwrite));
    unsigned at = 0, seed = 50;
    std::istringstream steps(c.steps);
    char what = 0;
    unsigned value = 0;
    // Reads a letter and then its number, skipping the blanks between steps; "s4090 r12" gives s
    // with 4090, then r with 12, and the loop ends with the string.
    while (steps >> what >> value) {
      SCOPED_TRACE(what + std::to_string(value));
      const unsigned size = static_cast<unsigned>(model.size());
      if (what == 's') {
        f.seek(static_cast<int>(value));
        at = value;
      } else if (what == 'r' || what == 'b') {
        bytes got(value), want(value, 0xff);
        if (what == 'r')
          for (auto& b : got) b = f.read();
        else
          f.read(got.data(), value);
        // Positions at or past the model's end keep the 0xff that want was filled with.
        for (unsigned i = 0; i < value && at + i < size; i++) want[i] = model[at + i];
        EXPECT_EQ(got, want);
        // A read moves up to the end and no further, and from past the end it does not move at
        // all: in a file of 100 bytes, s5000 r3 leaves the position at 5000.
        if (at < size) at = std::min(at + value, size);
      } else if (what == 'w' || what == 'W') {
        // A new seed for each write keeps its bytes apart from those of earlier writes, so stale
        // data shows.
        bytes b = pattern(value, seed++);
        if (what == 'w')
          for (std::uint8_t x : b) f.write(x);
        else
          f.write(b.data(), value);
        // Growing first gives the copy below its room and fills a gap left by a seek past the end
        // with zeros, as the file must.
        if (size < at + value) model.resize(at + value, 0);
        std::copy(b.begin(), b.end(), model.begin() + at);
        at += value;
      } else {
        // The position is left alone, even when the cut puts it past the end.
        f.truncate(value);
        model.resize(value, 0);
      }
      EXPECT_EQ(f.offset(), at);
      EXPECT_EQ(f.size(), static_cast<int>(model.size()));
    }
    EXPECT_TRUE(f.close());
    EXPECT_EQ(vost_test::temp_dir::get(path), model);
  }
}

// Random reads, writes, seeks and cuts against a plain model of the file's bytes: the fast byte
// path, the window moves and the stream's own position must keep every byte where it belongs.
TEST(file, random_operations_match_a_model) {
  vost_test::temp_dir dir;
  // A fixed seed gives the same operations on every run, so a failing round can be repeated.
  std::mt19937 rng(99);
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE(round);
    bytes model = pattern(rng() % 20000, static_cast<unsigned>(round));
    std::string path = dir.put("f", model);
    vost::file f;
    ASSERT_TRUE(f.open(path.c_str(), mode::readwrite));
    unsigned at = 0;
    for (int op = 0; op < 300; op++) {
      // Up to 6000 bytes, more than a window, so that one operation can cross one or two
      // boundaries.
      unsigned n = 1 + rng() % 6000;
      switch (rng() % 6) {
        case 0:
          // Goes beyond the longest initial file, 19999 bytes, so some reads and writes start past
          // the end.
          at = static_cast<unsigned>(rng() % 24000);
          f.seek(static_cast<int>(at));
          break;
        case 1:
          for (unsigned i = 0; i < n; i++, at++)
            ASSERT_EQ(f.read(), at < model.size() ? model[at] : 0xff) << at;
          // The loop counted all n reads, but those past the end do not move the handle. With 100
          // bytes, 20 reads from 90 bring at to 110 and it goes back to 100; from 150 it goes back
          // to 150.
          if (at > model.size()) at = std::max(at - n, static_cast<unsigned>(model.size()));
          break;
        case 2: {
          bytes got(n);
          f.read(got.data(), n);
          for (unsigned i = 0; i < n; i++)
            ASSERT_EQ(got[i], at + i < model.size() ? model[at + i] : 0xff) << at + i;
          // The same rule in one step: min stops the read at the end, and max keeps a position
          // that was already past it.
          at = std::max(at, std::min(at + n, static_cast<unsigned>(model.size())));
          break;
        }
        // Two of the six draws write, so files keep growing back after cuts.
        case 3:
        case 4: {
          bytes b = pattern(n, static_cast<unsigned>(rng()));
          if (rng() % 2)
            f.write(b.data(), n);
          else
            for (std::uint8_t x : b) f.write(x);
          if (model.size() < at + n) model.resize(at + n, 0);
          std::copy(b.begin(), b.end(), model.begin() + at);
          at += n;
          break;
        }
        case 5: {
          unsigned cut = static_cast<unsigned>(rng() % 24000);
          f.truncate(cut);
          model.resize(cut, 0);
          break;
        }
      }
      // Checked after every operation, so a mismatch stops the test at the step that caused it and
      // not at the final comparison.
      ASSERT_EQ(f.offset(), at);
      ASSERT_EQ(f.size(), static_cast<int>(model.size()));
    }
    ASSERT_TRUE(f.close());
    EXPECT_EQ(vost_test::temp_dir::get(path), model);
  }
}

}  // namespace
