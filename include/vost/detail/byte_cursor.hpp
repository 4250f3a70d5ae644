// vost/detail/byte_cursor.hpp - a bounded cursor over bytes from outside, for every reader
// byte_cursor walks data[0..size) from a position. Each read takes 1, 2, 4 or 8 bytes in little- or
// big-endian order, or a pointer to n bytes, and moves past them; skip() and seek() move without
// reading; through() reads up to and past a terminating byte (a C string's NUL). Every operation that would
// need a byte at or past size returns false and changes nothing, neither the position nor its output, so a
// reader can chain reads with && and report one "truncated" at the end. The cursor never owns or copies the
// bytes; the caller keeps them alive. data may be null only when size is 0. Internal to vost.
#ifndef VOST_DETAIL_BYTE_CURSOR_HPP
#define VOST_DETAIL_BYTE_CURSOR_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN
namespace detail {

struct byte_cursor {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;  // never above size

  byte_cursor() = default;
  byte_cursor(const std::uint8_t* data_, std::size_t size_, std::size_t position_ = 0)
      : data(data_), size(size_), position(position_ <= size_ ? position_ : size_) {}

  std::size_t left() const { return size - position; }
  bool has(std::size_t n) const { return n <= size - position; }

  // Moves n bytes on / to position to (which may equal size); false past the end.
  bool skip(std::size_t n) {
    if (!has(n)) return false;
    position += n;
    return true;
  }
  bool seek(std::size_t to) {
    if (to > size) return false;
    position = to;
    return true;
  }

  // Points at the next n bytes and moves past them.
  bool bytes(const std::uint8_t*& at, std::size_t n) {
    if (!has(n)) return false;
    at = data + position;
    position += n;
    return true;
  }

  // Points at the bytes before the next byte equal to end, their count in length, and moves past
  // that byte; false when no such byte is left.
  bool through(std::uint8_t end, const std::uint8_t*& at, std::size_t& length) {
    if (!has(1)) return false;
    const void* found = std::memchr(data + position, end, size - position);
    if (!found) return false;
    at = data + position;
    length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - at);
    position += length + 1;
    return true;
  }

  bool u8(std::uint8_t& v) {
    if (!has(1)) return false;
    v = data[position++];
    return true;
  }
  bool le16(std::uint16_t& v) { return take(v, 2, load_le16); }
  bool le32(std::uint32_t& v) { return take(v, 4, load_le32); }
  bool le64(std::uint64_t& v) { return take(v, 8, load_le64); }
  bool be16(std::uint16_t& v) {
    return take(v, 2, [](const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); });
  }
  bool be32(std::uint32_t& v) { return take(v, 4, load_be32); }

 private:
  template <typename T, typename Load> bool take(T& v, std::size_t n, Load load) {
    if (!has(n)) return false;
    v = load(data + position);
    position += n;
    return true;
  }
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
