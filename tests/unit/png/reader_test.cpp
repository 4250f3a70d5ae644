/*
 * Tests PNG decoding against libpng, against hand-built files and against pixels known by value.
 * Well-formed files come from libpng through a recipe and random_rows(), and are compared with
 * libpng's own reading. Files libpng would not write are assembled by chunk(), ihdr(), zlib_of()
 * and png_of(), then altered by flipped() or split_idat(). damage_cases() pairs such files with
 * the status each must give, and two tests draw on that table. Decoding mostly runs over an
 * exact-size copy, so that reading past the end shows up.
 */
#include <vost/png/reader.hpp>

#include <vost/detail/dispatch.hpp>
#include <vost/detail/png/filters.hpp>

#include "support/png_checks.hpp"
#include "support/png_reference.hpp"
#include "support/reader_checks.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::png_status;
using vost_test::expect_same_pixels;

// ---- A small PNG writer: chunks from fields, for files libpng would not write ----
void put_be32(bytes& b, std::uint32_t v) {
  // Most significant byte first, as PNG stores its integers: 0x12345678 is appended as 12 34 56
  // 78.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Builds one complete chunk: 4 bytes of length, 4 of type, the data, then the CRC. Neither type
// nor length is checked, so the tests can also build chunks a reader must refuse.
bytes chunk(const char* type, const bytes& data) {
  // Length and type written into a sized vector, the data copied after them: g++ -O3 warns
  // (-Wstringop-overflow) about paths of vector::insert after push_back that cannot run.
  bytes c(8 + data.size());
  // The length field counts the data alone, without the type or the CRC: an empty chunk has length
  // 0 and takes 12 bytes in all.
  for (int n = 0; n < 4; n++) c[n] = static_cast<std::uint8_t>(data.size() >> (24 - 8 * n));
  std::copy(type, type + 4, c.data() + 4);
  std::copy(data.begin(), data.end(), c.data() + 8);
  // The CRC covers the type and the data but not the length, so it starts with the four type bytes
  // and carries on over the data.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));  // zlib gives 0 for null
  put_be32(c, static_cast<std::uint32_t>(crc));
  return c;
}

// Writes the fields unchecked, so that bad sizes, depths and methods can be tested under a correct
// CRC. The parameters put interlace before compression and filter because it is set more often; in
// the chunk it is the last byte.
bytes ihdr(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0,
           int compression = 0, int filter = 0) {
  bytes d;
  put_be32(d, width);
  put_be32(d, height);
  for (int v : {depth, colour, compression, filter, interlace}) d.push_back(static_cast<std::uint8_t>(v));
  return chunk("IHDR", d);
}

bytes zlib_of(const bytes& raw) {
  // compress2() takes the room available in length and leaves the bytes written there.
  // compressBound() gives enough room for the worst case, and the vector is cut to the real size
  // afterwards.
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  bytes out(length);
  compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(length);
  return out;
}

// Joins the signature and the chunks just as given, so a caller can leave out, repeat or reorder
// chunks at will.
bytes png_of(std::initializer_list<bytes> chunks) {
  bytes f(vost::detail::png_signature, vost::detail::png_signature + 8);
  for (const bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  return f;
}

// iend and base_rows must stay above base: namespace-scope objects in one source file are
// initialised in order of definition, and base is built from both.
const bytes iend = chunk("IEND", {});

bytes idat_of(const bytes& raw) { return chunk("IDAT", zlib_of(raw)); }

// A 3 x 2 RGB image, each row filtered with None: the base the damaged files start from.
const bytes base_rows = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// Each row of base_rows is 10 bytes, a filter type of 0 and three RGB pixels, so two rows make 20
// bytes.
const bytes base = png_of({ihdr(3, 2, 8, 2), chunk("IDAT", zlib_of(base_rows)), iend});

// The chunk of the given type in a file (its length field first), or npos.
std::size_t find_chunk(const bytes& f, const char* type) {
  // Starts after the 8-byte signature and goes on while a smallest chunk, 12 bytes, still fits.
  // The lengths are taken as they stand, so f should be well formed up to the chunk sought.
  for (std::size_t p = 8; p + 12 <= f.size();) {
    const std::uint32_t length = vost::detail::load_be32(f.data() + p);
    if (std::memcmp(f.data() + p + 4, type, 4) == 0) return p;
    p += 12 + length;
  }
  return std::string::npos;
}

// The file with its IDAT data cut into chunks of at most piece bytes, an empty IDAT between each two.
bytes split_idat(const bytes& f, std::size_t piece) {
  // Collects the data of the IDAT chunks in stream and copies the signature and the other chunks
  // to out. The new IDAT chunks then go in where the old ones stood, with their CRCs made anew by
  // chunk().
  bytes stream, out(f.begin(), f.begin() + 8);
  std::size_t first = 0;
  for (std::size_t p = 8; p < f.size();) {
    const std::uint32_t length = vost::detail::load_be32(f.data() + p);
    const bool idat = std::memcmp(f.data() + p + 4, "IDAT", 4) == 0;
    if (idat) {
      // Remembers where in out the first IDAT data stood, so that chunks before it stay before and
      // those after it, such as IEND, stay after.
      if (stream.empty()) first = out.size();
      stream.insert(stream.end(), f.begin() + p + 8, f.begin() + p + 8 + length);
    } else {
      out.insert(out.end(), f.begin() + p, f.begin() + p + 12 + length);
    }
    p += 12 + length;
  }
  bytes chunks;
  // The last piece may be shorter: 10 bytes in pieces of 4 give 4, 4 and 2. An empty IDAT follows
  // the last piece too.
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const bytes c =
        chunk("IDAT", bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + piece)));
    chunks.insert(chunks.end(), c.begin(), c.end());
    const bytes empty = chunk("IDAT", {});
    chunks.insert(chunks.end(), empty.begin(), empty.end());
  }
  out.insert(out.begin() + first, chunks.begin(), chunks.end());
  return out;
}

// Random packed rows for recipe: half the rows from six repeated colours (so colour keys match), the
// rest random samples; palette indices below the palette's entries.
bytes random_rows(const vost_test::png_recipe& recipe, std::mt19937& rng) {
  // At depth 8 a sample is one byte, so the row's bytes divided by the width give the channels: 3
  // for RGB, 1 for a palette index. At the recipe's own depth a pixel could be less than a byte.
  vost_test::png_recipe one_byte = recipe;
  one_byte.depth = 8;
  const int channels = static_cast<int>(png_recipe_row_bytes(one_byte) / recipe.width);
  // The number of values a sample can take. For a palette image it is the number of entries, 3
  // bytes each, so the recipe's palette must be filled before this call.
  const unsigned top = recipe.colour == PNG_COLOR_TYPE_PALETTE
                           ? static_cast<unsigned>(recipe.palette.size() / 3)
                           : 1u << recipe.depth;
  // The distribution includes both ends, hence top - 1.
  std::uniform_int_distribution<unsigned> sample(0, top - 1);
  std::vector<unsigned> colours(6 * channels);
  for (unsigned& v : colours) v = sample(rng);
  const std::size_t row_bytes = png_recipe_row_bytes(recipe);
  // The bytes must start at zero: samples under 8 bits are merged in with |=, and the unused bits
  // at the end of a row stay 0.
  bytes rows(row_bytes * recipe.height, 0);
  for (unsigned y = 0; y < recipe.height; y++) {
    std::size_t bit = 0;
    for (unsigned x = 0; x < recipe.width; x++) {
      const unsigned pick = rng() % 6;
      for (int c = 0; c < channels; c++, bit += recipe.depth) {
        // Even rows repeat the six colours and odd rows are random. Row 0 is even, so a key taken
        // from its first pixel is likely to match other pixels as well.
        const unsigned v = y % 2 ? sample(rng) : colours[pick * channels + c];
        if (recipe.depth == 16) {
          rows[y * row_bytes + bit / 8] = static_cast<std::uint8_t>(v >> 8);
          rows[y * row_bytes + bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else {
          // Packs samples from the high bits down. At depth 2 the second sample has bit = 2 and is
          // shifted by 8 - 2 - 2 = 4, into bits 5 and 4; at depth 8 the shift is 0.
          rows[y * row_bytes + bit / 8] |= static_cast<std::uint8_t>(v << (8 - recipe.depth - bit % 8));
        }
      }
    }
  }
  return rows;
}

// png_decode() over an exact-size copy of file (a read past its end is a heap overflow).
png_status decode_exact(const bytes& file, vost::image& img, std::uint64_t max_pixels = 1ull << 28) {
  return vost_test::read_exact(file, [&](const std::uint8_t* data, std::size_t size) {
    return vost::png_decode(data, size, img, max_pixels);
  });
}

// The last entry allows libpng to choose among the filters row by row, so one file can mix them.
const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                       PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};

// Every colour type and depth, both interlaces, each filter alone and all of them, with and
// without tRNS, at sizes where Adam7 passes are empty and rows end inside a byte.
TEST(png, matches_libpng_on_every_form) {
  std::mt19937 rng(28);
  // A 1 x 1 image leaves Adam7 passes 2 to 7 empty, and a width of 3 leaves pass 2 empty, which
  // starts at column 4. At 1 bit, widths 13 and 37 leave 3 unused bits in the last byte of a row.
  const unsigned sizes[][2] = {{1, 1}, {3, 5}, {13, 9}, {37, 19}};
  int files = 0;
  for (const vost_test::png_form& f : vost_test::png_forms) {
    for (int depth : f.depths) {
      for (bool interlace : {false, true}) {
        for (int filter : filters) {
          for (bool trns : {false, true}) {
            // tRNS is not allowed in the colour types that carry a full alpha channel.
            if (trns && (f.colour & PNG_COLOR_MASK_ALPHA)) continue;
            for (const auto& size : sizes) {
              vost_test::png_recipe recipe;
              recipe.width = size[0];
              recipe.height = size[1];
              recipe.depth = depth;
              recipe.colour = f.colour;
              recipe.interlace = interlace;
              recipe.filters = filter;
              if (f.colour == PNG_COLOR_TYPE_PALETTE) {
                // A full palette, or one short of it so some entries have no tRNS alpha.
                const unsigned entries = (1u << depth) - (trns ? 1 : 0);
                for (unsigned i = 0; i < 3 * entries; i++)
                  recipe.palette.push_back(static_cast<std::uint8_t>(rng()));
                // One alpha fewer than there are entries: at depth 2 that is 3 entries and 2
                // alphas. At depth 1 it is 1 entry and no alpha, so the recipe's trns stays empty.
                if (trns)
                  for (unsigned i = 0; i + 1 < entries; i++)
                    recipe.trns.push_back(static_cast<std::uint8_t>(rng()));
              }
              // After the palette is filled, because random_rows() takes the range of the indices
              // from its size.
              bytes rows = random_rows(recipe, rng);
              if (trns && f.colour != PNG_COLOR_TYPE_PALETTE) {
                // The key is the first pixel's colour.
                const int channels = f.colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
                for (int c = 0; c < channels; c++) {
                  // The first sample sits in the high bits of its byte, so 4-bit 0x9 in 0x95 comes
                  // out by a shift of 4. The key is stored as two bytes per channel at any depth,
                  // here 0 and 9.
                  unsigned v = depth == 16 ? rows[2 * c] << 8 | rows[2 * c + 1] : rows[c] >> (8 - depth);
                  recipe.trns.push_back(static_cast<std::uint8_t>(v >> 8));
                  recipe.trns.push_back(static_cast<std::uint8_t>(v));
                }
              }
              const bytes file = vost_test::libpng_write(recipe, rows);
              SCOPED_TRACE("colour " + std::to_string(f.colour) + " depth " + std::to_string(depth) +
                           (interlace ? " interlaced" : "") + " filter " + std::to_string(filter) +
                           (trns ? " tRNS" : "") + " size " + std::to_string(size[0]) + "x" +
                           std::to_string(size[1]));
              ASSERT_FALSE(file.empty());
              // Starts as an empty 8-bit grey image, so the format compared below has to come from
              // the decoder.
              vost::image img(false, 8, 0, 0, 0, 0xff);
              ASSERT_EQ(decode_exact(file, img), png_status::ok);
              expect_same_pixels(img, vost_test::libpng_read(file.data(), file.size()));
              files++;
            }
          }
        }
      }
    }
  }
  // Guards the loops themselves: if the tables of forms shrank or a condition skipped too much,
  // the test would otherwise pass with little checked.
  EXPECT_GT(files, 800);
}

// IDAT in one chunk, in libpng's chunks, in chunks of one byte with empty ones between: one image.
TEST(png, idat_split_anywhere_decodes_alike) {
  std::mt19937 rng(7);
  vost_test::png_recipe recipe;
  recipe.width = 61;
  recipe.height = 23;
  recipe.colour = PNG_COLOR_TYPE_RGB_ALPHA;
  recipe.interlace = true;
  // A small chunk size makes libpng split the stream itself, so the input of split_idat() already
  // has its data in several chunks.
  recipe.idat_size = 100;
  const bytes file = vost_test::libpng_write(recipe, random_rows(recipe, rng));
  const vost_test::rgba_pixels ref = vost_test::libpng_read(file.data(), file.size());
  // Pieces of 1 byte part even the zlib header and the checksum. 1 << 20 is more than the whole
  // stream, whose pixels take 61 * 23 * 4 = 5612 bytes, so it gives a single chunk with data.
  for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(1) << 20}) {
    SCOPED_TRACE(piece);
    vost::image img(false, 8, 0, 0, 0, 0xff);
    ASSERT_EQ(decode_exact(split_idat(file, piece), img), png_status::ok);
    expect_same_pixels(img, ref);
  }
}

TEST(png, every_prefix_is_truncated) {
  // Interlaced, 4 x 3 at 2 bits. Passes 1, 4, 5, 6 and 7 have 1, 1, 1, 2 and 1 rows, each a filter
  // byte and one byte of pixels, which makes the 12 zero bytes.
  const bytes palette = png_of({ihdr(4, 3, 2, 3, 1), chunk("PLTE", {1, 2, 3, 4, 5, 6}),
                                chunk("tEXt", {'a', 0, 'b'}), idat_of(bytes(12, 0)), iend});
  for (const bytes* f : {&base, &palette}) {
    vost::image probe(false, 8, 0, 0, 0, 0xff);
    // The whole file must decode first; only then does a failing prefix show that the cut was the
    // cause.
    ASSERT_EQ(vost::png_decode(f->data(), f->size(), probe), png_status::ok);
    vost_test::expect_each_prefix(
        *f,
        [](const std::uint8_t* d, std::size_t n) {
          vost::image img(false, 8, 0, 0, 0, 0xff);
          const png_status s = vost::png_decode(d, n, img);
          // No buffer may be left behind in an image that had none before the failed decode.
          EXPECT_EQ(img.data, nullptr);
          return s;
        },
        [](std::size_t n) { return n == 0 ? png_status::not_png : png_status::truncated; });
  }
}

// A file with one byte changed at offset (counted from the start of the named chunk's type, or of
// the file when chunk is null).
bytes flipped(const bytes& f, const char* type, std::size_t offset, std::uint8_t x = 1) {
  bytes d = f;
  // Offsets 0 to 3 of a named chunk are its type, data starts at 4 and the CRC follows the data.
  // For IHDR, with 13 data bytes, offset 17 is the first CRC byte. The chunk must be in the file,
  // as the search result is used directly.
  d[(type ? find_chunk(f, type) + 4 : 0) + offset] ^= x;
  return d;
}

// One file and the status it must give. max_pixels has a default, so only the rows about limits
// spell it out.
struct damage_case {
  const char* name;
  bytes file;
  png_status status;
  std::uint64_t max_pixels = 1ull << 28;
};

// Builds the table afresh on each call. Each damaged stream is put into a chunk with a correct
// CRC, so the reader gets past the chunk check and has to find the fault in the stream itself.
std::vector<damage_case> damage_cases() {
  const bytes good_idat = idat_of(base_rows);
  bytes z = zlib_of(base_rows);
  bytes bad_adler = z, preset = z, bad_method = z, long_window = z, cut_adler = z;
  bad_adler.back() ^= 1;
  // Sets the preset dictionary flag, then lowers the second byte until the header is a multiple of
  // 31 again. From 78 da the flag gives 78 fa, remainder 1, and so 78 f9, which still has the flag
  // set.
  preset[1] |= 0x20;
  preset[1] = static_cast<std::uint8_t>(preset[1] - (preset[0] * 256 + preset[1]) % 31);
  bad_method[0] = 0x79;  // CM 9
  // Makes the check bits right, so that only the method is wrong: 0x79 * 256 leaves 7 modulo 31,
  // and the second byte becomes 24.
  bad_method[1] = static_cast<std::uint8_t>(31 - (0x79 * 256) % 31);
  long_window[0] = 0x88;  // CINFO 8: a 64 KiB window
  // The same for the window size: 0x88 * 256 leaves 3 modulo 31, so the second byte becomes 28.
  long_window[1] = static_cast<std::uint8_t>(31 - (0x88 * 256) % 31);
  cut_adler.pop_back();
  // After the zlib header and the block's first byte come the length 20 and its complement, 235
  // and 255, low byte first. There is no Adler-32 yet; stored_adler gets one below.
  bytes stored = {0x78, 0x01, 0x01, 20, 0, 255 - 20, 255};  // a stored block, BFINAL set
  stored.insert(stored.end(), base_rows.begin(), base_rows.end());
  // stored_cut ends with 17 of the 20 bytes its block announces.
  bytes stored_cut(stored.begin(), stored.end() - 3), stored_adler = stored;
  put_be32(stored_adler, static_cast<std::uint32_t>(adler32(1, base_rows.data(), 20)));
  // Changes the lowest check bit alone, so the method and window stay valid but the header is no
  // longer a multiple of 31.
  bytes check_bits = z;
  check_bits[1] ^= 1;
  bytes filter5 = base_rows;
  // Byte 10 is the filter type of the second row; the types defined are 0 to 4.
  filter5[10] = 5;
  bytes short_rows(base_rows.begin(), base_rows.end() - 1), long_rows = base_rows;
  long_rows.push_back(0);
  const bytes plte = chunk("PLTE", {1, 2, 3, 4, 5, 6});
  const bytes pal_rows = {0, 0x40, 0, 0x80};  // 3 x 2 at 2 bits: one byte per row
  // The limits are inclusive: base has 3 * 2 = 6 pixels, refused at 5 and accepted at 6.
  // lying_ihdr_huge asks for 10^8 pixels, under the default 2^28, so it is the short data that
  // fails it. palette_over_depth has 5 entries where 2 bits index 4. The rows over 32 bits lift
  // the pixel limit with ~0, leaving the size of the row or buffer as the reason: 0x10000 * 0x4000
  // pixels of 8 bytes are 2^33 bytes.
  return {
      {"ok", base, png_status::ok},
      {"empty", {}, png_status::not_png},
      {"not_png", flipped(base, nullptr, 1), png_status::not_png},
      {"short_not_signature", {137, 80, 78, 0}, png_status::not_png},
      {"ihdr_crc", flipped(base, "IHDR", 17), png_status::bad_crc},
      {"ihdr_data_byte", flipped(base, "IHDR", 6), png_status::bad_crc},
      {"idat_crc", flipped(base, "IDAT", 4 + z.size()), png_status::bad_crc},
      {"iend_crc", flipped(base, "IEND", 4), png_status::bad_crc},
      {"ancillary_crc",
       flipped(png_of({ihdr(3, 2, 8, 2), chunk("tEXt", {'k', 0}), good_idat, iend}), "tEXt", 6),
       png_status::bad_crc},
      {"adler", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", bad_adler), iend}), png_status::bad_crc},
      {"adler_cut", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", cut_adler), iend}), png_status::truncated},
      {"stored", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", stored_adler), iend}), png_status::ok},
      {"stored_no_adler", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", stored), iend}), png_status::truncated},
      {"stream_cut", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", stored_cut), iend}), png_status::truncated},
      {"zlib_preset_dictionary", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", preset), iend}),
       png_status::bad_data},
      {"zlib_method", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", bad_method), iend}), png_status::bad_data},
      {"zlib_window", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", long_window), iend}), png_status::bad_data},
      {"zlib_check_bits", png_of({ihdr(3, 2, 8, 2), chunk("IDAT", check_bits), iend}), png_status::bad_data},
      {"deflate_damaged",
       png_of({ihdr(3, 2, 8, 2), chunk("IDAT", {0x78, 0x01, 0xff, 0xff, 0, 0, 0, 0}), iend}),
       png_status::bad_data},
      {"lying_ihdr_taller", png_of({ihdr(3, 3, 8, 2), good_idat, iend}), png_status::bad_data},
      {"lying_ihdr_huge", png_of({ihdr(10000, 10000, 8, 6), good_idat, iend}), png_status::bad_data},
      {"lying_ihdr_shorter", png_of({ihdr(3, 1, 8, 2), good_idat, iend}), png_status::bad_data},
      {"data_short", png_of({ihdr(3, 2, 8, 2), idat_of(short_rows), iend}), png_status::bad_data},
      {"data_long", png_of({ihdr(3, 2, 8, 2), idat_of(long_rows), iend}), png_status::bad_data},
      {"filter_type_5", png_of({ihdr(3, 2, 8, 2), idat_of(filter5), iend}), png_status::bad_data},
      {"first_not_ihdr", png_of({chunk("tEXt", {'k', 0}), ihdr(3, 2, 8, 2), good_idat, iend}),
       png_status::bad_header},
      {"two_ihdr", png_of({ihdr(3, 2, 8, 2), ihdr(3, 2, 8, 2), good_idat, iend}), png_status::bad_header},
      {"ihdr_length", png_of({chunk("IHDR", bytes(14, 1)), good_idat, iend}), png_status::bad_header},
      {"width_0", png_of({ihdr(0, 2, 8, 2), good_idat, iend}), png_status::bad_header},
      {"height_2_31", png_of({ihdr(3, 0x80000000u, 8, 2), good_idat, iend}), png_status::bad_header},
      {"depth_3", png_of({ihdr(3, 2, 3, 0), good_idat, iend}), png_status::bad_header},
      {"rgb_depth_4", png_of({ihdr(3, 2, 4, 2), good_idat, iend}), png_status::bad_header},
      {"palette_depth_16", png_of({ihdr(3, 2, 16, 3), plte, good_idat, iend}), png_status::bad_header},
      {"colour_1", png_of({ihdr(3, 2, 8, 1), good_idat, iend}), png_status::bad_header},
      {"compression_1", png_of({ihdr(3, 2, 8, 2, 0, 1), good_idat, iend}), png_status::bad_header},
      {"filter_method_1", png_of({ihdr(3, 2, 8, 2, 0, 0, 1), good_idat, iend}), png_status::bad_header},
      {"interlace_2", png_of({ihdr(3, 2, 8, 2, 2), good_idat, iend}), png_status::bad_header},
      {"palette_ok", png_of({ihdr(3, 2, 2, 3), plte, idat_of(pal_rows), iend}), png_status::ok},
      {"palette_missing", png_of({ihdr(3, 2, 2, 3), idat_of(pal_rows), iend}), png_status::bad_header},
      {"palette_partial_entry",
       png_of({ihdr(3, 2, 2, 3), chunk("PLTE", {1, 2, 3, 4}), idat_of(pal_rows), iend}),
       png_status::bad_header},
      {"palette_over_depth", png_of({ihdr(3, 2, 2, 3), chunk("PLTE", bytes(15, 1)), idat_of(pal_rows), iend}),
       png_status::bad_header},
      {"palette_twice", png_of({ihdr(3, 2, 2, 3), plte, plte, idat_of(pal_rows), iend}),
       png_status::bad_header},
      {"palette_after_idat", png_of({ihdr(3, 2, 8, 2), good_idat, plte, iend}), png_status::bad_header},
      {"trns_too_long", png_of({ihdr(3, 2, 2, 3), plte, chunk("tRNS", {1, 2, 3}), idat_of(pal_rows), iend}),
       png_status::bad_header},
      {"trns_before_plte", png_of({ihdr(3, 2, 2, 3), chunk("tRNS", {1}), plte, idat_of(pal_rows), iend}),
       png_status::bad_header},
      {"trns_rgb_length", png_of({ihdr(3, 2, 8, 2), chunk("tRNS", {0, 1}), good_idat, iend}),
       png_status::bad_header},
      {"trns_in_rgba_skipped", png_of({ihdr(3, 2, 8, 6), chunk("tRNS", {0, 1}), idat_of(bytes(26, 0)), iend}),
       png_status::ok},
      {"no_idat", png_of({ihdr(3, 2, 8, 2), iend}), png_status::bad_data},
      {"idat_apart",
       png_of({ihdr(3, 2, 8, 2), chunk("IDAT", bytes(z.begin(), z.begin() + 5)), chunk("tEXt", {'k', 0}),
               chunk("IDAT", bytes(z.begin() + 5, z.end())), iend}),
       png_status::bad_data},
      {"no_iend", png_of({ihdr(3, 2, 8, 2), good_idat}), png_status::truncated},
      {"after_iend_ignored", png_of({ihdr(3, 2, 8, 2), good_idat, iend, bytes(5, 9)}), png_status::ok},
      {"unknown_critical", png_of({ihdr(3, 2, 8, 2), chunk("ABCD", {}), good_idat, iend}),
       png_status::unsupported},
      {"unknown_ancillary", png_of({ihdr(3, 2, 8, 2), chunk("abCD", {1}), good_idat, iend}), png_status::ok},
      {"type_not_letters", png_of({ihdr(3, 2, 8, 2), chunk("ab1D", {}), good_idat, iend}),
       png_status::bad_data},
      {"length_over_2_31",
       [] {
         // A length of 2^31 is more than the format allows, so it is bad data, although the file
         // is also too short for it.
         bytes f = png_of({ihdr(3, 2, 8, 2)});
         put_be32(f, 0x80000000u);
         f.insert(f.end(), {'I', 'D', 'A', 'T', 0, 0, 0, 0});
         return f;
       }(),
       png_status::bad_data},
      {"length_past_end",
       [] {
         // The largest length allowed, so here the only thing wrong is that the file ends too
         // early.
         bytes f = png_of({ihdr(3, 2, 8, 2)});
         put_be32(f, 0x7fffffffu);
         f.insert(f.end(), {'I', 'D', 'A', 'T', 0, 0, 0, 0});
         return f;
       }(),
       png_status::truncated},
      {"max_pixels_exceeded", base, png_status::too_large, 5},
      {"max_pixels_met", base, png_status::ok, 6},
      {"row_over_32_bits", png_of({ihdr(0x7fffffffu, 1, 8, 2), good_idat, iend}), png_status::too_large,
       ~std::uint64_t(0)},
      {"buffer_over_32_bits", png_of({ihdr(0x10000, 0x4000, 16, 0), good_idat, iend}), png_status::too_large,
       ~std::uint64_t(0)},
      {"too_large_before_truncation", png_of({ihdr(100000, 100000, 8, 2)}), png_status::too_large},
  };
}

// Each row's status, also decoding into a format (one written straight from the rows, one
// converted); a failure leaves out as it was (buffer, its first byte, size and format).
TEST(png, damaged_files_give_their_status) {
  const vost::image formats[] = {vost::image::abgr8888(), vost::image::rgb565()};
  for (const damage_case& c : damage_cases()) {
    for (const vost::image* format : {static_cast<const vost::image*>(nullptr), &formats[0], &formats[1]}) {
      SCOPED_TRACE(std::string(c.name) + (format ? " into depth " + std::to_string(format->depth) : ""));
      // A big-endian 16-bit image of 2 x 1, unlike the images decoded here, so that a change of
      // format, size or buffer on failure would be noticed.
      vost::image img(true, 16, 0, 0xf00, 0xf0, 0xf);
      img.allocate(2, 1);
      img.data[0] = vost_test::canary;
      EXPECT_EQ(vost_test::read_exact_untouched_on_failure(
                    c.file,
                    [&](const std::uint8_t* data, std::size_t size) {
                      return format ? vost::png_decode(data, size, img, *format, c.max_pixels)
                                    : vost::png_decode(data, size, img, c.max_pixels);
                    },
                    [&] { return std::make_tuple(img.data, img.data[0], img.width, img.depth, img.endian); }),
                c.status);
      if (c.status == png_status::ok) {
        // Without a format the good rows here give 32 bits per pixel, since none of them has
        // 16-bit samples.
        EXPECT_EQ(img.depth, format ? format->depth : 32u);
        EXPECT_FALSE(img.endian);
      }
    }
  }
}

// The decoder on a processor with fewer features: each unfilter path (the better ones' features
// hidden) gives libpng's pixels on 8 and 16-bit RGB and RGBA rows of every filter type.
TEST(png, every_unfilter_path_decodes_alike) {
  using family = vost::detail::png_unfilter_dispatch;
  using path = vost::detail::png_unfilter_path;
  std::mt19937 rng(3);
  std::vector<bytes> files;
  // Filters look back by whole pixels, so these types at both depths cover distances of 2, 3, 4, 6
  // and 8 bytes.
  for (int colour : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY_ALPHA}) {
    for (int depth : {8, 16}) {
      for (int filter : filters) {
        vost_test::png_recipe recipe;
        recipe.width = 45;
        recipe.height = 6;
        recipe.depth = depth;
        recipe.colour = colour;
        recipe.filters = filter;
        files.push_back(vost_test::libpng_write(recipe, random_rows(recipe, rng)));
      }
    }
  }
  std::uint32_t hidden = 0;  // the features of the rows before this one
  for (std::size_t n = 0; n < family::count;
       hidden |= vost::detail::png_unfilter_family::rows[n].needs, n++) {
    const path p = static_cast<path>(n);
    // Hides what the better rows need, except features this row needs too, as hiding those would
    // rule the row out itself. The mask ends with each turn of the loop, also on continue.
    vost::detail::cpu_mask_scope mask(hidden & ~vost::detail::png_unfilter_family::rows[n].needs);
    // After the mask is in place, so that the choice is made again under it and not kept from the
    // row before.
    family::reset();
    // A row that is still not the best choice, for instance because this processor lacks its
    // features, cannot be tested here and is passed over.
    if (family::best<path>() != p) continue;
    SCOPED_TRACE("row " + std::to_string(n));
    for (const bytes& file : files) {
      vost::image img(false, 8, 0, 0, 0, 0xff);
      ASSERT_EQ(decode_exact(file, img), png_status::ok);
      expect_same_pixels(img, vost_test::libpng_read(file.data(), file.size()));
    }
    // Confirms that the decoding above ran on the path meant; otherwise the pixels could match
    // while another path did the work.
    EXPECT_EQ(family::installed(), family::of(p));
  }
  // The last mask is gone by now, so tests that run later choose their path from the processor's
  // real features.
  family::reset();
}

// The files that decode, with a palette, a stored block, a skipped chunk: every proper prefix is
// truncated (not_png when empty), wherever it ends inside a chunk's length, type, data or CRC.
TEST(png, every_prefix_of_the_good_rows_is_truncated) {
  // Kept for the whole test, since c may refer to a row inside it.
  const std::vector<damage_case> cases = damage_cases();
  // after_iend_ignored must stay out of this list: its file without some of the bytes after IEND
  // is still complete and decodes.
  for (const char* name : {"stored", "palette_ok", "trns_in_rgba_skipped", "unknown_ancillary"}) {
    const damage_case& c = vost_test::row_named(cases, name);
    SCOPED_TRACE(name);
    ASSERT_EQ(c.status, png_status::ok);
    vost_test::expect_each_prefix(
        c.file,
        [](const std::uint8_t* d, std::size_t n) {
          vost::image img(false, 8, 0, 0, 0, 0xff);
          return vost::png_decode(d, n, img);
        },
        [](std::size_t n) { return n == 0 ? png_status::not_png : png_status::truncated; });
  }
}

// The few pixels whose values the format defines outright, each checked by value.
TEST(png, widening_keys_and_palette_edges) {
  // 1-bit grey 0 1, key 1: black opaque, white transparent.
  const bytes grey = png_of({ihdr(2, 1, 1, 0), chunk("tRNS", {0, 1}), idat_of({0, 0x40}), iend});
  // One image takes the results of the four decodes in turn, so each must also replace the size
  // and format left by the one before.
  vost::image img(false, 8, 0, 0, 0, 0xff);
  ASSERT_EQ(vost::png_decode(grey.data(), grey.size(), img), png_status::ok);
  // The bits of 0x40 are 0 then 1, so the pixels are black and white. Read as a little-endian word
  // a pixel is ARGB, with alpha in the top byte.
  EXPECT_EQ(vost::detail::load_le32(img.data), 0xff000000u);
  // Only the alpha is cleared by the key; the colour stays white.
  EXPECT_EQ(vost::detail::load_le32(img.data + 4), 0x00ffffffu);
  // 4-bit grey 0x9 widens to 0x99.
  const bytes grey4 = png_of({ihdr(1, 1, 4, 0), idat_of({0, 0x90}), iend});
  ASSERT_EQ(vost::png_decode(grey4.data(), grey4.size(), img), png_status::ok);
  // Widening repeats the four bits, which is a multiplication by 17: 9 * 17 = 153 = 0x99.
  EXPECT_EQ(vost::detail::load_le32(img.data), 0xff999999u);
  // Palette of two, tRNS for one; index 3 lies past the palette: opaque black.
  const bytes pal = png_of(
      {ihdr(3, 1, 2, 3), chunk("PLTE", {1, 2, 3, 4, 5, 6}), chunk("tRNS", {0x80}), idat_of({0, 0x1c}), iend});
  ASSERT_EQ(vost::png_decode(pal.data(), pal.size(), img), png_status::ok);
  // 0x1c is 00 01 11 00 in pairs of bits, so the three pixels have indices 0, 1 and 3. Index 0
  // takes its alpha, 0x80, from tRNS.
  EXPECT_EQ(vost::detail::load_le32(img.data), 0x80010203u);
  // tRNS ends before entry 1, which is therefore opaque.
  EXPECT_EQ(vost::detail::load_le32(img.data + 4), 0xff040506u);
  EXPECT_EQ(vost::detail::load_le32(img.data + 8), 0xff000000u);
  // 16-bit RGB with a key: the matching pixel transparent, the other opaque, samples whole.
  const bytes rgb16 =
      png_of({ihdr(2, 1, 16, 2), chunk("tRNS", {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}),
              idat_of({0, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbd}), iend});
  ASSERT_EQ(vost::png_decode(rgb16.data(), rgb16.size(), img), png_status::ok);
  EXPECT_EQ(img.depth, 64u);
  // The two pixels differ only in the lowest bit of blue, 0x9abc against 0x9abd, so a key compared
  // by the high bytes alone would make both transparent.
  EXPECT_EQ(vost::detail::load_le64(img.data), 0x0000123456789abcull);
  EXPECT_EQ(vost::detail::load_le64(img.data + 8), 0xffff123456789abdull);
}

TEST(png, load_reads_files_and_reports_unreadable) {
  vost_test::temp_dir dir;
  const std::string path = dir.put("a.png", base);
  vost::image img(false, 8, 0, 0, 0, 0xff);
  ASSERT_EQ(vost::png_load(vost::string(path.c_str()), img), png_status::ok);
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  // Pixel (1, 1) is number 1 * 3 + 1 = 4 in rows of three, at 4 bytes each.
  EXPECT_EQ(vost::detail::load_le32(img.data + 4 * 4), 0xff040506u);  // (1, 1): 4 5 6
  EXPECT_EQ(vost::png_load(vost::string((dir / "missing.png").c_str()), img), png_status::unreadable);
  // A directory exists but cannot be read as a file, and must give the same status as a missing
  // one.
  EXPECT_EQ(vost::png_load(vost::string(dir.path.string().c_str()), img), png_status::unreadable);
  // The width of the first load is still there after two failures, so a failed load leaves the
  // image alone.
  EXPECT_EQ(img.width, 3u);
}

TEST(png, every_status_has_its_own_message) {
  vost_test::expect_distinct_messages(png_status::too_large, vost::png_message);
}

}  // namespace
