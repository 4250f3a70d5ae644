// The console driver: converts four pixels from 64 bits per pixel (16-bit channels) to 32 bits
// per pixel (8-bit channels) and prints each as eight lower-case hexadecimal digits.
#include <vost/image.hpp>
#include <vost/string/utility.hpp>
#include <vost/string/variadic.hpp>

#include <cstdint>
#include <cstring>

int main() {
  vost::image x(false, 64, 0xffff000000000000ull, 0x0000ffff00000000ull, 0x00000000ffff0000ull,
                0x000000000000ffffull);
  x.allocate(4, 1);
  const std::uint64_t data[4] = {0xffffffffffffffffull, 0x0000ffff00000000ull, 0x00000000ffff0000ull,
                                 0x000000000000ffffull};
  std::memcpy(x.data, data, sizeof data);  // host-order 64-bit words

  x.transform(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff);

  std::uint32_t output[4];
  std::memcpy(output, x.data, sizeof output);  // host-order 32-bit words
  for (std::uint32_t pixel : output) vost::print(vost::hex<8, '0'>(pixel), "\n");
  return 0;
}
