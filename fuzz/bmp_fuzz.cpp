// Fuzzes bmp_decode on the bytes as they came (an exact-size heap copy, so sanitizers see
// overreads). Properties: only the listed statuses; out untouched on every failure; on ok a 32-bit
// little-endian ARGB image of at most the pixel limit; decoding again gives the same bytes (no
// byte left uninitialised); and bmp_save of the result loads back identically.
#include <vost/bmp.hpp>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint64_t limit = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t* exact = new std::uint8_t[size ? size : 1];
  if (size) std::memcpy(exact, data, size);
  vost::image img(true, 16, 0, 0xf00, 0xf0, 0xf);
  const vost::bmp_status s = vost::bmp_decode(exact, size, img, limit);
  check(int(s) >= 0 && int(s) <= int(vost::bmp_status::too_large) && s != vost::bmp_status::unreadable);
  if (s != vost::bmp_status::ok) {
    check(img.data == nullptr && img.width == 0 && img.depth == 16 && img.endian);
  } else {
    check(img.depth == 32 && !img.endian && img.alpha.mask == 0xff000000u && img.red.mask == 0xff0000u &&
          img.green.mask == 0xff00u && img.blue.mask == 0xffu);
    check(std::uint64_t(img.width) * img.height <= limit);
    vost::image again(false, 8, 0, 0, 0, 0xff);
    check(vost::bmp_decode(exact, size, again, limit) == vost::bmp_status::ok);
    const std::size_t bytes = std::size_t(img.pitch) * img.height;
    check(std::memcmp(img.data, again.data, bytes) == 0);
    if (bytes <= 1 << 16) {
      static const std::string path = "/tmp/vost_bmp_fuzz_" + std::to_string(getpid()) + ".bmp";
      check(vost::bmp_save(vost::string(path.c_str()), img));
      vost::image back(false, 8, 0, 0, 0, 0xff);
      check(vost::bmp_load(vost::string(path.c_str()), back) == vost::bmp_status::ok);
      check(back.width == img.width && back.height == img.height &&
            std::memcmp(back.data, img.data, bytes) == 0);
      unlink(path.c_str());
    }
  }
  delete[] exact;
  return 0;
}
