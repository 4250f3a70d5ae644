// CRC-32 over 16, 64 and 256 bytes (next message, sliding offsets, chained: see run_calls), 4 KiB,
// 1 MiB and 32 MiB against ISA-L, libdeflate and zlib; Adler-32 over 64 bytes (next and chained),
// 4 KiB and 1 MiB against libdeflate and zlib (vost_portable: its path without vectors); SHA-256 over
// 64-byte, 4 KiB and 32 MiB messages against OpenSSL (both SHA256_Init/Update/Final, the fastest
// call for short messages, and EVP_Digest) and nettle; MD5 and SHA-1 at the same sizes against
// OpenSSL's EVP_Digest (SHA-1 also on its SSSE3 and portable paths; OPENSSL_ia32cap=":~0x20000000"
// hides the SHA extensions from OpenSSL, for the comparison with what it runs without them); hash_set with
// all four kinds over 32 MiB on one and on four threads against OpenSSL's three digests and zlib's crc32()
// run one after another. vost_sliced and vost_portable are vost's portable paths forced, showing what a
// processor without the extensions gets; vost_bytewise is the careful CRC path. Short messages walk through
// the first 256 KiB of the corpus (each call hashes the next message), the longer ones hash the same buffer
// again. Every subject's result is checked against zlib's or OpenSSL's before it is timed.
#include <vost/adler32.hpp>
#include <vost/crc32.hpp>
#include <vost/hash_set.hpp>
#include <vost/md5.hpp>
#include <vost/sha1.hpp>
#include <vost/sha256.hpp>

#include "bench_support.hpp"

#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED  // SHA256_Init/Update/Final: still the fastest call
#endif
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if VOST_BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if VOST_BENCH_HAVE_LIBISAL
#include <isa-l/crc.h>
#endif
#if VOST_BENCH_HAVE_NETTLE
#include <nettle/sha2.h>
#undef sha256_digest  // nettle's alias for nettle_sha256_digest would rename vost's function
#endif

namespace {

// The largest message: 32 MiB, smaller in a quick run (bench::scaled).
std::size_t largest() { return bench::scaled(std::size_t(32) << 20); }

// The bytes every subject hashes: room for the largest message and for the 1 MiB ones, and a few
// bytes more, since each subject's check also hashes a message from offset 1 or 3.
const std::vector<std::uint8_t>& corpus() {
  static const std::vector<std::uint8_t> bytes =
      bench::binary_corpus(std::max(largest(), std::size_t(1) << 20) + 64);
  return bytes;
}

// The size a benchmark registered for `bytes` hashes: the 32 MiB messages follow largest().
std::size_t message_size(std::size_t bytes) { return bytes == std::size_t(32) << 20 ? largest() : bytes; }

void expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "hash_bench: wrong output from %s\n", what);
  std::exit(3);
}

// Each call hashes size bytes: the next message of the first 256 KiB for short sizes, else the
// first size bytes again.
template <typename F> void run(benchmark::State& state, std::size_t size, F f) {
  const std::uint8_t* data = corpus().data();
  const std::size_t window = size < 65536 ? std::size_t(256) << 10 : size;
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(data + at, size));
    at += size;
    if (at + size > window) at = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// ---- CRC-32 and Adler-32 ----------------------------------------------------------------------
// Each subject continues from a previous result: f(data, size, previous).
enum class calls { next, sliding, chained };

// Short messages in three ways: each call hashing the next message (next: offsets at multiples of
// size), the same with one byte more between messages (sliding: the offsets pass through every
// alignment), and each call continuing from the result of the one before (chained, sliding), so a
// call waits for the one before it.
template <typename F> void run_calls(benchmark::State& state, std::size_t size, calls how, F f) {
  if (how == calls::next) {
    run(state, size, [&](const std::uint8_t* p, std::size_t n) { return f(p, n, 0u); });
    return;
  }
  const std::uint8_t* data = corpus().data();
  const std::size_t window = std::size_t(256) << 10;
  std::size_t at = 0;
  std::uint32_t result = 0;
  for (auto _ : state) {
    if (how == calls::chained) {
      result = f(data + at, size, result);
      benchmark::DoNotOptimize(result);
    } else {
      benchmark::DoNotOptimize(f(data + at, size, 0u));
    }
    at += size + 1;
    if (at + size > window) at = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

std::uint32_t crc_zlib(const std::uint8_t* p, std::size_t n, std::uint32_t previous) {
  return static_cast<std::uint32_t>(crc32_z(previous, p, n));
}
std::uint32_t adler_zlib(const std::uint8_t* p, std::size_t n, std::uint32_t previous) {
  return static_cast<std::uint32_t>(adler32_z(previous, p, n));
}

// Checks the subject against zlib from the start, misaligned and continued, then times it.
template <typename F, typename R> void checksum_subject(benchmark::State& state, std::size_t size, calls how,
                                                        const char* name, R reference, F f) {
  const std::uint8_t* data = corpus().data();
  expect(f(data, size, 0u) == reference(data, size, 0u) &&
             f(data + 1, size, 0x12345678u) == reference(data + 1, size, 0x12345678u),
         name);
  run_calls(state, size, how, f);
}

template <typename F>
void crc_subject(benchmark::State& state, std::size_t size, calls how, const char* name, F f) {
  checksum_subject(state, size, how, name, crc_zlib, f);
}

void crc32_vost(benchmark::State& state, std::size_t size, calls how) {
  crc_subject(state, size, how, "vost crc32", [](const std::uint8_t* p, std::size_t n, std::uint32_t c) {
    return vost::crc32_calculate(p, n, c);
  });
}
void crc32_vost_sliced(benchmark::State& state, std::size_t size, calls how) {
  crc_subject(state, size, how, "vost sliced crc32",
              [](const std::uint8_t* p, std::size_t n, std::uint32_t c) {
                return vost::detail::crc32_with(vost::detail::crc32_path::sliced, p, n, c);
              });
}
void crc32_vost_bytewise(benchmark::State& state, std::size_t size, calls how) {
  crc_subject(state, size, how, "vost bytewise crc32",
              [](const std::uint8_t* p, std::size_t n, std::uint32_t c) {
                return vost::detail::crc32_bytewise(p, n, c);
              });
}
void crc32_zlib(benchmark::State& state, std::size_t size, calls how) {
  crc_subject(state, size, how, "zlib crc32", crc_zlib);
}
void crc32_libdeflate(benchmark::State& state, std::size_t size, calls how) {
#if VOST_BENCH_HAVE_LIBDEFLATE
  crc_subject(
      state, size, how, "libdeflate crc32",
      [](const std::uint8_t* p, std::size_t n, std::uint32_t c) { return libdeflate_crc32(c, p, n); });
#else
  (void)size, (void)how;
  bench::skip_missing(state, "libdeflate");
#endif
}
void crc32_isal(benchmark::State& state, std::size_t size, calls how) {
#if VOST_BENCH_HAVE_LIBISAL
  crc_subject(state, size, how, "ISA-L crc32", [](const std::uint8_t* p, std::size_t n, std::uint32_t c) {
    return crc32_gzip_refl(c, p, static_cast<std::uint64_t>(n));
  });
#else
  (void)size, (void)how;
  bench::skip_missing(state, "ISA-L");
#endif
}

template <typename F>
void adler_subject(benchmark::State& state, std::size_t size, calls how, const char* name, F f) {
  checksum_subject(state, size, how, name, adler_zlib, f);
}

void adler32_vost(benchmark::State& state, std::size_t size, calls how) {
  adler_subject(state, size, how, "vost adler32",
                [](const std::uint8_t* p, std::size_t n, std::uint32_t a) { return vost::adler32(p, n, a); });
}
void adler32_vost_portable(benchmark::State& state, std::size_t size, calls how) {
  adler_subject(state, size, how, "vost portable adler32",
                [](const std::uint8_t* p, std::size_t n, std::uint32_t a) {
                  return vost::detail::adler32_with(vost::detail::adler32_path::portable, p, n, a);
                });
}
void adler32_zlib(benchmark::State& state, std::size_t size, calls how) {
  adler_subject(state, size, how, "zlib adler32", adler_zlib);
}
void adler32_libdeflate(benchmark::State& state, std::size_t size, calls how) {
#if VOST_BENCH_HAVE_LIBDEFLATE
  adler_subject(
      state, size, how, "libdeflate adler32",
      [](const std::uint8_t* p, std::size_t n, std::uint32_t a) { return libdeflate_adler32(a, p, n); });
#else
  (void)size, (void)how;
  bench::skip_missing(state, "libdeflate");
#endif
}

// ---- SHA-256: each subject returns its 32 digest bytes folded into one word ----------------------
// (All of them, so that no subject's compiled call may skip storing part of its digest.)
std::uint32_t digest_word(const std::uint8_t* digest) {
  std::uint32_t word = 0;
  for (unsigned n = 0; n < 32; n += 4) word ^= vost::detail::load_be32(digest + n);
  return word;
}

std::uint32_t sha_openssl(const std::uint8_t* p, std::size_t n) {
  SHA256_CTX context;
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256_Init(&context);
  SHA256_Update(&context, p, n);
  SHA256_Final(digest, &context);
  return digest_word(digest);
}
std::uint32_t sha_openssl_evp(const std::uint8_t* p, std::size_t n) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(p, n, digest, &length, EVP_sha256(), nullptr);
  return digest_word(digest);
}
template <vost::detail::sha256_path (*path)()> std::uint32_t sha_vost(const std::uint8_t* p, std::size_t n) {
  vost::sha256_ctx context;
  std::uint8_t digest[32];
  vost::sha256_start(&context);
  vost::detail::sha256_feed_with(path(), &context, p, n);
  vost::detail::sha256_finish_with(path(), &context);
  vost::sha256_digest(&context, digest);
  return digest_word(digest);
}
vost::detail::sha256_path portable() { return vost::detail::sha256_path::portable; }
std::uint32_t sha_vost_public(const std::uint8_t* p, std::size_t n) {
  vost::sha256_ctx context;
  std::uint8_t digest[32];
  vost::sha256_start(&context);
  vost::sha256_feed(&context, p, n);
  vost::sha256_finish(&context);
  vost::sha256_digest(&context, digest);
  return digest_word(digest);
}

template <typename F> void sha_subject(benchmark::State& state, std::size_t size, const char* name, F f) {
  const std::uint8_t* data = corpus().data();
  expect(f(data, size) == sha_openssl(data, size) && f(data + 3, size) == sha_openssl(data + 3, size), name);
  run(state, size, f);
}

void sha256_vost(benchmark::State& state, std::size_t size) {
  sha_subject(state, size, "vost sha256", sha_vost_public);
}
void sha256_vost_portable(benchmark::State& state, std::size_t size) {
  sha_subject(state, size, "vost portable sha256", sha_vost<portable>);
}
void sha256_openssl(benchmark::State& state, std::size_t size) {
  sha_subject(state, size, "OpenSSL SHA256_Init/Update/Final", sha_openssl);
}
void sha256_openssl_evp(benchmark::State& state, std::size_t size) {
  sha_subject(state, size, "OpenSSL EVP_Digest", sha_openssl_evp);
}
void sha256_nettle(benchmark::State& state, std::size_t size) {
#if VOST_BENCH_HAVE_NETTLE
  sha_subject(state, size, "nettle sha256", [](const std::uint8_t* p, std::size_t n) {
    ::sha256_ctx context;
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    nettle_sha256_init(&context);
    nettle_sha256_update(&context, n, p);
    nettle_sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    return digest_word(digest);
  });
#else
  (void)size;
  bench::skip_missing(state, "nettle");
#endif
}

// ---- MD5 and SHA-1, against OpenSSL's EVP_Digest -----------------------------------------------
std::uint32_t fold_digest(const std::uint8_t* digest, unsigned size) {
  std::uint32_t word = 0;
  for (unsigned n = 0; n < size; n += 4) word ^= vost::detail::load_be32(digest + n);
  return word;
}

template <const EVP_MD* (*md)()> std::uint32_t evp_digest(const std::uint8_t* p, std::size_t n) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(p, n, digest, &length, md(), nullptr);
  return fold_digest(digest, length);
}

std::uint32_t md5_vost(const std::uint8_t* p, std::size_t n) {
  vost::md5_ctx context;
  std::uint8_t digest[16];
  vost::md5_start(&context);
  vost::md5_feed(&context, p, n);
  vost::md5_finish(&context);
  vost::md5_digest(&context, digest);
  return fold_digest(digest, 16);
}

template <vost::detail::sha1_path path> std::uint32_t sha1_vost_path(const std::uint8_t* p, std::size_t n) {
  vost::sha1_ctx context;
  std::uint8_t digest[20];
  vost::sha1_start(&context);
  vost::detail::sha1_feed_with(path, &context, p, n);
  vost::detail::sha1_finish_with(path, &context);
  vost::sha1_digest(&context, digest);
  return fold_digest(digest, 20);
}
std::uint32_t sha1_vost(const std::uint8_t* p, std::size_t n) {
  vost::sha1_ctx context;
  std::uint8_t digest[20];
  vost::sha1_start(&context);
  vost::sha1_feed(&context, p, n);
  vost::sha1_finish(&context);
  vost::sha1_digest(&context, digest);
  return fold_digest(digest, 20);
}

template <typename F, typename R>
void digest_subject(benchmark::State& state, std::size_t size, const char* name, R reference, F f) {
  const std::uint8_t* data = corpus().data();
  expect(f(data, size) == reference(data, size) && f(data + 3, size) == reference(data + 3, size), name);
  run(state, size, f);
}

void md5_vost_subject(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "vost md5", evp_digest<EVP_md5>, md5_vost);
}
void md5_openssl_evp(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "OpenSSL EVP_Digest md5", evp_digest<EVP_md5>, evp_digest<EVP_md5>);
}
void sha1_vost_subject(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "vost sha1", evp_digest<EVP_sha1>, sha1_vost);
}
void sha1_vost_ssse3(benchmark::State& state, std::size_t size) {
  if (!vost::detail::sha1_available(vost::detail::sha1_path::ssse3)) {
    state.SkipWithError("skipped: this processor lacks SSSE3");
    for (auto _ : state) {
    }
    return;
  }
  digest_subject(state, size, "vost ssse3 sha1", evp_digest<EVP_sha1>,
                 sha1_vost_path<vost::detail::sha1_path::ssse3>);
}
void sha1_vost_portable(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "vost portable sha1", evp_digest<EVP_sha1>,
                 sha1_vost_path<vost::detail::sha1_path::portable>);
}
void sha1_openssl_evp(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "OpenSSL EVP_Digest sha1", evp_digest<EVP_sha1>, evp_digest<EVP_sha1>);
}

// ---- All four at once: hash_set against the four references one after another -------------------
const unsigned all_kinds = vost::hash_crc32 | vost::hash_md5 | vost::hash_sha1 | vost::hash_sha256;

// The four results folded into one word: the CRC and the characters of each hex digest.
std::uint32_t fold_text(const char* text) {
  std::uint32_t word = 0;
  for (unsigned n = 0; text[n] != 0; n++) word = word * 31 + static_cast<unsigned char>(text[n]);
  return word;
}
std::uint32_t hash_set_vost(const std::uint8_t* p, std::size_t n, int threads) {
  vost::hash_set set(all_kinds, threads);
  set.feed(p, n);
  set.finish();
  return set.crc32() ^ fold_text(set.md5().data) ^ fold_text(set.sha1().data) ^ fold_text(set.sha256().data);
}
template <const EVP_MD* (*md)()> std::uint32_t evp_text(const std::uint8_t* p, std::size_t n) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(p, n, digest, &length, md(), nullptr);
  char text[2 * EVP_MAX_MD_SIZE + 1];
  vost::detail::hex_digits(digest, length, text);
  return fold_text(text);
}
std::uint32_t four_references(const std::uint8_t* p, std::size_t n) {
  return crc_zlib(p, n, 0) ^ evp_text<EVP_md5>(p, n) ^ evp_text<EVP_sha1>(p, n) ^ evp_text<EVP_sha256>(p, n);
}

void hash_set_one_thread(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "vost hash_set, 1 thread", four_references,
                 [](const std::uint8_t* p, std::size_t n) { return hash_set_vost(p, n, 1); });
}
void hash_set_four_threads(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "vost hash_set, 4 threads", four_references,
                 [](const std::uint8_t* p, std::size_t n) { return hash_set_vost(p, n, 4); });
}
void hash_set_references(benchmark::State& state, std::size_t size) {
  digest_subject(state, size, "OpenSSL and zlib in turn", four_references, four_references);
}

// ---- Registration -------------------------------------------------------------------------------
struct size_case {
  const char* name;
  std::size_t bytes;
};

void register_all() {
  using subject = void (*)(benchmark::State&, std::size_t);
  struct named {
    const char* name;
    subject run;
  };
  using checksum = void (*)(benchmark::State&, std::size_t, calls);
  struct checksum_named {
    const char* name;
    checksum run;
  };
  struct checksum_case {
    const char* name;
    std::size_t bytes;
    calls how;
  };
  const checksum_case crc_sizes[] = {{"16B", 16, calls::next},
                                     {"16B_sliding", 16, calls::sliding},
                                     {"16B_chained", 16, calls::chained},
                                     {"64B", 64, calls::next},
                                     {"64B_sliding", 64, calls::sliding},
                                     {"64B_chained", 64, calls::chained},
                                     {"256B", 256, calls::next},
                                     {"256B_sliding", 256, calls::sliding},
                                     {"256B_chained", 256, calls::chained},
                                     {"4KiB", 4096, calls::next},
                                     {"1MiB", 1 << 20, calls::next},
                                     {"32MiB", 32 << 20, calls::next}};
  const checksum_named crc_subjects[] = {{"vost", crc32_vost},
                                         {"vost_sliced", crc32_vost_sliced},
                                         {"isal", crc32_isal},
                                         {"libdeflate", crc32_libdeflate},
                                         {"ref_zlib", crc32_zlib}};
  for (const checksum_case& size : crc_sizes) {
    for (const checksum_named& s : crc_subjects) {
      std::string name = std::string("crc32_") + size.name + "/" + s.name;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), s.run, message_size(size.bytes), size.how);
      if (size.bytes >= (1 << 20)) b->Unit(benchmark::kMicrosecond);
    }
    if (size.bytes == (32 << 20)) {
      benchmark::RegisterBenchmark("crc32_32MiB/vost_bytewise", crc32_vost_bytewise, largest(), size.how)
          ->Unit(benchmark::kMillisecond);
    }
  }
  const checksum_case adler_sizes[] = {{"64B", 64, calls::next},
                                       {"64B_chained", 64, calls::chained},
                                       {"4KiB", 4096, calls::next},
                                       {"1MiB", 1 << 20, calls::next}};
  const checksum_named adler_subjects[] = {{"vost", adler32_vost},
                                           {"vost_portable", adler32_vost_portable},
                                           {"libdeflate", adler32_libdeflate},
                                           {"ref_zlib", adler32_zlib}};
  for (const checksum_case& size : adler_sizes) {
    for (const checksum_named& s : adler_subjects) {
      std::string name = std::string("adler32_") + size.name + "/" + s.name;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), s.run, message_size(size.bytes), size.how);
      if (size.bytes >= (1 << 20)) b->Unit(benchmark::kMicrosecond);
    }
  }
  const size_case sha_sizes[] = {{"64B", 64}, {"4KiB", 4096}, {"32MiB", 32 << 20}};
  const named sha_subjects[] = {{"vost", sha256_vost},
                                {"vost_portable", sha256_vost_portable},
                                {"ref_openssl", sha256_openssl},
                                {"openssl_evp", sha256_openssl_evp},
                                {"nettle", sha256_nettle}};
  const named md5_subjects[] = {{"vost", md5_vost_subject}, {"ref_openssl_evp", md5_openssl_evp}};
  const named sha1_subjects[] = {{"vost", sha1_vost_subject},
                                 {"vost_ssse3", sha1_vost_ssse3},
                                 {"vost_portable", sha1_vost_portable},
                                 {"ref_openssl_evp", sha1_openssl_evp}};
  struct family {
    const char* prefix;
    const named* subjects;
    std::size_t count;
  };
  const family digest_families[] = {{"md5_", md5_subjects, 2}, {"sha1_", sha1_subjects, 4}};
  for (const family& f : digest_families) {
    for (const size_case& size : sha_sizes) {
      for (std::size_t k = 0; k < f.count; k++) {
        std::string name = std::string(f.prefix) + size.name + "/" + f.subjects[k].name;
        auto* b = benchmark::RegisterBenchmark(name.c_str(), f.subjects[k].run, message_size(size.bytes));
        if (size.bytes >= (1 << 20)) b->Unit(benchmark::kMillisecond);
      }
    }
  }
  const named set_subjects[] = {{"vost_1_thread", hash_set_one_thread},
                                {"vost_4_threads", hash_set_four_threads},
                                {"ref_openssl_zlib_in_turn", hash_set_references}};
  for (const named& s : set_subjects) {
    std::string name = std::string("hash_set_all_32MiB/") + s.name;
    benchmark::RegisterBenchmark(name.c_str(), s.run, largest())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const size_case& size : sha_sizes) {
    for (const named& s : sha_subjects) {
      std::string name = std::string("sha256_") + size.name + "/" + s.name;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), s.run, message_size(size.bytes));
      if (size.bytes >= (1 << 20)) b->Unit(benchmark::kMillisecond);
    }
  }
}

const bool registered = (register_all(), true);

}  // namespace
