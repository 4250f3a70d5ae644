// image::transform on a 1920x1080 image, one group per format pair. The reference is a plain loop
// written by hand for that one pair; pixman is the peer where it has both formats; memcpy of the
// source image is the limit. transform consumes its source and always builds a new buffer, so every
// subject does the same inside its timing: allocate the output buffer (uninitialised, as transform
// does), convert or copy into it, release the source buffer. Outside the timing each subject gets
// a fresh copy of the source image and drops the previous output, so all read the same kind of
// buffer in the same cache state and pay the same allocator costs.
// Page faults: with glibc's default, self-adjusting mmap and trim thresholds, whether a block of
// 4 to 16 MB is memory the process already touched or new pages (one fault per 4 KB page, several
// microseconds each in a virtual machine: more than the whole conversion) depends on the exact
// order of every earlier allocation and release, and so on which benchmarks ran before; subjects
// and repetitions paid for 0 to over 100 faults per iteration inside their timing. The thresholds
// are therefore fixed for the whole run: every buffer comes from the heap and released memory is
// kept, so all subjects reuse touched memory. The counter "faults" reports the page faults per
// iteration inside the timing (0 when this holds).
// Every subject's output is checked once against the careful conversion, and a subject whose
// output differs reports an error instead of a time.
#include <vost/image.hpp>

#include "bench_support.hpp"

#include <cstring>
#include <vector>

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if VOST_BENCH_HAVE_PIXMAN_1
#include <pixman.h>
#endif

namespace {

constexpr unsigned width = 1920, height = 1080, pixels = width * height;

struct format {
  bool endian;
  unsigned depth;
  std::uint64_t a, r, g, b;
};

// clang-format off
const format argb64  = {false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull};
const format argb32  = {false, 32, 0xff000000, 0xff0000, 0xff00, 0xff};
const format abgr32  = {false, 32, 0xff000000, 0xff, 0xff00, 0xff0000};
const format rgb565  = {false, 16, 0, 0xf800, 0x07e0, 0x001f};
const format rgb24   = {false, 24, 0, 0xff0000, 0xff00, 0xff};
// clang-format on

#if defined(__GLIBC__)
// Fixed allocator thresholds for the whole run (see the opening comment): every buffer of these
// benchmarks comes from the heap and freed memory is kept, so no subject's buffer is ever fresh.
const bool fixed_thresholds = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();
#endif

// Page faults inside the timing: start() before it resumes, stop() after it pauses; report()
// gives the mean per iteration as the counter "faults".
struct fault_count {
  long total = 0, at = -1;
  static long now() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
  }
  void start() { at = now(); }
  void stop() {
    if (at >= 0) total += now() - at;
    at = -1;
  }
  void report(benchmark::State& state) {
    stop();
    state.counters["faults"] = benchmark::Counter(double(total), benchmark::Counter::kAvgIterations);
  }
};

vost::image make(const format& f) { return vost::image(f.endian, f.depth, f.a, f.r, f.g, f.b); }

// A 1920x1080 image of the format, its bytes from the image corpus.
vost::image source_image(const format& f) {
  vost::image x = make(f);
  x.allocate(width, height);
  auto bytes = bench::image_corpus(std::size_t(pixels) * x.stride);
  std::memcpy(x.data, bytes.data(), bytes.size());
  return x;
}

// The careful conversion's bytes: what every subject must produce.
std::vector<std::uint8_t> expected(const format& from, const format& to) {
  vost::image x = source_image(from);
  x.transform_(to.endian, to.depth, to.a, to.r, to.g, to.b, false);
  return std::vector<std::uint8_t>(x.data, x.data + std::size_t(x.pitch) * x.height);
}

void check(benchmark::State& state, const void* output, const format& from, const format& to) {
  std::vector<std::uint8_t> want = expected(from, to);
  if (std::memcmp(output, want.data(), want.size()) != 0)
    state.SkipWithError("output differs from the careful conversion");
}

void transform_loop(benchmark::State& state, const format& from, const format& to) {
  const vost::image source = source_image(from);
  vost::image x = source;
  fault_count faults;
  for (auto _ : state) {
    state.PauseTiming();
    faults.stop();
    x = source;  // a fresh source; the previous result is released here, outside the timing
    faults.start();
    state.ResumeTiming();
    x.transform(to.endian, to.depth, to.a, to.r, to.g, to.b);
    benchmark::DoNotOptimize(x.data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  faults.report(state);
  x = source;
  x.transform(to.endian, to.depth, to.a, to.r, to.g, to.b);
  check(state, x.data, from, to);
}

// What transform does around its conversion, for every other subject: convert(source bytes,
// new output bytes) into a new buffer of the output format, then the source buffer is released.
template <class Convert>
void into_new_loop(benchmark::State& state, const format& from, const format& to, Convert convert) {
  const vost::image source = source_image(from);
  vost::image x = source;
  fault_count faults;
  for (auto _ : state) {
    state.PauseTiming();
    faults.stop();
    x = source;  // as in transform_loop
    faults.start();
    state.ResumeTiming();
    vost::image output = make(to);
    output.allocate_(width, height, false);
    convert(x.data, output.data);
    x = static_cast<vost::image&&>(output);  // releases the source buffer
    benchmark::DoNotOptimize(x.data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  faults.report(state);
  check(state, x.data, from, to);
}

template <class Out, class Convert>
void hand_loop(benchmark::State& state, const format& from, const format& to, Convert convert) {
  into_new_loop(state, from, to, [&](const std::uint8_t* in, std::uint8_t* out) {
    convert(in, reinterpret_cast<Out*>(out));  // new[] storage, aligned for any pixel word
  });
}

// The source image's bytes into a new buffer of the same size; not checked (it converts nothing).
void memcpy_loop(benchmark::State& state, const format& from) {
  const vost::image source = source_image(from);
  const std::size_t bytes = std::size_t(source.pitch) * source.height;
  vost::image x = source;
  fault_count faults;
  for (auto _ : state) {
    state.PauseTiming();
    faults.stop();
    x = source;
    faults.start();
    state.ResumeTiming();
    vost::image output = make(from);
    output.allocate_(width, height, false);
    std::memcpy(output.data, x.data, bytes);
    x = static_cast<vost::image&&>(output);
    benchmark::DoNotOptimize(x.data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  faults.report(state);
}

#if VOST_BENCH_HAVE_PIXMAN_1
// pixman wants rows padded to 4 bytes: true of every format here at width 1920. Wrapping the two
// buffers in pixman images is part of its conversion.
template <class Out> void pixman_loop(benchmark::State& state, const format& from,
                                      pixman_format_code_t from_code, const format& to,
                                      pixman_format_code_t to_code) {
  into_new_loop(state, from, to, [&](std::uint8_t* in, std::uint8_t* out) {
    pixman_image_t* in_image = pixman_image_create_bits(
        from_code, width, height, reinterpret_cast<std::uint32_t*>(in), int(width * make(from).stride));
    pixman_image_t* out_image = pixman_image_create_bits(
        to_code, width, height, reinterpret_cast<std::uint32_t*>(out), int(width * sizeof(Out)));
    pixman_image_composite32(PIXMAN_OP_SRC, in_image, nullptr, out_image, 0, 0, 0, 0, 0, 0, width, height);
    pixman_image_unref(in_image);
    pixman_image_unref(out_image);
  });
}
#define VOST_BENCH_PIXMAN(Out, from, from_code, to, to_code) \
  pixman_loop<Out>(state, from, from_code, to, to_code)
#else
#define VOST_BENCH_PIXMAN(Out, from, from_code, to, to_code) bench::skip_missing(state, "pixman")
#endif

// ---- 64-bit 16:16:16:16 ARGB to 32-bit 8:8:8:8 ----
void to32_vost(benchmark::State& state) { transform_loop(state, argb64, argb32); }
void to32_hand_loop(benchmark::State& state) {
  hand_loop<std::uint32_t>(state, argb64, argb32, [](const std::uint8_t* in, std::uint32_t* out) {
    for (unsigned n = 0; n < pixels; n++) {
      std::uint64_t v;
      std::memcpy(&v, in + 8 * n, 8);
      out[n] = std::uint32_t((v >> 56) << 24 | ((v >> 40) & 0xff) << 16 | ((v >> 24) & 0xff) << 8 |
                             ((v >> 8) & 0xff));
    }
  });
}
void to32_memcpy(benchmark::State& state) { memcpy_loop(state, argb64); }

// ---- 32-bit ARGB to 64-bit 16:16:16:16 ----
void to64_vost(benchmark::State& state) { transform_loop(state, argb32, argb64); }
void to64_hand_loop(benchmark::State& state) {
  hand_loop<std::uint64_t>(state, argb32, argb64, [](const std::uint8_t* in, std::uint64_t* out) {
    for (unsigned n = 0; n < pixels; n++) {
      const std::uint8_t* p = in + 4 * n;
      std::uint64_t v = 0;
      for (unsigned c = 0; c < 4; c++) v |= std::uint64_t(p[c]) * 0x101 << (16 * c);
      out[n] = v;
    }
  });
}
void to64_memcpy(benchmark::State& state) { memcpy_loop(state, argb32); }

// ---- 32-bit ARGB to 16-bit 5:6:5 ----
void to565_vost(benchmark::State& state) { transform_loop(state, argb32, rgb565); }
void to565_hand_loop(benchmark::State& state) {
  hand_loop<std::uint16_t>(state, argb32, rgb565, [](const std::uint8_t* in, std::uint16_t* out) {
    for (unsigned n = 0; n < pixels; n++) {
      const std::uint8_t* p = in + 4 * n;
      out[n] = std::uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
    }
  });
}
void to565_pixman(benchmark::State& state) {
  VOST_BENCH_PIXMAN(std::uint16_t, argb32, PIXMAN_a8r8g8b8, rgb565, PIXMAN_r5g6b5);
}
void to565_memcpy(benchmark::State& state) { memcpy_loop(state, argb32); }

// ---- 16-bit 5:6:5 to 32-bit ARGB ----
void from565_vost(benchmark::State& state) { transform_loop(state, rgb565, argb32); }
void from565_hand_loop(benchmark::State& state) {
  hand_loop<std::uint32_t>(state, rgb565, argb32, [](const std::uint8_t* in, std::uint32_t* out) {
    for (unsigned n = 0; n < pixels; n++) {
      std::uint16_t v;
      std::memcpy(&v, in + 2 * n, 2);
      std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      out[n] = 0xff000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
  });
}
void from565_pixman(benchmark::State& state) {
  VOST_BENCH_PIXMAN(std::uint32_t, rgb565, PIXMAN_r5g6b5, argb32, PIXMAN_a8r8g8b8);
}
void from565_memcpy(benchmark::State& state) { memcpy_loop(state, rgb565); }

// ---- 24-bit RGB to 32-bit ARGB ----
void from24_vost(benchmark::State& state) { transform_loop(state, rgb24, argb32); }
void from24_hand_loop(benchmark::State& state) {
  hand_loop<std::uint32_t>(state, rgb24, argb32, [](const std::uint8_t* in, std::uint32_t* out) {
    for (unsigned n = 0; n < pixels; n++) {
      const std::uint8_t* p = in + 3 * n;
      out[n] = 0xff000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
  });
}
void from24_pixman(benchmark::State& state) {
  VOST_BENCH_PIXMAN(std::uint32_t, rgb24, PIXMAN_r8g8b8, argb32, PIXMAN_a8r8g8b8);
}
void from24_memcpy(benchmark::State& state) { memcpy_loop(state, rgb24); }

// ---- 32-bit ARGB to 32-bit ABGR ----
void swap_vost(benchmark::State& state) { transform_loop(state, argb32, abgr32); }
void swap_hand_loop(benchmark::State& state) {
  hand_loop<std::uint32_t>(state, argb32, abgr32, [](const std::uint8_t* in, std::uint32_t* out) {
    for (unsigned n = 0; n < pixels; n++) {
      std::uint32_t v;
      std::memcpy(&v, in + 4 * n, 4);
      out[n] = (v & 0xff00ff00u) | ((v >> 16) & 0xff) | (v & 0xff) << 16;
    }
  });
}
void swap_pixman(benchmark::State& state) {
  VOST_BENCH_PIXMAN(std::uint32_t, argb32, PIXMAN_a8r8g8b8, abgr32, PIXMAN_a8b8g8r8);
}
void swap_memcpy(benchmark::State& state) { memcpy_loop(state, argb32); }

}  // namespace

// clang-format off
BENCHMARK(to32_vost)->Name("image_64_to_32/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(to32_hand_loop)->Name("image_64_to_32/ref_hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(to32_memcpy)->Name("image_64_to_32/limit_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(to64_vost)->Name("image_32_to_64/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(to64_hand_loop)->Name("image_32_to_64/ref_hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(to64_memcpy)->Name("image_32_to_64/limit_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_vost)->Name("image_32_to_565/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_hand_loop)->Name("image_32_to_565/ref_hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_pixman)->Name("image_32_to_565/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK(to565_memcpy)->Name("image_32_to_565/limit_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(from565_vost)->Name("image_565_to_32/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(from565_hand_loop)->Name("image_565_to_32/ref_hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(from565_pixman)->Name("image_565_to_32/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK(from565_memcpy)->Name("image_565_to_32/limit_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(from24_vost)->Name("image_24_to_32/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(from24_hand_loop)->Name("image_24_to_32/ref_hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(from24_pixman)->Name("image_24_to_32/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK(from24_memcpy)->Name("image_24_to_32/limit_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(swap_vost)->Name("image_argb_to_abgr/vost")->Unit(benchmark::kMillisecond);
BENCHMARK(swap_hand_loop)->Name("image_argb_to_abgr/ref_hand_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(swap_pixman)->Name("image_argb_to_abgr/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK(swap_memcpy)->Name("image_argb_to_abgr/limit_memcpy")->Unit(benchmark::kMillisecond);
// clang-format on
