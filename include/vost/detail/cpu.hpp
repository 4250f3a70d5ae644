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
#include <cstddef>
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

// ---- The features -------------------------------------------------------------------------------
// Each feature is written in three places that must agree, and the static_asserts below the table
// fail the build when one is left out: its field of cpu_features, its bit (cpu_bit, the next free
// index), and its row of cpu_feature_table, which says how CPUID reports it and what else it
// needs. Its compile-time check goes into cpu_compiled(). Everything else (detection, packing,
// cpu_built) reads the table.
struct cpu_features {
  bool ssse3 = false;
  bool sse41 = false;
  bool pclmul = false;  // PCLMULQDQ: 64 x 64-bit carry-less multiply on 128-bit registers
  bool avx = false;     // with the YMM state saved by the system
  bool avx2 = false;
  bool avx512 = false;      // AVX-512 F, VL and BW, with the ZMM and mask state saved
  bool vpclmulqdq = false;  // carry-less multiply on 256 and 512-bit registers (needs avx too)
  bool sha = false;         // the SHA extensions: sha256rnds2, sha256msg1, sha256msg2
  bool bmi2 = false;        // shrx, shlx, bzhi and the rest of BMI2 (scalar: no system state)
  bool avx512vnni = false;  // vpdpbusd: byte products summed into 32-bit lanes (with avx512)
  bool sse2 = false;        // 128-bit integer vectors (always there on x86-64)
};

// The bits of cpu_state, one per row of cpu_feature_table in the same order.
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

// Where CPUID reports a feature: leaf 1 or leaf 7 (sub-leaf 0), and the register.
enum class cpuid_word : unsigned char { leaf1_ecx, leaf1_edx, leaf7_ebx, leaf7_ecx, count };

struct cpu_feature_row {
  cpu_bit bit;
  bool cpu_features::*field;
  cpuid_word word;      // the CPUID word that reports it
  std::uint32_t mask;   // the bits of that word that must all be set
  std::uint32_t xcr0;   // the register state the system must save (XCR0 bits), 0 for none
  std::uint32_t needs;  // the features it also needs (cpu_bit values of earlier rows)
};

// OSXSAVE (leaf 1 ECX bit 27): the system saves the registers it enabled in XCR0. SSE and AVX
// state for YMM; with the mask registers and both halves of the upper ZMM state for ZMM.
constexpr std::uint32_t cpuid_osxsave = 1u << 27;
constexpr std::uint32_t xcr0_ymm = 0x6, xcr0_zmm = 0xe6;

inline constexpr cpu_feature_row cpu_feature_table[] = {
    {cpu_ssse3, &cpu_features::ssse3, cpuid_word::leaf1_ecx, 1u << 9, 0, 0},
    {cpu_sse41, &cpu_features::sse41, cpuid_word::leaf1_ecx, 1u << 19, 0, 0},
    {cpu_pclmul, &cpu_features::pclmul, cpuid_word::leaf1_ecx, 1u << 1, 0, 0},
    {cpu_avx, &cpu_features::avx, cpuid_word::leaf1_ecx, 1u << 28 | cpuid_osxsave, xcr0_ymm, 0},
    {cpu_avx2, &cpu_features::avx2, cpuid_word::leaf7_ebx, 1u << 5, 0, cpu_avx},
    {cpu_avx512, &cpu_features::avx512, cpuid_word::leaf7_ebx, 1u << 16 | 1u << 30 | 1u << 31, xcr0_zmm,
     cpu_avx},  // F, BW, VL
    {cpu_vpclmulqdq, &cpu_features::vpclmulqdq, cpuid_word::leaf7_ecx, 1u << 10, 0, cpu_avx},
    {cpu_sha, &cpu_features::sha, cpuid_word::leaf7_ebx, 1u << 29, 0, 0},
    {cpu_bmi2, &cpu_features::bmi2, cpuid_word::leaf7_ebx, 1u << 8, 0, 0},
    {cpu_avx512vnni, &cpu_features::avx512vnni, cpuid_word::leaf7_ecx, 1u << 11, 0, cpu_avx512},
    {cpu_sse2, &cpu_features::sse2, cpuid_word::leaf1_edx, 1u << 26, 0, 0},
};

constexpr std::size_t cpu_feature_count = sizeof(cpu_feature_table) / sizeof(cpu_feature_table[0]);

// Row n has bit n and a field of its own, needs only earlier rows, and every field has a row.
constexpr bool cpu_feature_table_holds() {
  for (std::size_t n = 0; n < cpu_feature_count; n++) {
    const cpu_feature_row& row = cpu_feature_table[n];
    if (row.bit != std::uint32_t(1) << n || (row.needs >> n) != 0) return false;
    for (std::size_t m = 0; m < n; m++) {
      if (cpu_feature_table[m].field == row.field) return false;
    }
  }
  return true;
}
static_assert(cpu_feature_table_holds(), "row n of cpu_feature_table is bit n, with a field of its own");
static_assert(sizeof(cpu_features) == cpu_feature_count * sizeof(bool), "every cpu_features field has a row");
static_assert(cpu_feature_count < 31, "cpu_known stays the top bit");

// The features of bits whose needs are met, each in table order (a row needs only earlier ones).
constexpr std::uint32_t cpu_closure(std::uint32_t bits) {
  std::uint32_t kept = 0;
  for (const cpu_feature_row& row : cpu_feature_table) {
    if ((bits & row.bit) != 0 && (kept & row.needs) == row.needs) kept |= row.bit;
  }
  return kept;
}

constexpr std::uint32_t cpu_pack(const cpu_features& f) {
  std::uint32_t bits = cpu_known;
  for (const cpu_feature_row& row : cpu_feature_table) {
    if (f.*row.field) bits |= row.bit;
  }
  return bits;
}

constexpr cpu_features cpu_unpack(std::uint32_t bits) {
  cpu_features f;
  for (const cpu_feature_row& row : cpu_feature_table) f.*row.field = (bits & row.bit) != 0;
  return f;
}

// ---- Detection ----------------------------------------------------------------------------------
#if VOST_X86_DISPATCH
// XCR0 through the XGETBV instruction (encoded by hand: no target attribute is needed for it).
inline unsigned long long cpu_xcr0() {
  unsigned eax = 0, edx = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return static_cast<unsigned long long>(edx) << 32 | eax;
}

inline cpu_features cpu_detect() {
  std::uint32_t word[static_cast<std::size_t>(cpuid_word::count)] = {};
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return cpu_features();
  const unsigned top = eax;
  __cpuid(1, eax, ebx, ecx, edx);
  word[static_cast<std::size_t>(cpuid_word::leaf1_ecx)] = ecx;
  word[static_cast<std::size_t>(cpuid_word::leaf1_edx)] = edx;
  if (top >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    word[static_cast<std::size_t>(cpuid_word::leaf7_ebx)] = ebx;
    word[static_cast<std::size_t>(cpuid_word::leaf7_ecx)] = ecx;
  }
  const bool osxsave = (word[static_cast<std::size_t>(cpuid_word::leaf1_ecx)] & cpuid_osxsave) != 0;
  const unsigned long long xcr0 = osxsave ? cpu_xcr0() : 0;
  std::uint32_t bits = 0;
  for (const cpu_feature_row& row : cpu_feature_table) {
    const bool reported = (word[static_cast<std::size_t>(row.word)] & row.mask) == row.mask;
    if (reported && (xcr0 & row.xcr0) == row.xcr0) bits |= row.bit;
  }
  return cpu_unpack(cpu_closure(bits));
}
#else
inline cpu_features cpu_detect() { return cpu_features(); }
#endif

// The features this build may use without asking: the compiler was told the processor has them
// (-mssse3, -march=...). Code for them runs unconditionally, so cpu_mask cannot hide them.
constexpr cpu_features cpu_compiled() {
  cpu_features f;
#if VOST_X86_DISPATCH
#if defined(__SSE2__)
  f.sse2 = true;
#endif
#if defined(__SSSE3__)
  f.ssse3 = true;
#endif
#if defined(__SSE4_1__)
  f.sse41 = true;
#endif
#if defined(__PCLMUL__)
  f.pclmul = true;
#endif
#if defined(__AVX__)
  f.avx = true;
#endif
#if defined(__AVX2__)
  f.avx2 = true;
#endif
#if defined(__AVX512F__) && defined(__AVX512VL__) && defined(__AVX512BW__)
  f.avx512 = true;
#endif
#if defined(__VPCLMULQDQ__)
  f.vpclmulqdq = true;
#endif
#if defined(__SHA__)
  f.sha = true;
#endif
#if defined(__BMI2__)
  f.bmi2 = true;
#endif
#if defined(__AVX512VNNI__)
  f.avx512vnni = true;
#endif
#endif
  return f;
}

constexpr std::uint32_t cpu_built = cpu_closure(cpu_pack(cpu_compiled()));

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
