// vost/detail/x86/inflate.hpp - the DEFLATE decoder's fast loops built for BMI2
// inflate_fast_block(s, t) is puff::fast_block_body<true, t->pairs>() (detail/inflate/fast.hpp)
// compiled for BMI2: shifts by a register's count (shrx) and low-bit masks (bzhi) in the bit
// buffer. It needs cpu_bmi2; detail/inflate/careful.hpp chooses it through detail/dispatch.hpp.
// Internal to vost.
#ifndef VOST_DETAIL_X86_INFLATE_HPP
#define VOST_DETAIL_X86_INFLATE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/inflate/fast.hpp"
#include "vost/detail/inflate/tables.hpp"

#if VOST_X86_DISPATCH
VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {

template <bool pairs>
__attribute__((target("bmi2"))) VOST_INFLATE_NOINLINE bool inflate_fast_block_with(puff::state* s,
                                                                                   const puff::fast_code* t) {
  return puff::fast_block_body<true, pairs>(s, t);
}

// The fast loops of one block, as puff::fast_block_portable() runs them; true when they took the
// end of block.
__attribute__((target("bmi2"))) inline bool inflate_fast_block(puff::state* s, const puff::fast_code* t) {
  return t->pairs ? inflate_fast_block_with<true>(s, t) : inflate_fast_block_with<false>(s, t);
}

}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END
#endif

#endif
