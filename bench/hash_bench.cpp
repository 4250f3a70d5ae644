// CRC-32 over 32 MiB and SHA-256 over 32 MiB and over 64-byte messages. References: zlib's crc32
// and OpenSSL's SHA-256; peers: libdeflate and ISA-L for the CRC; the byte-at-a-time CRC shows
// what slicing by eight buys.
#include <vost/crc32.hpp>
#include <vost/sha256.hpp>

#include "bench_support.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#if VOST_BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if VOST_BENCH_HAVE_LIBISAL
#include <isa-l/crc.h>
#endif

namespace {

const std::vector<std::uint8_t>& corpus() {
  static const std::vector<std::uint8_t> bytes = bench::binary_corpus(32 << 20);
  return bytes;
}

template <typename F> void over_corpus(benchmark::State& state, F f) {
  const auto& data = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(f(data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * data.size());
}

void crc32_vost(benchmark::State& state) {
  over_corpus(state, [](const std::uint8_t* p, std::size_t n) { return vost::crc32_calculate(p, n); });
}
void crc32_vost_bytewise(benchmark::State& state) {
  over_corpus(state,
              [](const std::uint8_t* p, std::size_t n) { return vost::detail::crc32_bytewise(p, n, 0); });
}
void crc32_zlib(benchmark::State& state) {
  over_corpus(state, [](const std::uint8_t* p, std::size_t n) { return crc32_z(0, p, n); });
}
void crc32_libdeflate(benchmark::State& state) {
#if VOST_BENCH_HAVE_LIBDEFLATE
  over_corpus(state, [](const std::uint8_t* p, std::size_t n) { return libdeflate_crc32(0, p, n); });
#else
  bench::skip_missing(state, "libdeflate");
#endif
}
void crc32_isal(benchmark::State& state) {
#if VOST_BENCH_HAVE_LIBISAL
  over_corpus(state, [](const std::uint8_t* p, std::size_t n) {
    return crc32_gzip_refl(0, p, static_cast<std::uint64_t>(n));
  });
#else
  bench::skip_missing(state, "ISA-L");
#endif
}

std::uint32_t sha256_vost_once(const std::uint8_t* p, std::size_t n) {
  vost::sha256_ctx ctx;
  std::uint8_t digest[32];
  vost::sha256_start(&ctx);
  vost::sha256_feed(&ctx, p, n);
  vost::sha256_finish(&ctx);
  vost::sha256_digest(&ctx, digest);
  return digest[0];
}
std::uint32_t sha256_openssl_once(const std::uint8_t* p, std::size_t n) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(p, n, digest, &length, EVP_sha256(), nullptr);
  return digest[0];
}

void sha256_vost(benchmark::State& state) { over_corpus(state, sha256_vost_once); }
void sha256_openssl(benchmark::State& state) { over_corpus(state, sha256_openssl_once); }

// Many short messages: the cost of starting and finishing dominates.
template <std::uint32_t (*hash)(const std::uint8_t*, std::size_t)>
void sha256_messages(benchmark::State& state) {
  const auto& data = corpus();
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hash(data.data() + at, 64));
    at = (at + 64) % (data.size() - 64);
  }
  state.SetBytesProcessed(state.iterations() * 64);
}

}  // namespace

BENCHMARK(crc32_vost)->Name("crc32_32MiB/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_vost_bytewise)->Name("crc32_32MiB/vost_bytewise")->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_libdeflate)->Name("crc32_32MiB/libdeflate")->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_isal)->Name("crc32_32MiB/isal")->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_zlib)->Name("crc32_32MiB/ref_zlib")->Unit(benchmark::kMillisecond);
BENCHMARK(sha256_vost)->Name("sha256_32MiB/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(sha256_openssl)->Name("sha256_32MiB/ref_openssl")->Unit(benchmark::kMillisecond);
BENCHMARK(sha256_messages<sha256_vost_once>)->Name("sha256_64B/vost");
BENCHMARK(sha256_messages<sha256_openssl_once>)->Name("sha256_64B/ref_openssl");
