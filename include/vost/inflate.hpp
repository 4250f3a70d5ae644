// vost/inflate.hpp - DEFLATE decoder (RFC 1951)
// Decodes one complete raw DEFLATE stream (no zlib or gzip framing, no checksum) that lies whole in
// memory into one caller-supplied output buffer of fixed capacity. Back-references are resolved
// inside that buffer, so a distance may reach back to the first byte this call produced and no
// further. Nothing is allocated, nothing is kept between calls; the input is never written.
//
// vost::inflate(target, targetLength, source, sourceLength) is true exactly when the stream decoded
// without error into at most targetLength bytes. A null target walks the stream without writing
// (validation only). The decoded length and the input used are not reported; use puff() for them.
//
// vost::puff::puff(dest, &destlen, source, &sourcelen) returns a result code:
//    0  success: the block with BFINAL set ended normally (bytes after it are not looked at)
//    1  output full: a literal, match or stored block did not fit; none of it was written
//    2  input ran out, or a stored block's LEN/NLEN did not check out
//   -1  block type 3            -3  more than 286 literal/length or 30 distance codes
//   -4  code-length code not complete       -5  repeat (16) with no previous length
//   -6  repeat past the declared lengths    -7  bad literal/length code   -8  bad distance code
//   -9  no end-of-block code   -10  no code matches, or literal/length symbol 286/287
//  -11  distance further back than the bytes produced
// With 0 or a negative code, destlen and sourcelen receive the bytes produced and the input bytes
// consumed (a byte counts once loaded); with 1 or 2 both keep the values passed in. A null dest is
// the counting run: nothing is written, the capacity is not enforced, and destlen receives the
// decoded length. Bytes already written stay in dest after a failure.
//
// Everything in vost::puff besides puff() is internal. Running out of input deep inside a block
// leaves through longjmp straight back to puff(); every frame it skips (codes, fixed, dynamic,
// decode, bits) holds only trivially destructible objects, which is what makes that jump defined
// in C++. The fixed code is built at compile time, so concurrent decoders share read-only tables.
#ifndef VOST_INFLATE_HPP
#define VOST_INFLATE_HPP

#include <csetjmp>
#include <cstdint>

namespace vost {
namespace puff {

enum {
  MAXBITS = 15,                     // longest Huffman code, in bits
  MAXLCODES = 286,                  // most literal/length codes a dynamic block may declare
  MAXDCODES = 30,                   // most distance codes
  FIXLCODES = 288,                  // literal/length symbols of the fixed code (286, 287 never decode)
  MAXCODES = MAXLCODES + MAXDCODES  // code lengths of a dynamic block
};

// The whole working state of one call; it lives in puff()'s frame and dies with the call.
struct state {
  unsigned char* out;       // output buffer; null selects the counting run
  unsigned long outlen;     // capacity of out (not consulted when out is null)
  unsigned long outcnt;     // bytes produced so far, counted also when out is null
  const unsigned char* in;  // compressed input, never written
  unsigned long inlen;      // number of input bytes
  unsigned long incnt;      // input bytes loaded so far; incnt <= inlen
  int bitbuf;               // loaded, unused bits, next bit lowest; bits above bitcnt are zero
  int bitcnt;               // valid bits in bitbuf; 0 to 7 between operations
  std::jmp_buf env;         // where bits() and decode() return to when the input runs out
};

// One canonical Huffman code over arrays owned by whoever builds it.
struct huffman {
  short* count;   // count[len]: symbols with a code of len bits, len 0..MAXBITS (count[0]: no code)
  short* symbol;  // coded symbols by code length, then by value; one entry per coded symbol
};

// ---- tables (RFC 1951 section 3.2.5 and 3.2.7) ----

// Base length and extra bits of length symbols 257..285.
inline constexpr short lens[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr short lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distance and extra bits of distance symbols 0..29.
inline constexpr short dists[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr short dext[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which a dynamic block sends the lengths of the code-length code.
inline constexpr short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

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

// ---- block decoding ----

// A stored block: LEN, NLEN from the next byte boundary, then LEN bytes copied. 0, 1 (does not
// fit, nothing copied) or 2 (LEN/NLEN missing or not complementary, or the bytes run past the input).
inline int stored(state* s) {
  s->bitbuf = 0;
  s->bitcnt = 0;
  if (s->incnt + 4 > s->inlen) return 2;
  unsigned len = s->in[s->incnt++];
  len |= static_cast<unsigned>(s->in[s->incnt++]) << 8;
  if (s->in[s->incnt++] != (~len & 0xff) || s->in[s->incnt++] != ((~len >> 8) & 0xff)) return 2;
  if (s->incnt + len > s->inlen) return 2;
  if (s->out != nullptr) {
    if (s->outcnt + len > s->outlen) return 1;
    while (len--) s->out[s->outcnt++] = s->in[s->incnt++];
  } else {
    s->outcnt += len;
    s->incnt += len;
  }
  return 0;
}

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
  return -10;
}

// Builds h from the code lengths (0..MAXBITS) of symbols 0..n-1. Returns 0 for a complete code or
// one with no codes at all (symbol then left unfilled), a negative value for an over-subscribed
// code (symbol left unfilled), else the positive number of MAXBITS-bit codes left free.
constexpr int construct(huffman* h, const short* length, int n) {
  for (int len = 0; len <= MAXBITS; len++) h->count[len] = 0;
  for (int symbol = 0; symbol < n; symbol++) h->count[length[symbol]]++;
  if (h->count[0] == n) return 0;

  int left = 1;  // code values of the current length still free
  for (int len = 1; len <= MAXBITS; len++) {
    left <<= 1;
    left -= h->count[len];
    if (left < 0) return left;
  }

  short offs[MAXBITS + 1] = {};  // offs[len]: where the next symbol of that length goes
  for (int len = 1; len < MAXBITS; len++) offs[len + 1] = static_cast<short>(offs[len] + h->count[len]);
  for (int symbol = 0; symbol < n; symbol++)
    if (length[symbol] != 0) h->symbol[offs[length[symbol]]++] = static_cast<short>(symbol);
  return left;
}

// Literal/length and distance symbols of one block, up to its end-of-block symbol: 0, 1 (output
// full; nothing of that literal or match written), -10 or -11.
inline int codes(state* s, const huffman* lencode, const huffman* distcode) {
  int symbol;
  do {
    symbol = decode(s, lencode);
    if (symbol < 0) return symbol;
    if (symbol < 256) {  // literal
      if (s->out != nullptr) {
        if (s->outcnt == s->outlen) return 1;
        s->out[s->outcnt] = static_cast<unsigned char>(symbol);
      }
      s->outcnt++;
    } else if (symbol > 256) {  // length, then distance
      symbol -= 257;
      if (symbol >= 29) return -10;
      unsigned long len = static_cast<unsigned long>(lens[symbol] + bits(s, lext[symbol]));
      symbol = decode(s, distcode);
      if (symbol < 0) return symbol;
      unsigned long dist = static_cast<unsigned long>(dists[symbol] + bits(s, dext[symbol]));
      if (dist > s->outcnt) return -11;
      if (s->out != nullptr) {
        if (s->outcnt + len > s->outlen) return 1;
        while (len--) {  // byte by byte, so an overlapping copy repeats the latest bytes
          s->out[s->outcnt] = s->out[s->outcnt - dist];
          s->outcnt++;
        }
      } else {
        s->outcnt += len;
      }
    }
  } while (symbol != 256);
  return 0;
}

// The fixed code of RFC 1951 section 3.2.6, built once at compile time by construct().
struct fixed_tables {
  short lencnt[MAXBITS + 1];
  short lensym[FIXLCODES];
  short distcnt[MAXBITS + 1];
  short distsym[MAXDCODES];
};

constexpr fixed_tables build_fixed() {
  fixed_tables t{};
  short lengths[FIXLCODES] = {};
  int symbol = 0;
  for (; symbol < 144; symbol++) lengths[symbol] = 8;
  for (; symbol < 256; symbol++) lengths[symbol] = 9;
  for (; symbol < 280; symbol++) lengths[symbol] = 7;
  for (; symbol < FIXLCODES; symbol++) lengths[symbol] = 8;
  huffman lencode{t.lencnt, t.lensym};
  construct(&lencode, lengths, FIXLCODES);  // complete
  for (symbol = 0; symbol < MAXDCODES; symbol++) lengths[symbol] = 5;
  huffman distcode{t.distcnt, t.distsym};
  construct(&distcode, lengths, MAXDCODES);  // 30 of 32 values: codes 30 and 31 give -10
  return t;
}

inline constexpr fixed_tables fixed_code = build_fixed();

// A block with the fixed code: as codes().
inline int fixed(state* s) {
  // decode() only reads through a huffman, so pointing one at the constant tables is safe.
  const huffman lencode{const_cast<short*>(fixed_code.lencnt), const_cast<short*>(fixed_code.lensym)};
  const huffman distcode{const_cast<short*>(fixed_code.distcnt), const_cast<short*>(fixed_code.distsym)};
  return codes(s, &lencode, &distcode);
}

// A block with transmitted codes: -3 to -9 for a bad code description, else as codes().
inline int dynamic(state* s) {
  short lengths[MAXCODES];
  short lencnt[MAXBITS + 1], lensym[MAXLCODES];
  short distcnt[MAXBITS + 1], distsym[MAXDCODES];
  huffman lencode{lencnt, lensym}, distcode{distcnt, distsym};

  int nlen = bits(s, 5) + 257;
  int ndist = bits(s, 5) + 1;
  int ncode = bits(s, 4) + 4;
  if (nlen > MAXLCODES || ndist > MAXDCODES) return -3;

  int index = 0;
  for (; index < ncode; index++) lengths[order[index]] = static_cast<short>(bits(s, 3));
  for (; index < 19; index++) lengths[order[index]] = 0;
  if (construct(&lencode, lengths, 19) != 0) return -4;

  // Literal/length then distance code lengths, as one sequence; repeats may cross between them.
  index = 0;
  while (index < nlen + ndist) {
    int symbol = decode(s, &lencode);
    if (symbol < 0) return symbol;
    if (symbol < 16) {
      lengths[index++] = static_cast<short>(symbol);
      continue;
    }
    short len = 0;
    if (symbol == 16) {
      if (index == 0) return -5;
      len = lengths[index - 1];
      symbol = 3 + bits(s, 2);
    } else if (symbol == 17) {
      symbol = 3 + bits(s, 3);
    } else {
      symbol = 11 + bits(s, 7);
    }
    if (index + symbol > nlen + ndist) return -6;
    while (symbol--) lengths[index++] = len;
  }

  if (lengths[256] == 0) return -9;
  // An incomplete code is accepted only when it has exactly one symbol.
  int err = construct(&lencode, lengths, nlen);
  if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1)) return -7;
  err = construct(&distcode, lengths + nlen, ndist);
  if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1)) return -8;
  return codes(s, &lencode, &distcode);
}

// The block loop; runs under the return point that puff() sets.
inline int blocks(state* s) {
  int last, err;
  do {
    last = bits(s, 1);      // BFINAL
    int type = bits(s, 2);  // BTYPE
    err = type == 0 ? stored(s) : type == 1 ? fixed(s) : type == 2 ? dynamic(s) : -1;
  } while (err == 0 && !last);
  return err;
}

// Decodes the stream in source[0..*sourcelen) into dest[0..*destlen); see the opening comment.
inline int puff(unsigned char* dest, unsigned long* destlen, const unsigned char* source,
                unsigned long* sourcelen) {
  state s;
  s.out = dest;
  s.outlen = *destlen;
  s.outcnt = 0;
  s.in = source;
  s.inlen = *sourcelen;
  s.incnt = 0;
  s.bitbuf = 0;
  s.bitcnt = 0;

  int err;
  if (setjmp(s.env) != 0)
    err = 2;  // the input ran out inside bits() or decode()
  else
    err = blocks(&s);

  if (err <= 0) {
    *destlen = s.outcnt;
    *sourcelen = s.incnt;
  }
  return err;
}

}  // namespace puff

// True exactly when puff() gives 0; the counts it reports are dropped.
inline bool inflate(std::uint8_t* target, unsigned targetLength, const std::uint8_t* source,
                    unsigned sourceLength) {
  unsigned long tl = targetLength, sl = sourceLength;
  return puff::puff(target, &tl, source, &sl) == 0;
}

}  // namespace vost

#endif
