/*
 * Checks the 256-row opcode table, its layout at compile time and its contents at run time.
 * Hand-written rows pin single opcodes, and a pass over the whole table checks the form of the
 * names and counts distinct names and modes.
 */
#include <vost/snes/cpu.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

using cpu = vost::SNESCPU;

// Three letters and the terminating zero.
static_assert(sizeof(cpu::OpcodeInfo::name) == 4);
static_assert(std::size(cpu::opcodeInfo) == 256);
static_assert(cpu::Implied == 0 && cpu::Constant == 1 && cpu::Address == 12 && cpu::Long == 19 &&
              cpu::BlockMove == 23 && cpu::RelativeLong == 25);

struct row_case {
  unsigned opcode;
  const char* name;
  unsigned mode;
};
const row_case row_cases[] = {
    {0x00, "brk", cpu::Constant},      {0x01, "ora", cpu::IDirectX},      {0x44, "mvp", cpu::BlockMove},
    {0x82, "brl", cpu::RelativeLong},  {0x89, "bit", cpu::AccumConstant}, {0x96, "stx", cpu::DirectY},
    {0xA2, "ldx", cpu::IndexConstant}, {0xBE, "ldx", cpu::AddressY},      {0xDC, "jmp", cpu::ILAddress},
    {0xEA, "nop", cpu::Implied},       {0xFC, "jsr", cpu::IAddressX},     {0xFF, "sbc", cpu::LongX},
};

TEST(SNESCPU, rows_from_the_opcode_map) {
  for (const auto& c : row_cases) {
    SCOPED_TRACE(c.opcode);
    EXPECT_STREQ(cpu::opcodeInfo[c.opcode].name, c.name);
    EXPECT_EQ(cpu::opcodeInfo[c.opcode].mode, c.mode);
  }
}

TEST(SNESCPU, names_are_three_lower_case_letters_and_every_mode_is_used) {
  std::set<std::string> mnemonics;
  std::set<unsigned> modes;
  for (const auto& row : cpu::opcodeInfo) {
    EXPECT_EQ(std::strlen(row.name), 3u);
    for (int n = 0; n < 3; n++)
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(row.name[n]))) << row.name;
    mnemonics.insert(row.name);
    modes.insert(row.mode);
  }
  EXPECT_EQ(mnemonics.size(), 92u);
  EXPECT_EQ(modes.size(), 26u);
  // With 26 distinct unsigned modes and 25 the largest, the set can only be 0 to 25, so each mode
  // has a row and no row has a number outside them.
  EXPECT_EQ(*modes.rbegin(), unsigned(cpu::RelativeLong));
}

}  // namespace
