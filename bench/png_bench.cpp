// PNG decoding and saving of 1920x1080 images, one group per image and direction:
//   png_decode_<image>   a PNG written by libpng at its defaults (zlib level 6, adaptive filters,
//                        8 KiB IDAT chunks) decoded to 8 bits per channel with alpha: vost's
//                        png_decode (32-bit ARGB words), vost_rgba (png_decode into R, G, B, A
//                        bytes, image::abgr8888()), libpng (simplified API, RGBA), libspng
//                        (RGBA8), stb_image (4 channels), lodepng (decode32); every subject allocates
//                        its output inside the timing
//   png_save_<image>     the image encoded to a PNG in memory: vost's png_encode at level 6 beside
//                        libpng and stb_image_write at their defaults; counter "bytes" is the size
//   png_capture_screenshot_<rgb|rgba>   frame capture: the screenshot encoded to a PNG in memory
//                        from 32-bit words without alpha (RGB) or with an opaque alpha channel
//                        (RGBA): vost's png_encode at png_fast and at level 1 beside libpng and
//                        stb_image_write at their defaults; counters bytes and Mpix/s
//   png_resave_debian    real PNG files from Debian packages (bench/png_resave_files.txt names each
//                        by package and path; those not installed are skipped) decoded by
//                        png_decode, then saved again by png_encode at level 6, in the smallest
//                        layout (vost) and in the decoded image's own (vost_as_image); counters:
//                        files, original_bytes, bytes (all saved files), ratio (bytes over
//                        original_bytes). Every saved file decodes back to the same pixels.
// Images: screenshot (flat panels, lines of small glyphs, a gradient bar; RGB), photo (smooth
// shading with grain; RGB), palette (the screenshot in 8-bit palette colours), interlaced (the
// photo with Adam7), photo_alpha (the photo with an alpha ramp: an RGBA PNG). Every subject's
// decode is checked once against libpng's, and every saved PNG is decoded by libpng and checked
// against the image.
#include <vost/image.hpp>
#include <vost/png.hpp>

#include "bench_support.hpp"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if VOST_BENCH_HAVE_SPNG
#include <spng.h>
#endif
#if VOST_BENCH_HAVE_STB
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
// Declared only in the implementation part of the header; libstb exports it.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y,
                                                int n, int* out_len);
#endif
#if VOST_BENCH_HAVE_LODEPNG
#include <lodepng.h>
#endif

namespace {

// A quick run's images (bench::quick) are a quarter as wide and a quarter as high.
const unsigned width = bench::quick() ? 480 : 1920, height = bench::quick() ? 270 : 1080;

// RGB bytes of the named image (screenshot, photo or palette: the screenshot's colours cut to a
// 6x6x6 cube plus greys).
std::vector<std::uint8_t> make_rgb(const std::string& kind) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  std::uint32_t noise = 2024;
  const auto next = [&] {
    noise = noise * 1103515245u + 12345u;
    return noise >> 16;
  };
  for (unsigned y = 0; y < height; y++) {
    for (unsigned x = 0; x < width; x++) {
      std::uint8_t* p = rgb.data() + (std::size_t(y) * width + x) * 3;
      unsigned r, g, b;
      if (kind == "photo") {
        const unsigned grain = next() % 9;
        r = (x * 200 / width + y * 40 / height + grain) & 0xff;
        g = (100 + (x + 2 * y) % 512 / 4 + grain) & 0xff;
        b = (255 - y * 180 / height + (x / 7) % 13 + grain) & 0xff;
      } else {
        // Panels of flat colour, a title bar gradient, and rows of glyph-like dots in the panels.
        const unsigned panel = (x / 480) + 4 * (y / 270);
        r = 40 + panel * 13 % 200;
        g = 44 + panel * 29 % 180;
        b = 52 + panel * 47 % 160;
        if (y % 270 < 24) {
          r = g = 30 + x % 480 / 4;
          b = 200;
        } else if (x % 480 > 16 && x % 480 < 460 && y % 18 < 11 && y % 270 > 40) {
          const unsigned glyph = (x / 7 * 31 + y / 18 * 17) % 11;
          if (glyph < 8 && ((x * 7 + y * 3 + glyph) % 5 < 2)) r = g = b = 230;
        }
        if (kind == "palette") {
          r = r / 51 * 51;
          g = g / 51 * 51;
          b = b / 51 * 51;
        }
      }
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
    }
  }
  return rgb;
}

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flush(png_structp) {}

// libpng's write calls: RGB rows or palette indices (cube non-null) at libpng's defaults. setjmp
// sits in this function of plain pointers, so no C++ object lives across the jump.
bool libpng_write_calls(std::vector<std::uint8_t>* out, png_bytep* rows, const png_color* cube,
                        bool interlace, bool alpha) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, flush);
  png_set_IHDR(png, info, width, height, 8,
               cube    ? PNG_COLOR_TYPE_PALETTE
               : alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                       : PNG_COLOR_TYPE_RGB,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (cube) png_set_PLTE(png, info, cube, 216);
  png_write_info(png, info);
  if (interlace) png_set_interlace_handling(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// libpng's PNG of RGB rows at its defaults; palette: indices into a 6x6x6 cube, interlace: Adam7,
// alpha: RGBA rows, the alpha a smooth ramp with the red channel's grain.
std::vector<std::uint8_t> libpng_encode(const std::vector<std::uint8_t>& rgb, bool palette, bool interlace,
                                        bool alpha) {
  std::vector<std::uint8_t> out, indices, rgba;
  std::vector<png_color> cube(216);
  if (palette) {
    for (unsigned i = 0; i < 216; i++)
      cube[i] = png_color{png_byte(i / 36 * 51), png_byte(i / 6 % 6 * 51), png_byte(i % 6 * 51)};
    indices.resize(std::size_t(width) * height);
    for (std::size_t n = 0; n < indices.size(); n++)
      indices[n] =
          static_cast<std::uint8_t>(rgb[3 * n] / 51 * 36 + rgb[3 * n + 1] / 51 * 6 + rgb[3 * n + 2] / 51);
  }
  if (alpha) {
    rgba.resize(std::size_t(width) * height * 4);
    for (std::size_t n = 0; n < std::size_t(width) * height; n++) {
      std::memcpy(&rgba[4 * n], &rgb[3 * n], 3);
      rgba[4 * n + 3] = static_cast<std::uint8_t>(n % width * 255 / width / 2 + 64 + rgb[3 * n] % 8);
    }
  }
  std::vector<png_bytep> rows(height);
  for (unsigned y = 0; y < height; y++)
    rows[y] = const_cast<png_bytep>(palette ? indices.data() + std::size_t(y) * width
                                    : alpha ? rgba.data() + std::size_t(y) * width * 4
                                            : rgb.data() + std::size_t(y) * width * 3);
  if (!libpng_write_calls(&out, rows.data(), palette ? cube.data() : nullptr, interlace, alpha))
    bench::fail("libpng could not write");
  return out;
}

// libpng's decode of a PNG to RGBA bytes.
std::vector<std::uint8_t> libpng_rgba(const std::vector<std::uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) bench::fail("libpng begin");
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) bench::fail("libpng finish");
  return out;
}

struct sample {
  std::vector<std::uint8_t> rgb, file, rgba;  // the image, libpng's PNG of it, libpng's decode
};

const sample& image_of(const std::string& kind) {
  static std::map<std::string, sample> made;
  auto found = made.find(kind);
  if (found != made.end()) return found->second;
  sample s;
  s.rgb = make_rgb(kind == "interlaced" || kind == "photo_alpha" ? "photo" : kind);
  s.file = libpng_encode(s.rgb, kind == "palette", kind == "interlaced", kind == "photo_alpha");
  s.rgba = libpng_rgba(s.file);
  return made.emplace(kind, std::move(s)).first->second;
}

void check_rgba(const std::uint8_t* got, const sample& s, const char* who) {
  bench::check(std::memcmp(got, s.rgba.data(), s.rgba.size()) == 0,
               std::string(who) + " decodes differently");
}

void decode_vost(benchmark::State& state, const char* kind) {
  const sample& s = image_of(kind);
  {
    vost::image img(false, 8, 0, 0, 0, 0xff);
    bench::check(vost::png_decode(s.file.data(), s.file.size(), img) == vost::png_status::ok,
                 "vost png_decode");
    img.transform(false, 32, 0xff000000u, 0xff, 0xff00, 0xff0000);  // RGBA bytes, to compare
    check_rgba(img.data, s, "vost");
  }
  for (auto _ : state) {
    vost::image img(false, 8, 0, 0, 0, 0xff);
    const vost::png_status status = vost::png_decode(s.file.data(), s.file.size(), img);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(img.data);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
}

// png_decode into R, G, B, A bytes (image::abgr8888()), as the peers give them.
void decode_vost_rgba(benchmark::State& state, const char* kind) {
  const sample& s = image_of(kind);
  const vost::image rgba = vost::image::abgr8888();
  {
    vost::image img(false, 8, 0, 0, 0, 0xff);
    bench::check(vost::png_decode(s.file.data(), s.file.size(), img, rgba) == vost::png_status::ok,
                 "vost png_decode into RGBA");
    check_rgba(img.data, s, "vost_rgba");
  }
  for (auto _ : state) {
    vost::image img(false, 8, 0, 0, 0, 0xff);
    const vost::png_status status = vost::png_decode(s.file.data(), s.file.size(), img, rgba);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(img.data);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
}

void decode_libpng(benchmark::State& state, const char* kind) {
  const sample& s = image_of(kind);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, s.file.data(), s.file.size());
    image.format = PNG_FORMAT_RGBA;
    std::uint8_t* out = static_cast<std::uint8_t*>(std::malloc(PNG_IMAGE_SIZE(image)));
    png_image_finish_read(&image, nullptr, out, 0, nullptr);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
}

#if VOST_BENCH_HAVE_SPNG
std::uint8_t* spng_rgba(const sample& s) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, s.file.data(), s.file.size());
  std::size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  std::uint8_t* out = static_cast<std::uint8_t*>(std::malloc(size));
  const int rc = spng_decode_image(ctx, out, size, SPNG_FMT_RGBA8, 0);
  spng_ctx_free(ctx);
  if (rc) bench::fail("spng decode");
  return out;
}
#endif

void decode_spng(benchmark::State& state, const char* kind) {
#if VOST_BENCH_HAVE_SPNG
  const sample& s = image_of(kind);
  std::uint8_t* first = spng_rgba(s);
  check_rgba(first, s, "libspng");
  std::free(first);
  for (auto _ : state) {
    std::uint8_t* out = spng_rgba(s);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
#else
  (void)kind;
  bench::skip_missing(state, "libspng");
#endif
}

void decode_stb(benchmark::State& state, const char* kind) {
#if VOST_BENCH_HAVE_STB
  const sample& s = image_of(kind);
  int w, h, n;
  stbi_uc* first = stbi_load_from_memory(s.file.data(), int(s.file.size()), &w, &h, &n, 4);
  bench::check(first != nullptr, "stb_image decode");
  check_rgba(first, s, "stb_image");
  stbi_image_free(first);
  for (auto _ : state) {
    stbi_uc* out = stbi_load_from_memory(s.file.data(), int(s.file.size()), &w, &h, &n, 4);
    benchmark::DoNotOptimize(out);
    stbi_image_free(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
#else
  (void)kind;
  bench::skip_missing(state, "stb_image");
#endif
}

void decode_lodepng(benchmark::State& state, const char* kind) {
#if VOST_BENCH_HAVE_LODEPNG
  const sample& s = image_of(kind);
  unsigned char* first = nullptr;
  unsigned w, h;
  bench::check(lodepng_decode32(&first, &w, &h, s.file.data(), s.file.size()) == 0, "lodepng decode");
  check_rgba(first, s, "lodepng");
  std::free(first);
  for (auto _ : state) {
    unsigned char* out = nullptr;
    lodepng_decode32(&out, &w, &h, s.file.data(), s.file.size());
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
#else
  (void)kind;
  bench::skip_missing(state, "lodepng");
#endif
}

// The screenshot or photo as vost holds a screenshot: 32-bit words without alpha (so RGB PNGs).
vost::image vost_image_of(const sample& s) {
  vost::image img(false, 24, 0, 0xff0000, 0xff00, 0xff);
  img.allocate_(width, height, false);
  for (std::size_t n = 0; n < std::size_t(width) * height; n++) {
    img.data[3 * n] = s.rgb[3 * n + 2];
    img.data[3 * n + 1] = s.rgb[3 * n + 1];
    img.data[3 * n + 2] = s.rgb[3 * n];
  }
  img.transform(false, 32, 0, 0xff0000, 0xff00, 0xff);
  return img;
}

// A saved PNG must decode to the image.
void check_saved(const std::uint8_t* file, std::size_t size, const sample& s, const char* who) {
  const std::vector<std::uint8_t> rgba = libpng_rgba(std::vector<std::uint8_t>(file, file + size));
  bool same = rgba.size() == s.rgba.size();
  for (std::size_t n = 0; same && n < std::size_t(width) * height; n++)
    same = std::memcmp(rgba.data() + 4 * n, s.rgb.data() + 3 * n, 3) == 0 && rgba[4 * n + 3] == 255;
  bench::check(same, std::string(who) + " saved a different image");
}

void save_vost(benchmark::State& state, const char* kind) {
  const sample& s = image_of(kind);
  const vost::image img = vost_image_of(s);
  std::size_t size = 0;
  for (auto _ : state) {
    std::uint8_t* data = nullptr;
    const bool encoded = vost::png_encode(img, data, size, 6);
    benchmark::DoNotOptimize(data);
    state.PauseTiming();
    static bool checked = false;
    if (!checked) {
      bench::check(encoded, "vost png_encode");
      check_saved(data, size, s, "vost");
    }
    checked = true;
    state.ResumeTiming();
    delete[] data;
  }
  state.counters["bytes"] = double(size);
}

bool libpng_save_calls(std::vector<std::uint8_t>* out, png_bytep* rows, bool alpha = false) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, flush);
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void save_libpng(benchmark::State& state, const char* kind) {
  const sample& s = image_of(kind);
  std::vector<png_bytep> rows(height);
  for (unsigned y = 0; y < height; y++)
    rows[y] = const_cast<png_bytep>(s.rgb.data() + std::size_t(y) * width * 3);
  std::size_t size = 0;
  bool checked = false;
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    bench::check(libpng_save_calls(&out, rows.data()), "libpng write");
    size = out.size();
    benchmark::DoNotOptimize(out.data());
    if (!checked) {
      state.PauseTiming();
      check_saved(out.data(), out.size(), s, "libpng");
      checked = true;
      state.ResumeTiming();
    }
  }
  state.counters["bytes"] = double(size);
}

void save_stb(benchmark::State& state, const char* kind) {
#if VOST_BENCH_HAVE_STB
  const sample& s = image_of(kind);
  int size = 0;
  bool checked = false;
  for (auto _ : state) {
    unsigned char* out =
        stbi_write_png_to_mem(s.rgb.data(), int(width * 3), int(width), int(height), 3, &size);
    benchmark::DoNotOptimize(out);
    if (!checked) {
      state.PauseTiming();
      check_saved(out, std::size_t(size), s, "stb_image_write");
      checked = true;
      state.ResumeTiming();
    }
    std::free(out);
  }
  state.counters["bytes"] = double(size);
#else
  (void)kind;
  bench::skip_missing(state, "stb_image_write");
#endif
}

// ---- frame capture ----
// The screenshot as RGB bytes or, with alpha, RGBA bytes (opaque) and as vost holds it: 32-bit
// words without alpha, or with an opaque alpha channel (then written as RGBA PNGs).
std::vector<std::uint8_t> capture_bytes(const sample& s, bool alpha) {
  if (!alpha) return s.rgb;
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 0xff);
  for (std::size_t n = 0; n < std::size_t(width) * height; n++) std::memcpy(&rgba[4 * n], &s.rgb[3 * n], 3);
  return rgba;
}
vost::image capture_image(const sample& s, bool alpha) {
  const vost::image plain = vost_image_of(s);
  if (!alpha) return plain;
  vost::image img(false, 32, 0xff000000u, 0xff0000, 0xff00, 0xff);
  img.allocate_(width, height, false);
  std::memcpy(img.data, plain.data, std::size_t(plain.pitch) * height);
  for (std::size_t n = 0; n < std::size_t(width) * height; n++) img.data[4 * n + 3] = 0xff;
  return img;
}

void capture_counters(benchmark::State& state, std::size_t size) {
  state.counters["bytes"] = double(size);
  state.counters["Mpix/s"] =
      benchmark::Counter(double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void capture_vost(benchmark::State& state, int level, bool alpha) {
  const sample& s = image_of("screenshot");
  const vost::image img = capture_image(s, alpha);
  std::size_t size = 0;
  bool checked = false;
  for (auto _ : state) {
    std::uint8_t* data = nullptr;
    const bool encoded = vost::png_encode(img, data, size, level);
    benchmark::DoNotOptimize(data);
    if (!checked) {
      state.PauseTiming();
      bench::check(encoded, "vost png_encode");
      check_saved(data, size, s, "vost");
      checked = true;
      state.ResumeTiming();
    }
    delete[] data;
  }
  capture_counters(state, size);
}

void capture_libpng(benchmark::State& state, bool alpha) {
  const sample& s = image_of("screenshot");
  std::vector<std::uint8_t> pixels = capture_bytes(s, alpha);
  std::vector<png_bytep> rows(height);
  for (unsigned y = 0; y < height; y++) rows[y] = pixels.data() + std::size_t(y) * width * (alpha ? 4 : 3);
  std::size_t size = 0;
  bool checked = false;
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    bench::check(libpng_save_calls(&out, rows.data(), alpha), "libpng write");
    size = out.size();
    benchmark::DoNotOptimize(out.data());
    if (!checked) {
      state.PauseTiming();
      check_saved(out.data(), out.size(), s, "libpng");
      checked = true;
      state.ResumeTiming();
    }
  }
  capture_counters(state, size);
}

void capture_stb(benchmark::State& state, bool alpha) {
#if VOST_BENCH_HAVE_STB
  const sample& s = image_of("screenshot");
  const std::vector<std::uint8_t> pixels = capture_bytes(s, alpha);
  const int channels = alpha ? 4 : 3;
  int size = 0;
  bool checked = false;
  for (auto _ : state) {
    unsigned char* out =
        stbi_write_png_to_mem(pixels.data(), int(width) * channels, int(width), int(height), channels, &size);
    benchmark::DoNotOptimize(out);
    if (!checked) {
      state.PauseTiming();
      check_saved(out, std::size_t(size), s, "stb_image_write");
      checked = true;
      state.ResumeTiming();
    }
    std::free(out);
  }
  capture_counters(state, std::size_t(size));
#else
  (void)alpha;
  bench::skip_missing(state, "stb_image_write");
#endif
}

// The files of bench/png_resave_files.txt that are installed, decoded, with their sizes.
struct resave_corpus {
  std::vector<vost::image> images;
  std::size_t original_bytes = 0;
};

const resave_corpus& resave_files() {
  static const resave_corpus corpus = [] {
    resave_corpus c;
    std::ifstream list(VOST_BENCH_SOURCE_DIR "/bench/png_resave_files.txt");
    std::string line;
    while (std::getline(list, line)) {
      const std::size_t space = line.find(' ');
      if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
      std::ifstream in(line.substr(space + 1), std::ios::binary);
      if (!in) continue;
      const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
      vost::image img(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
      bench::check(vost::png_decode(file.data(), file.size(), img) == vost::png_status::ok,
                   "png_decode of " + line);
      c.images.push_back(std::move(img));
      c.original_bytes += file.size();
    }
    return c;
  }();
  return corpus;
}

void resave_vost(benchmark::State& state, vost::png_layout layout) {
  const resave_corpus& corpus = resave_files();
  if (corpus.images.empty()) {
    state.SkipWithError("skipped: none of the files of bench/png_resave_files.txt is installed");
    for (auto _ : state) {
    }
    return;
  }
  std::size_t bytes = 0;
  bool checked = false;
  for (auto _ : state) {
    bytes = 0;
    for (const vost::image& img : corpus.images) {
      vost::byte_buffer file;
      bench::check(vost::png_encode(img, file, 6, layout), "vost png_encode");
      bytes += file.size();
      if (!checked) {
        state.PauseTiming();
        vost::image back(false, 8, 0, 0, 0, 0xff);
        bench::check(vost::png_decode(file.data(), file.size(), back) == vost::png_status::ok, "png_decode");
        back.transform(img);
        bench::check(std::memcmp(back.data, img.data, std::size_t(img.pitch) * img.height) == 0,
                     "vost saved a different image");
        state.ResumeTiming();
      }
    }
    checked = true;
  }
  state.counters["files"] = double(corpus.images.size());
  state.counters["original_bytes"] = double(corpus.original_bytes);
  state.counters["bytes"] = double(bytes);
  state.counters["ratio"] = double(bytes) / double(corpus.original_bytes);
}

// Registered from a table rather than one line per subject and image.
const bool registered = [] {
  using subject = void (*)(benchmark::State&, const char*);
  const struct {
    const char* name;
    subject run;
  } subjects[] = {{"vost", decode_vost},    {"vost_rgba", decode_vost_rgba}, {"libpng", decode_libpng},
                  {"libspng", decode_spng}, {"stb_image", decode_stb},       {"lodepng", decode_lodepng}};
  for (const char* kind : {"screenshot", "photo", "palette", "interlaced", "photo_alpha"})
    for (const auto& s : subjects)
      benchmark::RegisterBenchmark((std::string("png_decode_") + kind + "/" + s.name).c_str(), s.run, kind)
          ->Unit(benchmark::kMillisecond);
  const struct {
    const char* name;
    subject run;
  } savers[] = {{"vost", save_vost}, {"libpng", save_libpng}, {"stb_image_write", save_stb}};
  for (const char* kind : {"screenshot", "photo"})
    for (const auto& s : savers)
      benchmark::RegisterBenchmark((std::string("png_save_") + kind + "/" + s.name).c_str(), s.run, kind)
          ->Unit(benchmark::kMillisecond);
  for (const bool alpha : {false, true}) {
    const std::string group = std::string("png_capture_screenshot_") + (alpha ? "rgba/" : "rgb/");
    benchmark::RegisterBenchmark((group + "vost_fast").c_str(), capture_vost, vost::png_fast, alpha)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "vost_level1").c_str(), capture_vost, 1, alpha)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "libpng").c_str(), capture_libpng, alpha)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "stb_image_write").c_str(), capture_stb, alpha)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("png_resave_debian/vost", resave_vost, vost::png_layout::smallest)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("png_resave_debian/vost_as_image", resave_vost, vost::png_layout::as_image)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
