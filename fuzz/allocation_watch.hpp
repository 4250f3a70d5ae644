// fuzz/allocation_watch.hpp - the largest allocation one thread makes while armed
// For fuzz targets that bound what an entry point may allocate. Under AddressSanitizer
// (VOST_FUZZ_HOOKS defined) its allocation hooks record, while `armed` is set, the largest single
// allocation in `largest`; elsewhere nothing is recorded and `largest` stays 0. Both are per thread:
// the hook runs for every thread of the process, and an allocation elsewhere (the fuzzer's own, a
// sanitizer's) says nothing about the call being watched. Constant initialisation, so reading
// them inside the hook never allocates. A target checks `hooks != 0` once, so a build where the
// hooks did not install cannot pass silently.
#ifndef VOST_FUZZ_ALLOCATION_WATCH_HPP
#define VOST_FUZZ_ALLOCATION_WATCH_HPP

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VOST_FUZZ_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOST_FUZZ_HOOKS 1
#endif
#endif

namespace {

thread_local bool armed = false;
thread_local std::size_t largest = 0;
#ifdef VOST_FUZZ_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
void on_allocation(const volatile void*, std::size_t size) {
  if (armed && size > largest) largest = size;
}
void on_release(const volatile void*) {}
const int hooks = __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release);
#endif

}  // namespace

#endif
