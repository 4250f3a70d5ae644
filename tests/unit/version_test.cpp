#include <vost/version.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// VOST_CMAKE_VERSION is the project version of CMakeLists.txt, passed in by the build.
TEST(version, macros_equal_the_project_version) {
  std::string header = std::to_string(VOST_VERSION_MAJOR) + "." + std::to_string(VOST_VERSION_MINOR) + "." +
                       std::to_string(VOST_VERSION_PATCH);
  EXPECT_EQ(header, VOST_CMAKE_VERSION);
  EXPECT_EQ(VOST_VERSION, VOST_VERSION_MAJOR * 10000 + VOST_VERSION_MINOR * 100 + VOST_VERSION_PATCH);
}

#if VOST_VERSION < 100
#error "usable in the preprocessor: 0.1.0 is 100"
#endif

}  // namespace
