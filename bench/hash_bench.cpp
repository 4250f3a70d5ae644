// CRC-32 over 64 bytes, 4 KiB, 1 MiB and 32 MiB against ISA-L, libdeflate and zlib; SHA-256 over
// 64-byte, 4 KiB and 32 MiB messages against OpenSSL (both SHA256_Init/Update/Final, the fastest
// call for short messages, and EVP_Digest) and nettle. vost_sliced and vost_portable are vost's
// portable paths forced, showing what a processor without the extensions gets; vost_bytewise is
// the careful CRC path. Short messages walk through the first 256 KiB of the corpus (each call
// hashes the next message), the longer ones hash the same buffer again. Every subject's result is
// checked against zlib's or OpenSSL's before it is timed.
#include <vost/crc32.hpp>
#include <vost/sha256.hpp>

#include "bench_support.hpp"

#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED  // SHA256_Init/Update/Final: still the fastest call
#endif
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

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

const std::vector<std::uint8_t>& corpus() {
  static const std::vector<std::uint8_t> bytes = bench::binary_corpus(32 << 20);
  return bytes;
}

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

// ---- CRC-32 -------------------------------------------------------------------------------------
std::uint32_t crc_zlib(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32_z(0, p, n));
}

template <typename F> void crc_subject(benchmark::State& state, std::size_t size, const char* name, F f) {
  const std::uint8_t* data = corpus().data();
  expect(f(data, size) == crc_zlib(data, size) && f(data + 1, size) == crc_zlib(data + 1, size), name);
  run(state, size, f);
}

void crc32_vost(benchmark::State& state, std::size_t size) {
  crc_subject(state, size, "vost crc32",
              [](const std::uint8_t* p, std::size_t n) { return vost::crc32_calculate(p, n); });
}
void crc32_vost_sliced(benchmark::State& state, std::size_t size) {
  crc_subject(state, size, "vost sliced crc32", [](const std::uint8_t* p, std::size_t n) {
    return vost::detail::crc32_with(vost::detail::crc32_path::sliced, p, n);
  });
}
void crc32_vost_bytewise(benchmark::State& state, std::size_t size) {
  crc_subject(state, size, "vost bytewise crc32",
              [](const std::uint8_t* p, std::size_t n) { return vost::detail::crc32_bytewise(p, n, 0); });
}
void crc32_zlib(benchmark::State& state, std::size_t size) {
  crc_subject(state, size, "zlib crc32", crc_zlib);
}
void crc32_libdeflate(benchmark::State& state, std::size_t size) {
#if VOST_BENCH_HAVE_LIBDEFLATE
  crc_subject(state, size, "libdeflate crc32",
              [](const std::uint8_t* p, std::size_t n) { return libdeflate_crc32(0, p, n); });
#else
  (void)size;
  bench::skip_missing(state, "libdeflate");
#endif
}
void crc32_isal(benchmark::State& state, std::size_t size) {
#if VOST_BENCH_HAVE_LIBISAL
  crc_subject(state, size, "ISA-L crc32", [](const std::uint8_t* p, std::size_t n) {
    return crc32_gzip_refl(0, p, static_cast<std::uint64_t>(n));
  });
#else
  (void)size;
  bench::skip_missing(state, "ISA-L");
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
  const size_case crc_sizes[] = {{"64B", 64}, {"4KiB", 4096}, {"1MiB", 1 << 20}, {"32MiB", 32 << 20}};
  const named crc_subjects[] = {{"vost", crc32_vost},
                                {"vost_sliced", crc32_vost_sliced},
                                {"isal", crc32_isal},
                                {"libdeflate", crc32_libdeflate},
                                {"ref_zlib", crc32_zlib}};
  for (const size_case& size : crc_sizes) {
    for (const named& s : crc_subjects) {
      std::string name = std::string("crc32_") + size.name + "/" + s.name;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), s.run, size.bytes);
      if (size.bytes >= (1 << 20)) b->Unit(benchmark::kMicrosecond);
    }
    if (size.bytes == (32 << 20)) {
      benchmark::RegisterBenchmark("crc32_32MiB/vost_bytewise", crc32_vost_bytewise, size.bytes)
          ->Unit(benchmark::kMillisecond);
    }
  }
  const size_case sha_sizes[] = {{"64B", 64}, {"4KiB", 4096}, {"32MiB", 32 << 20}};
  const named sha_subjects[] = {{"vost", sha256_vost},
                                {"vost_portable", sha256_vost_portable},
                                {"ref_openssl", sha256_openssl},
                                {"openssl_evp", sha256_openssl_evp},
                                {"nettle", sha256_nettle}};
  for (const size_case& size : sha_sizes) {
    for (const named& s : sha_subjects) {
      std::string name = std::string("sha256_") + size.name + "/" + s.name;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), s.run, size.bytes);
      if (size.bytes >= (1 << 20)) b->Unit(benchmark::kMillisecond);
    }
  }
}

const bool registered = (register_all(), true);

}  // namespace
