// A program with one unit built for AVX2 (wide.cpp) beside this baseline one. Each unit's copy of
// vost is compiled for its own processor level, so the baseline conversion must run everywhere,
// whichever unit the linker saw first. Prints "same" when every conversion it ran was right.
#include "convert.hpp"

#include <cstdio>

bool vost_consumer_convert_wide();

int main() {
  bool right = vost_consumer_convert();
#if defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) right = vost_consumer_convert_wide() && right;
#endif
  std::puts(right ? "same" : "different");
  return right ? 0 : 1;
}
