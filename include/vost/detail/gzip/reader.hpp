// vost/detail/gzip/reader.hpp - gzip member headers (RFC 1952 section 2.3), read from pieces
// gzip_header_stream is the one reader of member headers: gzip::extract() and gzip::decompress()
// hand it a whole header at once, gzip_reader in the pieces its input comes in. It takes the 10
// fixed bytes, then FEXTRA, FNAME, FCOMMENT and FHCRC as the flags say, in that order. Checked
// (the default), it refuses a CM other than 8 and a reserved flag bit (bad()); unchecked, as
// decompress() reads, it only follows the layout. It keeps MTIME, the stored name (its first
// name_limit bytes: memory stays fixed however long a name is; where the whole name lies among
// the header bytes and its length, for a reader that holds them) and the stored header CRC16.
// The CRC16 is compared by the caller, who has the CRC-32 (vost/gzip/reader.hpp): take() stops
// on reaching the HCRC field, so the bytes of one call are all before it or all in it.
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

enum gzip_flag : unsigned {
  FTEXT = 0x01,
  FHCRC = 0x02,
  FEXTRA = 0x04,
  FNAME = 0x08,
  FCOMMENT = 0x10,
  reserved = 0xe0
};

// ID1 ID2, which every member starts with.
constexpr char gzip_signature[] = "\x1f\x8b";
enum : std::size_t { gzip_signature_size = 2 };

struct gzip_header_stream {
  static constexpr std::size_t name_limit = 4095;  // name bytes kept; the rest are read and dropped

  enum class phase : unsigned char { fixed, extra_length, extra, name, comment, hcrc, done, bad };
  phase at = phase::fixed;
  bool checked = true;          // CM and the reserved flag bits are refused
  std::uint8_t fixed[10] = {};  // ID1 ID2 CM FLG MTIME(4) XFL OS
  unsigned have = 0;            // bytes of the current fixed-size field read
  std::size_t extra_left = 0;   // FEXTRA bytes still to skip
  std::uint16_t stored_hcrc = 0;
  std::string name;             // the name's first name_limit bytes
  std::size_t taken = 0;        // header bytes taken so far
  std::size_t name_start = 0;   // where the name begins among them, once the name phase began
  std::size_t name_length = 0;  // its length so far, every byte counted, NUL excluded
  bool has_name = false;        // the name's NUL was read

  void reset(bool checked_ = true) { *this = gzip_header_stream(checked_); }
  gzip_header_stream() = default;
  explicit gzip_header_stream(bool checked_) : checked(checked_) {}

  unsigned flags() const { return fixed[3]; }
  std::uint32_t mtime() const { return load_le32(fixed + 4); }
  bool in_hcrc() const { return at == phase::hcrc; }
  bool done() const { return at == phase::done; }
  bool bad() const { return at == phase::bad; }
  void refuse() { at = phase::bad; }

  // Takes header bytes from in[0 .. size) and returns how many. Stops when the header is done or
  // refused (bad()), and on reaching the HCRC field.
  std::size_t take(const std::uint8_t* in, std::size_t size) {
    const std::size_t k = take_some(in, size);
    taken += k;
    return k;
  }

 private:
  // The phase after the one the flags say comes after `after`.
  phase next(phase after) const {
    const unsigned f = flags();
    if (after < phase::extra_length && (f & FEXTRA)) return phase::extra_length;
    if (after < phase::name && (f & FNAME)) return phase::name;
    if (after < phase::comment && (f & FCOMMENT)) return phase::comment;
    if (after < phase::hcrc && (f & FHCRC)) return phase::hcrc;
    return phase::done;
  }
  // Moves to the field after `after`, the next unread byte being in[p]; true when take() stops
  // there (the end of the header, or the HCRC field).
  bool advance(phase after, std::size_t p) {
    at = next(after);
    if (at == phase::name) name_start = taken + p;
    return at == phase::hcrc || at == phase::done;
  }

  std::size_t take_some(const std::uint8_t* in, std::size_t size) {
    std::size_t p = 0;
    while (p < size) {
      switch (at) {
        case phase::fixed:
          fixed[have++] = in[p++];
          if (have < 10) break;
          have = 0;
          if (checked && (fixed[2] != 8 || (fixed[3] & reserved) != 0)) {  // CM, reserved flags
            at = phase::bad;
            return p;
          }
          if (advance(phase::fixed, p)) return p;
          break;
        case phase::extra_length:
          extra_left |= static_cast<std::size_t>(in[p++]) << (8 * have++);
          if (have < 2) break;
          have = 0;
          at = phase::extra;
          if (extra_left == 0 && advance(phase::extra, p)) return p;  // XLEN 0: nothing to skip
          break;
        case phase::extra: {
          std::size_t n = size - p < extra_left ? size - p : extra_left;
          p += n;
          extra_left -= n;
          if (extra_left != 0) break;
          if (advance(phase::extra, p)) return p;
          break;
        }
        case phase::name:
        case phase::comment: {
          const void* nul = std::memchr(in + p, 0, size - p);
          const std::size_t n =
              nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (in + p)) : size - p;
          if (at == phase::name) {
            if (name.size() < name_limit)
              name.append(reinterpret_cast<const char*>(in + p),
                          n < name_limit - name.size() ? n : name_limit - name.size());
            name_length += n;
            has_name = nul != nullptr;
          }
          p += n;
          if (!nul) break;
          p++;  // the NUL
          if (advance(at, p)) return p;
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
