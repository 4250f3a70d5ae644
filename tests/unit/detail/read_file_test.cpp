#include <vost/detail/read_file.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::detail::load_file;

bytes counting(std::size_t n) {
  bytes b(n);
  for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return b;
}

// The whole file at a limit of its size or more; refused one byte under it, and for what is not a
// regular file, with data left empty and size not written.
TEST(load_file, loads_up_to_the_limit_and_refuses_the_rest) {
  vost_test::temp_dir dir;
  const bytes content = counting(10000);  // more than two 4096-byte blocks
  const std::string path = dir.put("ten.bin", content);
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  ASSERT_TRUE(load_file(path.c_str(), content.size(), data, size));
  ASSERT_EQ(size, content.size());
  EXPECT_TRUE(bytes(data.get(), data.get() + size) == content);

  size = 12345;
  EXPECT_FALSE(load_file(path.c_str(), content.size() - 1, data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 12345u);
  EXPECT_FALSE(load_file((dir / "missing").c_str(), ~0ull, data, size));
  EXPECT_FALSE(load_file(dir.path.c_str(), ~0ull, data, size));  // a directory
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(load_file(fifo.c_str(), ~0ull, data, size));  // refused without blocking
  EXPECT_EQ(size, 12345u);

  const std::string empty = dir.put("empty", {});
  ASSERT_TRUE(load_file(empty.c_str(), 0, data, size));
  EXPECT_EQ(size, 0u);
  EXPECT_NE(data, nullptr);  // an array all the same
}

// read_at() takes 64-bit offsets: a sparse file with bytes past 4 GiB reads them back, and a
// read that crosses the end of the file gives the count there was.
TEST(read_at, reads_at_64_bit_offsets_and_stops_at_the_end) {
  vost_test::temp_dir dir;
  const std::string path = dir / "sparse.bin";
  const std::uint64_t far = (5ull << 30) + 3;
  const bytes tail = counting(100);
  {
    // Through the standard library, whose offsets have 64 bits on every target (a 32-bit off_t
    // would wrap the size here and test nothing).
    std::error_code failed;
    { std::ofstream(path, std::ios::binary); }
    std::filesystem::resize_file(path, far, failed);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(far));
    f.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    f.flush();
    if (failed || !f) GTEST_SKIP() << "no sparse file of 5 GiB here";
  }
  const int fd = vost::detail::file_open_descriptor(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  bytes got(150, 0xee);
  EXPECT_EQ(vost::detail::read_at(fd, got.data(), 50, far + 10), 50u);
  EXPECT_TRUE(bytes(got.begin(), got.begin() + 50) == bytes(tail.begin() + 10, tail.begin() + 60));
  EXPECT_EQ(vost::detail::read_at(fd, got.data(), 150, far), 100u);
  EXPECT_TRUE(bytes(got.begin(), got.begin() + 100) == tail);
  EXPECT_EQ(got[100], 0xee);
  EXPECT_EQ(vost::detail::read_at(fd, got.data(), 10, far + 100), 0u);
  EXPECT_EQ(vost::detail::read_at(fd, got.data(), 4, 1ull << 32), 4u);  // a hole reads as zeros
  EXPECT_EQ(got[0], 0);
  ::close(fd);
}

}  // namespace
