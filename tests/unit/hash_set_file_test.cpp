#include <vost/hash_set.hpp>

#include "support/digest_reference.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr unsigned all_kinds = vost::hash_crc32 | vost::hash_md5 | vost::hash_sha1 | vost::hash_sha256;

// Sizes around hash_file's 1 MiB pieces, on one thread and on three.
TEST(hash_file, gives_the_hashes_of_the_whole_file) {
  vost_test::temp_dir dir;
  for (std::size_t size : {std::size_t(0), std::size_t(1), (std::size_t(1) << 20) - 1, std::size_t(1) << 20,
                           (std::size_t(3) << 20) + 17}) {
    const std::vector<std::uint8_t> content =
        vost_test::digest_message(size, static_cast<std::uint32_t>(size));
    const std::string path = dir.put("f" + std::to_string(size), content);
    for (int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, " << threads << " threads");
      vost::hash_set h(all_kinds, threads);
      ASSERT_TRUE(vost::hash_file(vost::string(path.c_str()), h));
      ASSERT_TRUE(h.finished());
      EXPECT_EQ(h.crc32(), ::crc32(0, content.data(), static_cast<uInt>(content.size())));
      EXPECT_EQ(std::string(h.md5().data), vost_test::openssl_hex(EVP_md5(), content.data(), size));
      EXPECT_EQ(std::string(h.sha1().data), vost_test::openssl_hex(EVP_sha1(), content.data(), size));
      EXPECT_EQ(std::string(h.sha256().data), vost_test::openssl_hex(EVP_sha256(), content.data(), size));
    }
  }
}

// What is not a regular file that opens is refused (a FIFO without waiting for a writer), and so
// is a set that is already finished; the set is then left unfinished or as it was.
TEST(hash_file, refuses_what_it_cannot_read_whole) {
  vost_test::temp_dir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir / "missing", dir.path.string(), fifo}) {
    SCOPED_TRACE(path);
    vost::hash_set h(vost::hash_crc32 | vost::hash_sha256);
    EXPECT_FALSE(vost::hash_file(vost::string(path.c_str()), h));
    EXPECT_FALSE(h.finished());
  }
  const std::string small = dir.put("small", {1, 2, 3});
  vost::hash_set done(vost::hash_crc32);
  done.finish();
  EXPECT_FALSE(vost::hash_file(vost::string(small.c_str()), done));
  EXPECT_EQ(done.crc32(), 0u);  // the empty message's, as finished
}

}  // namespace
