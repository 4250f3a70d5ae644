// The allocation counter behind support/allocation_count.hpp. Under AddressSanitizer the
// sanitizer's allocator reports every allocation to a hook; otherwise this program supplies
// malloc, calloc and realloc itself and hands each call on to the C library's allocator, so
// every block still comes from (and goes back to) the same heap.
#include "support/allocation_count.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define VOST_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOST_TEST_ASAN 1
#endif
#endif

namespace {
std::atomic<unsigned long> allocations{0};
std::atomic<unsigned long long> bytes{0};
void count(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  bytes.fetch_add(size, std::memory_order_relaxed);
}
}  // namespace

unsigned long vost_test::allocation_count() { return allocations.load(std::memory_order_relaxed); }
unsigned long long vost_test::allocated_bytes() { return bytes.load(std::memory_order_relaxed); }

#ifdef VOST_TEST_ASAN

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));

namespace {
void count_allocation(const volatile void*, std::size_t size) { count(size); }
void ignore_release(const volatile void*) {}  // the sanitizer takes the pair or neither
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_release);
}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) noexcept {
  count(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t number, std::size_t size) noexcept {
  count(number * size);
  return __libc_calloc(number, size);
}
void* realloc(void* block, std::size_t size) noexcept {
  count(size);
  return __libc_realloc(block, size);
}
}

#endif

namespace {

// Every block's address is stored here: an optimiser may drop a malloc/free or new/delete pair
// whose pointer goes nowhere, and then nothing would be counted.
void* volatile escaped = nullptr;

TEST(allocation_count, sees_malloc_realloc_and_new) {
#ifdef VOST_TEST_ASAN
  ASSERT_NE(hooks_installed, 0);
#endif
  unsigned long before = vost_test::allocation_count();
  void* block = std::malloc(16);
  escaped = block;
  block = std::realloc(block, 4096);
  escaped = block;
  std::free(block);
  EXPECT_GE(vost_test::allocation_count() - before, 2u);

  before = vost_test::allocation_count();
  unsigned long long bytes_before = vost_test::allocated_bytes();
  auto object = std::make_unique<int>(7);
  escaped = object.get();
  EXPECT_EQ(vost_test::allocation_count() - before, 1u);
  EXPECT_EQ(vost_test::allocated_bytes() - bytes_before, sizeof(int));
}

}  // namespace
