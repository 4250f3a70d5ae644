// imginfo: loads a PNG or BMP file (told apart by its first bytes), prints its size and the format
// it was loaded into, and optionally saves it as PNG or BMP (by the output name's extension). On
// failure prints the reason and exits with 1 (2 for a wrong command line).
// Usage: imginfo FILE [OUT.png | OUT.bmp]
#include <vost/bmp.hpp>
#include <vost/file.hpp>
#include <vost/image.hpp>
#include <vost/png.hpp>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool ends_with(const char* text, const char* tail) {
  const std::size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: imginfo FILE [OUT.png | OUT.bmp]\n");
    return 2;
  }
  if (argc == 3 && !ends_with(argv[2], ".png") && !ends_with(argv[2], ".bmp")) {
    std::fprintf(stderr, "imginfo: %s: the output name must end in .png or .bmp\n", argv[2]);
    return 2;
  }
  std::uint8_t* bytes = nullptr;
  unsigned size = 0;
  if (!vost::file::read(argv[1], bytes, size)) {
    std::fprintf(stderr, "imginfo: %s: cannot read the file\n", argv[1]);
    return 1;
  }
  std::unique_ptr<std::uint8_t[]> owner(bytes);
  vost::image img(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  const char* kind = "PNG";
  const char* failure = nullptr;
  if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    kind = "BMP";
    const vost::bmp_status s = vost::bmp_decode(bytes, size, img);
    if (s != vost::bmp_status::ok) failure = vost::bmp_message(s);
  } else {
    const vost::png_status s = vost::png_decode(bytes, size, img);
    if (s != vost::png_status::ok) failure = vost::png_message(s);
  }
  if (failure) {
    std::fprintf(stderr, "imginfo: %s: %s\n", argv[1], failure);
    return 1;
  }
  std::printf("%s: %s, %u x %u, %u bits per pixel (alpha %u, red %u, green %u, blue %u bits)\n", argv[1],
              kind, img.width, img.height, img.depth, img.alpha.depth, img.red.depth, img.green.depth,
              img.blue.depth);
  if (argc == 3) {
    const bool png = ends_with(argv[2], ".png");
    if (!(png ? vost::png_save(argv[2], img) : vost::bmp_save(argv[2], img))) {
      std::fprintf(stderr, "imginfo: %s: cannot save the image\n", argv[2]);
      return 1;
    }
    std::printf("saved as %s\n", argv[2]);
  }
  return 0;
}
