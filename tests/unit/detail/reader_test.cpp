#include <vost/detail/reader.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using vost::detail::signature_status;
using vost::detail::starts_like;

enum class status { ok, truncated, foreign };

struct signature_case {
  const char* name;
  const char* input;
  std::size_t size;
  status want;  // for the signature "PK\3\4"
};
// A short input that agrees with the signature as far as it goes is a file cut short; any byte
// that differs, or nothing at all, makes it another kind of file. Bytes past the signature do
// not matter.
const signature_case signature_cases[] = {
    {"empty", "", 0, status::foreign},
    {"first_byte", "P", 1, status::truncated},
    {"three_bytes", "PK\3", 3, status::truncated},
    {"whole", "PK\3\4", 4, status::truncated},
    {"longer", "PK\3\4rest", 8, status::truncated},
    {"first_byte_differs", "Q", 1, status::foreign},
    {"last_byte_differs", "PK\3\5", 4, status::foreign},
    {"zero_byte_inside", "P\0", 2, status::foreign},
};

TEST(reader, signature_status_tells_cut_from_foreign) {
  for (const signature_case& c : signature_cases) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so a look past size shows under AddressSanitizer.
    std::uint8_t* in = new std::uint8_t[c.size ? c.size : 1];
    std::memcpy(in, c.input, c.size);
    EXPECT_EQ(signature_status(in, c.size, "PK\3\4", 4, status::truncated, status::foreign), c.want);
    EXPECT_EQ(starts_like(in, c.size, "PK\3\4", 4), c.want == status::truncated);
    delete[] in;
  }
  const std::uint8_t zero_in_signature[] = {0x00, 0x01};
  EXPECT_TRUE(starts_like(zero_in_signature, 2, "\0\1", 2));
  EXPECT_FALSE(starts_like(zero_in_signature, 2, "\0\2", 2));
}

}  // namespace
