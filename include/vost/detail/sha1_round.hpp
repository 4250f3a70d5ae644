// vost/detail/sha1_round.hpp - the scalar steps of the SHA-1 compression function
// sha1_step<t>(s, wk) runs step t (0 to 79) of FIPS 180-4 section 6.1.2, step 3, on the working
// variables s[0..4], given wk = W[t] + K[t] (sha1_constant(t)). The renaming of the variables is
// left to the index arithmetic: step t reads a from s[(5 - t % 5) % 5] and the others after it, so
// after five steps the variables are back in their places and nothing moves. Shared by the
// portable path (vost/sha1.hpp), which computes the schedule beside the steps, and the x86 path that
// computes it in vectors (detail/x86/sha1.hpp). Internal to vost.
#ifndef VOST_DETAIL_SHA1_ROUND_HPP
#define VOST_DETAIL_SHA1_ROUND_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/block_hash.hpp"

#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

// K[t], FIPS 180-4 section 4.2.1.
constexpr std::uint32_t sha1_constant(unsigned t) {
  return t < 20 ? 0x5a827999u : t < 40 ? 0x6ed9eba1u : t < 60 ? 0x8f1bbcdcu : 0xca62c1d6u;
}

// e += (a <<< 5) + f(b, c, d) + wk; b <<<= 30. The terms that do not wait for a, the newest word,
// are summed first, and each f is written so that b, the word before it, meets at most two
// operations: what waits for b and a then bounds a step. The empty asm keeps the compiler from
// reassociating a into the earlier additions, which would put three of them after it.
template <unsigned t> VOST_HASH_INLINE void sha1_step_on(std::uint32_t a, std::uint32_t& b, std::uint32_t c,
                                                         std::uint32_t d, std::uint32_t& e,
                                                         std::uint32_t wk) {
  e += wk;
  if constexpr (t < 20) {
    e += d ^ (b & (c ^ d));  // Ch
  } else if constexpr (t >= 40 && t < 60) {
    e += c & d;  // Maj, as two halves that never both set a bit
    e += b & (c ^ d);
  } else {
    e += b ^ (c ^ d);  // Parity
  }
#if defined(__GNUC__)
  __asm__("" : "+r"(e));
#endif
  e += (a << 5) | (a >> 27);
  b = (b << 30) | (b >> 2);
}

template <unsigned t> VOST_HASH_INLINE void sha1_step(std::uint32_t* s, std::uint32_t wk) {
  constexpr unsigned r = (5 - t % 5) % 5;
  sha1_step_on<t>(s[r], s[(r + 1) % 5], s[(r + 2) % 5], s[(r + 3) % 5], s[(r + 4) % 5], wk);
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
