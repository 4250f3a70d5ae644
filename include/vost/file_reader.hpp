// vost/file_reader.hpp - regular files of any size, read in pieces or whole
// vost::file_reader reads one regular file with 64-bit sizes and positions, so a disc image of
// 5 GiB is read in pieces as easily as a small file (vost::file keeps to files under 2 GiB):
//   open(filename)              opens a regular file for reading; the size is taken now
//   read(out, n)                the next bytes from the sequential position, which moves on
//   read_at(offset, out, n)     bytes at any offset; the position stays where it is
//   size(), offset(), failed()  the size taken at open(), the position, whether a read failed
// It owns the file (closed by close() and the destructor) and holds no buffer of its own: every
// read is a positioned read on the file's descriptor straight into the caller's bytes, the same
// one ZIP archives are read with (detail/read_file.hpp). read_at() is const and changes nothing
// but the failure flag, so several threads may read one reader at once. Movable, not copyable: a
// move hands the file over and leaves the source closed.
//
// Only regular files open: a FIFO, a directory or a device is refused as a missing file is, after
// checking without blocking. The reader sees the file as large as it was at open(): bytes that
// are appended later are not read.
//
// Edges and failure: a read at or past the end gives 0, one that crosses the end gives the bytes
// up to it; n 0 gives 0 (out may then be null, and only then). A read the file cannot complete
// (a read error, or the file shrank since open()) gives a short count too, and read() moves the
// position past what it did give. The count to expect is min(n, size() - offset) (0 at or past the
// end), so a smaller one is an error; failed() tells the same without the arithmetic: it turns
// true at the first short read and stays true until close() or the next open(). On a closed
// reader every read gives 0, size() is 0 and failed() is false.
//
// read_file(filename, out, limit) reads a whole regular file into a vost::byte_buffer: any size up
// to limit (4 GiB by default) and up to what a size_t counts (on 32-bit targets, below 4 GiB). It
// is false, with out empty, when the file does not open, is larger than limit or than a size_t
// counts, or supplies fewer bytes than its size (where vost::file's static read fills such a gap
// with zeros); an empty file gives true with out empty. An allocation that fails throws
// std::bad_alloc.
#ifndef VOST_FILE_READER_HPP
#define VOST_FILE_READER_HPP

#include "vost/byte_buffer.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/read_file.hpp"
#include "vost/string/core.hpp"

#include <fcntl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

VOST_NAMESPACE_BEGIN

struct file_reader {
  file_reader() = default;
  ~file_reader() { close(); }
  file_reader(const file_reader&) = delete;
  file_reader& operator=(const file_reader&) = delete;
  file_reader(file_reader&& source) noexcept { take(source); }
  file_reader& operator=(file_reader&& source) noexcept {
    if (this != &source) {
      close();
      take(source);
    }
    return *this;
  }

  // Closes what was open, then opens filename for reading with the position at 0. False, with the
  // reader closed, when filename is missing, not a regular file or cannot be opened.
  [[nodiscard]] bool open(const string& filename) {
    close();
    std::uint64_t length = 0;
    stream = detail::open_regular(filename.data, O_RDONLY, "rb", false, length);
    if (!stream) return false;
    length_ = length;
    return true;
  }
  bool open() const { return stream != nullptr; }

  std::uint64_t size() const { return length_; }     // at open(); 0 when closed
  std::uint64_t offset() const { return position; }  // of the next sequential read
  bool failed() const { return failure.load(std::memory_order_relaxed); }

  // Up to n bytes from the position into out, the position moved past them; fewer only at the end
  // or on a failure (see the opening comment), 0 at the end.
  std::size_t read(std::uint8_t* out, std::size_t n) {
    const std::size_t got = read_at(position, out, n);
    position += got;
    return got;
  }

  // Up to n bytes at offset into out; fewer only at the end or on a failure, 0 at or past the end.
  std::size_t read_at(std::uint64_t offset_, std::uint8_t* out, std::size_t n) const {
    if (!stream || offset_ >= length_ || n == 0) return 0;
    const std::uint64_t left = length_ - offset_;
    const std::size_t wanted = left < n ? static_cast<std::size_t>(left) : n;
    const std::size_t got = detail::read_at(::fileno(stream), out, wanted, offset_);
    if (got != wanted) failure.store(true, std::memory_order_relaxed);
    return got;
  }

  // Closes the file; the reader is then as a new one. Nothing happens when already closed.
  void close() {
    if (stream) std::fclose(stream);
    stream = nullptr;
    length_ = position = 0;
    failure.store(false, std::memory_order_relaxed);
  }

 private:
  void take(file_reader& source) {
    stream = source.stream;
    length_ = source.length_;
    position = source.position;
    failure.store(source.failed(), std::memory_order_relaxed);
    source.stream = nullptr;
    source.length_ = source.position = 0;
    source.failure.store(false, std::memory_order_relaxed);
  }

  std::FILE* stream = nullptr;          // unbuffered, read only through its descriptor; null when closed
  std::uint64_t length_ = 0;            // the file's size at open(); 0 when closed
  std::uint64_t position = 0;           // at most length_: read() adds what it got
  mutable std::atomic<bool> failure{};  // a read since open() came back short of the file's bytes
};

// Reads the whole regular file filename into out; see the opening comment. out is empty whenever
// the result is false.
[[nodiscard]] inline bool read_file(const string& filename, byte_buffer& out,
                                    std::uint64_t limit = 1ull << 32) {
  out = byte_buffer();
  file_reader reader;
  if (!reader.open(filename) || reader.size() > limit || reader.size() > SIZE_MAX) return false;
  const std::size_t n = static_cast<std::size_t>(reader.size());
  if (n == 0) return true;
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[n]);
  if (reader.read_at(0, bytes.get(), n) != n) return false;
  out = byte_buffer(bytes.release(), n);
  return true;
}

VOST_NAMESPACE_END

#endif
