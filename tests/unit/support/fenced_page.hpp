// tests/unit/support/fenced_page.hpp - one readable and writable page between two pages that may
// not be touched, so that a read or write a byte before begin() or past end() faults at once
// (vector code that loads whole registers, masked or not, shows any stray byte this way).
#ifndef VOST_TESTS_SUPPORT_FENCED_PAGE_HPP
#define VOST_TESTS_SUPPORT_FENCED_PAGE_HPP

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace vost_test {

class fenced_page {
 public:
  fenced_page() : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* all = mmap(nullptr, 3 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (all == MAP_FAILED) throw std::runtime_error("mmap failed");
    all_ = static_cast<std::uint8_t*>(all);
    if (mprotect(all_ + size_, size_, PROT_READ | PROT_WRITE) != 0)
      throw std::runtime_error("mprotect failed");
  }
  ~fenced_page() { munmap(all_, 3 * size_); }
  fenced_page(const fenced_page&) = delete;
  fenced_page& operator=(const fenced_page&) = delete;

  std::uint8_t* begin() const { return all_ + size_; }
  std::uint8_t* end() const { return all_ + 2 * size_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::uint8_t* all_ = nullptr;
};

}  // namespace vost_test

#endif
