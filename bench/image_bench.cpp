// image::transform on a 1920x1080 image, Mpixels/s. References: memcpy of the source image and
// a plain hand-written loop for the same fixed format; peer: pixman, for a format it has.
#include <vost/image.hpp>

#include "bench_support.hpp"

#include <cstring>
#include <vector>

#if VOST_BENCH_HAVE_PIXMAN_1
#include <pixman.h>
#endif

namespace {

constexpr unsigned width = 1920, height = 1080, pixels = width * height;

vost::image argb64() {
  vost::image x(false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull);
  x.allocate(width, height);
  auto bytes = bench::image_corpus(std::size_t(pixels) * 8);
  std::memcpy(x.data, bytes.data(), bytes.size());
  return x;
}

vost::image argb32() {
  vost::image x(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
  x.allocate(width, height);
  auto bytes = bench::image_corpus(std::size_t(pixels) * 4);
  std::memcpy(x.data, bytes.data(), bytes.size());
  return x;
}

void transform_loop(benchmark::State& state, const vost::image& source, bool endian, unsigned depth,
                    std::uint64_t a, std::uint64_t r, std::uint64_t g, std::uint64_t b) {
  for (auto _ : state) {
    state.PauseTiming();
    vost::image x = source;
    state.ResumeTiming();
    x.transform(endian, depth, a, r, g, b);
    benchmark::DoNotOptimize(x.data);
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

void memcpy_loop(benchmark::State& state, std::size_t bytes) {
  std::vector<std::uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

void to32_vost(benchmark::State& state) {
  transform_loop(state, argb64(), false, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
}
void to32_hand_loop(benchmark::State& state) {
  vost::image source = argb64();
  std::vector<std::uint32_t> out(pixels);
  for (auto _ : state) {
    const std::uint8_t* p = source.data;
    for (unsigned n = 0; n < pixels; n++, p += 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      out[n] = std::uint32_t((v >> 56) << 24 | ((v >> 40) & 0xff) << 16 | ((v >> 24) & 0xff) << 8 |
                             ((v >> 8) & 0xff));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
void to32_memcpy(benchmark::State& state) { memcpy_loop(state, std::size_t(pixels) * 8); }

void to64_vost(benchmark::State& state) {
  transform_loop(state, argb32(), false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull,
                 0xffffull);
}
void to64_hand_loop(benchmark::State& state) {
  vost::image source = argb32();
  std::vector<std::uint64_t> out(pixels);
  for (auto _ : state) {
    const std::uint8_t* p = source.data;
    for (unsigned n = 0; n < pixels; n++, p += 4) {
      std::uint64_t v = 0;
      for (unsigned c = 0; c < 4; c++) v |= std::uint64_t(p[c]) * 0x101 << (16 * c);
      out[n] = v;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
void to64_memcpy(benchmark::State& state) { memcpy_loop(state, std::size_t(pixels) * 4); }

void to565_vost(benchmark::State& state) {
  transform_loop(state, argb32(), false, 16, 0, 0xf800, 0x07e0, 0x001f);
}
void to565_hand_loop(benchmark::State& state) {
  vost::image source = argb32();
  std::vector<std::uint16_t> out(pixels);
  for (auto _ : state) {
    const std::uint8_t* p = source.data;
    for (unsigned n = 0; n < pixels; n++, p += 4) {
      out[n] = std::uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
void to565_pixman(benchmark::State& state) {
#if VOST_BENCH_HAVE_PIXMAN_1
  vost::image source = argb32();
  std::vector<std::uint16_t> out(pixels);
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                                  reinterpret_cast<std::uint32_t*>(source.data), width * 4);
  pixman_image_t* to = pixman_image_create_bits(PIXMAN_r5g6b5, width, height,
                                                reinterpret_cast<std::uint32_t*>(out.data()), width * 2);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::DoNotOptimize(out.data());
  }
  pixman_image_unref(from);
  pixman_image_unref(to);
  state.SetItemsProcessed(state.iterations() * pixels);
#else
  bench::skip_missing(state, "pixman");
#endif
}
void to565_memcpy(benchmark::State& state) { memcpy_loop(state, std::size_t(pixels) * 4); }

}  // namespace

BENCHMARK(to32_vost)->Name("image_64_to_32/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(to32_hand_loop)->Name("image_64_to_32/hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(to32_memcpy)->Name("image_64_to_32/ref_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(to64_vost)->Name("image_32_to_64/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(to64_hand_loop)->Name("image_32_to_64/hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(to64_memcpy)->Name("image_32_to_64/ref_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_vost)->Name("image_32_to_565/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_hand_loop)->Name("image_32_to_565/hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_pixman)->Name("image_32_to_565/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_memcpy)->Name("image_32_to_565/ref_memcpy")->Unit(benchmark::kMillisecond);
