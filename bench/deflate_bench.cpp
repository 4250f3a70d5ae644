// DEFLATE compression, MB/s of input, on 32 MiB of text, binary and image-like data (the
// generators of bench_support.hpp) at levels 1, 6 and 9. Group deflate_<kind>_l<level>.
// Subjects: vost's deflate() (raw DEFLATE), zlib's compress2() (the same stream in zlib framing:
// two header bytes and an Adler-32 more) and libdeflate_deflate_compress() (raw), each at the
// same level. Every subject reports its output length as the counter "bytes" (zlib's less its 6
// bytes of framing, so all three count the same thing), and each output is decoded by zlib once
// and compared with the input, so no figure is quoted for a wrong stream.
// Subject vost_stream is vost's deflate_stream fed 64 KiB pieces into 64 KiB of room at a time
// (compare with vost: one deflate() call).
// Groups gzip_writer_<kind>_l6 and gzip_writer_<kind>_l6_8threads: the 32 MiB written to a gzip
// file at level 6. vost and vost_8_threads are vost's gzip_writer fed 64 KiB pieces from memory
// on 1 and 8 threads; their peers are programs reading the same bytes from a file (written once,
// so mostly in the page cache): gzip_6 (`gzip -6 -n -c`) beside one thread, pigz_6_p8
// (`pigz -6 -p 8 -n -c`) beside eight. A program is a child process started once per iteration,
// its start counted in its time, and reports itself skipped when it is not on PATH. Every
// subject's file is decoded by zlib once and compared with the input, and its length is the
// counter "bytes". All of them are timed in wall-clock time, which counts the threads' work.
#include <vost/deflate.hpp>
#include <vost/gzip.hpp>

#include "bench_support.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if VOST_BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using bytes = std::vector<std::uint8_t>;

const bytes& corpus(const std::string& kind) {
  static std::map<std::string, bytes> made;
  auto found = made.find(kind);
  if (found != made.end()) return found->second;
  const std::size_t size = bench::scaled(std::size_t(32) << 20);
  bytes b = kind == "text"     ? bench::text_corpus(size)
            : kind == "binary" ? bench::binary_corpus(size)
                               : bench::image_corpus(size);
  return made.emplace(kind, std::move(b)).first->second;
}

// Decodes a raw (window_bits -15) or zlib (15) stream and compares it with the original.
void verify(const std::uint8_t* stream, std::size_t size, const bytes& plain, int window_bits,
            const char* who) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  inflateInit2(&z, window_bits);
  bytes back(plain.size() + 1);
  z.next_in = const_cast<std::uint8_t*>(stream);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const bool ended = inflate(&z, Z_FINISH) == Z_STREAM_END;
  back.resize(z.total_out);
  inflateEnd(&z);
  bench::check(ended && back == plain, std::string(who) + ": the stream does not decode to the input");
}

// One compressor: writes in into out (capacity enough for any level) and returns the length.
using compressor = std::size_t (*)(const bytes& in, bytes& out, int level);

std::size_t vost_deflate(const bytes& in, bytes& out, int level) {
  return vost::deflate(out.data(), out.size(), in.data(), in.size(), level);
}
std::size_t vost_stream(const bytes& in, bytes& out, int level) {
  vost::deflate_stream s(level);
  std::size_t taken = 0, n = 0;
  for (bool done = false; !done;) {
    const std::size_t piece = in.size() - taken < 65536 ? in.size() - taken : 65536;
    const std::size_t room = out.size() - n < 65536 ? out.size() - n : 65536;
    const auto r = s.run(
        in.data() + taken, piece, out.data() + n, room,
        taken + piece == in.size() ? vost::deflate_stream::flush::finish : vost::deflate_stream::flush::none);
    taken += r.consumed;
    n += r.produced;
    done = r.done;
  }
  return n;
}
std::size_t zlib_compress2(const bytes& in, bytes& out, int level) {
  uLongf n = static_cast<uLongf>(out.size());
  if (compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), level) != Z_OK) return 0;
  return n;
}
#if VOST_BENCH_HAVE_LIBDEFLATE
std::size_t libdeflate_raw(const bytes& in, bytes& out, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);  // allocated per call, as vost's state
  std::size_t n = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  return n;
}
#endif

void compress_loop(benchmark::State& state, const std::string& kind, int level, compressor f, int window_bits,
                   std::size_t framing, const char* who) {
  const bytes& in = corpus(kind);
  bytes out(in.size() + in.size() / 100 + 4096);
  std::size_t n = 0;
  for (auto _ : state) {
    n = f(in, out, level);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  bench::check(n > 0, std::string(who) + ": no output");
  verify(out.data(), n, in, window_bits, who);
  state.counters["bytes"] = static_cast<double>(n - framing);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}

// Writes the corpus into a gzip file at path, at level 6; false when that failed.
using gzip_maker = bool (*)(const bytes& in, const std::string& input_path, const std::string& path);

template <int threads> bool vost_gzip_writer(const bytes& in, const std::string&, const std::string& path) {
  vost::gzip_writer w;
  bool ok = w.open(path.c_str(), 6, threads);
  for (std::size_t p = 0; ok && p < in.size(); p += 65536)
    ok = w.write(in.data() + p, in.size() - p < 65536 ? in.size() - p : 65536);
  return w.close() && ok;
}
bool gzip_program(const bytes&, const std::string& input_path, const std::string& path) {
  return bench::run_program({"gzip", "-6", "-n", "-c", input_path}, path);
}
bool pigz_program(const bytes&, const std::string& input_path, const std::string& path) {
  return bench::run_program({"pigz", "-6", "-p", "8", "-n", "-c", input_path}, path);
}

// The corpus of kind as a file, for the programs to read.
const std::string& corpus_file(const std::string& kind) {
  static std::map<std::string, std::string> written;
  auto found = written.find(kind);
  if (found != written.end()) return found->second;
  const bytes& in = corpus(kind);
  const std::string path = bench::temp_path(kind + ".corpus");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
  return written.emplace(kind, path).first->second;
}

void gzip_writer_loop(benchmark::State& state, const std::string& kind, gzip_maker f, const char* program,
                      const char* who) {
  if (program && !bench::program_found(program)) return bench::skip_missing_program(state, program);
  const bytes& in = corpus(kind);
  const std::string input_path = program ? corpus_file(kind) : std::string();
  const std::string path = bench::temp_path(std::string(who) + ".gz");
  for (auto _ : state) bench::check(f(in, input_path, path), std::string(who) + ": the file was not written");
  std::ifstream file(path, std::ios::binary);
  const bytes member((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  verify(member.data(), member.size(), in, 31, who);
  state.counters["bytes"] = static_cast<double>(member.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}

struct gzip_writer_subject {
  const char* group_suffix;  // after gzip_writer_<kind>_l6
  const char* name;
  gzip_maker run;
  const char* program;  // the program it runs, or nullptr
};
const gzip_writer_subject gzip_writer_subjects[] = {
    {"", "vost", vost_gzip_writer<1>, nullptr},
    {"", "gzip_6", gzip_program, "gzip"},
    {"_8threads", "vost_8_threads", vost_gzip_writer<8>, nullptr},
    {"_8threads", "pigz_6_p8", pigz_program, "pigz"}};

const int registered = [] {
  for (std::string kind : {"text", "binary", "image"}) {
    for (int level : {1, 6, 9}) {
      const std::string group = "deflate_" + kind + "_l" + std::to_string(level);
      benchmark::RegisterBenchmark((group + "/vost").c_str(), [=](benchmark::State& st) {
        compress_loop(st, kind, level, vost_deflate, -15, 0, "vost");
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((group + "/vost_stream").c_str(), [=](benchmark::State& st) {
        compress_loop(st, kind, level, vost_stream, -15, 0, "vost_stream");
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((group + "/zlib").c_str(), [=](benchmark::State& st) {
        compress_loop(st, kind, level, zlib_compress2, 15, 6, "zlib");
      })->Unit(benchmark::kMillisecond);
#if VOST_BENCH_HAVE_LIBDEFLATE
      benchmark::RegisterBenchmark((group + "/libdeflate").c_str(), [=](benchmark::State& st) {
        compress_loop(st, kind, level, libdeflate_raw, -15, 0, "libdeflate");
      })->Unit(benchmark::kMillisecond);
#else
      benchmark::RegisterBenchmark((group + "/libdeflate").c_str(),
                                   [](benchmark::State& st) { bench::skip_missing(st, "libdeflate"); });
#endif
    }
    for (const gzip_writer_subject& g : gzip_writer_subjects)
      benchmark::RegisterBenchmark(
          ("gzip_writer_" + kind + "_l6" + g.group_suffix + "/" + g.name).c_str(),
          [kind, g](benchmark::State& st) { gzip_writer_loop(st, kind, g.run, g.program, g.name); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  return 0;
}();

}  // namespace
