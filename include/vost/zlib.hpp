// vost/zlib.hpp - zlib streams (RFC 1950): a 2-byte header, raw DEFLATE, the Adler-32 of the data
// Both entries work between caller-supplied buffers that lie whole in memory; nothing is kept
// between calls.
//
// zlib_compress(out, capacity, in, size, level) writes one zlib stream of in[0..size) and returns
// its length, or 0 when it does not fit in capacity bytes (nothing is written at or past
// out + capacity). zlib_compress_bound(size) = deflate_bound(size) + 6 bytes are always enough.
// The level is deflate()'s (0 stored to 12 smallest; 6 the default), and the header's FLEVEL
// tells it as zlib does (0 for levels 0-1, 1 for 2-5, 2 for 6, 3 above). The window is 32 KiB
// (CINFO 7) and no preset dictionary is used.
//
// zlib_decompress(out, capacity, in, size, produced) decodes the stream at the start of
// in[0..size) into out[0..capacity) and is true when the header passed, the DEFLATE stream
// decoded into at most capacity bytes and the Adler-32 after it matches them; produced then holds
// the decoded length. Bytes after the Adler-32 are not looked at. False for a header that
// detail::zlib_header_valid() refuses, an input shorter than 2 + 4 bytes around its stream, a
// DEFLATE stream that fails or needs more than capacity bytes, a missing or wrong Adler-32; then
// produced is 0 and out holds unspecified bytes (none past capacity). The memory is deflate()'s
// and inflate()'s; nothing else is allocated.
#ifndef VOST_ZLIB_HPP
#define VOST_ZLIB_HPP

#include "vost/adler32.hpp"
#include "vost/deflate.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/inflate.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN

namespace detail {

// Whether CMF, FLG open a zlib stream this library decodes: compression method 8 (DEFLATE), a
// window of at most 32 KiB (CINFO <= 7), the check bits right ((CMF * 256 + FLG) % 31 == 0) and
// no preset dictionary (FDICT clear). FLEVEL is not looked at.
inline bool zlib_header_valid(std::uint8_t cmf, std::uint8_t flg) {
  return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (unsigned(cmf) << 8 | flg) % 31 == 0 && (flg & 0x20) == 0;
}

}  // namespace detail

inline std::size_t zlib_compress_bound(std::size_t size) { return deflate_bound(size) + 6; }

inline std::size_t zlib_compress(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                 std::size_t size, int level = 6) {
  if (capacity < 6) return 0;
  if (level < 0 || level > 12) level = level < 0 ? 6 : 12;
  const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78;  // CM 8, CINFO 7: a 32 KiB window
  unsigned flg = flevel << 6;
  flg += (31 - (cmf << 8 | flg) % 31) % 31;  // FCHECK
  const std::size_t n = deflate(out + 2, capacity - 6, in, size, level);
  if (n == 0) return 0;
  out[0] = static_cast<std::uint8_t>(cmf);
  out[1] = static_cast<std::uint8_t>(flg);
  detail::store_be32(out + 2 + n, adler32(in, size));
  return n + 6;
}

inline bool zlib_decompress(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in, std::size_t size,
                            std::size_t& produced) {
  produced = 0;
  if (size < 6 || !detail::zlib_header_valid(in[0], in[1])) return false;
  unsigned long written = static_cast<unsigned long>(capacity),
                consumed = static_cast<unsigned long>(size - 2);
  std::uint8_t none = 0;  // a target for a capacity of 0 (a null one would select the counting run)
  if (puff::puff(capacity ? out : &none, &written, in + 2, &consumed) != puff::success) return false;
  if (size - 2 - consumed < 4 || detail::load_be32(in + 2 + consumed) != adler32(out, written)) return false;
  produced = written;
  return true;
}

VOST_NAMESPACE_END

#endif
