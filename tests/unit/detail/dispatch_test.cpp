/*
 * Checks that dispatch picks the first row whose feature bits are all present, with a toy family
 * whose results name the row: wide adds 100 to x, middle 200, portable 300. The chosen kernel
 * stays installed, so a test that changes the feature mask calls reset before calling again.
 * Expected rows are computed from cpu_bits at that moment, so the tests hold on processors with
 * different features.
 */
#include "vost/detail/dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
