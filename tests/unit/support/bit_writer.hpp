// tests/unit/support/bit_writer.hpp - builds DEFLATE bit streams field by field
// put() writes a header or extra-bits field with its first bit lowest; code() writes a Huffman
// code with its first bit highest (RFC 1951 section 3.1.1). Bytes are filled from bit 0 upwards.
#ifndef VOST_TESTS_SUPPORT_BIT_WRITER_HPP
#define VOST_TESTS_SUPPORT_BIT_WRITER_HPP

#include <cstdint>
#include <vector>

namespace vost_test {

struct bit_writer {
  std::vector<std::uint8_t> bytes;
  int used = 8;  // bits used in the last byte

  void bit(unsigned b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    bytes.back() |= static_cast<std::uint8_t>((b & 1) << used++);
  }
  // count may pass 32: the bits above value's own are zeros (padding).
  void put(unsigned value, int count) {
    for (int i = 0; i < count; i++) bit(i < 32 ? value >> i : 0);
  }
  void code(unsigned value, int length) {
    for (int i = length - 1; i >= 0; i--) bit(value >> i);
  }
  void align() { used = 8; }  // the rest of the last byte stays zero
  void byte(std::uint8_t b) {
    align();
    bytes.push_back(b);
  }

  // The fixed literal/length code of RFC 1951 section 3.2.6 and its 5-bit distance code.
  void fixed_symbol(unsigned symbol) {
    if (symbol < 144)
      code(0x30 + symbol, 8);
    else if (symbol < 256)
      code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
      code(symbol - 256, 7);
    else
      code(0xc0 + symbol - 280, 8);
  }
  void fixed_distance(unsigned symbol) { code(symbol, 5); }
};

// Canonical codes for the given code lengths (RFC 1951 section 3.2.2); 0 = no code.
inline std::vector<unsigned> canonical_codes(const std::vector<int>& lengths) {
  int bl_count[16] = {};
  for (int l : lengths) bl_count[l]++;
  bl_count[0] = 0;
  unsigned next[16] = {};
  unsigned code = 0;
  for (int bits = 1; bits < 16; bits++) {
    code = (code + static_cast<unsigned>(bl_count[bits - 1])) << 1;
    next[bits] = code;
  }
  std::vector<unsigned> codes(lengths.size(), 0);
  for (std::size_t n = 0; n < lengths.size(); n++)
    if (lengths[n] != 0) codes[n] = next[lengths[n]]++;
  return codes;
}

}  // namespace vost_test

#endif
