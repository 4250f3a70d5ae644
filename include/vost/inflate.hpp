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
// Everything in vost::puff besides puff() is internal; puff_with(..., path::careful) is puff()
// with the fast loop switched off, for tests that compare the two. Running out of input deep
// inside a block leaves through longjmp straight back to puff(); every frame it skips (codes,
// fixed, dynamic, decode, bits) holds only trivially destructible objects, which is what makes
// that jump defined in C++. The fixed code and its lookup tables are built at compile time, so
// concurrent decoders share read-only tables.
//
// Two loops decode the symbols of a Huffman-coded block. The careful loop (decode(), codes()) is
// the reference: it walks the canonical code one bit at a time, loads a byte only when a code or
// field reaches into it, and checks every bound. The fast loop (fast_codes()) runs ahead of it
// while the output goes to a buffer and at least fast_max_in input and fast_max_out output bytes
// remain. It decodes through per-block lookup tables from a 64-bit bit buffer and stops, at the
// start of the symbol it will not take, on anything else: end of block, symbols 286 and 287, a
// code that does not decode, a distance too far back, the last bytes of input or output. Its
// contract: it writes only literals and matches that passed every check, never past outcnt, and
// on leaving it gives back the whole input bytes it loaded ahead, so the careful loop carries on
// from exactly the state it would have reached itself. Result codes, counts and every byte of
// the output are therefore the same with or without it.
#ifndef VOST_INFLATE_HPP
#define VOST_INFLATE_HPP

#include <csetjmp>
#include <cstdint>
#include <cstring>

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
  unsigned long outcnt;     // bytes produced so far, counted also when out is null; <= outlen with out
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

// Which symbol loops a call may use; path::careful keeps to the reference loop.
enum class path { fast, careful };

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

// Eight input bytes as one number, the first byte lowest (the fast loop's refill).
inline std::uint64_t load64(const unsigned char* p) {
  return static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[1]) << 8 |
         static_cast<std::uint64_t>(p[2]) << 16 | static_cast<std::uint64_t>(p[3]) << 24 |
         static_cast<std::uint64_t>(p[4]) << 32 | static_cast<std::uint64_t>(p[5]) << 40 |
         static_cast<std::uint64_t>(p[6]) << 48 | static_cast<std::uint64_t>(p[7]) << 56;
}

// ---- code building ----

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

// ---- table building (for the fast loop) ----

enum {
  LBITS = 10,  // input bits that index the literal/length lookup table
  DBITS = 8    // input bits that index the distance lookup table
};

// What input starting with this entry's index bits holds: the code of `symbol`, `length` bits
// long; or, with length 0, a code longer than the table's bits or no code at all, which the
// canonical walk settles.
struct fast_entry {
  std::uint16_t symbol;
  std::uint8_t length;
};

// Lookup tables of one block's two codes, indexed by the next input bits as they arrive (first
// bit lowest). 4 bytes an entry, 5 KiB in all: in dynamic()'s frame, or built at compile time.
struct fast_code {
  fast_entry len[1 << LBITS];
  fast_entry dist[1 << DBITS];
};

// Fills table[0 .. 2^tbits) from a code's count and symbol arrays (a code construct() accepted).
// Each code of up to tbits bits fills every entry whose low bits it matches.
constexpr void fill_table(fast_entry* table, int tbits, const short* count, const short* symbol) {
  for (int e = 0; e < (1 << tbits); e++) table[e] = fast_entry{0, 0};
  int code = 0;   // the next canonical code of the current length, first bit highest
  int index = 0;  // where its symbol is in symbol[]
  for (int len = 1; len <= tbits; len++, code <<= 1) {
    for (int k = 0; k < count[len]; k++, code++, index++) {
      int reversed = 0;  // the code as it arrives: first bit lowest
      for (int b = 0; b < len; b++) reversed |= ((code >> b) & 1) << (len - 1 - b);
      for (int e = reversed; e < (1 << tbits); e += 1 << len)
        table[e] = fast_entry{static_cast<std::uint16_t>(symbol[index]), static_cast<std::uint8_t>(len)};
    }
  }
}

constexpr void fill_tables(fast_code* t, const short* lencnt, const short* lensym, const short* distcnt,
                           const short* distsym) {
  fill_table(t->len, LBITS, lencnt, lensym);
  fill_table(t->dist, DBITS, distcnt, distsym);
}

constexpr fast_code build_fixed_fast() {
  fast_code t{};
  fill_tables(&t, fixed_code.lencnt, fixed_code.lensym, fixed_code.distcnt, fixed_code.distsym);
  return t;
}

inline constexpr fast_code fixed_fast = build_fixed_fast();

// ---- fast loop ----

// One step is a literal and up to two more whose codes are in the table, or one length and
// distance. Its refill reads 8 bytes at incnt and leaves at least 56 bits buffered; the longest
// step uses 15 + 5 + 15 + 13 of them and writes at most 258 bytes. So the loop condition is the
// only bounds check the step needs.
enum { fast_max_in = 8, fast_max_out = 258, fast_min_buffered = 56, fast_more_literals = 2 };
static_assert(MAXBITS + 5 + MAXBITS + 13 <= fast_min_buffered, "a match is buffered before it starts");
static_assert(MAXBITS + fast_more_literals * LBITS <= fast_min_buffered, "and so are three literals");
static_assert(fast_max_out >= 258 && fast_max_out >= 1 + fast_more_literals, "room for any step's output");

// The symbol whose code starts buf (at least MAXBITS valid bits), found by the same walk as
// decode()'s, with its code length in *used; -10 when nothing matches within MAXBITS bits.
inline int walk(const huffman* h, std::uint64_t buf, int* used) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= MAXBITS; len++) {
    code |= static_cast<int>(buf & 1);
    buf >>= 1;
    int count = h->count[len];
    if (code - count < first) {
      *used = len;
      return h->symbol[index + (code - first)];
    }
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return -10;
}

// The symbol whose code starts buf: from the table when it is short enough, else by the walk.
inline int fast_symbol(const fast_entry* table, int tbits, const huffman* h, std::uint64_t buf, int* used) {
  fast_entry e = table[buf & ((1u << tbits) - 1)];
  if (e.length == 0) return walk(h, buf, used);
  *used = e.length;
  return e.symbol;
}

// Decodes literals and matches of one block into s->out while a whole step is in bounds, and
// stops at the start of the first symbol it leaves to the careful loop; see the opening comment.
inline void fast_codes(state* s, const huffman* lencode, const huffman* distcode, const fast_code* t) {
  unsigned char* const out = s->out;
  const unsigned char* const in = s->in;
  // The state at the last finished step. buf holds cnt valid bits, next bit lowest; bits above
  // cnt are zero or the input bits that follow. incnt counts every byte loaded, so the next unused
  // bit is bit incnt * 8 - cnt of the input. A step works on copies (b, c, ic), writes only once
  // it can no longer stop, and commits them at its end; stopping keeps the last committed state.
  std::uint64_t buf = static_cast<std::uint64_t>(s->bitbuf);
  int cnt = s->bitcnt;
  unsigned long incnt = s->incnt, outcnt = s->outcnt;

  while (s->inlen - incnt >= fast_max_in && s->outlen - outcnt >= fast_max_out) {
    // Refill to 56..63 bits, counting the whole bytes that landed below bit 64.
    std::uint64_t b = buf | load64(in + incnt) << cnt;
    unsigned long ic = incnt + (static_cast<unsigned>(63 - cnt) >> 3);
    int c = cnt | 56;

    int used = 0;
    int symbol = fast_symbol(t->len, LBITS, lencode, b, &used);
    if (symbol < 0) break;
    b >>= used;
    c -= used;
    if (symbol < 256) {
      out[outcnt++] = static_cast<unsigned char>(symbol);
      for (int more = 0; more < fast_more_literals; more++) {  // literals the table holds, same refill
        fast_entry e = t->len[b & ((1u << LBITS) - 1)];
        if (e.length == 0 || e.symbol >= 256) break;
        out[outcnt++] = static_cast<unsigned char>(e.symbol);
        b >>= e.length;
        c -= e.length;
      }
    } else {
      if (symbol == 256 || symbol > 285) break;  // end of block, or 286/287: left to codes()
      symbol -= 257;
      unsigned long len = static_cast<unsigned long>(lens[symbol]) + (b & ((1u << lext[symbol]) - 1));
      b >>= lext[symbol];
      c -= lext[symbol];
      symbol = fast_symbol(t->dist, DBITS, distcode, b, &used);
      if (symbol < 0) break;
      b >>= used;
      c -= used;
      unsigned long dist = static_cast<unsigned long>(dists[symbol]) + (b & ((1u << dext[symbol]) - 1));
      b >>= dext[symbol];
      c -= dext[symbol];
      if (dist > outcnt) break;

      unsigned char* to = out + outcnt;
      const unsigned char* from = to - dist;
      outcnt += len;
      if (dist == 1) {
        std::memset(to, *from, len);
      } else {
        if (dist >= 8)  // 8-byte chunks never overlap their source and never pass the match end
          for (; len >= 8; len -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
        while (len--) *to++ = *from++;  // byte by byte, so an overlapping copy repeats recent bytes
      }
    }
    buf = b;
    cnt = c;
    incnt = ic;
  }

  // Give back the whole bytes loaded ahead: what stays is the careful loop's 0..7 bits.
  incnt -= static_cast<unsigned>(cnt) >> 3;
  cnt &= 7;
  s->bitbuf = static_cast<int>(buf & ((1u << cnt) - 1));
  s->bitcnt = cnt;
  s->incnt = incnt;
  s->outcnt = outcnt;
}

// ---- careful loop ----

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

// Literal/length and distance symbols of one block, up to its end-of-block symbol: 0, 1 (output
// full; nothing of that literal or match written), -10 or -11. Given lookup tables t and an
// output buffer, the fast loop takes the block as far as it goes first.
inline int codes(state* s, const huffman* lencode, const huffman* distcode, const fast_code* t) {
  if (t != nullptr && s->out != nullptr) fast_codes(s, lencode, distcode, t);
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

// ---- blocks ----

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

// A block with the fixed code: as codes().
inline int fixed(state* s, path how) {
  // decode() only reads through a huffman, so pointing one at the constant tables is safe.
  const huffman lencode{const_cast<short*>(fixed_code.lencnt), const_cast<short*>(fixed_code.lensym)};
  const huffman distcode{const_cast<short*>(fixed_code.distcnt), const_cast<short*>(fixed_code.distsym)};
  return codes(s, &lencode, &distcode, how == path::fast ? &fixed_fast : nullptr);
}

// A block with transmitted codes: -3 to -9 for a bad code description, else as codes().
inline int dynamic(state* s, path how) {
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

  if (how == path::careful || s->out == nullptr) return codes(s, &lencode, &distcode, nullptr);
  fast_code tables;  // both codes passed, so neither is over-subscribed
  fill_tables(&tables, lencnt, lensym, distcnt, distsym);
  return codes(s, &lencode, &distcode, &tables);
}

// The block loop; runs under the return point that puff_with() sets.
inline int blocks(state* s, path how) {
  int last, err;
  do {
    last = bits(s, 1);      // BFINAL
    int type = bits(s, 2);  // BTYPE
    err = type == 0 ? stored(s) : type == 1 ? fixed(s, how) : type == 2 ? dynamic(s, how) : -1;
  } while (err == 0 && !last);
  return err;
}

// ---- entry ----

// puff() with the symbol loops chosen by how; the results are the same either way.
inline int puff_with(unsigned char* dest, unsigned long* destlen, const unsigned char* source,
                     unsigned long* sourcelen, path how) {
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
    err = blocks(&s, how);

  if (err <= 0) {
    *destlen = s.outcnt;
    *sourcelen = s.incnt;
  }
  return err;
}

// Decodes the stream in source[0..*sourcelen) into dest[0..*destlen); see the opening comment.
inline int puff(unsigned char* dest, unsigned long* destlen, const unsigned char* source,
                unsigned long* sourcelen) {
  return puff_with(dest, destlen, source, sourcelen, path::fast);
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
