// tests/unit/support/temp_dir.hpp - a fresh directory under the system's temporary directory,
// removed with everything in it when the object goes away.
#ifndef VOST_TESTS_SUPPORT_TEMP_DIR_HPP
#define VOST_TESTS_SUPPORT_TEMP_DIR_HPP

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vost_test {

struct temp_dir {
  std::filesystem::path path;

  temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vost-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  std::string operator/(const std::string& name) const { return (path / name).string(); }

  // Writes bytes to name and returns its full path.
  std::string put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::string full = *this / name;
    std::ofstream(full, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return full;
  }
  static std::vector<std::uint8_t> get(const std::string& full) {
    std::ifstream in(full, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

}  // namespace vost_test

#endif
