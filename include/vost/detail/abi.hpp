// vost/detail/abi.hpp - one set of symbols per processor level, so differently built copies never merge
// Every vost function is inline, so each unit of a program carries its own copy, compiled with that
// unit's flags, and the linker keeps one of them. A program that builds one unit with -mavx2 and
// runs it only where the processor has AVX2 would otherwise find that unit's AVX2 copy running in
// its baseline units too, which dies with an illegal instruction on older processors. So vost
// lives in an inline namespace whose name spells the instruction set extensions the unit is
// compiled for (VOST_ISA_NAMESPACE, for example isa_sse2_ for a plain x86-64 build and
// isa_sse2_sse3_ssse3_sse41_sse42_popcnt_avx_avx2_ for -mavx2): units of one level share their
// copies, units of different levels never do. Code names vost::x as before; only the symbols differ.
//
// The rule for every header: open vost with VOST_NAMESPACE_BEGIN and close it with
// VOST_NAMESPACE_END (in place of `namespace vost {` and its `}`); another top-level namespace
// opens `inline namespace VOST_ISA_NAMESPACE {` inside itself. Only data that must be one per
// process stays outside, in `vost::process_wide` with a comment saying why, for example the
// processor features detected once (detail/cpu.hpp); not in a second `vost::detail`, which would
// make every vost::detail::x ambiguous. Such data is constant-initialised, so it
// carries no code that could itself have been compiled for another level; every function, however
// small, goes inside. Templates of the standard library instantiated only with standard types
// (std::vector<unsigned char>) are not ours to rename: a unit built for a higher level should keep
// to what it calls vost for.
// Internal to vost.
#ifndef VOST_DETAIL_ABI_HPP
#define VOST_DETAIL_ABI_HPP

// Every vost header includes this one first, so the standard check comes first of all.
#include "vost/detail/standard.hpp"

// One name fragment per extension that changes the code a compiler may emit, empty when absent.
#define VOST_DETAIL_ISA_PASTE8_(a, b, c, d, e, f, g, h) a##b##c##d##e##f##g##h
#define VOST_DETAIL_ISA_PASTE8(...) VOST_DETAIL_ISA_PASTE8_(__VA_ARGS__)

#if defined(__SSE2__)
#define VOST_DETAIL_ISA_SSE2 sse2_
#else
#define VOST_DETAIL_ISA_SSE2
#endif
#if defined(__SSE3__)
#define VOST_DETAIL_ISA_SSE3 sse3_
#else
#define VOST_DETAIL_ISA_SSE3
#endif
#if defined(__SSSE3__)
#define VOST_DETAIL_ISA_SSSE3 ssse3_
#else
#define VOST_DETAIL_ISA_SSSE3
#endif
#if defined(__SSE4_1__)
#define VOST_DETAIL_ISA_SSE41 sse41_
#else
#define VOST_DETAIL_ISA_SSE41
#endif
#if defined(__SSE4_2__)
#define VOST_DETAIL_ISA_SSE42 sse42_
#else
#define VOST_DETAIL_ISA_SSE42
#endif
#if defined(__POPCNT__)
#define VOST_DETAIL_ISA_POPCNT popcnt_
#else
#define VOST_DETAIL_ISA_POPCNT
#endif
#if defined(__AVX__)
#define VOST_DETAIL_ISA_AVX avx_
#else
#define VOST_DETAIL_ISA_AVX
#endif
#if defined(__AVX2__)
#define VOST_DETAIL_ISA_AVX2 avx2_
#else
#define VOST_DETAIL_ISA_AVX2
#endif
#if defined(__FMA__)
#define VOST_DETAIL_ISA_FMA fma_
#else
#define VOST_DETAIL_ISA_FMA
#endif
#if defined(__F16C__)
#define VOST_DETAIL_ISA_F16C f16c_
#else
#define VOST_DETAIL_ISA_F16C
#endif
#if defined(__BMI__)
#define VOST_DETAIL_ISA_BMI bmi_
#else
#define VOST_DETAIL_ISA_BMI
#endif
#if defined(__BMI2__)
#define VOST_DETAIL_ISA_BMI2 bmi2_
#else
#define VOST_DETAIL_ISA_BMI2
#endif
#if defined(__LZCNT__)
#define VOST_DETAIL_ISA_LZCNT lzcnt_
#else
#define VOST_DETAIL_ISA_LZCNT
#endif
#if defined(__MOVBE__)
#define VOST_DETAIL_ISA_MOVBE movbe_
#else
#define VOST_DETAIL_ISA_MOVBE
#endif
#if defined(__PCLMUL__)
#define VOST_DETAIL_ISA_PCLMUL pclmul_
#else
#define VOST_DETAIL_ISA_PCLMUL
#endif
#if defined(__VPCLMULQDQ__)
#define VOST_DETAIL_ISA_VPCLMUL vpclmul_
#else
#define VOST_DETAIL_ISA_VPCLMUL
#endif
#if defined(__SHA__)
#define VOST_DETAIL_ISA_SHA sha_
#else
#define VOST_DETAIL_ISA_SHA
#endif
#if defined(__AES__)
#define VOST_DETAIL_ISA_AES aes_
#else
#define VOST_DETAIL_ISA_AES
#endif
#if defined(__VAES__)
#define VOST_DETAIL_ISA_VAES vaes_
#else
#define VOST_DETAIL_ISA_VAES
#endif
#if defined(__GFNI__)
#define VOST_DETAIL_ISA_GFNI gfni_
#else
#define VOST_DETAIL_ISA_GFNI
#endif
#if defined(__AVX512F__)
#define VOST_DETAIL_ISA_AVX512F avx512f_
#else
#define VOST_DETAIL_ISA_AVX512F
#endif
#if defined(__AVX512BW__)
#define VOST_DETAIL_ISA_AVX512BW avx512bw_
#else
#define VOST_DETAIL_ISA_AVX512BW
#endif
#if defined(__AVX512VL__)
#define VOST_DETAIL_ISA_AVX512VL avx512vl_
#else
#define VOST_DETAIL_ISA_AVX512VL
#endif
#if defined(__AVX512DQ__)
#define VOST_DETAIL_ISA_AVX512DQ avx512dq_
#else
#define VOST_DETAIL_ISA_AVX512DQ
#endif
#if defined(__AVX512CD__)
#define VOST_DETAIL_ISA_AVX512CD avx512cd_
#else
#define VOST_DETAIL_ISA_AVX512CD
#endif
#if defined(__AVX512VBMI__)
#define VOST_DETAIL_ISA_AVX512VBMI avx512vbmi_
#else
#define VOST_DETAIL_ISA_AVX512VBMI
#endif
#if defined(__AVX512VBMI2__)
#define VOST_DETAIL_ISA_AVX512VBMI2 avx512vbmi2_
#else
#define VOST_DETAIL_ISA_AVX512VBMI2
#endif
#if defined(__AVX512VNNI__)
#define VOST_DETAIL_ISA_AVX512VNNI avx512vnni_
#else
#define VOST_DETAIL_ISA_AVX512VNNI
#endif
// Arm and s390x: the vector and crypto extensions a build may assume.
#if defined(__ARM_NEON)
#define VOST_DETAIL_ISA_NEON neon_
#else
#define VOST_DETAIL_ISA_NEON
#endif
#if defined(__ARM_FEATURE_SVE)
#define VOST_DETAIL_ISA_SVE sve_
#else
#define VOST_DETAIL_ISA_SVE
#endif
#if defined(__ARM_FEATURE_SVE2)
#define VOST_DETAIL_ISA_SVE2 sve2_
#else
#define VOST_DETAIL_ISA_SVE2
#endif
#if defined(__ARM_FEATURE_CRC32)
#define VOST_DETAIL_ISA_ARMCRC crc_
#else
#define VOST_DETAIL_ISA_ARMCRC
#endif
#if defined(__ARM_FEATURE_AES) || defined(__ARM_FEATURE_CRYPTO)
#define VOST_DETAIL_ISA_ARMAES armaes_
#else
#define VOST_DETAIL_ISA_ARMAES
#endif
#if defined(__ARM_FEATURE_SHA2) || defined(__ARM_FEATURE_CRYPTO)
#define VOST_DETAIL_ISA_ARMSHA armsha_
#else
#define VOST_DETAIL_ISA_ARMSHA
#endif
#if defined(__VX__)
#define VOST_DETAIL_ISA_VX vx_
#else
#define VOST_DETAIL_ISA_VX
#endif
#if defined(__VSX__)
#define VOST_DETAIL_ISA_VSX vsx_
#else
#define VOST_DETAIL_ISA_VSX
#endif

// The name of the inline namespace for this unit's level: isa_ followed by one fragment per
// extension, in a fixed order.
#define VOST_ISA_NAMESPACE                                                                                   \
  VOST_DETAIL_ISA_PASTE8(                                                                                    \
      VOST_DETAIL_ISA_PASTE8(isa_, VOST_DETAIL_ISA_SSE2, VOST_DETAIL_ISA_SSE3, VOST_DETAIL_ISA_SSSE3,        \
                             VOST_DETAIL_ISA_SSE41, VOST_DETAIL_ISA_SSE42, VOST_DETAIL_ISA_POPCNT,           \
                             VOST_DETAIL_ISA_AVX),                                                           \
      VOST_DETAIL_ISA_PASTE8(VOST_DETAIL_ISA_AVX2, VOST_DETAIL_ISA_FMA, VOST_DETAIL_ISA_F16C,                \
                             VOST_DETAIL_ISA_BMI, VOST_DETAIL_ISA_BMI2, VOST_DETAIL_ISA_LZCNT,               \
                             VOST_DETAIL_ISA_MOVBE, VOST_DETAIL_ISA_PCLMUL),                                 \
      VOST_DETAIL_ISA_PASTE8(VOST_DETAIL_ISA_VPCLMUL, VOST_DETAIL_ISA_SHA, VOST_DETAIL_ISA_AES,              \
                             VOST_DETAIL_ISA_VAES, VOST_DETAIL_ISA_GFNI, VOST_DETAIL_ISA_AVX512F,            \
                             VOST_DETAIL_ISA_AVX512BW, VOST_DETAIL_ISA_AVX512VL),                            \
      VOST_DETAIL_ISA_PASTE8(VOST_DETAIL_ISA_AVX512DQ, VOST_DETAIL_ISA_AVX512CD, VOST_DETAIL_ISA_AVX512VBMI, \
                             VOST_DETAIL_ISA_AVX512VBMI2, VOST_DETAIL_ISA_AVX512VNNI, VOST_DETAIL_ISA_NEON,  \
                             VOST_DETAIL_ISA_SVE, VOST_DETAIL_ISA_SVE2),                                     \
      VOST_DETAIL_ISA_PASTE8(VOST_DETAIL_ISA_ARMCRC, VOST_DETAIL_ISA_ARMAES, VOST_DETAIL_ISA_ARMSHA,         \
                             VOST_DETAIL_ISA_VX, VOST_DETAIL_ISA_VSX, , , ),                                 \
      , , )

// Open and close vost for this unit's level.
#define VOST_NAMESPACE_BEGIN \
  namespace vost {           \
  inline namespace VOST_ISA_NAMESPACE {
#define VOST_NAMESPACE_END \
  }                        \
  }

#endif
