/*
 * Checks that save_file either puts the complete new content in place or reports failure without
 * leaving a temporary behind. Each test works in its own temporary directory, saves from a buffer
 * or through a producer that writes to a sink, then compares the target's bytes and lists the
 * directory. Failures come from a file size limit, a producer that returns false, and targets that
 * are no regular file.
 */
#include <vost/detail/save_file.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes pattern(std::size_t n, unsigned seed) {
  bytes b(n);
  // The i >> 9 term breaks the 256-byte period of i * 7, so a block written at the wrong offset
  // shows: with seed 1, byte 0 is 1 and byte 512 is 2.
  for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 9));
  return b;
}

// Only the target is left in the directory: no temporary survives, whatever happened.
void expect_only(const vost_test::temp_dir& dir, const std::string& target) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    names.push_back(entry.path().string());
  // Comparing with a one-element list also fails on an empty directory, and the listing order
  // cannot matter.
  EXPECT_EQ(names, std::vector<std::string>{target});
}

TEST(save_file, creates_and_replaces_keeping_the_permissions) {
  vost_test::temp_dir dir;
  const std::string target = dir / "out";
  const bytes first = pattern(100000, 1), second = pattern(10, 2);
  ASSERT_TRUE(vost::detail::save_file(target.c_str(), first.data(), first.size()));
  EXPECT_EQ(vost_test::temp_dir::get(target), first);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(vost::detail::save_file(target.c_str(), second.data(), second.size()));
  EXPECT_EQ(vost_test::temp_dir::get(target), second);
  struct ::stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // An empty file is a file too; a producer may write in pieces.
  ASSERT_TRUE(vost::detail::save_file(target.c_str(), [&](vost::detail::save_sink& sink) {
    // The empty write from a null pointer has to return true, or the producer's result would turn
    // the whole save into a failure.
    return sink.write(second.data(), 4) && sink.write(second.data() + 4, 6) && sink.write(nullptr, 0);
  }));
  EXPECT_EQ(vost_test::temp_dir::get(target), second);
  ASSERT_TRUE(vost::detail::save_file(target.c_str(), nullptr, 0));
  EXPECT_TRUE(vost_test::temp_dir::get(target).empty());
  expect_only(dir, target);
}

TEST(save_file, a_failure_leaves_the_old_file_and_no_temporary) {
  vost_test::temp_dir dir;
  const std::string target = dir.put("out", pattern(5000, 3));
  const bytes big = pattern(1 << 20, 4);
  struct seen {
    bool over_limit, producer_failed, within_limit;
  };
  seen r = vost_test::with_file_size_limit<seen>(65536, [&] {
    seen s{};
    s.over_limit = vost::detail::save_file(target.c_str(), big.data(), big.size());
    // The write of 100 bytes may succeed; the false that follows must still make the save fail.
    s.producer_failed = vost::detail::save_file(
        target.c_str(), [&](vost::detail::save_sink& sink) { return sink.write(big.data(), 100) && false; });
    // Exactly the limit must succeed. It runs last, so the content check below sees these 65536
    // bytes.
    s.within_limit = vost::detail::save_file(target.c_str(), big.data(), 65536);
    return s;
  });
  EXPECT_FALSE(r.over_limit);
  EXPECT_FALSE(r.producer_failed);
  EXPECT_TRUE(r.within_limit);
  EXPECT_EQ(vost_test::temp_dir::get(target), bytes(big.begin(), big.begin() + 65536));
  expect_only(dir, target);

  // A device is refused before anything is written, and stays.
  EXPECT_FALSE(vost::detail::save_file("/dev/full", big.data(), 10));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(save_file, refuses_what_is_not_a_regular_file_or_has_no_directory) {
  vost_test::temp_dir dir;
  std::filesystem::create_directory(dir / "sub");
  const bytes data = pattern(10, 5);
  EXPECT_FALSE(vost::detail::save_file((dir / "sub").c_str(), data.data(), data.size()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
  EXPECT_FALSE(vost::detail::save_file((dir / "missing/out").c_str(), data.data(), data.size()));
  expect_only(dir, dir / "sub");
}

}  // namespace
