// vost/detail/zip/format.hpp - the ZIP format's record signatures, fixed sizes and flags
// Shared by the reader (vost/zip.hpp) and the writer (vost/zip_writer.hpp).
#ifndef VOST_DETAIL_ZIP_FORMAT_HPP
#define VOST_DETAIL_ZIP_FORMAT_HPP

#include "vost/detail/abi.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

// ---- record layouts ------------------------------------------------------------------------------

enum : std::uint32_t {
  zip_local_signature = 0x04034b50,
  zip_central_signature = 0x02014b50,
  zip_end_signature = 0x06054b50,
  zip64_end_signature = 0x06064b50,
  zip64_locator_signature = 0x07064b50,
};
enum : std::size_t {
  zip_local_size = 30,
  zip_central_size = 46,
  zip_end_size = 22,
  zip64_end_size = 56,
  zip64_locator_size = 20,
  zip_comment_most = 65535,
};
enum : std::uint16_t { zip_flag_encrypted = 1, zip_flag_strong = 1 << 6, zip_flag_utf8 = 1 << 11 };

}  // namespace detail
VOST_NAMESPACE_END

#endif
