// vost/detail/read_file.hpp - opening regular files, positioned reads and whole-file loading
// The file machinery every reader and vost::file share, so a file is opened, checked and read one
// way everywhere:
//   file_stat_name/_descriptor, file_open_descriptor  the stat/open family with a 64-bit size on
//                                                      every target
//   open_regular(name, flags, text, buffered, size)    a stream on a regular file, never blocking
//   read_at(descriptor, data, length, offset)          length bytes at a 64-bit offset, retried
//   load_file(name, limit, data, size)                 a whole regular file of at most limit bytes
//                                                      into a new[] array owned by a unique_ptr
// Failure is a null stream, a short count or false; nothing here prints or throws, except that an
// allocation that fails throws std::bad_alloc. POSIX calls only; internal to vost.
#ifndef VOST_DETAIL_READ_FILE_HPP
#define VOST_DETAIL_READ_FILE_HPP

#include "vost/detail/abi.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

VOST_NAMESPACE_BEGIN
namespace detail {

// File facts through the stat family with a 64-bit size on every target: glibc's explicit 64-bit
// variants where they are declared, else the plain calls (off_t is then 64 bits, or the platform
// has no larger variant to offer).
#if defined(__GLIBC__) && defined(_LARGEFILE64_SOURCE)
using file_stat = struct ::stat64;
inline int file_stat_name(const char* name, file_stat* info) { return ::stat64(name, info); }
inline int file_stat_descriptor(int descriptor, file_stat* info) { return ::fstat64(descriptor, info); }
inline int file_open_descriptor(const char* name, int flags) { return ::open64(name, flags, 0666); }
#else
using file_stat = struct ::stat;
inline int file_stat_name(const char* name, file_stat* info) { return ::stat(name, info); }
inline int file_stat_descriptor(int descriptor, file_stat* info) { return ::fstat(descriptor, info); }
inline int file_open_descriptor(const char* name, int flags) { return ::open(name, flags, 0666); }
#endif

// Opens name as a stream with the fopen mode text when it is a regular file (or, with O_CREAT in
// flags, is missing and gets created); null otherwise. The name is checked before opening, and the
// opening itself does not block (O_NONBLOCK), so a FIFO without a writer or a device is refused
// without waiting; fstat then confirms what was opened. size receives the file's size. Unbuffered
// streams pass every transfer straight to the system, so a short write shows in its own count.
inline std::FILE* open_regular(const char* name, int flags, const char* text, bool buffered,
                               std::uint64_t& size) {
  file_stat info;
  if (file_stat_name(name, &info) == 0 ? !S_ISREG(info.st_mode) : (flags & O_CREAT) == 0) return nullptr;
  int descriptor = file_open_descriptor(name, flags | O_NONBLOCK);
  if (descriptor < 0) return nullptr;
  if (file_stat_descriptor(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(descriptor, text);
  if (!stream) {
    ::close(descriptor);
    return nullptr;
  }
  if (!buffered) std::setvbuf(stream, nullptr, _IONBF, 0);
  size = static_cast<std::uint64_t>(info.st_size);
  return stream;
}

// Reads length bytes at offset into data, going on after an interrupted or short transfer; the
// count read, which is short only at the end of the file or on an error. The offset is 64-bit on
// every target: glibc's pread64 where it is declared, else pread, which then stops short of what
// a 32-bit off_t cannot reach.
inline std::size_t read_at(int descriptor, std::uint8_t* data, std::size_t length, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < length) {
#if defined(__GLIBC__) && defined(_LARGEFILE64_SOURCE)
    ::ssize_t n = ::pread64(descriptor, data + got, length - got, static_cast<::off64_t>(offset + got));
#else
    if (sizeof(::off_t) < 8 && offset + got > 0x7fffffffu) break;  // past what off_t reaches
    ::ssize_t n = ::pread(descriptor, data + got, length - got, static_cast<::off_t>(offset + got));
#endif
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (n == 0 || errno != EINTR)
      break;
  }
  return got;
}

// The largest file the readers' file forms load: below 2 GiB, the files vost::file handles.
enum : std::uint64_t { load_file_most = 0x7fffffff };

// Where load_file() goes on after the file stops short (it shrank while read, or a read failed):
// the gap up to the next block of this many bytes is zero, as vost::file's 4096-byte window gives.
enum : std::size_t { load_file_block = 4096 };

// Closes a stream when it goes out of scope, an allocation that throws included.
struct closes_stream {
  std::FILE* stream;
  ~closes_stream() { std::fclose(stream); }
};

// Reads the whole regular file name into a new[] array of size bytes (an array even for an empty
// file, so data is never null on success). False when name is not a regular file that opens, or
// is larger than limit bytes (or than a size_t counts): data is then empty and size not written.
// Where the file supplies fewer bytes than its size said, the missing ones read as zeros up to the
// next load_file_block boundary and reading goes on from there.
[[nodiscard]] inline bool load_file(const char* name, std::uint64_t limit,
                                    std::unique_ptr<std::uint8_t[]>& data, std::size_t& size) {
  data.reset();
  std::uint64_t length = 0;
  std::FILE* stream = open_regular(name, O_RDONLY, "rb", false, length);
  if (!stream) return false;
  if (length > limit || length > SIZE_MAX) {
    std::fclose(stream);
    return false;
  }
  const closes_stream closer{stream};
  const std::size_t n = static_cast<std::size_t>(length);
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[n]);
  for (std::size_t at = 0; at < n;) {
    at += read_at(::fileno(stream), bytes.get() + at, n - at, at);
    if (at == n) break;
    const std::size_t boundary = (at | (load_file_block - 1)) + 1, next = boundary < n ? boundary : n;
    std::memset(bytes.get() + at, 0, next - at);
    at = next;
  }
  data = std::move(bytes);
  size = n;
  return true;
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
