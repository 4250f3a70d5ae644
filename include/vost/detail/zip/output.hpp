// vost/detail/zip/output.hpp - an archive's bytes written at known positions, through one buffer
// zip_output appends to a file descriptor through a 1 MiB buffer, patches bytes already appended
// (in the buffer or on the disk: the sizes and CRC-32 of a local header written before its data)
// and rewinds to an earlier position to write over what followed it (an entry rewritten stored).
// Every transfer is positioned (pwrite, 64-bit offsets), retried when interrupted or short. The
// first failure is kept (its errno in error) and every later call does nothing; ok() says whether
// all went well. write_at() is the positioned write on its own. POSIX calls only; internal to
// vost (vost::zip_writer).
#ifndef VOST_DETAIL_ZIP_OUTPUT_HPP
#define VOST_DETAIL_ZIP_OUTPUT_HPP

#include "vost/detail/abi.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

VOST_NAMESPACE_BEGIN
namespace detail {

// Writes data[0..length) at offset; false (errno set) when not all of it reached the file.
inline bool write_at(int descriptor, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
  while (length) {
#if defined(__GLIBC__) && defined(_LARGEFILE64_SOURCE)
    ::ssize_t n = ::pwrite64(descriptor, data, length, static_cast<::off64_t>(offset));
#else
    if (sizeof(::off_t) < 8 && offset + length > 0x7fffffffu) {
      errno = EFBIG;  // past what off_t reaches
      return false;
    }
    ::ssize_t n = ::pwrite(descriptor, data, length, static_cast<::off_t>(offset));
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

class zip_output {
 public:
  enum : std::size_t { capacity = 1 << 20 };

  explicit zip_output(int descriptor) : fd(descriptor), buffer(new std::uint8_t[capacity]) {}

  bool ok() const { return error == 0; }
  int error = 0;  // the errno of the first failure; 0 while all went well

  // Where the next appended byte goes.
  std::uint64_t position() const { return start + used; }

  void append(const std::uint8_t* data, std::size_t n) {
    if (error) return;
    if (n > capacity - used) flush();
    if (n >= capacity) {
      if (!error && !write_at(fd, data, n, start)) error = errno;
      start += n;
    } else if (n) {
      std::memcpy(buffer.get() + used, data, n);
      used += n;
    }
  }

  // Writes data[0..n) over the bytes at offset, which lie before position().
  void patch(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    if (error) return;
    if (offset < start) {  // the part already on the disk
      const std::size_t there = start - offset < n ? static_cast<std::size_t>(start - offset) : n;
      if (!write_at(fd, data, there, offset)) error = errno;
      offset += there;
      data += there;
      n -= there;
    }
    if (n) std::memcpy(buffer.get() + (offset - start), data, n);
  }

  // Goes back to offset (before position()): what follows it is written over by later appends.
  void rewind(std::uint64_t offset) {
    if (offset >= start) {
      used = static_cast<std::size_t>(offset - start);
      return;
    }
    flush();
    start = offset;
  }

  // Passes the buffer to the file.
  void flush() {
    if (!error && used && !write_at(fd, buffer.get(), used, start)) error = errno;
    start += used;
    used = 0;
  }

 private:
  int fd;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint64_t start = 0;  // the file offset of buffer[0]
  std::size_t used = 0;     // bytes held in buffer, not yet written
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
