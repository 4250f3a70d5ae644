/*
 * Checks the 256-row opcode table, whose names are padded with spaces to a fixed five characters.
 * Compile-time checks fix the sizes and some mode numbers, sample rows pin single opcodes, and a
 * full pass checks the padding and counts what is used. The last test works out opcodes from a bit
 * number and expects that digit in the name.
 */
#include <vost/snes/smp.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

using smp = vost::SNESSMP;

static_assert(sizeof(smp::OpcodeInfo::name) == 6);
static_assert(std::size(smp::opcodeInfo) == 256);
static_assert(smp::Implied == 0 && smp::TVector == 1 && smp::P == 12 && smp::A == 22 && smp::XSp == 36 &&
              smp::Ya == 49 && smp::YA == 61 && smp::YRelative == 62);

struct row_case {
  unsigned opcode;
  const char* name;
  unsigned mode;
};
const row_case row_cases[] = {
    {0x00, "nop  ", smp::Implied}, {0x01, "tcall", smp::TVector},   {0x02, "set0 ", smp::Direct},
    {0x04, "or   ", smp::ADirect}, {0x0D, "push ", smp::P},         {0x2A, "or1  ", smp::CNAbsoluteBit},
    {0x9E, "div  ", smp::YaX},     {0xBA, "movw ", smp::YaDirect},  {0xDE, "cbne ", smp::DirectXRelative},
    {0xEF, "sleep", smp::Implied}, {0xFE, "dbnz ", smp::YRelative}, {0xFF, "stop ", smp::Implied},
};

TEST(SNESSMP, rows_from_the_opcode_map) {
  for (const auto& c : row_cases) {
    SCOPED_TRACE(c.opcode);
    EXPECT_STREQ(smp::opcodeInfo[c.opcode].name, c.name);
    EXPECT_EQ(smp::opcodeInfo[c.opcode].mode, c.mode);
  }
}

TEST(SNESSMP, names_are_padded_to_five_and_every_mode_is_used) {
  std::set<std::string> mnemonics;
  std::set<unsigned> modes;
  for (const auto& row : smp::opcodeInfo) {
    // This has to stop the test on failure: a mnemonic longer than 5 would make the unsigned 5 -
    // size below wrap to a huge count of spaces.
    ASSERT_EQ(std::strlen(row.name), 5u);
    std::string name(row.name);
    // A full-length name such as "tcall" has no space, so find gives npos and substr keeps all of
    // it.
    std::string mnemonic = name.substr(0, name.find(' '));
    EXPECT_GE(mnemonic.size(), 2u) << name;
    EXPECT_EQ(name, mnemonic + std::string(5 - mnemonic.size(), ' '));  // spaces only after it
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(mnemonic[0]))) << name;
    for (unsigned char ch : mnemonic) EXPECT_TRUE(std::islower(ch) || std::isdigit(ch)) << name;
    mnemonics.insert(mnemonic);
    modes.insert(row.mode);
  }
  EXPECT_EQ(mnemonics.size(), 94u);
  EXPECT_EQ(modes.size(), 63u);
  EXPECT_EQ(*modes.rbegin(), unsigned(smp::YRelative));
}

// Bit-numbered families have one opcode per bit, the digit in the mnemonic.
TEST(SNESSMP, bit_families_run_over_the_eight_bits) {
  for (unsigned bit = 0; bit < 8; bit++) {
    SCOPED_TRACE(bit);
    std::string digit(1, static_cast<char>('0' + bit));
    // The bit number sits in the top three bits of the opcode, so bit 3 gives 0x60 + 0x02 = 0x62
    // and the name "set3 ".
    EXPECT_EQ(smp::opcodeInfo[bit * 0x20 + 0x02].name, "set" + digit + " ");
    EXPECT_EQ(smp::opcodeInfo[bit * 0x20 + 0x12].name, "clr" + digit + " ");
    EXPECT_EQ(smp::opcodeInfo[bit * 0x20 + 0x03].name, "bbs" + digit + " ");
    EXPECT_EQ(smp::opcodeInfo[bit * 0x20 + 0x13].name, "bbc" + digit + " ");
    EXPECT_EQ(smp::opcodeInfo[bit * 0x20 + 0x03].mode, unsigned(smp::DirectRelative));
  }
}

}  // namespace
