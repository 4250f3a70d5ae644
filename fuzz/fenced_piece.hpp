// fuzz/fenced_piece.hpp - one piece of input in a buffer of its own, for the stream targets
// fenced_piece(from, n) copies from[0 .. n) between two bytes that differ from its ends, so that a
// stream that reads before or past the piece it was given reads wrong bytes even without a
// sanitizer (and, under one, outside an exact-size allocation). data() is the copy's first byte.
#ifndef VOST_FUZZ_FENCED_PIECE_HPP
#define VOST_FUZZ_FENCED_PIECE_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class fenced_piece {
 public:
  fenced_piece(const std::uint8_t* from, std::size_t n) : bytes_(new std::uint8_t[n + 2]) {
    if (n) std::memcpy(bytes_.get() + 1, from, n);
    bytes_[0] = static_cast<std::uint8_t>(n ? ~bytes_[1] : 0);
    bytes_[n + 1] = static_cast<std::uint8_t>(n ? ~bytes_[n] : 0);
  }
  const std::uint8_t* data() const { return bytes_.get() + 1; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

#endif
