// Streaming round trip: the first four bytes choose the level (0-12), the framing (raw DEFLATE
// or zlib), how often the input is repeated (so small inputs cross the stream's window) and the
// seed of the cuts; the rest, repeated, goes through deflate_stream or zlib_deflate_stream in
// pieces of random length, into output buffers of random capacity down to one byte, with random
// sync and full flushes. Property: no call consumes or produces more than it was given; every
// flush makes everything consumed so far decodable by zlib; the finished stream decodes with
// zlib, to its last byte, back to the input.
#include <vost/deflate.hpp>
#include <vost/zlib.hpp>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// zlib inflating the output as it arrives.
struct reader {
  z_stream z;
  std::vector<std::uint8_t> out;
  explicit reader(bool framed) {
    std::memset(&z, 0, sizeof z);
    check(inflateInit2(&z, framed ? 15 : -15) == Z_OK);
  }
  ~reader() { inflateEnd(&z); }
  int feed(const std::uint8_t* in, std::size_t n) {
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    for (;;) {
      std::uint8_t chunk[4096];
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      const int rc = inflate(&z, Z_SYNC_FLUSH);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
      if (rc != Z_OK) return rc == Z_BUF_ERROR ? Z_OK : rc;
      if (z.avail_in == 0 && z.avail_out != 0) return Z_OK;
    }
  }
};

template <typename Stream>
void round_trip(const std::vector<std::uint8_t>& in, int level, bool framed, std::uint32_t seed) {
  using flush = vost::deflate_stream::flush;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return 1 + (seed >> 8) % range;
  };
  const std::uint32_t in_scale = next(3) == 1 ? 4 : next(2) == 1 ? 3000 : 200000;
  const std::uint32_t out_scale = next(3) == 1 ? 4 : next(2) == 1 ? 3000 : 200000;
  Stream s(level);
  reader live(framed);
  std::vector<std::uint8_t> out, buffer(200000);
  std::size_t taken = 0, fed = 0;
  for (;;) {
    const std::size_t piece = std::min<std::size_t>(in.size() - taken, next(in_scale));
    flush mode = taken + piece == in.size() ? flush::finish : flush::none;
    if (mode == flush::none && next(16) == 1) mode = next(3) == 1 ? flush::full : flush::sync;
    for (std::size_t left = piece;;) {
      const std::size_t capacity = next(out_scale);
      const auto r = s.run(in.data() + taken, left, buffer.data(), capacity, mode);
      check(r.consumed <= left && r.produced <= capacity);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(r.produced));
      taken += r.consumed;
      left -= r.consumed;
      if (mode == flush::finish ? r.done : left == 0 && (mode == flush::none || r.produced < capacity)) break;
    }
    if (mode == flush::finish) break;
    if (mode != flush::none) {
      check(live.feed(out.data() + fed, out.size() - fed) == Z_OK);
      fed = out.size();
      check(live.out.size() == taken);
    }
  }
  check(live.feed(out.data() + fed, out.size() - fed) == Z_STREAM_END && live.z.avail_in == 0);
  check(live.out == in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int level = data[0] % 13;
  const bool framed = data[1] & 1;
  const unsigned repeats = 1 + data[1] / 2 % 16;
  const std::uint32_t seed = std::uint32_t(data[2]) << 8 | data[3];
  std::vector<std::uint8_t> in;
  for (unsigned i = 0; i < repeats; i++) in.insert(in.end(), data + 4, data + size);
  if (framed)
    round_trip<vost::zlib_deflate_stream>(in, level, true, seed);
  else
    round_trip<vost::deflate_stream>(in, level, false, seed);
  return 0;
}
