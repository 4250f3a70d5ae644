// vost/detail/reader.hpp - what every reader of outside bytes shares
// The gzip, PNG, BMP and ZIP readers are built from the same parts, so they check, fail and
// explain themselves alike:
//   byte_cursor                       bounded reads over the input (detail/byte_cursor.hpp)
//   open_regular, read_at, load_file  files opened, read at 64-bit positions and loaded whole with
//                                     a limit (detail/read_file.hpp)
//   signature_status()                whether a short input is a cut-off file of the format
//                                     ("truncated") or another kind of file ("not this format")
//   reader_text                       the message texts that several readers' statuses share, so
//                                     one failure reads the same whichever reader reports it
// Internal to vost.
#ifndef VOST_DETAIL_READER_HPP
#define VOST_DETAIL_READER_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/byte_cursor.hpp"
#include "vost/detail/read_file.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

// Whether in[0..n) begins like the signature[0..length): all of it when n >= length, else the n
// bytes there are. False for an empty input, which starts like nothing.
inline bool starts_like(const std::uint8_t* in, std::size_t n, const char* signature, std::size_t length) {
  if (n == 0) return false;
  for (std::size_t i = 0; i < n && i < length; i++)
    if (in[i] != static_cast<std::uint8_t>(signature[i])) return false;
  return true;
}

// What an input that failed a reader's first test says of itself: truncated when in[0..n) begins
// like (a prefix of) signature[0..length), else foreign ("not this format"). An empty input is
// foreign. The signature is given with its length, as it may hold zero bytes.
template <class Status> Status signature_status(const std::uint8_t* in, std::size_t n, const char* signature,
                                                std::size_t length, Status truncated, Status foreign) {
  return starts_like(in, n, signature, length) ? truncated : foreign;
}

// Texts shared by the message functions of the readers, one per failure they have in common.
struct reader_text {
  static constexpr const char* ok = "ok";
  static constexpr const char* unreadable = "cannot read the file";
  static constexpr const char* truncated = "unexpected end of input";
  static constexpr const char* bad_data = "invalid compressed data";
  static constexpr const char* bad_crc = "CRC-32 mismatch";
  static constexpr const char* too_large_image = "image larger than the limit";
  static constexpr const char* unknown = "unknown status";
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
