// vost/file.hpp - a file read and written through one 4096-byte window
// vost::file wraps a FILE* that it owns (closed by close() and the destructor; not copyable) and
// moves one window of buffer_size bytes, aligned on buffer_size boundaries of the file, to wherever
// the position is: sequential access costs one seek and one transfer per 4096 bytes. Writes go
// into the window, which goes back to the stream when the position leaves it, on flush() and on
// close(). Positions and sizes are 32-bit: files of 2 GiB (2^31 bytes) or more are refused by
// open(), and nothing is written at or past position 2^31 - 1.
//
// Failure: open() and the static read()/write() give false; read() gives 0xFF (closed handle,
// write mode, end of file), which a caller cannot tell from a stored 0xFF; size() gives -1 when
// closed. Writes on a closed or read-only handle do nothing. Short transfers of the stream are not
// reported (a byte that could not be loaded reads as 0). The static read() hands out a new[] array
// that the caller releases with delete[]. truncate() uses the POSIX ftruncate, exists() and
// timestamp() the POSIX stat; everything else is the standard C stream interface.
#ifndef VOST_FILE_HPP
#define VOST_FILE_HPP

#include "vost/string.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vost {

class file {
 public:
  // Mode texts: read "rb" (never changes the file), write and writeread "wb+" (create or empty),
  // readwrite "rb+" (the file must exist; its contents are kept). write mode reads only 0xFF.
  enum class mode : unsigned { read = 0, write = 1, readwrite = 2, writeread = 3 };
  enum class index : unsigned { absolute = 0, relative = 1 };         // what seek() counts from
  enum class time : unsigned { create = 0, modify = 1, access = 2 };  // which timestamp()
  enum { buffer_size = 4096, buffer_mask = 4095 };
  enum : unsigned { max_size = 0x7fffffff };  // largest file size and position handled

  file() = default;
  ~file() { close(); }
  file(const file&) = delete;  // a stream cannot be shared
  file& operator=(const file&) = delete;

  // Opens filename; false when a stream is already open (nothing changes), when mode_ is none of
  // the four modes or the stream cannot be opened, or when the file is 2 GiB or more (or its end
  // cannot be found by seeking). The position starts at 0.
  bool open(const string& filename, mode mode_) {
    if (fp) return false;
    file_mode = mode_;
    const char* text = mode_ == mode::read                                ? "rb"
                       : mode_ == mode::readwrite                         ? "rb+"
                       : mode_ == mode::write || mode_ == mode::writeread ? "wb+"
                                                                          : nullptr;
    if (!text || !(fp = std::fopen(filename.data, text))) return false;
    buffer_offset = -1;
    buffer_dirty = false;
    file_offset = 0;
    long end = std::fseek(fp, 0, SEEK_END) == 0 ? std::ftell(fp) : -1;
    if (end < 0 || static_cast<unsigned long>(end) > max_size) {
      std::fclose(fp);
      fp = nullptr;
      return false;
    }
    file_size = static_cast<unsigned>(end);
    std::fseek(fp, 0, SEEK_SET);
    return true;
  }
  bool open() const { return fp != nullptr; }

  // Writes a dirty window back and closes the stream; does nothing when closed.
  void close() {
    if (!fp) return;
    buffer_flush();
    std::fclose(fp);
    fp = nullptr;
  }
  // Writes a dirty window back and flushes the stream's own buffers.
  void flush() {
    if (!fp) return;
    buffer_flush();
    std::fflush(fp);
  }

  int size() const { return fp ? static_cast<int>(file_size) : -1; }
  unsigned offset() const { return file_offset; }
  bool end() const { return !fp || file_offset >= file_size; }  // nothing more to read

  // Moves the position to offset_ (absolute) or by offset_ (relative), clamped to 0..max_size.
  // The position may lie past the end: reads there give 0xFF, writes extend the file (the gap
  // reads as zeros).
  void seek(int offset_, index index_ = index::absolute) {
    long long target = offset_;
    if (index_ == index::relative) target += file_offset;
    file_offset = target < 0 ? 0u : target > max_size ? unsigned(max_size) : static_cast<unsigned>(target);
  }

  // The next byte, or 0xFF with nothing changed (closed, write mode, at or past the end).
  std::uint8_t read() {
    if (!fp || file_mode == mode::write || file_offset >= file_size) return 0xff;
    buffer_sync();
    return static_cast<std::uint8_t>(buffer[file_offset++ & buffer_mask]);
  }
  // read() length times into buffer_[0..length): the bytes up to the end, then 0xFF. Copies a
  // window's run at a time, with the same window moves (seeks and reads) as byte by byte.
  void read(std::uint8_t* buffer_, unsigned length) {
    while (length > 0) {
      if (!fp || file_mode == mode::write || file_offset >= file_size) {
        std::memset(buffer_, 0xff, length);
        return;
      }
      buffer_sync();
      unsigned run = run_length(length, file_size - file_offset);
      std::memcpy(buffer_, buffer + (file_offset & buffer_mask), run);
      buffer_ += run;
      file_offset += run;
      length -= run;
    }
  }
  // length bytes as a number, least (readl) or most (readm) significant byte first. Bytes past
  // the width of uintmax_t are read and dropped (readl keeps the first ones, readm the last).
  std::uintmax_t readl(unsigned length = 1) {
    std::uintmax_t value = 0;
    for (unsigned i = 0; i < length; i++) {
      std::uintmax_t byte = read();
      if (i < sizeof value) value |= byte << (8 * i);
    }
    return value;
  }
  std::uintmax_t readm(unsigned length = 1) {
    std::uintmax_t value = 0;
    for (unsigned i = 0; i < length; i++) value = (value << 8) | read();
    return value;
  }

  // Stores data at the position and advances it, raising the size when past the end. Does nothing
  // when closed, in read mode, or at position max_size.
  void write(std::uint8_t data) {
    if (!fp || file_mode == mode::read || file_offset >= max_size) return;
    buffer_sync();
    buffer[file_offset++ & buffer_mask] = static_cast<char>(data);
    buffer_dirty = true;
    if (file_offset > file_size) file_size = file_offset;
  }
  // write() of each byte in turn, a window's run at a time; bytes from max_size on are dropped.
  void write(const std::uint8_t* buffer_, unsigned length) {
    while (length > 0 && fp && file_mode != mode::read && file_offset < max_size) {
      buffer_sync();
      unsigned run = run_length(length, unsigned(max_size) - file_offset);
      std::memcpy(buffer + (file_offset & buffer_mask), buffer_, run);
      buffer_dirty = true;
      buffer_ += run;
      file_offset += run;
      length -= run;
      if (file_offset > file_size) file_size = file_offset;
    }
  }
  // data as length bytes, least (writel) or most (writem) significant first; bytes past the
  // width of uintmax_t are zero.
  void writel(std::uintmax_t data, unsigned length = 1) {
    for (unsigned i = 0; i < length; i++) write(i < sizeof data ? std::uint8_t(data >> (8 * i)) : 0);
  }
  void writem(std::uintmax_t data, unsigned length = 1) {
    for (unsigned i = length; i-- > 0;) write(i < sizeof data ? std::uint8_t(data >> (8 * i)) : 0);
  }

  // Makes the file size_ bytes long (cut, or extended with zeros); the position is kept. Does
  // nothing when closed, in read mode, or when size_ exceeds max_size.
  void truncate(unsigned size_) {
    if (!fp || file_mode == mode::read || size_ > max_size) return;
    buffer_flush();
    buffer_offset = -1;  // a clean window may hold bytes that the cut removes
    std::fflush(fp);
    if (::ftruncate(::fileno(fp), static_cast<off_t>(size_)) == 0) file_size = size_;
  }

  // Whole-file read into a new array of size bytes (delete[] by the caller). False when the file
  // cannot be opened (or is 2 GiB or more): data is then null and size is not written.
  static bool read(const string& filename, std::uint8_t*& data, unsigned& size) {
    data = nullptr;
    file f;
    if (!f.open(filename, mode::read)) return false;
    size = f.file_size;
    data = new std::uint8_t[size];
    f.read(data, size);
    f.close();
    return true;
  }
  static bool read(const string& filename, const std::uint8_t*& data, unsigned& size) {
    std::uint8_t* bytes = nullptr;
    bool ok = read(filename, bytes, size);
    data = bytes;
    return ok;
  }
  // Creates or empties filename and stores size bytes of data; true when every byte reached the
  // file. A size over max_size gives false and creates nothing.
  static bool write(const string& filename, const std::uint8_t* data, unsigned size) {
    if (size > max_size) return false;
    std::FILE* out = std::fopen(filename.data, "wb");
    if (!out) return false;
    bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
  }
  static bool exists(const string& filename) {
    struct stat info;
    return ::stat(filename.data, &info) == 0;
  }
  // The size of filename, or -1 when it cannot be opened for reading or is 2 GiB or more.
  static int size(const string& filename) {
    file f;
    return f.open(filename, mode::read) ? f.size() : -1;
  }
  // Seconds since the epoch of the last modification, the last access, or (create) the last
  // status change, which is what POSIX keeps in place of a creation time; 0 when filename is missing.
  static std::time_t timestamp(const string& filename, time which = time::create) {
    struct stat info;
    if (::stat(filename.data, &info) != 0) return 0;
    return which == time::modify ? info.st_mtime : which == time::access ? info.st_atime : info.st_ctime;
  }

 private:
  // Bytes of the window that lie before file_size.
  unsigned window_length() const {
    unsigned start = static_cast<unsigned>(buffer_offset);
    return file_size <= start                ? 0
           : file_size - start < buffer_size ? file_size - start
                                             : unsigned(buffer_size);
  }

  // Moves the window to the block holding file_offset, writing a dirty one back first. Window
  // bytes that the stream did not supply are zero, so a write past the end leaves no stale bytes.
  // How many of length bytes from file_offset stay inside the loaded window and below limit.
  unsigned run_length(unsigned length, unsigned limit) const {
    unsigned in_window = buffer_size - (file_offset & buffer_mask);
    unsigned run = length < in_window ? length : in_window;
    return run < limit ? run : limit;
  }

  void buffer_sync() {
    if (!fp) return;
    int block = static_cast<int>(file_offset & ~unsigned(buffer_mask));
    if (buffer_offset == block) return;
    buffer_flush();
    buffer_offset = block;
    std::fseek(fp, buffer_offset, SEEK_SET);
    unsigned length = window_length();
    std::size_t got = length ? std::fread(buffer, 1, length, fp) : 0;
    std::memset(buffer + got, 0, buffer_size - got);
  }

  // Writes a dirty window back (up to file_size); afterwards no window is loaded.
  void buffer_flush() {
    if (!fp || file_mode == mode::read || buffer_offset < 0 || !buffer_dirty) return;
    std::fseek(fp, buffer_offset, SEEK_SET);
    unsigned length = window_length();
    if (length) std::fwrite(buffer, 1, length, fp);
    buffer_offset = -1;
    buffer_dirty = false;
  }

  char buffer[buffer_size] = {};  // file bytes from buffer_offset on
  int buffer_offset = -1;         // multiple of buffer_size, or -1 when no window is loaded
  bool buffer_dirty = false;      // the window holds bytes not yet given to the stream
  std::FILE* fp = nullptr;        // the open stream, owned; null when closed
  unsigned file_offset = 0;       // where the next byte is read or written
  unsigned file_size = 0;         // the file's size: measured at open, raised by writes
  mode file_mode = mode::read;
};

}  // namespace vost

#endif
