#include "vost/detail/dispatch.hpp"

#include <gtest/gtest.h>
#include <vost/adler32.hpp>
#include <vost/crc32.hpp>
#include <vost/sha256.hpp>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

using dispatch_families = ::testing::Types<sha256_traits, crc32_traits, adler32_traits>;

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
