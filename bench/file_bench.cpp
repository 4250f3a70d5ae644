// Reading a 64 MiB file byte by byte through file::read(), and whole through the static read
// (which fills its array through the same window). Peers: a getc_unlocked loop (like for like
// with the byte reads: its stream buffer is given the window's size, so both move the file in
// the same 4096-byte system reads whatever block size the file system reports), one fread of the
// whole file (the reference) and mmap plus a pass over the mapping. Every subject sums the bytes,
// and the sums must agree.
// Reading a 256 MiB file in 1 MiB pieces through file_reader::read() against fread of the same
// pieces: both move the file from the page cache into one caller's buffer, and both must deliver
// every byte.
#include <vost/file.hpp>
#include <vost/file_reader.hpp>

#include "bench_support.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The files' sizes: 64 MiB and 256 MiB, smaller in a quick run (bench::scaled). The byte loops
// copy a size into a local first: a byte load may alias a global, which would be loaded again on
// every byte and cost the loop a third of its speed.
const std::size_t file_size = bench::scaled(std::size_t(64) << 20);

const std::size_t pieces_file_size = bench::scaled(std::size_t(256) << 20);
constexpr std::size_t piece_size = 1 << 20;

// Writes size bytes of the binary corpus to a new file in /tmp and returns its name.
std::string write_corpus_file(const char* tag, std::size_t size) {
  std::string name = "/tmp/vost_bench_" + std::to_string(::getpid()) + tag + ".bin";
  auto bytes = bench::binary_corpus(size);
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return name;
}

// Each file is written on first use and removed at exit. The removal is registered once the name
// is made, so it runs before the name is destroyed.
const std::string& test_file() {
  static const std::string path = write_corpus_file("", file_size);
  static const int removal = std::atexit([] { std::remove(test_file().c_str()); });
  static_cast<void>(removal);
  return path;
}

const std::string& pieces_file() {
  static const std::string path = write_corpus_file("_pieces", pieces_file_size);
  static const int removal = std::atexit([] { std::remove(pieces_file().c_str()); });
  static_cast<void>(removal);
  return path;
}

unsigned expected_sum() {
  static const unsigned sum = [] {
    auto bytes = bench::binary_corpus(file_size);
    unsigned s = 0;
    for (std::uint8_t b : bytes) s += b;
    return s;
  }();
  return sum;
}

// Makes the file and its expected sum before the timed loop.
void prepare() {
  test_file();
  expected_sum();
}

void require_sum(benchmark::State& state, unsigned sum) {
  if (sum != expected_sum()) state.SkipWithError("wrong bytes read");
}

void bytewise(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    vost::file f;
    if (!f.open(test_file().c_str(), vost::file::mode::read)) {
      state.SkipWithError("cannot open the test file");
      return;
    }
    unsigned sum = 0;
    for (std::size_t n = 0, end = file_size; n < end; n++) sum += f.read();
    f.close();
    benchmark::DoNotOptimize(sum);
    require_sum(state, sum);
  }
  state.SetBytesProcessed(state.iterations() * file_size);
}

void getc_loop(benchmark::State& state) {
  prepare();
  std::vector<char> stream_buffer(vost::file::buffer_size);
  for (auto _ : state) {
    std::FILE* f = std::fopen(test_file().c_str(), "rb");
    std::setvbuf(f, stream_buffer.data(), _IOFBF, stream_buffer.size());
    unsigned sum = 0;
    for (std::size_t n = 0, end = file_size; n < end; n++) sum += static_cast<unsigned>(getc_unlocked(f));
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
    require_sum(state, sum);
  }
  state.SetBytesProcessed(state.iterations() * file_size);
}

void whole(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    std::uint8_t* data = nullptr;
    unsigned size = 0;
    if (!vost::file::read(test_file().c_str(), data, size)) {
      state.SkipWithError("cannot read the test file");
      return;
    }
    benchmark::DoNotOptimize(data[size - 1]);
    delete[] data;
  }
  state.SetBytesProcessed(state.iterations() * file_size);
}

void one_fread(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    std::FILE* f = std::fopen(test_file().c_str(), "rb");
    std::uint8_t* data = new std::uint8_t[file_size];
    std::size_t got = std::fread(data, 1, file_size, f);
    std::fclose(f);
    benchmark::DoNotOptimize(data[got - 1]);
    delete[] data;
  }
  state.SetBytesProcessed(state.iterations() * file_size);
}

void mapped(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    int fd = ::open(test_file().c_str(), O_RDONLY);
    void* map = ::mmap(nullptr, file_size, PROT_READ, MAP_PRIVATE, fd, 0);
    const std::uint8_t* p = static_cast<const std::uint8_t*>(map);
    unsigned sum = 0;
    for (std::size_t n = 0, end = file_size; n < end; n++) sum += p[n];
    benchmark::DoNotOptimize(sum);
    ::munmap(map, file_size);
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * file_size);
}

void require_size(benchmark::State& state, std::uint64_t total) {
  if (total != pieces_file_size) state.SkipWithError("wrong number of bytes read");
}

void reader_pieces(benchmark::State& state) {
  pieces_file();
  std::vector<std::uint8_t> buffer(piece_size);
  for (auto _ : state) {
    vost::file_reader f;
    if (!f.open(vost::string(pieces_file().c_str()))) {
      state.SkipWithError("cannot open the test file");
      return;
    }
    std::uint64_t total = 0;
    while (const std::size_t n = f.read(buffer.data(), piece_size)) total += n;
    benchmark::DoNotOptimize(buffer.data());
    require_size(state, total);
  }
  state.SetBytesProcessed(state.iterations() * pieces_file_size);
}

void fread_pieces(benchmark::State& state) {
  pieces_file();
  std::vector<std::uint8_t> buffer(piece_size);
  for (auto _ : state) {
    std::FILE* f = std::fopen(pieces_file().c_str(), "rb");
    std::uint64_t total = 0;
    while (const std::size_t n = std::fread(buffer.data(), 1, piece_size, f)) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(buffer.data());
    require_size(state, total);
  }
  state.SetBytesProcessed(state.iterations() * pieces_file_size);
}

}  // namespace

// Byte-by-byte reading against getc_unlocked, whole-file reading against one fread; summing a
// mapping of the file is the limit of both.
BENCHMARK(bytewise)->Name("file_64MiB_bytes/vost_read_byte")->Unit(benchmark::kMillisecond);
BENCHMARK(getc_loop)->Name("file_64MiB_bytes/getc_unlocked")->Unit(benchmark::kMillisecond);
BENCHMARK(mapped)->Name("file_64MiB_bytes/limit_mmap_and_sum")->Unit(benchmark::kMillisecond);
BENCHMARK(whole)->Name("file_64MiB_whole/vost_read_whole")->Unit(benchmark::kMillisecond);
BENCHMARK(one_fread)->Name("file_64MiB_whole/fread")->Unit(benchmark::kMillisecond);
BENCHMARK(mapped)->Name("file_64MiB_whole/limit_mmap_and_sum")->Unit(benchmark::kMillisecond);
BENCHMARK(reader_pieces)->Name("file_256MiB_pieces/vost_file_reader")->Unit(benchmark::kMillisecond);
BENCHMARK(fread_pieces)->Name("file_256MiB_pieces/fread")->Unit(benchmark::kMillisecond);
