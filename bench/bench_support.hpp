// Shared pieces of the benchmarks: the deterministic corpus, the output check and the naming rule.
// Every benchmark is named "<group>/<subject>"; a group is one row of work that every subject in
// it does alike (same input, same output). bench/report.py reads the subject's name:
//   "vost..."   vost's own (vost, vost_32, vost_writer); a group may hold several;
//   "limit_..." a bound rather than a choice a user has (memcpy of the output, one fread of the
//               whole file, evaluating a pre-parsed expression); quoted in its own column;
//   anything else is a peer, the call a speed-minded user of that library writes. The fastest
//               peer of each group is the reference vost is divided by.
// The older "ref_" prefix is read as a peer with the prefix dropped, except "ref_memcpy" and
// "ref_fread", which are read as limits. A subject whose peer library was not found at build
// time is registered anyway and reports itself as skipped.
// A subject checks its output against the expected one (bench::check) before or after timing;
// a wrong output stops the whole run with a message, so no figure is ever quoted for wrong work.
// A subject that is another program (gzip, zcat, pigz) runs as a child process once per
// iteration (bench::run_program, timed in wall-clock time); a program missing from PATH makes
// its subject report itself as skipped, as a missing library does.
// With VOST_BENCH_QUICK=1 in the environment (bench/run.sh --quick) every large input is smaller
// by a fixed factor (bench::scaled), so that a run that only shows every subject still works and
// still checks its output takes seconds; the benchmarks keep the names of the full sizes.
#ifndef VOST_BENCH_SUPPORT_HPP
#define VOST_BENCH_SUPPORT_HPP

#include <benchmark/benchmark.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace bench {

// Stops the run: a subject produced the wrong output, so none of its figures may be quoted.
[[noreturn]] inline void fail(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "vost_bench: wrong output: %s\n", what.c_str());
  std::exit(3);
}

// Stops the run with `what` unless `ok`.
inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// Stops the run unless `got` equals `expected`, naming both.
inline void check_equal(const std::string& got, const std::string& expected, const std::string& what) {
  if (got != expected) fail(what + ": got \"" + got + "\", expected \"" + expected + "\"");
}

// Whether this is a quick run: VOST_BENCH_QUICK set to anything but "" or "0". Its figures are
// never quoted; the inputs are smaller, the work and the checks are the same.
inline bool quick() {
  static const bool set = [] {
    const char* value = std::getenv("VOST_BENCH_QUICK");
    return value != nullptr && *value != 0 && std::strcmp(value, "0") != 0;
  }();
  return set;
}

// How many times smaller a large input is in a quick run (8 MiB -> 256 KiB, 256 MiB -> 8 MiB).
constexpr std::size_t quick_divisor = 32;

// The size (or count) of a large input: full, or full / quick_divisor in a quick run.
inline std::size_t scaled(std::size_t full) { return quick() ? full / quick_divisor : full; }

inline void skip_missing(benchmark::State& state, const char* peer) {
  std::string message = std::string("skipped: ") + peer + " was not found at build time";
  state.SkipWithError(message.c_str());
  for (auto _ : state) {
  }
}

inline void skip_missing_program(benchmark::State& state, const char* program) {
  std::string message = std::string("skipped: ") + program + " is not on PATH";
  state.SkipWithError(message.c_str());
  for (auto _ : state) {
  }
}

// A path in the temporary directory for one of the benchmarks' own files: vost-bench-<pid>-<name>,
// so that runs side by side keep apart. The file is removed when the run ends (also when a wrong
// output stops it).
inline std::string temp_path(const std::string& name) {
  struct removed_at_exit {
    std::vector<std::string> paths;
    ~removed_at_exit() {
      for (const std::string& path : paths) std::remove(path.c_str());
    }
  };
  static removed_at_exit made;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vost-bench-" + std::to_string(getpid()) + "-" + name))
          .string();
  if (std::find(made.paths.begin(), made.paths.end(), path) == made.paths.end()) made.paths.push_back(path);
  return path;
}

// Whether program (a bare name) is an executable file in one of PATH's folders.
inline bool program_found(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= folders.size();) {
    std::size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > at ? folders.substr(at, end - at) : ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// One field of /proc/<pid>/status ("self" for this process) in KiB (VmRSS, VmHWM), or -1 where
// there is none.
inline long process_status_kib(const char* field, const std::string& pid = "self") {
  std::ifstream in("/proc/" + pid + "/status");
  const std::string wanted = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, wanted.size(), wanted) == 0)
      return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
  return -1;
}

// Runs argv (argv[0] looked up in PATH) with stdout written to output (created or truncated; stdin
// is /dev/null) and waits for it. True when it exited with status 0. With peak_kib, the child's
// peak resident set in KiB is sampled every millisecond while it runs (its VmHWM; the last sample
// is taken within a millisecond of its end): the child's rusage would not do, since a child of
// this process starts its count at this process's own resident set.
inline bool run_program(const std::vector<std::string>& argv, const std::string& output,
                        long* peak_kib = nullptr) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (peak_kib) {
    const std::string pid = std::to_string(child);
    *peak_kib = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0) {
      *peak_kib = std::max(*peak_kib, process_status_kib("VmHWM", pid));
      usleep(1000);
    }
    if (done != child) return false;
  } else if (waitpid(child, &status, 0) != child) {
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How far the process's peak resident set rises above its resident set at construction. The
// free memory malloc holds is first given back (glibc's malloc_trim), so that what the subject
// allocates shows, and the peak is set back to the present (Linux's clear_refs; where that is
// refused, the growth counts only above the earlier peak). Pages already resident (the stack,
// memory malloc could not give back) do not show: the figure tells whether memory grows with the
// input and roughly by how much, not an exact footprint.
struct peak_rss_growth {
  long before = 0;
  peak_rss_growth() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    before = process_status_kib("VmRSS");
    if (!clear) before = std::max(before, process_status_kib("VmHWM"));
  }
  long kib() const { return std::max(0L, process_status_kib("VmHWM") - before); }
};

// Text: the C headers of the machine, in sorted path order, up to `bytes`; repeated if short.
inline std::vector<std::uint8_t> text_corpus(std::size_t bytes) {
  std::vector<std::filesystem::path> paths;
  for (const char* root : {"/usr/include"}) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      if (it->is_regular_file() && it->path().extension() == ".h") paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::uint8_t> out;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (out.size() >= bytes) break;
  }
  if (out.empty()) out.assign(64, 'x');
  while (out.size() < bytes)
    out.insert(out.end(), out.begin(), out.begin() + std::min(out.size(), bytes - out.size()));
  out.resize(bytes);
  return out;
}

// Binary: machine-code-like bytes from a fixed generator, some runs and repeats.
inline std::vector<std::uint8_t> binary_corpus(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (std::size_t n = 0; n < bytes; n++) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::uint8_t byte = static_cast<std::uint8_t>(state >> 56);
    out[n] = (byte & 0xc0) ? byte & 0x3f : byte;  // skewed distribution
    if (n >= 64 && (byte & 0x0f) == 0) out[n] = out[n - 1 - (byte >> 4)];
  }
  return out;
}

// Image-like: 32-bit pixels of smooth gradients with a little noise.
inline std::vector<std::uint8_t> image_corpus(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  std::uint32_t noise = 12345;
  for (std::size_t n = 0; n < bytes; n++) {
    noise = noise * 1103515245u + 12345u;
    std::size_t pixel = n / 4, x = pixel % 1024, y = pixel / 1024;
    unsigned channel = n % 4;
    unsigned value = channel == 3 ? 255 : static_cast<unsigned>((x * (channel + 1) + y * (3 - channel)) / 5);
    out[n] = static_cast<std::uint8_t>(value + ((noise >> 28) & 3));
  }
  return out;
}

// zlib's deflate of in at level; window_bits as deflateInit2 takes them (-15 raw DEFLATE, 15 zlib,
// 16 + 15 gzip). Makes the compressed inputs that the decoding benchmarks read.
inline std::vector<std::uint8_t> zlib_deflate(const std::vector<std::uint8_t>& in, int level,
                                              int window_bits) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<std::uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace bench

#endif
