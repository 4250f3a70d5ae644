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

// ==== zlib_inflate_stream: a zlib stream in pieces ====
// zlib_inflate_stream is zlib_decompress() for a stream handed over in pieces: run(in, size, out,
// capacity) has inflate_stream's shape and promises (pieces cut anywhere, the window and state
// inside the object, movable and not copyable), over the 2-byte header, the raw DEFLATE stream
// and the big-endian Adler-32 after it. Its states:
//   more_input, more_output  as inflate_stream's (a stream cut short stays at more_input)
//   done          the Adler-32 matched every byte produced; consumed ends right after it, so the
//                 bytes that follow are not taken
//   bad_header    CMF/FLG refused by detail::zlib_header_valid()
//   bad_data      the DEFLATE stream failed; code is puff()'s, as inflate_stream reports it
//   bad_checksum  the Adler-32 does not match the output (handed out already, as it came)
// After a final state run() takes nothing and returns it again; reset() starts a new stream.
struct zlib_inflate_stream {
  enum class status { more_input, more_output, done, bad_header, bad_data, bad_checksum };
  struct result {
    status state;
    std::size_t consumed, produced;
    int code;  // puff()'s result code, on bad_data
  };

  result run(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity) {
    result r{status::more_input, 0, 0, 0};
    for (;;) {
      switch (at_) {
        case part::header:
          if (!gather(in, size, r.consumed, 2)) return r;
          if (!detail::zlib_header_valid(field_[0], field_[1])) return finish(r, status::bad_header);
          at_ = part::body;
          have_ = 0;
          break;
        case part::body: {
          const inflate_stream::result d =
              raw_.run(in + r.consumed, size - r.consumed, out + r.produced, capacity - r.produced);
          adler_ = adler32(out + r.produced, d.produced, adler_);
          r.consumed += d.consumed;
          r.produced += d.produced;
          if (d.state == inflate_stream::status::bad_data) {
            code_ = d.code;
            return finish(r, status::bad_data);
          }
          if (d.state != inflate_stream::status::done) {
            r.state =
                d.state == inflate_stream::status::more_input ? status::more_input : status::more_output;
            return r;
          }
          at_ = part::trailer;
          break;
        }
        case part::trailer:
          if (!gather(in, size, r.consumed, 4)) return r;
          return finish(r, detail::load_be32(field_) == adler_ ? status::done : status::bad_checksum);
        case part::ended:
          r.state = final_;
          r.code = code_;
          return r;
      }
    }
  }

  // Starts a new stream.
  void reset() {
    raw_.reset();
    at_ = part::header;
    have_ = 0;
    adler_ = 1;
    code_ = 0;
  }

 private:
  enum class part : unsigned char { header, body, trailer, ended };

  // Whether the n bytes of a header or trailer field are in field_, taking what they need of
  // in[consumed .. size).
  bool gather(const std::uint8_t* in, std::size_t size, std::size_t& consumed, unsigned n) {
    while (have_ < n) {
      if (consumed == size) return false;
      field_[have_++] = in[consumed++];
    }
    return true;
  }
  result finish(result r, status s) {
    at_ = part::ended;
    final_ = s;
    r.state = s;
    r.code = s == status::bad_data ? code_ : 0;
    if (s != status::bad_data) code_ = 0;
    return r;
  }

  inflate_stream raw_;
  part at_ = part::header;
  status final_ = status::done;  // the state once ended
  std::uint8_t field_[4] = {};   // the header or trailer bytes gathered so far
  unsigned have_ = 0;
  std::uint32_t adler_ = 1;  // of the bytes produced so far
  int code_ = 0;
};

VOST_NAMESPACE_END

#endif
