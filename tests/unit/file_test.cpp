#include <vost/file.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using mode = vost::file::mode;

bytes pattern(std::size_t n, unsigned seed = 0) {
  bytes b(n);
  for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>((i * 31 + seed + (i >> 12)) & 0xff);
  return b;
}

TEST(file, reads_every_byte_through_the_window_then_0xff) {
  vost_test::temp_dir dir;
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

TEST(file, block_read_past_the_end_pads_with_0xff) {
  vost_test::temp_dir dir;
  std::string path = dir.put("f", pattern(4100));
  vost::file f;
  ASSERT_TRUE(f.open(path.c_str(), mode::read));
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

  std::uint8_t* data = reinterpret_cast<std::uint8_t*>(&f);
  unsigned size = 7;
  EXPECT_FALSE(vost::file::read("/nonexistent/vost/file", data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(vost::file::size("/nonexistent/vost/file"), -1);
  EXPECT_FALSE(vost::file::exists("/nonexistent/vost/file"));
}

TEST(file, modes_create_empty_keep_or_refuse) {
  vost_test::temp_dir dir;
  std::string path = dir.put("f", pattern(100));
  vost::file f;

  EXPECT_FALSE(f.open((dir / "missing").c_str(), mode::readwrite));  // needs an existing file
  EXPECT_FALSE(f.open(path.c_str(), static_cast<mode>(7)));
  EXPECT_FALSE(f.open());

  ASSERT_TRUE(f.open(path.c_str(), mode::readwrite));  // keeps the contents
  EXPECT_EQ(f.size(), 100);
  EXPECT_FALSE(f.open(path.c_str(), mode::write));  // already open: nothing changes
  EXPECT_EQ(f.size(), 100);
  EXPECT_EQ(f.read(), pattern(100)[0]);
  f.close();

  ASSERT_TRUE(f.open(path.c_str(), mode::read));  // read mode never writes
  f.write(0x55);
  f.truncate(3);
  f.close();
  EXPECT_EQ(vost_test::temp_dir::get(path), pattern(100));

  for (mode m : {mode::write, mode::writeread}) {
    dir.put("f", pattern(100));
    ASSERT_TRUE(f.open(path.c_str(), m));  // creates or empties
    EXPECT_EQ(f.size(), 0);
    f.write(0x42);
    f.seek(0);
    EXPECT_EQ(f.read(), m == mode::write ? 0xff : 0x42);  // write mode reads nothing
    f.close();
    EXPECT_EQ(vost_test::temp_dir::get(path), bytes{0x42});
  }
  ASSERT_TRUE(f.open((dir / "new").c_str(), mode::write));
  f.close();
  EXPECT_TRUE(vost::file::exists((dir / "new").c_str()));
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
    f.seek(4000);
    f.write(patch.data(), static_cast<unsigned>(patch.size()));
    f.seek(0, vost::file::index::absolute);
    f.seek(10000 - 5, vost::file::index::relative);
    f.write(first.data(), 10);  // five bytes over, five past the end
    EXPECT_EQ(f.size(), 10005);
    f.close();
  }
  bytes want = first;
  std::copy(patch.begin(), patch.end(), want.begin() + 4000);
  want.resize(9995);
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
  EXPECT_EQ(f.offset(), 5000u);  // the position is kept
  f.truncate(4200);              // extends with zeros
  f.seek(4096);
  EXPECT_EQ(f.read(), pattern(5000)[4096]);
  EXPECT_EQ(f.read(), 0);

  f.seek(-5);
  EXPECT_EQ(f.offset(), 0u);
  f.seek(-10, vost::file::index::relative);
  EXPECT_EQ(f.offset(), 0u);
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
  std::filesystem::resize_file(path, 0x7fffffff);  // sparse: no disk space used
  vost::file f;
  ASSERT_TRUE(f.open(path.c_str(), mode::read));
  EXPECT_EQ(f.size(), 0x7fffffff);
  f.close();

  std::filesystem::resize_file(path, 0x80000000u);
  EXPECT_FALSE(f.open(path.c_str(), mode::read));
  EXPECT_FALSE(f.open());
  std::uint8_t* data = nullptr;
  unsigned size = 0;
  EXPECT_FALSE(vost::file::read(path.c_str(), data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(vost::file::size(path.c_str()), -1);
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
  for (auto which : {vost::file::time::create, vost::file::time::modify, vost::file::time::access}) {
    std::time_t t = vost::file::timestamp(path.c_str(), which);
    EXPECT_GT(t, now - 600);
    EXPECT_LT(t, now + 600);
  }
  EXPECT_EQ(vost::file::timestamp((dir / "missing").c_str(), vost::file::time::modify), 0);
}

}  // namespace

namespace {

// Block reads and writes copy a window's run at a time; they must leave exactly what the same
// bytes read or written one at a time leave: the bytes, the position, the size and the file.
TEST(file, block_transfers_equal_byte_transfers) {
  vost_test::temp_dir dir;
  const bytes original = pattern(9000, 3), data = pattern(6000, 9);
  const struct {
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

}  // namespace
