// Reading a large gzip file in pieces, MB/s of output. Group gzip_read_256MiB: a 256 MiB gzip
// member (the text, binary and image-like corpora of bench_support.hpp, 32 MiB at a time, by
// zlib at level 6), written once per run into the temporary directory, read from the file:
//   vost_64KiB          vost::gzip_reader, open(filename) and read() of 64 KiB at a time
//   zlib_gzread_64KiB   zlib's gzopen, gzbuffer of 64 KiB and gzread() of 64 KiB at a time
//   zcat                the zcat program, its output to /dev/null; a child process started and
//                       waited for once per iteration, so its time includes starting it
// Each subject reports the counter "peak_rss_KiB": for the readers in this process, the growth of
// the peak resident set over one read of the whole file (see bench::peak_rss_growth); for zcat,
// the peak resident set of its process (program and libraries included; zcat may be a script
// that hands over to gzip, which is then what is measured), sampled in a run outside the timing. The readers'
// bytes are checked once against the input's length and CRC-32 before the timing (zcat's through a pipe), and
// every timed pass must end verified, with the whole length.
#include <vost/gzip.hpp>
#include <vost/string.hpp>

#include "bench_support.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t piece = 64 << 10;

struct gzip_file {
  std::string path;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

const gzip_file& large_gzip() {
  static gzip_file made = [] {
    gzip_file g;
    g.path = bench::temp_path("read.gz");
    const std::size_t part = bench::scaled(std::size_t(32) << 20);
    const std::vector<std::uint8_t> parts[] = {bench::text_corpus(part), bench::binary_corpus(part),
                                               bench::image_corpus(part)};
    gzFile out = gzopen(g.path.c_str(), "wb6");
    bench::check(out != nullptr, "gzip_read: cannot write " + g.path);
    for (unsigned k = 0; k < 8; k++) {
      const std::vector<std::uint8_t>& p = parts[k % 3];
      bench::check(gzwrite(out, p.data(), static_cast<unsigned>(p.size())) == static_cast<int>(p.size()),
                   "gzip_read: cannot write " + g.path);
      g.crc = static_cast<std::uint32_t>(crc32(g.crc, p.data(), static_cast<uInt>(p.size())));
      g.size += p.size();
    }
    bench::check(gzclose(out) == Z_OK, "gzip_read: cannot write " + g.path);
    return g;
  }();
  return made;
}

// One pass over the file: the bytes handed out (and their CRC-32 into crc, when given); false when
// the reader failed or did not end verified.
using reader = bool (*)(const gzip_file&, std::uint8_t* buffer, std::uint64_t& bytes, std::uint32_t* crc);

void add_piece(std::uint32_t* crc, const std::uint8_t* data, std::size_t n) {
  if (crc) *crc = static_cast<std::uint32_t>(crc32(*crc, data, static_cast<uInt>(n)));
  benchmark::DoNotOptimize(data);
}

bool vost_read(const gzip_file& g, std::uint8_t* buffer, std::uint64_t& bytes, std::uint32_t* crc) {
  vost::gzip_reader r;
  if (r.open(vost::string(g.path.c_str())) != vost::gzip::status::ok) return false;
  for (std::size_t n; (n = r.read(buffer, piece)) > 0; bytes += n) add_piece(crc, buffer, n);
  return r.finished() && r.status() == vost::gzip::status::ok;
}

bool zlib_read(const gzip_file& g, std::uint8_t* buffer, std::uint64_t& bytes, std::uint32_t* crc) {
  gzFile in = gzopen(g.path.c_str(), "rb");
  if (!in) return false;
  gzbuffer(in, static_cast<unsigned>(piece));
  int n = 0;
  while ((n = gzread(in, buffer, static_cast<unsigned>(piece))) > 0) {
    add_piece(crc, buffer, static_cast<std::size_t>(n));
    bytes += static_cast<std::uint64_t>(n);
  }
  return gzclose(in) == Z_OK && n == 0;  // gzread checks the trailer at the end
}

void reader_loop(benchmark::State& state, reader f, const char* who) {
  const gzip_file& g = large_gzip();
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
  std::uint64_t bytes = 0;
  std::uint32_t crc = 0;
  const bench::peak_rss_growth memory;
  bench::check(f(g, buffer.get(), bytes, &crc) && bytes == g.size && crc == g.crc,
               std::string(who) + ": the file does not read back as its input");
  state.counters["peak_rss_KiB"] = static_cast<double>(memory.kib());
  for (auto _ : state) {
    bytes = 0;
    bench::check(f(g, buffer.get(), bytes, nullptr) && bytes == g.size,
                 std::string(who) + ": reading failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.size));
}

void zcat_loop(benchmark::State& state) {
  if (!bench::program_found("zcat")) return bench::skip_missing_program(state, "zcat");
  const gzip_file& g = large_gzip();
  // The check, once: zcat's output through a pipe.
  std::FILE* pipe = popen(("zcat '" + g.path + "'").c_str(), "r");
  bench::check(pipe != nullptr, "zcat: cannot start it");
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
  std::uint64_t bytes = 0;
  std::uint32_t crc = 0;
  for (std::size_t n; (n = std::fread(buffer.get(), 1, piece, pipe)) > 0; bytes += n)
    add_piece(&crc, buffer.get(), n);
  bench::check(pclose(pipe) == 0 && bytes == g.size && crc == g.crc,
               "zcat: the file does not read back as its input");
  long rss = 0;
  for (auto _ : state)
    bench::check(bench::run_program({"zcat", g.path}, "/dev/null", &rss), "zcat: it failed");
  state.counters["peak_rss_KiB"] = static_cast<double>(rss);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.size));
}

const int registered = [] {
  benchmark::RegisterBenchmark("gzip_read_256MiB/vost_64KiB",
                               [](benchmark::State& st) { reader_loop(st, vost_read, "vost_64KiB"); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("gzip_read_256MiB/zlib_gzread_64KiB",
                               [](benchmark::State& st) { reader_loop(st, zlib_read, "zlib_gzread_64KiB"); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("gzip_read_256MiB/zcat", zcat_loop)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return 0;
}();

}  // namespace
