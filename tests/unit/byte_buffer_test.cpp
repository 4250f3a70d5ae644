#include <vost/byte_buffer.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

using vost::byte_buffer;

static_assert(!std::is_copy_constructible<byte_buffer>::value && !std::is_copy_assignable<byte_buffer>::value,
              "one owner for the bytes");
static_assert(std::is_nothrow_move_constructible<byte_buffer>::value &&
                  std::is_nothrow_move_assignable<byte_buffer>::value,
              "moves hand the array over");

// A buffer holding bytes 0, 1, .., size - 1.
byte_buffer counting_bytes(std::size_t size) {
  std::uint8_t* bytes = new std::uint8_t[size];
  for (std::size_t i = 0; i < size; i++) bytes[i] = static_cast<std::uint8_t>(i);
  return byte_buffer(bytes, size);
}

TEST(byte_buffer, default_constructed_is_empty) {
  const byte_buffer b;
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.data(), nullptr);
  byte_buffer adopted_null(nullptr, 5);  // no array: nothing to count
  EXPECT_TRUE(adopted_null.empty());
}

// A move hands the very array over and empties the source; assigning over a buffer frees what it
// held; self-move keeps the bytes.
TEST(byte_buffer, moves_hand_the_array_over) {
  byte_buffer a = counting_bytes(10);
  const std::uint8_t* array = a.data();
  byte_buffer b(std::move(a));
  EXPECT_EQ(b.data(), array);
  EXPECT_EQ(b.size(), 10u);
  EXPECT_EQ(b.data()[9], 9);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);

  byte_buffer c = counting_bytes(4);
  c = std::move(b);  // the four bytes are freed (a leak shows under AddressSanitizer)
  EXPECT_EQ(c.data(), array);
  EXPECT_TRUE(b.empty());
  byte_buffer& same = c;
  c = std::move(same);
  EXPECT_EQ(c.data(), array);
  EXPECT_EQ(c.size(), 10u);
}

// release() gives the caller the array to free with delete[] and leaves the buffer empty, so its
// destructor frees nothing twice.
TEST(byte_buffer, release_hands_out_the_array_and_empties_the_buffer) {
  std::unique_ptr<std::uint8_t[]> owner;
  {
    byte_buffer b = counting_bytes(3);
    const std::uint8_t* array = b.data();
    owner.reset(b.release());
    EXPECT_EQ(owner.get(), array);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.release(), nullptr);  // an empty buffer releases null
  }
  EXPECT_EQ(owner[2], 2);
}

}  // namespace
