// vost/detail/deflate/block_writer.hpp - the DEFLATE compressor's block writer (RFC 1951)
//   block_buffer  one block's symbols and their frequencies, owned by the caller and reused
//   block_writer  gathers the literals and matches a parser chooses for in[start..), in order,
//                 and writes each block of block_symbols of them in the cheapest block type
//                 (stored, fixed or dynamic codes, counted bit by bit); consecutive stored blocks
//                 are joined into one run, written when a coded block or the end comes
// The writer owns nothing: it borrows the buffer, the input (read again for stored blocks, so
// every byte since the start of the block being gathered must still be in place at in) and a
// bit_writer, whose overflow flag reports output that did not fit. costs holds what symbols cost
// in the last block's codes, for the match finder. A stream ends a block with end_block() before
// its buffer moves, then follows the input with slide(). Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_BLOCK_WRITER_HPP
#define VOST_DETAIL_DEFLATE_BLOCK_WRITER_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/huffman.hpp"
#include "vost/detail/deflate/symbols.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

struct block_buffer {
  std::uint32_t items[block_symbols];  // distance << 9 | length for a match, the byte for a literal
  std::uint32_t litlen_freq[288];
  std::uint32_t distance_freq[32];
  unsigned item_count;
};

class block_writer {
 public:
  // Starts the first block at in[start]; costs start as the fixed code's.
  block_writer(block_buffer& buffer, const std::uint8_t* input, std::size_t start, bit_writer& writer)
      : s(buffer), in(input), w(writer) {
    block_start = emitted = stored_start = stored_end = start;
    costs.set(fixed_block_codes);
    start_block();
  }

  // What symbols cost in the last block's codes (the fixed code's before the first block).
  symbol_costs costs;

  // Emits byte, the input byte at pos, as a literal (the parser has it at hand).
  VOST_DEFLATE_INLINE void literal(std::size_t pos, std::uint8_t byte) {
    s.items[s.item_count++] = byte;
    s.litlen_freq[byte]++;
    emitted = pos + 1;
    if (s.item_count == block_symbols) next_block();
  }
  // Emits a match of length bytes at pos, distance bytes back.
  void match(std::size_t pos, unsigned length, unsigned distance) {
    s.items[s.item_count++] = distance << 9 | length;
    s.litlen_freq[257 + symbols.length[length]]++;
    s.distance_freq[distance_symbol(distance)]++;
    emitted = pos + length;
    if (s.item_count == block_symbols) next_block();
  }

  // Writes the block gathered so far and any stored run waiting (not the end of the stream, no
  // byte alignment): afterwards nothing before emitted is read again.
  void end_block() {
    next_block();
    flush_stored(false);
  }

  // The input moved back by shift bytes (see match_finder::slide); call after end_block(), with
  // every byte from the next symbol's position on still in place.
  void slide(const std::uint8_t* input, std::size_t shift) {
    in = input;
    block_start -= shift;
    emitted -= shift;
    stored_start -= shift;
    stored_end -= shift;
  }

  // Writes the blocks gathered; final: the last one ends the stream, else the output ends on a
  // byte boundary (after an empty stored block when it would not), so another part can follow.
  void finish(bool final) {
    finish_block(final);
    if (final) return;
    flush_stored(false);
    w.flush();
    if (w.bitcnt) write_stored(w, in, 0, false);
  }

 private:
  block_buffer& s;
  const std::uint8_t* in;
  bit_writer& w;
  std::size_t block_start = 0;                   // first input byte of the block being gathered
  std::size_t emitted = 0;                       // input bytes covered by the symbols so far
  std::size_t stored_start = 0, stored_end = 0;  // a run of stored bytes not yet written

  void start_block() {
    std::fill(std::begin(s.litlen_freq), std::end(s.litlen_freq), 0u);
    std::fill(std::begin(s.distance_freq), std::end(s.distance_freq), 0u);
    s.item_count = 0;
    block_start = emitted;
  }

  void next_block() {
    finish_block(false);
    start_block();
  }

  // Chooses the cheapest block type for the symbols gathered and writes it (a stored one joins
  // the run of stored bytes that waits to be written).
  void finish_block(bool final) {
    const std::size_t length = emitted - block_start;
    if (length == 0 && !final) return;
    s.litlen_freq[end_of_block] = 1;

    block_codes dynamic;
    build_lengths(s.litlen_freq, litlen_symbols, max_code_bits, dynamic.litlen_length);
    build_lengths(s.distance_freq, distance_symbols, max_code_bits, dynamic.distance_length);
    dynamic.litlen_length[286] = dynamic.litlen_length[287] = 0;
    dynamic.distance_length[30] = dynamic.distance_length[31] = 0;
    dynamic_header header;
    header.build(dynamic);
    const block_codes& fixed = fixed_block_codes;

    std::size_t extra = 0;  // the extra bits of lengths and distances, the same in both codes
    for (unsigned i = 0; i < 29; i++) extra += std::size_t(s.litlen_freq[257 + i]) * length_extra(i);
    for (unsigned i = 0; i < 30; i++) extra += std::size_t(s.distance_freq[i]) * distance_extra(i);
    std::size_t dynamic_bits = 3 + header.bits + extra, fixed_bits = 3 + extra;
    for (unsigned i = 0; i < litlen_symbols; i++) {
      dynamic_bits += std::size_t(s.litlen_freq[i]) * dynamic.litlen_length[i];
      fixed_bits += std::size_t(s.litlen_freq[i]) * fixed.litlen_length[i];
    }
    for (unsigned i = 0; i < distance_symbols; i++) {
      dynamic_bits += std::size_t(s.distance_freq[i]) * dynamic.distance_length[i];
      fixed_bits += std::size_t(s.distance_freq[i]) * fixed.distance_length[i];
    }
    const std::size_t stored_bits = 8 * length + 40 * (length / stored_limit + 1);

    if (stored_bits <= dynamic_bits && stored_bits <= fixed_bits) {
      if (stored_end == stored_start) stored_start = block_start;
      stored_end = emitted;
      if (final) flush_stored(true);
      costs.set(dynamic);
      return;
    }
    flush_stored(false);
    build_codes(dynamic.litlen_length, 288, dynamic.litlen_code);
    build_codes(dynamic.distance_length, 32, dynamic.distance_code);
    const bool use_dynamic = dynamic_bits < fixed_bits;
    costs.set(use_dynamic ? dynamic : fixed);
    w.put(final ? 1u : 0u, 1);  // BFINAL
    if (use_dynamic) {
      w.put(2, 2);  // BTYPE: dynamic
      header.write(w);
    } else {
      w.put(1, 2);  // BTYPE: fixed
    }
    write_symbols(use_dynamic ? dynamic : fixed);
  }

  // Writes the stored run waiting, if any; final: it ends the stream.
  void flush_stored(bool final) {
    if (stored_end != stored_start || final)
      write_stored(w, in + stored_start, stored_end - stored_start, final);
    stored_start = stored_end = emitted;
  }

  // Writes one item's codes into bitbuf (at most 48 bits).
  static void put_item(const block_codes& c, std::uint32_t item, std::uint64_t& bitbuf, unsigned& bitcnt) {
    const unsigned distance = item >> 9, length = item & 511;
    if (distance == 0) {
      bitbuf |= std::uint64_t(c.litlen_code[length]) << bitcnt;
      bitcnt += c.litlen_length[length];
      return;
    }
    const unsigned ls = symbols.length[length], ds = distance_symbol(distance);
    bitbuf |= std::uint64_t(c.litlen_code[257 + ls]) << bitcnt;
    bitcnt += c.litlen_length[257 + ls];
    bitbuf |= std::uint64_t(length - length_base(ls)) << bitcnt;
    bitcnt += length_extra(ls);
    bitbuf |= std::uint64_t(c.distance_code[ds]) << bitcnt;
    bitcnt += c.distance_length[ds];
    bitbuf |= std::uint64_t(distance - distance_base(ds)) << bitcnt;
    bitcnt += distance_extra(ds);
  }

  void write_symbols(const block_codes& c) {
    const std::uint32_t* item = s.items;
    const std::uint32_t* const last = item + s.item_count;
    // Fast: while 8 bytes of room remain, each item's bits go out as one 8-byte store.
    std::uint64_t bitbuf = w.bitbuf;
    unsigned bitcnt = w.bitcnt;
    std::uint8_t* next = w.next;
    std::uint8_t* const end = w.end;
    for (; item != last && end - next >= 8; item++) {
      put_item(c, *item, bitbuf, bitcnt);
      store_le64(next, bitbuf);
      next += bitcnt >> 3;
      bitbuf >>= bitcnt & 56;
      bitcnt &= 7;
    }
    w.bitbuf = bitbuf;
    w.bitcnt = bitcnt;
    w.next = next;
    // Careful: the last bytes of room, byte by byte.
    for (; item != last && !w.overflow; item++) {
      put_item(c, *item, w.bitbuf, w.bitcnt);
      w.flush();
    }
    w.put(c.litlen_code[end_of_block], c.litlen_length[end_of_block]);
    w.flush();
  }
};

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
