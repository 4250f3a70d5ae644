/*
 * Checks the scancode name tables for keyboard, mouse and joypad, where each name sits in a fixed
 * 64-byte slot. Static asserts pin the table sizes and joypad constants at compile time. One test
 * then walks the slots through table_cases to check their form, and another compares chosen rows
 * with literal names, so a shifted or swapped row shows up.
 */
#include <vost/input.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

static_assert(sizeof vost::KeyboardScancodeName == 100 * 64);
static_assert(sizeof vost::MouseScancodeName == 11 * 64);
static_assert(sizeof vost::JoypadScancodeName == 56 * 64);
static_assert(vost::Joypad::Base == 1153 && vost::Joypad::Count == 8 && vost::Joypad::Size == 64);

struct table_case {
  const char* name;
  const char (*rows)[64];
  unsigned count;
  // Length in characters without the terminating zero, so "Button31" counts as 8.
  unsigned longest;
};
const table_case table_cases[] = {
    {"keyboard", vost::KeyboardScancodeName, std::size(vost::KeyboardScancodeName), 12},
    {"mouse", vost::MouseScancodeName, std::size(vost::MouseScancodeName), 7},
    {"joypad", vost::JoypadScancodeName, std::size(vost::JoypadScancodeName), 8},
};

TEST(input, names_are_unique_alphanumeric_and_zero_filled_to_the_slot_end) {
  for (const auto& c : table_cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> names;
    std::size_t longest = 0;
    for (unsigned n = 0; n < c.count; n++) {
      const char* slot = c.rows[n];
      // The search stops at 64 bytes, so a slot with no zero fails here, before names.insert reads
      // it as a C string.
      const void* end = std::memchr(slot, 0, 64);
      ASSERT_NE(end, nullptr) << n;
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - slot);
      ASSERT_GT(length, 0u) << n;
      for (std::size_t k = 0; k < length; k++)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(slot[k]))) << n;
      // Starts at the terminator itself and runs to byte 63, so leftovers behind a short name are
      // caught too.
      for (std::size_t k = length; k < 64; k++) EXPECT_EQ(slot[k], 0) << n << " byte " << k;
      names.insert(slot);
      longest = std::max(longest, length);
    }
    // The set drops duplicates, so its size equals the row count only when no two names match.
    EXPECT_EQ(names.size(), c.count);
    EXPECT_EQ(longest, c.longest);
  }
}

struct name_case {
  const char (*rows)[64];
  unsigned index;
  const char* name;
};
// The rows sit mostly at the ends of runs: Num9 at 25 is followed by Num0 at 26, not preceded by
// it.
const name_case name_cases[] = {
    {vost::KeyboardScancodeName, 0, "Escape"},   {vost::KeyboardScancodeName, 16, "Tilde"},
    {vost::KeyboardScancodeName, 17, "Num1"},    {vost::KeyboardScancodeName, 25, "Num9"},
    {vost::KeyboardScancodeName, 26, "Num0"},    {vost::KeyboardScancodeName, 36, "A"},
    {vost::KeyboardScancodeName, 61, "Z"},       {vost::KeyboardScancodeName, 70, "Keypad1"},
    {vost::KeyboardScancodeName, 78, "Keypad9"}, {vost::KeyboardScancodeName, 79, "Keypad0"},
    {vost::KeyboardScancodeName, 81, "Enter"},   {vost::KeyboardScancodeName, 93, "Return"},
    {vost::KeyboardScancodeName, 99, "Super"},   {vost::MouseScancodeName, 0, "Xaxis"},
    {vost::MouseScancodeName, 3, "Button0"},     {vost::MouseScancodeName, 10, "Button7"},
    {vost::JoypadScancodeName, 0, "Hat0"},       {vost::JoypadScancodeName, 7, "Hat7"},
    {vost::JoypadScancodeName, 8, "Axis0"},      {vost::JoypadScancodeName, 23, "Axis15"},
    {vost::JoypadScancodeName, 24, "Button0"},   {vost::JoypadScancodeName, 55, "Button31"},
};

TEST(input, boundary_names) {
  for (const auto& c : name_cases) EXPECT_STREQ(c.rows[c.index], c.name) << c.index;
}

}  // namespace
