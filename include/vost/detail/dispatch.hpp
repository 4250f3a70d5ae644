// vost/detail/dispatch.hpp - running the best of several processor-specific kernels
// One pattern for every header with processor-specific code. A family is one operation with
// several kernels (paths), listed best first, each with the features it needs (cpu_bit bits of
// detail/cpu.hpp); the last row needs none and is the portable kernel. The owning header writes:
//
//   enum class sha256_path { ni, portable };  // the rows, in the same order
//   struct sha256_blocks_family {
//     using function = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);
//     static constexpr dispatch_row<function> rows[] = {{cpu_sha | cpu_sse41, x86::sha256_blocks},
//                                                        {0, sha256_blocks_portable}};
//   };
//   ... dispatch<sha256_blocks_family>::call(state, data, blocks) ...
//
// call() runs the first row whose features the processor has (chosen() returns that kernel):
// - when the build itself guarantees the first row's features (-msha -msse4.1, -march=...), the
//   call goes straight to that kernel: no slot, no check, and the compiler may inline it;
// - otherwise the family's slot starts out as a function that detects (cpu_bits()), installs the
//   chosen kernel and runs it; later calls cost one relaxed load and an indirect call. The slot is
//   constant-initialised, so reading it needs no guard, and threads that race on the first call
//   store the same value.
// Where features only switch part of a routine rather than a whole kernel, cpu_has(bits) answers:
// a compile-time true when the build guarantees them, else one relaxed load.
//
// Kernels that use instructions beyond the build's (__attribute__((target(...)))) live in
// detail/x86/, one header per owner, and take plain arguments. Slots live inside the processor
// level's namespace (detail/abi.hpp): each level chooses once among its own copies, and only the
// detected features are shared by the whole process.
//
// Tests: the owner offers detail::X_with(path, ...), which runs a given row through with(); a row
// runs only where available(path) (the processor has its features). cpu_mask_scope hides features
// from cpu_bits() while it lives and reset() makes a family choose again on its next call, so a
// test can run the public entry as a lesser processor would. Features the build guarantees cannot
// be hidden. Masks are for single-threaded tests: nothing else may run vost meanwhile. Every
// family also gets a traits struct in tests/unit/detail/dispatch_test.cpp (its path enum, how to
// run a path on given bytes, its careful reference, its public entry), and one typed test then
// runs each of its paths against the reference and through the masked public entry.
// Internal to vost.
#ifndef VOST_DETAIL_DISPATCH_HPP
#define VOST_DETAIL_DISPATCH_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

// Whether the processor has every feature in bits (cpu_bit values).
inline bool cpu_has(std::uint32_t bits) {
  if ((bits & cpu_built) == bits) return true;
  return (cpu_bits() & bits) == bits;
}

// One row of a family: the features the kernel needs and the kernel.
template <typename Function> struct dispatch_row {
  std::uint32_t needs;
  Function kernel;
};

template <typename Family, typename Function = typename Family::function> class dispatch;

template <typename Family, typename R, typename... A> class dispatch<Family, R (*)(A...)> {
 public:
  using function = R (*)(A...);
  static constexpr std::size_t count = sizeof(Family::rows) / sizeof(Family::rows[0]);
  static_assert(Family::rows[count - 1].needs == 0, "the last row of a family is the portable kernel");
  // The build alone decides: the best row runs wherever this unit can run at all.
  static constexpr bool decided = (Family::rows[0].needs & cpu_built) == Family::rows[0].needs;

  // Runs the best kernel this processor has.
  static R call(A... a) {
    if constexpr (decided) {
      return Family::rows[0].kernel(a...);
    } else {
      return slot.load(std::memory_order_relaxed)(a...);
    }
  }

  // The kernel call() runs, for a caller that runs it many times or hands it on.
  static function chosen() {
    if constexpr (decided) {
      return Family::rows[0].kernel;
    } else {
      function kernel = slot.load(std::memory_order_relaxed);
      if (kernel != &first) return kernel;
      kernel = choose();
      slot.store(kernel, std::memory_order_relaxed);
      return kernel;
    }
  }

  // The kernel of a row, whether this processor can run it, and the row call() runs.
  template <typename Path> static function of(Path path) {
    return Family::rows[static_cast<std::size_t>(path)].kernel;
  }
  template <typename Path> static bool available(Path path) {
    return cpu_has(Family::rows[static_cast<std::size_t>(path)].needs);
  }
  template <typename Path> static Path best() {
    std::size_t row = 0;
    while (!cpu_has(Family::rows[row].needs)) row++;
    return static_cast<Path>(row);
  }

  // Runs a given row, which must be available.
  template <typename Path> static R with(Path path, A... a) { return of(path)(a...); }

  // Makes the next call() choose again (after a test changed the mask).
  static void reset() { slot.store(first, std::memory_order_relaxed); }

  // The kernel installed by the calls so far, or null when none chose since reset(): so a test
  // sees which row an entry point ran. A family the build decides has its kernel from the start.
  static function installed() {
    if constexpr (decided) {
      return Family::rows[0].kernel;
    } else {
      function kernel = slot.load(std::memory_order_relaxed);
      return kernel == &first ? nullptr : kernel;
    }
  }

 private:
  static function choose() {
    std::size_t row = 0;
    while (!cpu_has(Family::rows[row].needs)) row++;
    return Family::rows[row].kernel;
  }

  static R first(A... a) {
    function kernel = choose();
    slot.store(kernel, std::memory_order_relaxed);
    return kernel(a...);
  }

  static inline std::atomic<function> slot{first};
};

// Hides the given features (cpu_bit values) from cpu_bits() until destroyed, for tests. Families
// that already chose keep their kernel until reset().
class cpu_mask_scope {
 public:
  explicit cpu_mask_scope(std::uint32_t hidden)
      : previous_(process_wide::cpu_mask.load(std::memory_order_relaxed)) {
    process_wide::cpu_mask.store(previous_ & ~hidden, std::memory_order_relaxed);
  }
  ~cpu_mask_scope() { process_wide::cpu_mask.store(previous_, std::memory_order_relaxed); }
  cpu_mask_scope(const cpu_mask_scope&) = delete;
  cpu_mask_scope& operator=(const cpu_mask_scope&) = delete;

 private:
  std::uint32_t previous_;
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
