// vost/detail/cpu.hpp - which x86 instruction set extensions this processor and system offer
// cpu() returns the feature set of the running processor, read once on first use (so a program
// that never asks pays nothing) and cached for the life of the program. A vector extension counts
// only when the operating system also saves its registers (XGETBV), so a feature reported here is
// safe to use.
// VOST_X86_DISPATCH is 1 when the compiler is GNU-compatible (g++, clang++) and targets x86 (32 or
// 64-bit): then code may carry __attribute__((target(...))) variants and choose among them with
// cpu(). Elsewhere it is 0 and cpu() reports no feature, so callers take their portable paths.
// Internal to vost.
#ifndef VOST_DETAIL_CPU_HPP
#define VOST_DETAIL_CPU_HPP

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VOST_X86_DISPATCH 1
#include <cpuid.h>
#else
#define VOST_X86_DISPATCH 0
#endif

#include "vost/detail/abi.hpp"

#include <atomic>
#include <cstdint>

// Process-wide words, outside the processor level's namespace (vost/detail/abi.hpp): units built
// for different levels detect once between them, and a test's mask reaches every copy. They are
// constant-initialised data, so no code of theirs can have been compiled for another level.
// cpu_state is 0 until the first detection, then cpu_known and one bit per feature (cpu_bit
// below); cpu_mask hides features from cpu() (tests only, see detail/dispatch.hpp).
namespace vost {
namespace process_wide {
inline std::atomic<std::uint32_t> cpu_state{0};
inline std::atomic<std::uint32_t> cpu_mask{~std::uint32_t(0)};
}  // namespace process_wide
}  // namespace vost

VOST_NAMESPACE_BEGIN
namespace detail {

struct cpu_features {
  bool ssse3 = false;
  bool sse41 = false;
  bool pclmul = false;  // PCLMULQDQ: 64 x 64-bit carry-less multiply on 128-bit registers
  bool avx = false;     // with the YMM state saved by the system
  bool avx2 = false;
  bool avx512 = false;      // AVX-512 F, VL and BW, with the ZMM and mask state saved
  bool vpclmulqdq = false;  // carry-less multiply on 256 and 512-bit registers (needs avx too)
  bool avx512vnni = false;  // vpdpbusd: byte products summed into 32-bit lanes (with avx512)
  bool sha = false;         // the SHA extensions: sha256rnds2, sha256msg1, sha256msg2
  bool bmi2 = false;        // shrx, shlx, bzhi and the rest of BMI2 (scalar: no system state)
  bool sse2 = false;        // 128-bit integer vectors (every x86-64 processor has them)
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
  f.sse2 = (edx >> 26 & 1) != 0;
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
    f.bmi2 = (ebx >> 8 & 1) != 0;
    bool avx512f = (ebx >> 16 & 1) != 0, avx512bw = (ebx >> 30 & 1) != 0, avx512vl = (ebx >> 31 & 1) != 0;
    f.avx512 = f.avx && zmm_saved && avx512f && avx512bw && avx512vl;
    f.vpclmulqdq = f.avx && (ecx >> 10 & 1) != 0;
    f.avx512vnni = f.avx512 && (ecx >> 11 & 1) != 0;
  }
  return f;
}
#else
inline cpu_features cpu_detect() { return cpu_features(); }
#endif

// The bits of cpu_state; a new field of cpu_features gets the next bit here and in both functions.
enum cpu_bit : std::uint32_t {
  cpu_ssse3 = 1u << 0,
  cpu_sse41 = 1u << 1,
  cpu_pclmul = 1u << 2,
  cpu_avx = 1u << 3,
  cpu_avx2 = 1u << 4,
  cpu_avx512 = 1u << 5,
  cpu_vpclmulqdq = 1u << 6,
  cpu_sha = 1u << 7,
  cpu_bmi2 = 1u << 8,
  cpu_avx512vnni = 1u << 9,
  cpu_sse2 = 1u << 10,
  cpu_known = 1u << 31,
};

inline std::uint32_t cpu_pack(const cpu_features& f) {
  return cpu_known | (f.ssse3 ? cpu_ssse3 : 0u) | (f.sse41 ? cpu_sse41 : 0u) | (f.pclmul ? cpu_pclmul : 0u) |
         (f.avx ? cpu_avx : 0u) | (f.avx2 ? cpu_avx2 : 0u) | (f.avx512 ? cpu_avx512 : 0u) |
         (f.vpclmulqdq ? cpu_vpclmulqdq : 0u) | (f.sha ? cpu_sha : 0u) | (f.bmi2 ? cpu_bmi2 : 0u) |
         (f.avx512vnni ? cpu_avx512vnni : 0u) | (f.sse2 ? cpu_sse2 : 0u);
}

inline cpu_features cpu_unpack(std::uint32_t bits) {
  cpu_features f;
  f.ssse3 = (bits & cpu_ssse3) != 0;
  f.sse41 = (bits & cpu_sse41) != 0;
  f.pclmul = (bits & cpu_pclmul) != 0;
  f.avx = (bits & cpu_avx) != 0;
  f.avx2 = (bits & cpu_avx2) != 0;
  f.avx512 = (bits & cpu_avx512) != 0;
  f.vpclmulqdq = (bits & cpu_vpclmulqdq) != 0;
  f.sha = (bits & cpu_sha) != 0;
  f.bmi2 = (bits & cpu_bmi2) != 0;
  f.avx512vnni = (bits & cpu_avx512vnni) != 0;
  f.sse2 = (bits & cpu_sse2) != 0;
  return f;
}

// The features this build may use without asking: the compiler was told the processor has them
// (-mssse3, -march=...). Code for them runs unconditionally, so cpu_mask cannot hide them.
constexpr std::uint32_t cpu_built = 0
#if VOST_X86_DISPATCH
#if defined(__SSSE3__)
                                    | cpu_ssse3
#endif
#if defined(__SSE4_1__)
                                    | cpu_sse41
#endif
#if defined(__PCLMUL__)
                                    | cpu_pclmul
#endif
#if defined(__AVX__)
                                    | cpu_avx
#endif
#if defined(__AVX2__)
                                    | cpu_avx2
#endif
#if defined(__AVX512F__) && defined(__AVX512VL__) && defined(__AVX512BW__)
                                    | cpu_avx512
#endif
#if defined(__VPCLMULQDQ__) && defined(__AVX__)
                                    | cpu_vpclmulqdq
#endif
#if defined(__SHA__)
                                    | cpu_sha
#endif
#if defined(__BMI2__)
                                    | cpu_bmi2
#endif
#if defined(__AVX512F__) && defined(__AVX512VL__) && defined(__AVX512BW__) && defined(__AVX512VNNI__)
                                    | cpu_avx512vnni
#endif
#if defined(__SSE2__)
                                    | cpu_sse2
#endif
#endif
    ;

// The cpu_bit set of the running processor, detected on the first call, less what a test masked
// off (but never less than cpu_built). Threads that race on the first call each detect and store
// the same word.
inline std::uint32_t cpu_bits() {
  std::uint32_t bits = process_wide::cpu_state.load(std::memory_order_relaxed);
  if (bits == 0) {
    bits = cpu_pack(cpu_detect());
    process_wide::cpu_state.store(bits, std::memory_order_relaxed);
  }
  return (bits & process_wide::cpu_mask.load(std::memory_order_relaxed)) | cpu_built;
}

// The same as a cpu_features.
inline cpu_features cpu() { return cpu_unpack(cpu_bits()); }

}  // namespace detail
VOST_NAMESPACE_END

#endif
