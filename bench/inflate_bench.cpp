// DEFLATE and gzip decoding, MB/s of output, on text (the machine's C headers), binary and
// image-like data compressed by zlib. Groups:
//   inflate_<kind>_l<level>          raw DEFLATE, 32 MiB, levels 1, 6 and 9: vost::inflate (nothing
//                                    written past the output) and vost_slack, the readers' entry
//                                    with slack after the output; vost_stream_64KiB and
//                                    zlib_stream_64KiB, the streams (inflate_stream, zlib's
//                                    inflate()) with input and output in pieces of 64 KiB
//   inflate_<kind>_l6_<size>         raw DEFLATE, 64 KiB and 1 MiB, so per-call setup shows
//   gzip_<kind>_l<level>             a gzip member of 32 MiB, levels 1, 6 and 9: vost's decompress()
//                                    alone (it checks no CRC-32), vost_crc: decompress() plus a
//                                    crc32_calculate() pass compared with the trailer, and
//                                    vost_extract, which verifies like the peers; every reader
//                                    allocates its output (see member_output)
// Reference: memcpy of the output size; peers: zlib, libdeflate, ISA-L. Every subject decodes the
// same bytes, and a run whose output differs from the original fails.
#include <vost/crc32.hpp>
#include <vost/detail/bytes.hpp>
#include <vost/detail/inflate/into.hpp>
#include <vost/gzip.hpp>
#include <vost/inflate.hpp>

#include "bench_support.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#if VOST_BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if VOST_BENCH_HAVE_LIBISAL
#include <isa-l/igzip_lib.h>
#endif

namespace {

// One data kind at one size and level: the original and both framings of it.
struct sample {
  std::vector<std::uint8_t> plain, raw, member;  // original, raw DEFLATE, gzip member
};

struct sample_key {
  std::string kind;
  std::size_t size;
  int level;
  bool operator<(const sample_key& o) const {
    return std::tie(kind, size, level) < std::tie(o.kind, o.size, o.level);
  }
};

// Made on first use and kept, so a filtered run compresses only what it decodes.
const sample& corpus(const sample_key& key) {
  static std::map<sample_key, sample> made;
  auto found = made.find(key);
  if (found != made.end()) return found->second;
  sample s;
  s.plain = key.kind == "text"     ? bench::text_corpus(key.size)
            : key.kind == "binary" ? bench::binary_corpus(key.size)
                                   : bench::image_corpus(key.size);
  s.raw = bench::zlib_deflate(s.plain, key.level, -15);
  s.member = bench::zlib_deflate(s.plain, key.level, 16 + 15);
  return made.emplace(key, std::move(s)).first->second;
}

using decoder = bool (*)(const sample&, std::uint8_t*);

void decode_loop(benchmark::State& state, const sample_key& key, decoder f) {
  const sample& s = corpus(key);
  std::vector<std::uint8_t> out(s.plain.size() + vost::detail::inflate_slack);  // the slack: see vost_slack
  for (auto _ : state) {
    if (!f(s, out.data())) {
      state.SkipWithError("decoder failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out.data(), s.plain.data(), s.plain.size()) != 0)
    state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.plain.size()));
}

// ---- raw DEFLATE ----

bool vost_inflate(const sample& s, std::uint8_t* out) {
  return vost::inflate(out, static_cast<unsigned>(s.plain.size()), s.raw.data(),
                       static_cast<unsigned>(s.raw.size()));
}
// The readers' entry (detail/inflate/into.hpp) as it decodes: into a buffer with slack after the
// output (the loop's buffer has it), so the fast loop may copy in whole pieces.
bool vost_slack(const sample& s, std::uint8_t* out) {
  vost::puff::state st;
  vost::puff::start(&st, out, s.plain.size(), s.raw.data(), s.raw.size());
  st.slack = vost::detail::inflate_slack;
  return vost::puff::run(&st, vost::puff::path::fast) == vost::puff::success;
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
bool copy(const sample& s, std::uint8_t* out) {
  std::memcpy(out, s.plain.data(), s.plain.size());
  return true;
}

// The streams, input and output handed over in pieces of stream_piece bytes.
constexpr std::size_t stream_piece = 64 << 10;
bool vost_stream(const sample& s, std::uint8_t* out) {
  vost::inflate_stream stream;
  std::size_t in = 0, produced = 0;
  for (;;) {
    const std::size_t offer = std::min(stream_piece, s.raw.size() - in);
    const std::size_t room = std::min(stream_piece, s.plain.size() - produced);
    const vost::inflate_stream::result r = stream.run(s.raw.data() + in, offer, out + produced, room);
    in += r.consumed;
    produced += r.produced;
    if (r.state == vost::inflate_stream::status::done) return produced == s.plain.size();
    if (r.state == vost::inflate_stream::status::bad_data || (r.consumed == 0 && r.produced == 0))
      return false;
  }
}
bool zlib_stream(const sample& s, std::uint8_t* out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  inflateInit2(&z, -15);
  std::size_t in = 0, produced = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_in = const_cast<std::uint8_t*>(s.raw.data() + in);
    z.avail_in = static_cast<uInt>(std::min(stream_piece, s.raw.size() - in));
    z.next_out = out + produced;
    z.avail_out = static_cast<uInt>(std::min(stream_piece, s.plain.size() - produced));
    const uInt offered = z.avail_in, room = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    in += offered - z.avail_in;
    produced += room - z.avail_out;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// ---- gzip members ----
// A reader of a whole member allocates its output: vost's keeps it in the gzip object, and a
// peer's caller allocates the member's ISIZE bytes (from the trailer) to decode into. So every
// gzip subject pays the allocation, the first touch of fresh memory and the release, as a program
// reading a member does; member_output holds the result until the iteration ends.
struct member_output {
  vost::gzip reader;
  std::unique_ptr<std::uint8_t[]> buffer;
  const std::uint8_t* bytes = nullptr;
};
using member_decoder = bool (*)(const sample&, member_output&);

// The member's trailer: CRC-32 and ISIZE, little-endian.
std::uint32_t trailer_word(const sample& s, std::size_t back) {
  return vost::detail::load_le32(s.member.data() + s.member.size() - back);
}
// A buffer of the member's ISIZE bytes, not initialised, as a peer's caller would allocate it.
std::uint8_t* allocate_isize(const sample& s, member_output& out) {
  out.buffer.reset(new std::uint8_t[trailer_word(s, 4)]);
  out.bytes = out.buffer.get();
  return out.buffer.get();
}

bool vost_gzip(const sample& s, member_output& out) {
  if (!out.reader.decompress(s.member.data(), static_cast<unsigned>(s.member.size()))) return false;
  out.bytes = out.reader.data;
  return true;
}
// decompress() and the checks it leaves out: the CRC-32 of the data and ISIZE.
bool vost_gzip_crc(const sample& s, member_output& out) {
  vost::gzip& g = out.reader;
  if (!g.decompress(s.member.data(), static_cast<unsigned>(s.member.size()))) return false;
  out.bytes = g.data;
  return vost::crc32_calculate(g.data, g.size) == trailer_word(s, 8) && g.size == trailer_word(s, 4);
}
bool vost_extract(const sample& s, member_output& out) {  // verifies CRC-32 and ISIZE, like the peers
  if (out.reader.extract(s.member.data(), s.member.size()) != vost::gzip::status::ok) return false;
  out.bytes = out.reader.data;
  return true;
}
bool zlib_gzip(const sample& s, member_output& out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  inflateInit2(&z, 16 + 15);
  z.next_in = const_cast<std::uint8_t*>(s.member.data());
  z.avail_in = static_cast<uInt>(s.member.size());
  z.next_out = allocate_isize(s, out);
  z.avail_out = trailer_word(s, 4);
  bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&z);
  return ok;
}
bool copy_member(const sample& s, member_output& out) {
  std::memcpy(allocate_isize(s, out), s.plain.data(), s.plain.size());
  return true;
}

// Reads the member once per iteration; the result is released inside the timing. The last
// iteration's output must be the original.
void member_loop(benchmark::State& state, const sample_key& key, member_decoder f) {
  const sample& s = corpus(key);
  for (auto _ : state) {
    member_output out;
    if (!f(s, out)) {
      state.SkipWithError("reader failed");
      return;
    }
    benchmark::DoNotOptimize(out.bytes);
    benchmark::ClobberMemory();
  }
  member_output out;
  if (!f(s, out) || std::memcmp(out.bytes, s.plain.data(), s.plain.size()) != 0)
    state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.plain.size()));
}

#if VOST_BENCH_HAVE_LIBDEFLATE
bool libdeflate_raw(const sample& s, std::uint8_t* out) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return libdeflate_deflate_decompress(d, s.raw.data(), s.raw.size(), out, s.plain.size(), nullptr) ==
         LIBDEFLATE_SUCCESS;
}
bool libdeflate_gzip(const sample& s, member_output& out) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return libdeflate_gzip_decompress(d, s.member.data(), s.member.size(), allocate_isize(s, out),
                                    trailer_word(s, 4), nullptr) == LIBDEFLATE_SUCCESS;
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
bool isal_gzip(const sample& s, member_output& out) {
  return isal(s.member, trailer_word(s, 4), allocate_isize(s, out), ISAL_GZIP);
}
#endif

// ---- registration ----

// A subject of either kind: Decoder is decoder (raw DEFLATE into the loop's buffer) or
// member_decoder (a whole gzip member into a buffer of its own).
template <class Decoder> struct subject {
  const char* name;
  Decoder run;       // null: the peer was not found at build time
  const char* peer;  // for the skip message
};

#if VOST_BENCH_HAVE_LIBDEFLATE
constexpr decoder libdeflate_raw_or_none = libdeflate_raw;
constexpr member_decoder libdeflate_gzip_or_none = libdeflate_gzip;
#else
constexpr decoder libdeflate_raw_or_none = nullptr;
constexpr member_decoder libdeflate_gzip_or_none = nullptr;
#endif
#if VOST_BENCH_HAVE_LIBISAL
constexpr decoder isal_raw_or_none = isal_raw;
constexpr member_decoder isal_gzip_or_none = isal_gzip;
#else
constexpr decoder isal_raw_or_none = nullptr;
constexpr member_decoder isal_gzip_or_none = nullptr;
#endif

const subject<decoder> raw_subjects[] = {
    {"vost", vost_inflate, nullptr},
    {"vost_slack", vost_slack, nullptr},
    {"vost_stream_64KiB", vost_stream, nullptr},
    {"zlib_stream_64KiB", zlib_stream, nullptr},
    {"zlib", zlib_raw, nullptr},
    {"libdeflate", libdeflate_raw_or_none, "libdeflate"},
    {"isal", isal_raw_or_none, "ISA-L"},
    {"limit_memcpy", copy, nullptr},
};
// vost's subjects first, then the peers; a new way of reading a member joins this list.
const subject<member_decoder> gzip_subjects[] = {
    {"vost", vost_gzip, nullptr},
    {"vost_crc", vost_gzip_crc, nullptr},
    {"vost_extract", vost_extract, nullptr},
    {"zlib", zlib_gzip, nullptr},
    {"libdeflate", libdeflate_gzip_or_none, "libdeflate"},
    {"isal", isal_gzip_or_none, "ISA-L"},
    {"limit_memcpy", copy_member, nullptr},
};

void run_subject(benchmark::State& st, const sample_key& key, decoder f) { decode_loop(st, key, f); }
void run_subject(benchmark::State& st, const sample_key& key, member_decoder f) { member_loop(st, key, f); }

template <class Decoder, std::size_t n>
void add_group(const std::string& group, const sample_key& key, const subject<Decoder> (&subjects)[n]) {
  for (const subject<Decoder>& sub : subjects) {
    std::string name = group + "/" + sub.name;
    if (sub.run == nullptr) {
      const char* peer = sub.peer;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [peer](benchmark::State& st) { bench::skip_missing(st, peer); });
      continue;
    }
    Decoder f = sub.run;
    benchmark::RegisterBenchmark(name.c_str(), [key, f](benchmark::State& st) {
      run_subject(st, key, f);
    })->Unit(benchmark::kMicrosecond);
  }
}

const int registered = [] {
  const std::size_t large = bench::scaled(std::size_t(32) << 20);
  for (std::string kind : {"text", "binary", "image"}) {
    for (int level : {1, 6, 9})
      add_group("inflate_" + kind + "_l" + std::to_string(level), {kind, large, level}, raw_subjects);
    add_group("inflate_" + kind + "_l6_64KiB", {kind, std::size_t(64) << 10, 6}, raw_subjects);
    add_group("inflate_" + kind + "_l6_1MiB", {kind, std::size_t(1) << 20, 6}, raw_subjects);
    for (int level : {1, 6, 9})
      add_group("gzip_" + kind + "_l" + std::to_string(level), {kind, large, level}, gzip_subjects);
  }
  return 0;
}();

}  // namespace
