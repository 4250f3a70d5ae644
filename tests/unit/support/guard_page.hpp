// tests/unit/support/guard_page.hpp - memory whose last byte is followed by an inaccessible page
// guarded_bytes(n) maps n bytes (rounded up to whole pages) and one page after them that may not be
// read or written, and hands out the n bytes that end right at that page: a write or read one
// byte past them faults at once, with or without a sanitizer. The bytes start out zero. Where
// mmap is not available (not a POSIX system) the tests that need it skip themselves.
#ifndef VOST_TESTS_SUPPORT_GUARD_PAGE_HPP
#define VOST_TESTS_SUPPORT_GUARD_PAGE_HPP

#include <cstddef>
#include <cstdint>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define VOST_TEST_GUARD_PAGE 1
#else
#define VOST_TEST_GUARD_PAGE 0
#endif

namespace vost_test {

class guarded_bytes {
 public:
  explicit guarded_bytes(std::size_t n) {
#if VOST_TEST_GUARD_PAGE
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t body = (n + page - 1) / page * page;
    length_ = body + page;
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(p);
    if (mprotect(base_ + body, page, PROT_NONE) != 0) return;
    data_ = base_ + body - n;
#else
    (void)n;
#endif
  }
  ~guarded_bytes() {
#if VOST_TEST_GUARD_PAGE
    if (base_ != nullptr) munmap(base_, length_);
#endif
  }
  guarded_bytes(const guarded_bytes&) = delete;
  guarded_bytes& operator=(const guarded_bytes&) = delete;

  // The n bytes, ending at the guard page; null when the mapping failed or is not available.
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace vost_test

#endif
