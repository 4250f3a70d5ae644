// DEFLATE and gzip decoding, MB/s of output, on text (the machine's C headers), binary and
// image-like data, 8 MiB each, compressed by zlib at level 6. Reference: memcpy of the output
// size; peers: zlib, libdeflate, ISA-L.
#include <vost/gzip.hpp>
#include <vost/inflate.hpp>

#include "bench_support.hpp"

#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

#if VOST_BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if VOST_BENCH_HAVE_LIBISAL
#include <isa-l/igzip_lib.h>
#endif

namespace {

constexpr std::size_t corpus_size = 8 << 20;

struct sample {
  std::vector<std::uint8_t> plain, raw, member;  // original, raw DEFLATE, gzip member
};

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& in, int window_bits) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, in.size()));
  z.next_in = const_cast<std::uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const sample& corpus(const std::string& kind) {
  static std::map<std::string, sample> made;
  auto found = made.find(kind);
  if (found != made.end()) return found->second;
  sample s;
  s.plain = kind == "text"     ? bench::text_corpus(corpus_size)
            : kind == "binary" ? bench::binary_corpus(corpus_size)
                               : bench::image_corpus(corpus_size);
  s.raw = compress(s.plain, -15);
  s.member = compress(s.plain, 16 + 15);
  return made.emplace(kind, std::move(s)).first->second;
}

template <typename F> void decode_loop(benchmark::State& state, const std::string& kind, F f) {
  const sample& s = corpus(kind);
  std::vector<std::uint8_t> out(s.plain.size());
  for (auto _ : state) {
    if (!f(s, out.data())) {
      state.SkipWithError("decoder failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (std::memcmp(out.data(), s.plain.data(), out.size()) != 0) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(state.iterations() * s.plain.size());
}

bool vost_inflate(const sample& s, std::uint8_t* out) {
  return vost::inflate(out, static_cast<unsigned>(s.plain.size()), s.raw.data(),
                       static_cast<unsigned>(s.raw.size()));
}
bool zlib_raw(const sample& s, std::uint8_t* out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  inflateInit2(&z, -15);
  z.next_in = const_cast<std::uint8_t*>(s.raw.data());
  z.avail_in = static_cast<uInt>(s.raw.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(s.plain.size());
  bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&z);
  return ok;
}
bool zlib_gzip(const sample& s, std::uint8_t* out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  inflateInit2(&z, 16 + 15);
  z.next_in = const_cast<std::uint8_t*>(s.member.data());
  z.avail_in = static_cast<uInt>(s.member.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(s.plain.size());
  bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&z);
  return ok;
}
bool vost_gzip(const sample& s, std::uint8_t* out) {
  vost::gzip g;
  if (!g.decompress(s.member.data(), static_cast<unsigned>(s.member.size()))) return false;
  std::memcpy(out, g.data, g.size);  // the reader owns its buffer; the copy costs about 2%
  return true;
}
bool vost_extract(const sample& s, std::uint8_t* out) {  // verifies CRC-32 and ISIZE, like the peers
  vost::gzip g;
  if (g.extract(s.member.data(), s.member.size()) != vost::gzip::status::ok) return false;
  std::memcpy(out, g.data, g.size);
  return true;
}
bool copy(const sample& s, std::uint8_t* out) {
  std::memcpy(out, s.plain.data(), s.plain.size());
  return true;
}

#if VOST_BENCH_HAVE_LIBDEFLATE
bool libdeflate_raw(const sample& s, std::uint8_t* out) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return libdeflate_deflate_decompress(d, s.raw.data(), s.raw.size(), out, s.plain.size(), nullptr) ==
         LIBDEFLATE_SUCCESS;
}
bool libdeflate_gzip(const sample& s, std::uint8_t* out) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return libdeflate_gzip_decompress(d, s.member.data(), s.member.size(), out, s.plain.size(), nullptr) ==
         LIBDEFLATE_SUCCESS;
}
#endif

#if VOST_BENCH_HAVE_LIBISAL
bool isal(const std::vector<std::uint8_t>& in, std::size_t out_size, std::uint8_t* out, std::uint32_t flag) {
  inflate_state st;
  isal_inflate_init(&st);
  st.next_in = const_cast<std::uint8_t*>(in.data());
  st.avail_in = static_cast<std::uint32_t>(in.size());
  st.next_out = out;
  st.avail_out = static_cast<std::uint32_t>(out_size);
  st.crc_flag = flag;
  return isal_inflate(&st) == ISAL_DECOMP_OK && st.block_state == ISAL_BLOCK_FINISH;
}
bool isal_raw(const sample& s, std::uint8_t* out) { return isal(s.raw, s.plain.size(), out, ISAL_DEFLATE); }
bool isal_gzip(const sample& s, std::uint8_t* out) { return isal(s.member, s.plain.size(), out, ISAL_GZIP); }
#endif

const int registered = [] {
  for (std::string kind : {"text", "binary", "image"}) {
    auto add = [&](const std::string& name, bool (*f)(const sample&, std::uint8_t*)) {
      benchmark::RegisterBenchmark(name.c_str(), [kind, f](benchmark::State& st) {
        decode_loop(st, kind, f);
      })->Unit(benchmark::kMillisecond);
    };
    [[maybe_unused]] auto missing = [&](const std::string& name, const char* peer) {
      benchmark::RegisterBenchmark(name.c_str(),
                                   [peer](benchmark::State& st) { bench::skip_missing(st, peer); });
    };
    std::string raw = "inflate_" + kind + "/", gz = "gzip_" + kind + "/";
    add(raw + "vost", vost_inflate);
    add(raw + "zlib", zlib_raw);
    add(gz + "vost", vost_gzip);
    add(gz + "vost_extract", vost_extract);
    add(gz + "zlib", zlib_gzip);
#if VOST_BENCH_HAVE_LIBDEFLATE
    add(raw + "libdeflate", libdeflate_raw);
    add(gz + "libdeflate", libdeflate_gzip);
#else
    missing(raw + "libdeflate", "libdeflate");
    missing(gz + "libdeflate", "libdeflate");
#endif
#if VOST_BENCH_HAVE_LIBISAL
    add(raw + "isal", isal_raw);
    add(gz + "isal", isal_gzip);
#else
    missing(raw + "isal", "ISA-L");
    missing(gz + "isal", "ISA-L");
#endif
    add(raw + "ref_memcpy", copy);
    add(gz + "ref_memcpy", copy);
  }
  return 0;
}();

}  // namespace
