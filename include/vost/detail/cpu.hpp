// vost/detail/cpu.hpp - which x86 instruction set extensions this processor and system offer
// cpu() returns the feature set of the running processor, read once on first use (a function-local
// static, so the first call is thread-safe and a program that never asks pays nothing) and cached
// for the life of the program. A vector extension counts only when the operating system also saves
// its registers (XGETBV), so a feature reported here is safe to use.
// VOST_X86_DISPATCH is 1 when the compiler is GNU-compatible (g++, clang++) and targets x86 (32 or
// 64-bit): then code may carry __attribute__((target(...))) variants and choose among them with
// cpu(). Elsewhere it is 0 and cpu() reports no feature, so callers take their portable paths.
// Internal to vost.
#ifndef VOST_DETAIL_CPU_HPP
#define VOST_DETAIL_CPU_HPP

#include "vost/detail/standard.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VOST_X86_DISPATCH 1
#include <cpuid.h>
#else
#define VOST_X86_DISPATCH 0
#endif

namespace vost {
namespace detail {

struct cpu_features {
  bool ssse3 = false;
  bool sse41 = false;
  bool pclmul = false;  // PCLMULQDQ: 64 x 64-bit carry-less multiply on 128-bit registers
  bool avx = false;     // with the YMM state saved by the system
  bool avx2 = false;
  bool avx512 = false;      // AVX-512 F, VL and BW, with the ZMM and mask state saved
  bool vpclmulqdq = false;  // carry-less multiply on 256 and 512-bit registers (needs avx too)
  bool sha = false;         // the SHA extensions: sha256rnds2, sha256msg1, sha256msg2
};

#if VOST_X86_DISPATCH
// XCR0 through the XGETBV instruction (encoded by hand: no target attribute is needed for it).
inline unsigned long long cpu_xcr0() {
  unsigned eax = 0, edx = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return static_cast<unsigned long long>(edx) << 32 | eax;
}

inline cpu_features cpu_detect() {
  cpu_features f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return f;
  unsigned top = eax;
  __cpuid(1, eax, ebx, ecx, edx);
  f.ssse3 = (ecx >> 9 & 1) != 0;
  f.sse41 = (ecx >> 19 & 1) != 0;
  f.pclmul = (ecx >> 1 & 1) != 0;
  bool osxsave = (ecx >> 27 & 1) != 0;
  bool avx_bit = (ecx >> 28 & 1) != 0;
  unsigned long long xcr0 = osxsave ? cpu_xcr0() : 0;
  bool ymm_saved = (xcr0 & 0x6) == 0x6;    // SSE and AVX state
  bool zmm_saved = (xcr0 & 0xe6) == 0xe6;  // and the mask registers, ZMM0-15 upper halves, ZMM16-31
  f.avx = avx_bit && ymm_saved;
  if (top >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.avx2 = f.avx && (ebx >> 5 & 1) != 0;
    f.sha = (ebx >> 29 & 1) != 0;
    bool avx512f = (ebx >> 16 & 1) != 0, avx512bw = (ebx >> 30 & 1) != 0, avx512vl = (ebx >> 31 & 1) != 0;
    f.avx512 = f.avx && zmm_saved && avx512f && avx512bw && avx512vl;
    f.vpclmulqdq = f.avx && (ecx >> 10 & 1) != 0;
  }
  return f;
}
#else
inline cpu_features cpu_detect() { return cpu_features(); }
#endif

// The features of the running processor, detected on the first call.
inline const cpu_features& cpu() {
  static const cpu_features features = cpu_detect();
  return features;
}

}  // namespace detail
}  // namespace vost

#endif
