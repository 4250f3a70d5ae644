// CRC-32 and SHA-256 over 1 MiB of binary bytes, time per buffer. References: zlib's crc32 and
// OpenSSL's SHA-256; the byte-at-a-time CRC shows what slicing by eight buys.
#include <vost/crc32.hpp>
#include <vost/sha256.hpp>

#include "bench_support.hpp"

#include <openssl/evp.h>
#include <zlib.h>

namespace {

const std::vector<std::uint8_t>& corpus() {
  static const std::vector<std::uint8_t> bytes = bench::binary_corpus(1 << 20);
  return bytes;
}

void crc32_vost(benchmark::State& state) {
  const auto& data = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(vost::crc32_calculate(data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * data.size());
}
void crc32_vost_bytewise(benchmark::State& state) {
  const auto& data = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(vost::detail::crc32_bytewise(data.data(), data.size(), 0));
  state.SetBytesProcessed(state.iterations() * data.size());
}
void crc32_zlib(benchmark::State& state) {
  const auto& data = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * data.size());
}

void sha256_vost(benchmark::State& state) {
  const auto& data = corpus();
  std::uint8_t digest[32];
  for (auto _ : state) {
    vost::sha256_ctx p;
    vost::sha256_start(&p);
    vost::sha256_feed(&p, data.data(), data.size());
    vost::sha256_finish(&p);
    vost::sha256_digest(&p, digest);
    benchmark::DoNotOptimize(digest[0]);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}
void sha256_openssl(benchmark::State& state) {
  const auto& data = corpus();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest[0]);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

}  // namespace

BENCHMARK(crc32_vost)->Name("crc32_1MiB/vost");
BENCHMARK(crc32_vost_bytewise)->Name("crc32_1MiB/vost_bytewise");
BENCHMARK(crc32_zlib)->Name("crc32_1MiB/ref_zlib");
BENCHMARK(sha256_vost)->Name("sha256_1MiB/vost");
BENCHMARK(sha256_openssl)->Name("sha256_1MiB/ref_openssl");
