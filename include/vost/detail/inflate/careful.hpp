// vost/detail/inflate/careful.hpp - the DEFLATE decoder's block loop
// run(s, how) decodes the stream s was started on (start(), detail/inflate/state.hpp) and returns
// puff()'s code: blocks() reads each block header and hands the block to stored(), fixed() or
// dynamic(); codes() is the careful loop over a Huffman-coded block's symbols, with the fast loops
// (detail/inflate/fast.hpp) in front of it unless how is path::careful. fast_block() chooses
// those: fast_block_dispatch (detail/dispatch.hpp) runs the BMI2 kernel (detail/x86/inflate.hpp)
// where the processor has BMI2, else the portable one; path::portable forces the portable one.
// The decoder's map and its contract are in vost/inflate.hpp. Internal to vost (namespace
// vost::puff).
#ifndef VOST_DETAIL_INFLATE_CAREFUL_HPP
#define VOST_DETAIL_INFLATE_CAREFUL_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/dispatch.hpp"
#include "vost/detail/inflate/fast.hpp"
#include "vost/detail/inflate/state.hpp"
#include "vost/detail/inflate/tables.hpp"
#include "vost/detail/x86/inflate.hpp"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <type_traits>

VOST_NAMESPACE_BEGIN
namespace puff {

// ---- choosing the fast loops ----

// The kernels of fast_block(), best first: the BMI2 build of the fast loops where the processor
// has BMI2 (called directly when the build already targets it), else the portable one.
struct fast_block_family {
  using function = fast_block_function;
  static constexpr detail::dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {detail::cpu_bmi2, detail::x86::inflate_fast_block},
#else
      {~std::uint32_t(0), fast_block_portable},
#endif
      {0, fast_block_portable}};
};

using fast_block_dispatch = detail::dispatch<fast_block_family>;

// The fast loops of one block: the kernel fast_block_dispatch chose; how == path::portable forces
// the portable one.
inline bool fast_block(state* s, const fast_code* t, path how) {
  if (how != path::portable) return fast_block_dispatch::call(s, t);
  return fast_block_portable(s, t);
}

// ---- careful loop ----

// Literal/length and distance symbols of one block, up to its end-of-block symbol: 0, 1 (output
// full; nothing of that literal or match written), -10 or -11. Given lookup tables t, the fast
// loop takes the block as far as it goes first.
inline int codes(state* s, const huffman* lencode, const huffman* distcode, const fast_code* t, path how) {
  if (t != nullptr && fast_block(s, t, how)) return success;
  int symbol;
  do {
    symbol = decode(s, lencode);
    if (symbol < 0) return symbol;
    if (symbol < 256) {  // literal
      if (s->out != nullptr) {
        if (s->outcnt == s->outlen) return output_full;
        s->out[s->outcnt] = static_cast<unsigned char>(symbol);
      }
      s->outcnt++;
    } else if (symbol > 256) {  // length, then distance
      symbol -= 257;
      if (symbol >= 29) return bad_symbol;
      unsigned long len = static_cast<unsigned long>(lens[symbol] + bits(s, lext[symbol]));
      symbol = decode(s, distcode);
      if (symbol < 0) return symbol;
      unsigned long dist = static_cast<unsigned long>(dists[symbol] + bits(s, dext[symbol]));
      if (dist > s->outcnt) return distance_too_far;
      if (s->out != nullptr) {
        if (s->outcnt + len > s->outlen) return output_full;
        while (len--) {  // byte by byte, so an overlapping copy repeats the latest bytes
          s->out[s->outcnt] = s->out[s->outcnt - dist];
          s->outcnt++;
        }
      } else {
        s->outcnt += len;
      }
    }
  } while (symbol != 256);
  return success;
}

// ---- blocks ----

// A stored block: LEN, NLEN from the next byte boundary, then LEN bytes copied. 0, 1 (does not
// fit, nothing copied) or 2 (LEN/NLEN missing or not complementary, or the bytes run past the input).
inline int stored(state* s) {
  s->bitbuf = 0;
  s->bitcnt = 0;
  if (s->incnt + 4 > s->inlen) return input_short;
  unsigned len = s->in[s->incnt++];
  len |= static_cast<unsigned>(s->in[s->incnt++]) << 8;
  if (s->in[s->incnt++] != (~len & 0xff) || s->in[s->incnt++] != ((~len >> 8) & 0xff)) return input_short;
  if (s->incnt + len > s->inlen) return input_short;
  if (s->out != nullptr) {
    if (s->outcnt + len > s->outlen) return output_full;
    if (len != 0) std::memcpy(s->out + s->outcnt, s->in + s->incnt, len);
  }
  s->outcnt += len;
  s->incnt += len;
  return success;
}

// A block with the fixed code: as codes().
inline int fixed(state* s, path how) {
  // decode() only reads through a huffman, so pointing one at the constant tables is safe.
  const huffman lencode{const_cast<short*>(fixed_code.lencnt), const_cast<short*>(fixed_code.lensym)};
  const huffman distcode{const_cast<short*>(fixed_code.distcnt), const_cast<short*>(fixed_code.distsym)};
  return codes(s, &lencode, &distcode, how != path::careful ? &fixed_fast : nullptr, how);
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
  if (nlen > MAXLCODES || ndist > MAXDCODES) return too_many_codes;

  int index = 0;
  for (; index < ncode; index++) lengths[order[index]] = static_cast<short>(bits(s, 3));
  for (; index < 19; index++) lengths[order[index]] = 0;
  if (construct(&lencode, lengths, 19) != 0) return bad_code_length_code;

  // Literal/length then distance code lengths, as one sequence; repeats may cross between them.
  index = 0;
  if (how != path::careful) {
    std::uint32_t table[1 << PBITS];  // complete or empty, 7 bits at most: no subtables
    build_table(table, 1 << PBITS, PBITS, table_kind::lengths, lencnt, lensym);
    fast_lengths(s, table, lengths, &index, nlen + ndist);
  }
  while (index < nlen + ndist) {
    int symbol = decode(s, &lencode);
    if (symbol < 0) return symbol;
    if (symbol < 16) {
      lengths[index++] = static_cast<short>(symbol);
      continue;
    }
    short len = 0;
    if (symbol == 16) {
      if (index == 0) return repeat_without_length;
      len = lengths[index - 1];
      symbol = 3 + bits(s, 2);
    } else if (symbol == 17) {
      symbol = 3 + bits(s, 3);
    } else {
      symbol = 11 + bits(s, 7);
    }
    if (index + symbol > nlen + ndist) return repeat_past_lengths;
    while (symbol--) lengths[index++] = len;
  }

  if (lengths[256] == 0) return no_end_of_block;
  // An incomplete code is accepted only when it has exactly one symbol.
  int err = construct(&lencode, lengths, nlen);
  if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1)) return bad_literal_code;
  err = construct(&distcode, lengths + nlen, ndist);
  if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1)) return bad_distance_code;

  if (how == path::careful) return codes(s, &lencode, &distcode, nullptr, how);
  fast_code tables;  // both codes passed, so neither is over-subscribed
  const bool built = build_tables(&tables, lencnt, lensym, distcnt, distsym);
  return codes(s, &lencode, &distcode, built ? &tables : nullptr, how);
}

// What the block loop calls after each block that decoded: nothing, unless a reader watches the
// output as it grows (detail/inflate/into.hpp). It runs between blocks, where no jump out of the
// decoder can happen, and must not change s.
struct between_blocks_nothing {
  void operator()(const state*) const {}
};

// The block loop; runs under the return point that puff_with() sets.
template <typename Between = between_blocks_nothing>
inline int blocks(state* s, path how, Between&& between = Between()) {
  int last, err;
  do {
    last = bits(s, 1);      // BFINAL
    int type = bits(s, 2);  // BTYPE
    err = type == 0 ? stored(s) : type == 1 ? fixed(s, how) : type == 2 ? dynamic(s, how) : bad_block_type;
    if (err == success) between(static_cast<const state*>(s));
  } while (err == success && !last);
  return err;
}

// ---- entry ----

// The jump out of bits() and decode() skips the frames of blocks(), stored(), fixed(), dynamic(),
// codes(), decode() and bits() without running destructors, which C++ allows only when none of
// them holds an object with a non-trivial destructor. These are the types of their locals.
static_assert(std::is_trivially_destructible<state>::value &&
                  std::is_trivially_destructible<huffman>::value &&
                  std::is_trivially_destructible<fast_code>::value &&
                  std::is_trivially_destructible<short[MAXCODES]>::value &&
                  std::is_trivially_destructible<std::uint32_t[1 << PBITS]>::value,
              "longjmp may skip only frames whose locals are trivially destructible");

// Decodes the stream s was started on, with the symbol loops chosen by how, and returns puff()'s
// code. Whatever the code, s->outcnt and s->incnt then hold the bytes produced (all of them
// written, with a dest) and the input bytes loaded before the stop. The state lives in the
// caller's frame, not in this one, which the jump returns to: its fields keep their values.
// between is called after each block (see between_blocks_nothing).
template <typename Between = between_blocks_nothing>
inline int run(state* s, path how, Between&& between = Between()) {
  if (setjmp(s->env) != 0) return input_short;  // the input ran out inside bits() or decode()
  return blocks(s, how, between);
}

}  // namespace puff
VOST_NAMESPACE_END

#endif
