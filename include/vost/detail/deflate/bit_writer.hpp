// vost/detail/deflate/bit_writer.hpp - DEFLATE bit output and stored blocks (RFC 1951)
//   bit_writer      bits first bit lowest into a caller's buffer of fixed capacity; nothing is
//                   written past its end, overflow is set instead and stays set
//   write_stored()  bytes as stored blocks of at most stored_limit bytes each
//   stored_bound()  the length of that encoding for a given size: the most any level writes
// The writer owns no memory. Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_BIT_WRITER_HPP
#define VOST_DETAIL_DEFLATE_BIT_WRITER_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/symbols.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

// ---- bit output ----

// The length of size bytes written as stored blocks (one empty block for no bytes): 5 bytes of
// header per started stored_limit bytes.
inline std::size_t stored_bound(std::size_t size) {
  const std::size_t blocks = size == 0 ? 1 : size / stored_limit + (size % stored_limit != 0);
  return size + 5 * blocks;
}

// Stores v little-endian at p: one store where the host's order is little-endian.
inline void store_le64(std::uint8_t* p, std::uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &v, 8);
#else
  for (int i = 0; i < 8; i++) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
#endif
}

// Writes bits first bit lowest into out[0..capacity). Past the end nothing more is written and
// overflow is set. Invariant: bitcnt <= 7 after flush(); bits above bitcnt are zero.
struct bit_writer {
  std::uint8_t *begin, *next, *end;
  std::uint64_t bitbuf = 0;
  unsigned bitcnt = 0;
  bool overflow = false;

  bit_writer(std::uint8_t* out, std::size_t capacity) : begin(out), next(out), end(out + capacity) {}

  // Adds count (<= 32) bits; at most 56 bits may be pending between flushes.
  void put(std::uint32_t value, unsigned count) {
    bitbuf |= std::uint64_t(value) << bitcnt;
    bitcnt += count;
  }
  // Moves whole pending bytes to the output.
  void flush() {
    if (end - next >= 8) {
      store_le64(next, bitbuf);
      next += bitcnt >> 3;
      bitbuf = (bitcnt >> 3) == 8 ? 0 : bitbuf >> (bitcnt & ~7u);
      bitcnt &= 7;
      return;
    }
    while (bitcnt >= 8) {
      if (next == end)
        overflow = true;
      else
        *next++ = static_cast<std::uint8_t>(bitbuf);
      bitbuf >>= 8;
      bitcnt -= 8;
    }
  }
  // Pads with zero bits to a byte boundary and writes them out.
  void align() {
    flush();
    if (bitcnt) put(0, 8 - bitcnt);
    flush();
  }
  void bytes(const std::uint8_t* data, std::size_t size) {
    if (static_cast<std::size_t>(end - next) < size) {
      overflow = true;
      next = end;
      return;
    }
    if (size) std::memcpy(next, data, size);
    next += size;
  }
  std::size_t written() const { return static_cast<std::size_t>(next - begin); }
};

// Writes in[0..size) as stored blocks; final marks the last one as the end of the stream.
inline void write_stored(bit_writer& w, const std::uint8_t* in, std::size_t size, bool final) {
  do {
    const std::size_t n = size < std::size_t(stored_limit) ? size : std::size_t(stored_limit);
    const bool last = final && n == size;
    w.put(last ? 1u : 0u, 3);  // BFINAL, BTYPE 00: stored
    w.align();
    w.put(static_cast<std::uint32_t>(n), 16);            // LEN
    w.put(static_cast<std::uint32_t>(~n & 0xffff), 16);  // NLEN
    w.flush();
    w.bytes(in, n);
    in += n;
    size -= n;
  } while (size);
}

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
