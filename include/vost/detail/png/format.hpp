// vost/detail/png/format.hpp - the constants the PNG reader and writer share
// png_signature: the eight bytes every PNG file starts with. png_colour: the colour types of IHDR.
// png_type("IHDR"): a chunk type as the big-endian word the file holds.
// Internal to vost (vost/png/reader.hpp and vost/png/writer.hpp).
#ifndef VOST_DETAIL_PNG_FORMAT_HPP
#define VOST_DETAIL_PNG_FORMAT_HPP

#include "vost/detail/abi.hpp"

#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

inline constexpr std::uint8_t png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

enum png_colour : unsigned { png_grey = 0, png_rgb = 2, png_palette = 3, png_grey_alpha = 4, png_rgba = 6 };

inline std::uint32_t png_type(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
