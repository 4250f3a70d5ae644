// vost/byte_buffer.hpp - bytes handed to the caller, in one owning buffer
// vost::byte_buffer owns one new[] array of size() bytes and releases it with delete[] in its
// destructor, so an entry point that hands out bytes (zip::extract() in its byte_buffer form) can
// give them with their length and without a bare pointer for the caller to free. It is movable,
// not copyable: a move hands the array over and leaves the source empty. Empty means size() 0; a
// default-constructed buffer, a moved-from one, one after release() and the result of a failed
// read are empty with data() null (an empty result, such as an empty ZIP entry, is empty too).
//
// release() hands the array out and leaves the buffer empty; the caller then owns it and frees it
// with delete[] (null when the buffer was empty, so delete[] on it is still right). The adopting
// constructor takes an array from new[] (or null with size 0) and frees it from then on; an array
// from anywhere else (malloc, a vector, the stack) must not be given to it. Nothing here throws.
#ifndef VOST_BYTE_BUFFER_HPP
#define VOST_BYTE_BUFFER_HPP

#include "vost/detail/abi.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN

class byte_buffer {
 public:
  byte_buffer() noexcept = default;
  // Takes over bytes, a new[] array of at least size bytes (null when size is 0).
  byte_buffer(std::uint8_t* bytes, std::size_t size) noexcept : owned(bytes), length(bytes ? size : 0) {}
  ~byte_buffer() { delete[] owned; }

  byte_buffer(const byte_buffer&) = delete;
  byte_buffer& operator=(const byte_buffer&) = delete;
  byte_buffer(byte_buffer&& source) noexcept : owned(source.owned), length(source.length) {
    source.owned = nullptr;
    source.length = 0;
  }
  byte_buffer& operator=(byte_buffer&& source) noexcept {
    if (this != &source) {
      delete[] owned;
      owned = source.owned;
      length = source.length;
      source.owned = nullptr;
      source.length = 0;
    }
    return *this;
  }

  std::uint8_t* data() noexcept { return owned; }
  const std::uint8_t* data() const noexcept { return owned; }
  std::size_t size() const noexcept { return length; }
  bool empty() const noexcept { return length == 0; }

  // Hands out the array (the caller frees it with delete[]; null when empty); the buffer is empty.
  [[nodiscard]] std::uint8_t* release() noexcept {
    std::uint8_t* bytes = owned;
    owned = nullptr;
    length = 0;
    return bytes;
  }

 private:
  std::uint8_t* owned = nullptr;  // from new[], or null
  std::size_t length = 0;         // bytes at owned; 0 whenever owned is null
};

VOST_NAMESPACE_END

#endif
