#include "vost/detail/dispatch.hpp"

#include <gtest/gtest.h>
#include <vost/adler32.hpp>
#include <vost/crc32.hpp>
#include <vost/detail/inflate/careful.hpp>
#include <vost/detail/png/filters.hpp>
#include <vost/image.hpp>
#include <vost/inflate.hpp>
#include <vost/sha1.hpp>
#include <vost/sha256.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/deflate_samples.hpp"
#include "support/inflate_paths.hpp"

namespace {

using vost::detail::cpu_avx2;
using vost::detail::cpu_ssse3;

// A family whose kernels say which row ran.
int wide(int x) { return 100 + x; }
int middle(int x) { return 200 + x; }
int portable(int x) { return 300 + x; }

enum class toy_path { wide, middle, portable };

struct toy_family {
  using function = int (*)(int);
  // Same order as toy_path, because the tests turn an enumerator into its row's number. The last
  // row needs no feature, so there is a row for every processor.
  static constexpr vost::detail::dispatch_row<function> rows[] = {
      {cpu_avx2 | cpu_ssse3, wide}, {cpu_ssse3, middle}, {0, portable}};
};

using toy = vost::detail::dispatch<toy_family>;

// The row a processor with the given features should run.
int expected_row(std::uint32_t bits) {
  if ((bits & (cpu_avx2 | cpu_ssse3)) == (cpu_avx2 | cpu_ssse3)) return 100;
  if ((bits & cpu_ssse3) != 0) return 200;
  return 300;
}

TEST(dispatch, calls_the_best_row_the_unmasked_processor_has) {
  toy::reset();
  EXPECT_EQ(toy::call(1), expected_row(vost::detail::cpu_bits()) + 1);
  EXPECT_EQ(toy::call(2), expected_row(vost::detail::cpu_bits()) + 2);  // the installed kernel
  EXPECT_EQ(static_cast<int>(toy::best<toy_path>()) * 100 + 100, expected_row(vost::detail::cpu_bits()));
}

TEST(dispatch, masked_features_make_it_choose_a_lesser_row_after_reset) {
  const std::uint32_t all = vost::detail::cpu_bits();
  {
    vost::detail::cpu_mask_scope hidden(cpu_avx2);
    // A feature in cpu_built stays visible under the mask, so the expected bit is the built one
    // and not simply zero.
    EXPECT_EQ(vost::detail::cpu_bits() & cpu_avx2, vost::detail::cpu_built & cpu_avx2);
    toy::reset();
    EXPECT_EQ(toy::call(0), expected_row(vost::detail::cpu_bits()));
    {
      vost::detail::cpu_mask_scope more(cpu_ssse3);  // masks add up
      toy::reset();
      EXPECT_EQ(toy::call(0), expected_row(vost::detail::cpu_bits()));
      if ((vost::detail::cpu_built & cpu_ssse3) == 0) {
        EXPECT_EQ(toy::call(0), 300);
        EXPECT_FALSE(toy::available(toy_path::middle));
      }
    }
  }
  EXPECT_EQ(vost::detail::cpu_bits(), all);  // every scope gave its mask back
  toy::reset();
  EXPECT_EQ(toy::call(0), expected_row(all));
}

TEST(dispatch, with_runs_every_available_row) {
  for (toy_path path : {toy_path::wide, toy_path::middle, toy_path::portable}) {
    if (!toy::available(path)) continue;
    EXPECT_EQ(toy::with(path, 5), 100 * (static_cast<int>(path) + 1) + 5);
  }
  EXPECT_TRUE(toy::available(toy_path::portable));
}

// ---- Every family of the library, every path, against its careful reference ------------------
// A family joins these tests with one traits struct, added to dispatch_families below:
//
//   struct crc32_traits {
//     using family = vost::detail::crc32_family;    // its dispatch family (rows best first)
//     using path = vost::detail::crc32_path;        // its path enum, in the order of the rows
//     static constexpr const char* name = "crc32";  // for the test names
//     // What a path gives for size bytes at data; seed is a number of the test's choosing for
//     // whatever else the input needs (a value to continue from, where to split it, ...).
//     static std::uint32_t with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed);
//     static std::uint32_t reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed);
//     static std::uint32_t entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed);
//     static void reset();  // makes every family the public entry runs through choose again
//   };
//
// reference is the careful path, entry the public entry point; the result type is anything ==
// compares. The tests run every path the processor has on random bytes of every length to 300
// from every alignment within a 64-byte line and on longer ones around the families' block and
// run sizes; then, for each path, they hide the features of the better rows (cpu_mask_scope), so
// that the public entry runs that path as a lesser processor would. Paths the processor lacks,
// and rows that masks cannot make the best (the build guarantees the better row's features, or
// the row only serves with()), are left out.

struct sha256_traits {
  using family = vost::detail::sha256_blocks_family;
  using path = vost::detail::sha256_path;
  static constexpr const char* name = "sha256";
  // The message fed in two pieces, split where the seed says.
  static std::string hash(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    vost::sha256_ctx context;
    vost::sha256_start(&context);
    const std::size_t split = seed % (size + 1);
    vost::detail::sha256_feed_with(p, &context, data, split);
    vost::detail::sha256_feed_with(p, &context, data + split, size - split);
    vost::detail::sha256_finish_with(p, &context);
    return vost::sha256_hex(&context).data;
  }
  static std::string with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return hash(p, data, size, seed);
  }
  static std::string reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return hash(path::portable, data, size, seed);
  }
  static std::string entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    vost::sha256_ctx context;
    vost::sha256_start(&context);
    const std::size_t split = seed % (size + 1);
    vost::sha256_feed(&context, data, split);
    vost::sha256_feed(&context, data + split, size - split);
    vost::sha256_finish(&context);
    return vost::sha256_hex(&context).data;
  }
  static void reset() {
    vost::detail::sha256_blocks_dispatch::reset();
    vost::detail::sha256_finish_dispatch::reset();
  }
};

// SHA-1's two families, each on its own: the message fed in two pieces, split where the seed says,
// through one path and finished through another, the portable one standing in for the other family.
struct sha1_hash {
  using path = vost::detail::sha1_path;
  static std::string hash(path feed, path finish, const std::uint8_t* data, std::size_t size,
                          std::uint32_t seed) {
    vost::sha1_ctx context;
    vost::sha1_start(&context);
    const std::size_t split = seed % (size + 1);
    vost::detail::sha1_feed_with(feed, &context, data, split);
    vost::detail::sha1_feed_with(feed, &context, data + split, size - split);
    vost::detail::sha1_finish_with(finish, &context);
    return vost::sha1_hex(&context).data;
  }
  static std::string reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return hash(path::portable, path::portable, data, size, seed);
  }
  static std::string entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    vost::sha1_ctx context;
    vost::sha1_start(&context);
    const std::size_t split = seed % (size + 1);
    vost::sha1_feed(&context, data, split);
    vost::sha1_feed(&context, data + split, size - split);
    vost::sha1_finish(&context);
    return vost::sha1_hex(&context).data;
  }
  static void reset() {
    vost::detail::sha1_blocks_dispatch::reset();
    vost::detail::sha1_finish_dispatch::reset();
  }
};

struct sha1_blocks_traits : sha1_hash {
  using family = vost::detail::sha1_blocks_family;
  static constexpr const char* name = "sha1_blocks";
  static std::string with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return hash(p, path::portable, data, size, seed);
  }
};

struct sha1_finish_traits : sha1_hash {
  using family = vost::detail::sha1_finish_family;
  static constexpr const char* name = "sha1_finish";
  static std::string with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return hash(path::portable, p, data, size, seed);
  }
};

// The CRC continued from the seed.
struct crc32_traits {
  using family = vost::detail::crc32_family;
  using path = vost::detail::crc32_path;
  static constexpr const char* name = "crc32";
  static std::uint32_t with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return vost::detail::crc32_with(p, data, size, seed);
  }
  static std::uint32_t reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return vost::detail::crc32_bytewise(data, size, seed);
  }
  static std::uint32_t entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return vost::crc32_calculate(data, size, seed);
  }
  static void reset() { vost::detail::crc32_dispatch::reset(); }
};

// The checksum continued from the seed (any value: halves of 65521 or more stand for their sums).
struct adler32_traits {
  using family = vost::detail::adler32_family;
  using path = vost::detail::adler32_path;
  static constexpr const char* name = "adler32";
  static std::uint32_t with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return vost::detail::adler32_with(p, data, size, seed);
  }
  static std::uint32_t reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return vost::detail::adler32_bytewise(data, size, seed);
  }
  static std::uint32_t entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return vost::adler32(data, size, seed);
  }
  static void reset() { vost::detail::adler32_dispatch::reset(); }
};

// The fast loops of the DEFLATE decoder. The bytes pick a stream (made by zlib from the samples at
// each of its settings) and damage one of its bytes, the size cuts it short, the seed picks the
// stream and the output room: result code, counts and the whole output buffer, as the careful loops
// give them. The path that is not portable runs through puff(), so it is the row the family
// chose, the best the processor has (with() runs only where no mask is set).
enum class fast_block_path { bmi2, portable };

struct inflate_traits {
  using family = vost::puff::fast_block_family;
  using path = fast_block_path;
  static constexpr const char* name = "inflate_fast";
  using result = std::tuple<int, unsigned long, unsigned long, std::vector<std::uint8_t>>;

  struct stream {
    vost_test::bytes packed;
    std::size_t plain;
  };
  static const std::vector<stream>& streams() {
    static const std::vector<stream> all = [] {
      std::vector<stream> v;
      for (const vost_test::bytes& plain :
           {vost_test::text_sample(30000), vost_test::binary_sample(30000), vost_test::image_sample(30000)})
        for (const vost_test::zlib_setting& z : vost_test::zlib_settings)
          v.push_back({vost_test::deflate_raw(plain, z.level, z.strategy), plain.size()});
      return v;
    }();
    return all;
  }
  static result run(vost::puff::path how, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    const stream& s = streams()[seed % streams().size()];
    vost_test::bytes in(s.packed.begin(), s.packed.begin() + long(std::min(size, s.packed.size())));
    if (size > 1 && (seed >> 8) % 3 == 0)
      in[data[0] * 97u % in.size()] ^= static_cast<std::uint8_t>(data[1] | 1);
    const vost_test::outcome o = vost_test::run_path(how, in, (seed >> 12) % 4 == 0 ? s.plain / 3 : s.plain);
    return {o.rc, o.destlen, o.sourcelen, o.out};
  }
  static result with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(p == path::portable ? vost::puff::path::portable : vost::puff::path::fast, data, size, seed);
  }
  static result reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::puff::path::careful, data, size, seed);
  }
  static result entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::puff::path::fast, data, size, seed);  // what puff() runs
  }
  static void reset() { vost::puff::fast_block_dispatch::reset(); }
};

// Image conversion: the seed picks both formats, a common one (each kind of kernel has some) or
// one of random masks, depth and byte order; the bytes are the pixels, as many as fit in size.
struct image_traits {
  using family = vost::detail::image_convert_family;
  using path = vost::detail::image_path;
  static constexpr const char* name = "image_convert";

  static vost::image format(std::uint32_t seed) {
    using vost::image;
    const image common[] = {image::argb8888(),
                            image::abgr8888(),
                            image::rgb888(),
                            image::bgr888(),
                            image::rgb565(),
                            image::argb1555(),
                            image::argb16161616(),
                            image(true, 32, 0xff000000, 0xff0000, 0xff00, 0xff),
                            image(true, 24, 0, 0xff, 0xff00, 0xff0000),
                            image(true, 64, 0xffff, 0xffff0000, 0xffff00000000ull, 0xffff000000000000ull)};
    const std::uint32_t pick = seed % 16;
    if (pick < 10) return common[pick];
    std::uint64_t bits = seed * 0x9E3779B97F4A7C15ull;
    const unsigned depth = 1 + unsigned(bits >> 58);
    auto mask = [&] {  // one run of any width and place, or none
      bits = bits * 6364136223846793005ull + 1442695040888963407ull;
      const unsigned width = unsigned(bits >> 40) % (depth + 1),
                     shift = unsigned(bits >> 50) % (depth - width + 1);
      return width == 0 ? 0 : (width == 64 ? ~0ull : (1ull << width) - 1) << shift;
    };
    return image(pick % 2 == 1, depth, mask(), mask(), mask(), mask());
  }
  using layouts = std::pair<vost::detail::image_layout, vost::detail::image_layout>;
  static layouts formats(std::uint32_t seed) {
    return {vost::detail::image_layout_of(format(seed)), vost::detail::image_layout_of(format(seed >> 5))};
  }
  static std::vector<std::uint8_t> run(vost::detail::image_convert_function convert, const std::uint8_t* data,
                                       std::size_t size, std::uint32_t seed) {
    const layouts f = formats(seed);
    const std::size_t count = size / f.first.stride;
    std::vector<std::uint8_t> out(count * f.second.stride);
    convert(f.first, f.second, data, out.data(), count);
    return out;
  }
  static std::vector<std::uint8_t> with(path p, const std::uint8_t* data, std::size_t size,
                                        std::uint32_t seed) {
    return run(vost::detail::image_convert_dispatch::of(p), data, size, seed);
  }
  static std::vector<std::uint8_t> reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::detail::image_convert_careful, data, size, seed);
  }
  static std::vector<std::uint8_t> entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    vost::image x = format(seed);
    const unsigned count = unsigned(size / x.stride);
    x.allocate(count, 1);
    if (count != 0) std::memcpy(x.data, data, std::size_t(count) * x.stride);
    x.transform(format(seed >> 5));
    return std::vector<std::uint8_t>(x.data, x.data + x.pitch);
  }
  static void reset() { vost::detail::image_convert_dispatch::reset(); }
};

// PNG's row filters. The seed picks the filter type (for unfiltering also one past the last, which
// fails and leaves the row alone), the pixel step and, unfiltering, whether there is a row above;
// the row above is the row's bytes backwards. Rows have step zero bytes before them, as the writer
// pads them.
constexpr unsigned png_steps[] = {1, 2, 3, 4, 6, 8};

struct png_rows {
  unsigned type, step;
  std::vector<std::uint8_t> row, prev;  // step zeros, then the bytes
  png_rows(const std::uint8_t* data, std::size_t size, std::uint32_t seed, unsigned types)
      : type(seed % types), step(png_steps[seed / types % 6]), row(step), prev(step) {
    row.insert(row.end(), data, data + size);
    prev.insert(prev.end(), std::make_reverse_iterator(data + size), std::make_reverse_iterator(data));
  }
};

struct png_unfilter_traits {
  using family = vost::detail::png_unfilter_family;
  using path = vost::detail::png_unfilter_path;
  static constexpr const char* name = "png_unfilter";
  using result = std::pair<bool, std::vector<std::uint8_t>>;
  static result run(family::function unfilter, const std::uint8_t* data, std::size_t size,
                    std::uint32_t seed) {
    png_rows r(data, size, seed, 6);
    const bool first = (seed >> 10) % 4 == 0;
    const bool done =
        unfilter(r.type, r.row.data() + r.step, first ? nullptr : r.prev.data() + r.step, size, r.step);
    return {done, r.row};
  }
  static result with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::detail::png_unfilter_dispatch::of(p), data, size, seed);
  }
  static result reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::detail::png_unfilter_portable, data, size, seed);
  }
  static result entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::detail::png_unfilter, data, size, seed);
  }
  static void reset() { vost::detail::png_unfilter_dispatch::reset(); }
};

struct png_filter_row_traits {
  using family = vost::detail::png_filter_row_family;
  using path = vost::detail::png_filter_path;
  static constexpr const char* name = "png_filter_row";
  static std::vector<std::uint8_t> run(family::function filter, const std::uint8_t* data, std::size_t size,
                                       std::uint32_t seed) {
    const png_rows r(data, size, seed, 5);
    std::vector<std::uint8_t> out(size);
    filter(r.type, r.row.data() + r.step, r.prev.data() + r.step, out.data(), size, r.step);
    return out;
  }
  static std::vector<std::uint8_t> with(path p, const std::uint8_t* data, std::size_t size,
                                        std::uint32_t seed) {
    return run(vost::detail::png_filter_row_dispatch::of(p), data, size, seed);
  }
  static std::vector<std::uint8_t> reference(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::detail::png_filter_row_portable, data, size, seed);
  }
  static std::vector<std::uint8_t> entry(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    return run(vost::detail::png_filter_row, data, size, seed);
  }
  static void reset() { vost::detail::png_filter_row_dispatch::reset(); }
};

// The cost of the bytes as a filtered row.
struct png_filter_cost_traits {
  using family = vost::detail::png_filter_cost_family;
  using path = vost::detail::png_filter_path;
  static constexpr const char* name = "png_filter_cost";
  static std::uint64_t with(path p, const std::uint8_t* data, std::size_t size, std::uint32_t) {
    return vost::detail::png_filter_cost_with(p, data, size);
  }
  static std::uint64_t reference(const std::uint8_t* data, std::size_t size, std::uint32_t) {
    return vost::detail::png_filter_cost_portable(data, size);
  }
  static std::uint64_t entry(const std::uint8_t* data, std::size_t size, std::uint32_t) {
    return vost::detail::png_filter_cost(data, size);
  }
  static void reset() { vost::detail::png_filter_cost_dispatch::reset(); }
};

using dispatch_families = ::testing::Types<sha256_traits, crc32_traits, adler32_traits, inflate_traits,
                                           image_traits, png_unfilter_traits, png_filter_row_traits,
                                           png_filter_cost_traits, sha1_blocks_traits, sha1_finish_traits>;

struct family_name {
  template <typename Traits> static std::string GetName(int) { return Traits::name; }
};

template <typename Traits> class dispatch_family : public ::testing::Test {
 protected:
  using path = typename Traits::path;
  using family = vost::detail::dispatch<typename Traits::family>;

  static path row(std::size_t n) { return static_cast<path>(n); }

  // Random bytes, the same in every run.
  static const std::vector<std::uint8_t>& bytes() {
    static const std::vector<std::uint8_t> data = [] {
      std::vector<std::uint8_t> v(3 * 5552 + 4096);
      std::mt19937 random(20240607);
      for (auto& b : v) b = static_cast<std::uint8_t>(random());
      return v;
    }();
    return data;
  }

  // Lengths past the short ones: both sides of block and loop sizes (64 to 4096 bytes) and of the
  // runs between reductions (5552 bytes).
  static std::vector<std::size_t> long_sizes() {
    std::vector<std::size_t> sizes;
    for (std::size_t edge : {512u, 1024u, 2048u, 4096u, 5552u, 2 * 5552u, 3 * 5552u}) {
      for (std::size_t size = edge - 65; size <= edge + 65; size += 13) sizes.push_back(size);
    }
    return sizes;
  }

  static std::uint32_t seed_for(std::size_t offset, std::size_t size) {
    return static_cast<std::uint32_t>((size * 64 + offset) * 0x9E3779B9u);
  }

  // The features a processor lacks when row n is the best it has: those of the rows before it.
  static std::uint32_t better_than(std::size_t n) {
    std::uint32_t hidden = 0;
    for (std::size_t m = 0; m < n; m++) hidden |= Traits::family::rows[m].needs;
    return hidden & ~Traits::family::rows[n].needs;
  }
};

TYPED_TEST_SUITE(dispatch_family, dispatch_families, family_name);

TYPED_TEST(dispatch_family, every_path_matches_the_careful_reference) {
  using fixture = dispatch_family<TypeParam>;
  const std::vector<std::uint8_t>& data = fixture::bytes();
  for (std::size_t n = 0; n < fixture::family::count; n++) {
    const auto path = fixture::row(n);
    if (!fixture::family::available(path)) continue;
    SCOPED_TRACE("row " + std::to_string(n));
    for (std::size_t offset = 0; offset < 64; offset++) {
      for (std::size_t size = 0; size <= 300; size++) {
        const std::uint32_t seed = fixture::seed_for(offset, size);
        ASSERT_EQ(TypeParam::with(path, data.data() + offset, size, seed),
                  TypeParam::reference(data.data() + offset, size, seed))
            << offset << " " << size;
      }
    }
    for (std::size_t offset : {0u, 1u, 31u}) {
      for (std::size_t size : fixture::long_sizes()) {
        const std::uint32_t seed = fixture::seed_for(offset, size);
        ASSERT_EQ(TypeParam::with(path, data.data() + offset, size, seed),
                  TypeParam::reference(data.data() + offset, size, seed))
            << offset << " " << size;
      }
    }
  }
}

// With the better rows' features hidden and the families reset, the public entry runs the row
// (its kernel is the one it installed) and agrees with the reference; afterwards the best row again. The
// first portable row (needing nothing) must be reachable so, unless the build guarantees a
// better row.
template <typename Traits> struct reset_on_exit {
  ~reset_on_exit() { Traits::reset(); }
};

TYPED_TEST(dispatch_family, the_public_entry_runs_each_path_of_a_lesser_processor) {
  using fixture = dispatch_family<TypeParam>;
  using rows = typename TypeParam::family;
  const std::vector<std::uint8_t>& data = fixture::bytes();
  const auto best = fixture::family::template best<typename fixture::path>();
  std::size_t portable = 0;
  bool portable_reachable = true;
  for (; rows::rows[portable].needs != 0; portable++) {
    const std::uint32_t needs = rows::rows[portable].needs;
    if ((needs & vost::detail::cpu_built) == needs) portable_reachable = false;
  }
  bool portable_ran = false;
  for (std::size_t n = 0; n < fixture::family::count; n++) {
    const auto path = fixture::row(n);
    if (!fixture::family::available(path)) continue;
    SCOPED_TRACE("row " + std::to_string(n));
    reset_on_exit<TypeParam> reset;  // after the mask is gone, also when an assertion returns
    vost::detail::cpu_mask_scope hidden(fixture::better_than(n));
    TypeParam::reset();
    if (fixture::family::template best<typename fixture::path>() != path) continue;
    portable_ran = portable_ran || n == portable;
    std::vector<std::size_t> sizes = fixture::long_sizes();
    for (std::size_t size = 0; size <= 300; size += 7) sizes.push_back(size);
    for (std::size_t size : sizes) {
      const std::uint32_t seed = fixture::seed_for(3, size);
      ASSERT_EQ(TypeParam::entry(data.data() + 3, size, seed),
                TypeParam::reference(data.data() + 3, size, seed))
          << size;
    }
    EXPECT_EQ(fixture::family::installed(), fixture::family::of(path));  // the entry chose through the family
  }
  EXPECT_EQ(portable_ran, portable_reachable);
  EXPECT_EQ(fixture::family::chosen(), fixture::family::of(best));
}

}  // namespace
