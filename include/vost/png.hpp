// vost/png.hpp - PNG reader and writer (the W3C/ISO 15948 format): every colour type, depth and interlace
// The whole of PNG in one include:
//   vost/png/reader.hpp   png_decode(), png_load(), png_status and png_message(): a PNG held in
//                         memory or in a file into a vost::image, every failure a status
//   vost/png/writer.hpp   png_encode(), png_save(), png_layout: any image in the smallest PNG
//                         layout that holds it exactly (grey, palette, RGB, with or without
//                         alpha, 1 to 16 bits) or in its own, into a new[] array, a
//                         vost::byte_buffer or a file written through a temporary
// Both share the row filters of vost/detail/png/filters.hpp, which run SSE2 kernels
// (vost/detail/x86/png.hpp) when the processor has them, and the plain loops elsewhere.
#ifndef VOST_PNG_HPP
#define VOST_PNG_HPP

#include "vost/png/reader.hpp"
#include "vost/png/writer.hpp"

#endif
