// vost/detail/descriptor.hpp - a POSIX file descriptor that one object owns
// owned_descriptor closes its descriptor when it goes away or is given another; a move hands the
// descriptor over and leaves -1 behind. -1 stands for none. Internal to vost.
#ifndef VOST_DETAIL_DESCRIPTOR_HPP
#define VOST_DETAIL_DESCRIPTOR_HPP

#include "vost/detail/abi.hpp"

#include <unistd.h>

VOST_NAMESPACE_BEGIN
namespace detail {

struct owned_descriptor {
  int fd = -1;

  owned_descriptor() = default;
  explicit owned_descriptor(int fd_) : fd(fd_) {}
  owned_descriptor(owned_descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
  owned_descriptor& operator=(owned_descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd = other.fd;
      other.fd = -1;
    }
    return *this;
  }
  owned_descriptor(const owned_descriptor&) = delete;
  owned_descriptor& operator=(const owned_descriptor&) = delete;
  ~owned_descriptor() { reset(); }

  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
