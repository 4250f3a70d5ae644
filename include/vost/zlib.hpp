// vost/zlib.hpp - zlib streams (RFC 1950): a 2-byte header, raw DEFLATE, the Adler-32 of the data
// Both entries work between caller-supplied buffers that lie whole in memory; nothing is kept
// between calls. zlib_deflate_stream and zlib_inflate_stream, at the end of this header, write and
// decode a stream piece by piece.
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
//
// For readers of formats that carry a zlib stream (PNG): detail::zlib_into(in, size, out, guess,
// limit) decodes the zlib stream at the start of in[0..size) onto the end of an inflate_output
// (detail/inflate/into.hpp), with inflate_into()'s guess and limit, and reports a zlib_status in
// the order the stream is checked (see zlib_result); on failure out.length is unchanged.
// zlib_decompress() shares its framing (zlib_unwrap()), decoding into the caller's buffer instead.
#ifndef VOST_ZLIB_HPP
#define VOST_ZLIB_HPP

#include "vost/adler32.hpp"
#include "vost/deflate.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/inflate/into.hpp"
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

// What zlib_into() found, in the order it checks: the header (2 bytes), the DEFLATE stream, the
// Adler-32 (4 bytes, big-endian) of its output.
enum class zlib_status {
  ok,
  truncated,    // the input ends before the header or inside the DEFLATE stream (or a stored
                // block's LEN/NLEN do not check out)
  bad_header,   // zlib_header_valid() refuses it
  bad_data,     // any other DEFLATE error
  too_large,    // the stream decodes to more than limit bytes
  no_adler32,   // the stream decoded, but fewer than 4 bytes follow it
  bad_adler32,  // the stream decoded, and the Adler-32 after it does not match its output
};

struct zlib_result {
  zlib_status status = zlib_status::ok;
  std::size_t consumed = 0;  // ok: the zlib stream's length, header to Adler-32; else the bytes
                             // read before the stop (0 for the header's failures)
  std::size_t produced = 0;  // ok, no_adler32, bad_adler32: the DEFLATE stream's output length;
                             // otherwise what inflate_into() reports for it
  int code = 0;              // the DEFLATE decoder's puff::result (0 for the header's failures)
};

// The framing of a zlib stream at in[0 .. size) around a raw decoder: decode(stream, n, output)
// decodes the DEFLATE stream at stream[0 .. n), points output at its bytes and returns its
// inflate_result. Checks the header before and the Adler-32 after.
template <typename Decode>
zlib_result zlib_unwrap(const std::uint8_t* in, std::size_t size, Decode&& decode) {
  zlib_result r;
  if (size < 2) {
    r.status = zlib_status::truncated;
    return r;
  }
  if (!zlib_header_valid(in[0], in[1])) {
    r.status = zlib_status::bad_header;
    return r;
  }
  const std::uint8_t* output = nullptr;
  const inflate_result stream = decode(in + 2, size - 2, output);
  r.consumed = 2 + stream.consumed;
  r.produced = stream.produced;
  r.code = stream.code;
  if (stream.status != inflate_status::ok) {
    r.status = stream.status == inflate_status::truncated   ? zlib_status::truncated
               : stream.status == inflate_status::too_large ? zlib_status::too_large
                                                            : zlib_status::bad_data;
    return r;
  }
  if (size - r.consumed < 4) {
    r.status = zlib_status::no_adler32;
    return r;
  }
  if (load_be32(in + r.consumed) != adler32(output, stream.produced)) {
    r.status = zlib_status::bad_adler32;
    return r;
  }
  r.consumed += 4;
  return r;
}

// Decodes the zlib stream at the start of in[0 .. size) onto the end of out; see the opening
// comment. PNG passes guess = limit = the exact image size.
inline zlib_result zlib_into(const std::uint8_t* in, std::size_t size, inflate_output& out, std::size_t guess,
                             std::size_t limit) {
  const zlib_result r =
      zlib_unwrap(in, size, [&](const std::uint8_t* stream, std::size_t n, const std::uint8_t*& output) {
        const inflate_result raw = inflate_into(stream, n, out, guess, limit);
        output = out.bytes.get() + (out.length - (raw.status == inflate_status::ok ? raw.produced : 0));
        return raw;
      });
  // The DEFLATE stream decoded but its Adler-32 failed: its output is not handed on.
  if (r.status == zlib_status::no_adler32 || r.status == zlib_status::bad_adler32) out.length -= r.produced;
  return r;
}

}  // namespace detail

namespace detail {

// The two header bytes vost writes for a level (0 to 12): CM 8, CINFO 7 (a 32 KiB window), no
// dictionary, FLEVEL as zlib sets it (0 for levels 0-1, 1 for 2-5, 2 for 6, 3 above).
inline void zlib_write_header(std::uint8_t* out, int level) {
  const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78;  // CM 8, CINFO 7: a 32 KiB window
  unsigned flg = flevel << 6;
  flg += (31 - (cmf << 8 | flg) % 31) % 31;  // FCHECK
  out[0] = static_cast<std::uint8_t>(cmf);
  out[1] = static_cast<std::uint8_t>(flg);
}

}  // namespace detail

inline std::size_t zlib_compress_bound(std::size_t size) { return deflate_bound(size) + 6; }

inline std::size_t zlib_compress(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                 std::size_t size, int level = 6) {
  if (capacity < 6) return 0;
  if (level < 0 || level > 12) level = level < 0 ? 6 : 12;
  const std::size_t n = deflate(out + 2, capacity - 6, in, size, level);
  if (n == 0) return 0;
  detail::zlib_write_header(out, level);
  detail::store_be32(out + 2 + n, adler32(in, size));
  return n + 6;
}

// zlib_deflate_stream is deflate_stream (deflate.hpp) in zlib framing, for programs that write
// zlib streams larger than memory: the same run(in, size, out, capacity, mode), flushes, result
// and memory, with zlib_compress()'s header handed out first and the Adler-32 of everything
// consumed after the DEFLATE stream ends; done once its last byte is out. reset() starts a new
// stream (header and all). Movable, not copyable.
struct zlib_deflate_stream {
  using flush = deflate_stream::flush;
  using result = deflate_stream::result;

  explicit zlib_deflate_stream(int level = 6) : raw(level) {
    detail::zlib_write_header(frame, level < 0 ? 6 : level > 12 ? 12 : level);
  }

  result run(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity,
             flush mode = flush::none) {
    result r{0, 0, false};
    if (!pour(out, capacity, r.produced)) return r;  // the header first
    if (!raw_done) {
      const result d = raw.run(in, size, out + r.produced, capacity - r.produced, mode);
      adler = adler32(in, d.consumed, adler);
      r.consumed = d.consumed;
      r.produced += d.produced;
      if (!d.done) return r;
      raw_done = true;
      detail::store_be32(frame + 2, adler);
    }
    r.done = pour(out, capacity, r.produced);  // the Adler-32
    return r;
  }

  void reset() {
    raw.reset();
    adler = 1;
    raw_done = false;
    handed = 0;
  }

 private:
  deflate_stream raw;
  std::uint8_t frame[6];    // the header, then the Adler-32 once the DEFLATE stream is done
  unsigned handed = 0;      // bytes of frame handed out
  std::uint32_t adler = 1;  // of the input consumed
  bool raw_done = false;

  // Hands out frame up to its header (or, once the DEFLATE stream is done, its Adler-32); true
  // when all of it is out.
  bool pour(std::uint8_t* out, std::size_t capacity, std::size_t& produced) {
    const unsigned stop = raw_done ? 6 : 2;
    while (handed < stop && produced < capacity) out[produced++] = frame[handed++];
    return handed == stop;
  }
};

inline bool zlib_decompress(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in, std::size_t size,
                            std::size_t& produced) {
  produced = 0;
  if (size < 6) return false;
  std::uint8_t none = 0;  // a target for a capacity of 0 (a null one would select the counting run)
  const detail::zlib_result r = detail::zlib_unwrap(
      in, size, [&](const std::uint8_t* stream, std::size_t n, const std::uint8_t*& output) {
        output = out;
        return detail::inflate_run_at(stream, n, capacity ? out : &none, capacity, 0);
      });
  if (r.status != detail::zlib_status::ok) return false;
  produced = r.produced;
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
