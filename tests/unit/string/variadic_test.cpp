/*
 * Captures standard output to check that vost::print joins its arguments without separators or an
 * added newline.
 */
#include <vost/string/variadic.hpp>

#include <gtest/gtest.h>

namespace {

TEST(print, writes_the_concatenation_without_adding_anything) {
  testing::internal::CaptureStdout();
  vost::print(vost::string("line"), "\n");
  vost::print("a", 1, 'b' == 'b', "\n");
  vost::print();
  // Flushing first moves buffered text into the capture.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "line\na+1true\n");
}

}  // namespace
