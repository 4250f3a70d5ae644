// vost/detail/inflate/state.hpp - the DEFLATE decoder's state and its careful readers
// puff()'s result codes (puff::result), the state of one call (puff::state), the choice of symbol
// loops (puff::path), start(), and the careful readers every other part builds on: bits(), which
// loads a byte only when a field reaches into it, and decode(), which walks a canonical Huffman
// code one bit at a time. Both leave by longjmp to run() (detail/inflate/careful.hpp) when the
// input runs out. The decoder's map is in vost/inflate.hpp. Internal to vost (namespace vost::puff).
#ifndef VOST_DETAIL_INFLATE_STATE_HPP
#define VOST_DETAIL_INFLATE_STATE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/inflate/tables.hpp"

#include <csetjmp>

VOST_NAMESPACE_BEGIN
namespace puff {

// puff()'s result codes, as vost/inflate.hpp describes them.
enum result : int {
  success = 0,
  output_full = 1,
  input_short = 2,             // or a stored block's LEN/NLEN wrong
  bad_block_type = -1,         // BTYPE 3
  too_many_codes = -3,         // more than 286 literal/length or 30 distance codes
  bad_code_length_code = -4,   // the code-length code is not complete
  repeat_without_length = -5,  // code-length symbol 16 as the first length
  repeat_past_lengths = -6,    // a repeat runs past the declared lengths
  bad_literal_code = -7,       // literal/length code over-subscribed or incomplete
  bad_distance_code = -8,      // distance code over-subscribed or incomplete
  no_end_of_block = -9,        // symbol 256 has no code
  bad_symbol = -10,            // no code matches, or literal/length symbol 286/287
  distance_too_far = -11       // a distance further back than the bytes produced
};

// The whole working state of one call; it lives in puff()'s frame and dies with the call.
struct state {
  unsigned char* out;       // output buffer; null selects the counting run
  unsigned long outlen;     // capacity of out (not consulted when out is null)
  unsigned long outcnt;     // bytes produced so far, counted also when out is null; <= outlen with out
  const unsigned char* in;  // compressed input, never written
  unsigned long inlen;      // number of input bytes
  unsigned long incnt;      // input bytes loaded so far; incnt <= inlen
  unsigned long slack;      // bytes after out[outlen] the caller owns and lets the fast loop write
  int bitbuf;               // loaded, unused bits, next bit lowest; bits above bitcnt are zero
  int bitcnt;               // valid bits in bitbuf; 0 to 7 between operations
  std::jmp_buf env;         // where bits() and decode() return to when the input runs out
};

// Which symbol loops a call may use; path::careful keeps to the reference loops.
// path::portable is path::fast without the loops for processor extensions (BMI2), for tests.
enum class path { fast, careful, portable };

// A state for decoding source[0 .. sourcelen) into dest[0 .. destlen), or counting with a null dest.
inline void start(state* s, unsigned char* dest, unsigned long destlen, const unsigned char* source,
                  unsigned long sourcelen) {
  s->out = dest;
  s->outlen = destlen;
  s->outcnt = 0;
  s->in = source;
  s->inlen = sourcelen;
  s->incnt = 0;
  s->slack = 0;
  s->bitbuf = 0;
  s->bitcnt = 0;
}

// ---- bit input ----

// The next need (0..13) bits, first bit lowest. Loads at most two bytes; leaves by longjmp when a
// byte is needed and none is left.
inline int bits(state* s, int need) {
  long val = s->bitbuf;
  while (s->bitcnt < need) {
    if (s->incnt == s->inlen) std::longjmp(s->env, 1);
    val |= static_cast<long>(s->in[s->incnt++]) << s->bitcnt;
    s->bitcnt += 8;
  }
  s->bitbuf = static_cast<int>(val >> need);
  s->bitcnt -= need;
  return static_cast<int>(val & ((1L << need) - 1));
}

// ---- careful symbol decoding ----

// The next symbol of h, read one bit at a time (first bit = most significant bit of the code),
// or -10 when nothing matches within MAXBITS bits. Loads only bytes the code reaches into; leaves
// by longjmp when such a byte is missing.
inline int decode(state* s, const huffman* h) {
  int bitbuf = s->bitbuf;
  int left = s->bitcnt;
  int code = 0, first = 0, index = 0;
  int len = 1;
  const short* next = h->count + 1;
  while (true) {
    while (left--) {
      code |= bitbuf & 1;
      bitbuf >>= 1;
      int count = *next++;
      if (code - count < first) {  // the code is complete at len bits
        s->bitbuf = bitbuf;
        // The bits left: bitcnt - len if no byte was loaded, else what remains of the last byte
        // loaded. Either way it lies in 0..7 and bitcnt - len is congruent to it modulo 8.
        s->bitcnt = (s->bitcnt - len) & 7;
        return h->symbol[index + (code - first)];
      }
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
      len++;
    }
    left = (MAXBITS + 1) - len;
    if (left == 0) break;
    if (s->incnt == s->inlen) std::longjmp(s->env, 1);
    bitbuf = s->in[s->incnt++];
    if (left > 8) left = 8;
  }
  return bad_symbol;
}

}  // namespace puff
VOST_NAMESPACE_END

#endif
