// vost/detail/gzip/reader.hpp - gzip_reader's member headers, read from pieces
// gzip_header_stream reads a member header (RFC 1952 section 2.3) from bytes handed over in
// pieces, in the order and with the checks of gzip::extract(): the 10 fixed bytes (refused unless
// CM is 8 and no reserved flag bit is set), then FEXTRA, FNAME, FCOMMENT and FHCRC as the flags
// say. It keeps MTIME, the stored name (its first name_limit
// bytes: memory stays fixed however long a name is) and the stored header CRC16; the caller
// computes the CRC over the bytes it handed in before the HCRC field (take() stops there, so the
// bytes of one call are all before it or all in it).
// Internal to vost.
#ifndef VOST_DETAIL_GZIP_READER_HPP
#define VOST_DETAIL_GZIP_READER_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

VOST_NAMESPACE_BEGIN
namespace detail {

struct gzip_header_stream {
  static constexpr std::size_t name_limit = 4095;  // name bytes kept; the rest are read and dropped

  enum class phase : unsigned char { fixed, extra_length, extra, name, comment, hcrc, done, bad };
  phase at = phase::fixed;
  std::uint8_t fixed[10] = {};  // ID1 ID2 CM FLG MTIME(4) XFL OS
  unsigned have = 0;            // bytes of the current fixed-size field read
  std::size_t extra_left = 0;   // FEXTRA bytes still to skip
  std::uint16_t stored_hcrc = 0;
  std::string name;

  void reset() {
    at = phase::fixed;
    have = 0;
    extra_left = 0;
    stored_hcrc = 0;
    name.clear();
  }

  unsigned flags() const { return fixed[3]; }
  std::uint32_t mtime() const { return load_le32(fixed + 4); }
  bool in_hcrc() const { return at == phase::hcrc; }
  bool done() const { return at == phase::done; }
  bool bad() const { return at == phase::bad; }

  // The phase after the one the flags say comes after `after`.
  phase next(phase after) const {
    const unsigned f = flags();
    if (after < phase::extra_length && (f & 0x04)) return phase::extra_length;  // FEXTRA
    if (after < phase::name && (f & 0x08)) return phase::name;                  // FNAME
    if (after < phase::comment && (f & 0x10)) return phase::comment;            // FCOMMENT
    if (after < phase::hcrc && (f & 0x02)) return phase::hcrc;                  // FHCRC
    return phase::done;
  }

  // Takes header bytes from in[0 .. size) and returns how many. Stops when the header is done or
  // refused (bad()), and on reaching the HCRC field.
  std::size_t take(const std::uint8_t* in, std::size_t size) {
    std::size_t p = 0;
    while (p < size) {
      switch (at) {
        case phase::fixed:
          fixed[have++] = in[p++];
          if (have < 10) break;
          have = 0;
          if (fixed[2] != 8 || (fixed[3] & 0xe0) != 0) {  // CM, reserved flags
            at = phase::bad;
            return p;
          }
          at = next(phase::fixed);
          if (at == phase::hcrc || at == phase::done) return p;
          break;
        case phase::extra_length:
          extra_left |= static_cast<std::size_t>(in[p++]) << (8 * have++);
          if (have < 2) break;
          have = 0;
          at = phase::extra;
          break;
        case phase::extra: {
          std::size_t n = size - p < extra_left ? size - p : extra_left;
          p += n;
          extra_left -= n;
          if (extra_left != 0) break;
          at = next(phase::extra);
          if (at == phase::hcrc || at == phase::done) return p;
          break;
        }
        case phase::name:
        case phase::comment: {
          const void* nul = std::memchr(in + p, 0, size - p);
          const std::size_t n =
              nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (in + p)) : size - p;
          if (at == phase::name && name.size() < name_limit)
            name.append(reinterpret_cast<const char*>(in + p),
                        n < name_limit - name.size() ? n : name_limit - name.size());
          p += n;
          if (!nul) break;
          p++;  // the NUL
          at = next(at);
          if (at == phase::hcrc || at == phase::done) return p;
          break;
        }
        case phase::hcrc:
          stored_hcrc = static_cast<std::uint16_t>(stored_hcrc | in[p++] << (8 * have++));
          if (have < 2) break;
          at = phase::done;
          return p;
        case phase::done:
        case phase::bad: return p;
      }
    }
    return p;
  }
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
