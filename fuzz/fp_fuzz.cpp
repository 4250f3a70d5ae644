// Fuzzes fp: every 10 bytes of the input are read as a long double (x87's 80 bits where that is
// the format, else the first 10 bytes of one, the rest zero) and their first 8 as a double.
// Property: for each, fp writes exactly the C library's "%Lf" in the C locale ("%.6Le" past 255
// characters), trailing zeros trimmed down to one decimal, returns its length + 1 and returns
// the same with no buffer. The input is copied to an exact-size heap buffer; fp's output goes
// to one of exactly the returned size.
#include <vost/string/cast.hpp>

#include <locale.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string c_locale_text(long double value) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  locale_t previous = uselocale(c_locale);
  static char text[5000];  // the largest x87 or quadruple value has 4933 digits
  // From 10^250 on the fixed text has more than 250 digits, so it never fits; skipping it keeps
  // the fuzzer fast on huge values, whose fixed text costs up to a millisecond.
  bool too_long = std::isfinite(value) && std::fabs(value) >= 1e250L;
  if (too_long || std::snprintf(text, sizeof text, "%Lf", value) > 255)
    std::snprintf(text, sizeof text, "%.6Le", value);
  uselocale(previous);
  std::string s = text;
  std::size_t point = s.find('.');
  if (point != std::string::npos) {
    std::size_t end = s.find_first_of("eE", point);
    if (end == std::string::npos) end = s.size();
    std::size_t last = end - 1;
    while (last > point + 1 && s[last] == '0') last--;
    s.erase(last + 1, end - last - 1);
  }
  return s;
}

void check_fp(long double value) {
  std::string expected = c_locale_text(value);
  unsigned count = vost::fp(nullptr, value);
  check(count == expected.size() + 1);
  std::unique_ptr<char[]> text(new char[count]);
  check(vost::fp(text.get(), value) == count);
  check(std::memcmp(text.get(), expected.c_str(), count) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[size]);
  if (size != 0) std::memcpy(input.get(), data, size);
  for (std::size_t at = 0; at + 10 <= size; at += 10) {
    unsigned char bytes[sizeof(long double) > 10 ? sizeof(long double) : 10] = {};
    std::memcpy(bytes, input.get() + at, 10);
    long double wide;
    std::memcpy(&wide, bytes, sizeof wide);
    check_fp(wide);
    double narrow;
    std::memcpy(&narrow, bytes, sizeof narrow);
    check_fp(narrow);
  }
  return 0;
}
