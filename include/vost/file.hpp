// vost/file.hpp - a file read and written through one 4096-byte window
// vost::file wraps a FILE* that it owns (closed by close() and the destructor; not copyable) and
// moves one window of buffer_size bytes, aligned on buffer_size boundaries of the file, to wherever
// the position is: sequential reading costs one transfer per 4096 bytes. Writes go into the
// window, which goes back to the stream when the position leaves it, on flush() and on close().
// Positions and sizes are 32-bit: files of 2 GiB (2^31 bytes) or more are refused by open(), and
// nothing is written at or past position 2^31 - 1.
//
// Only regular files are opened: open(), the static read(), write() and size() refuse a FIFO, a
// directory or a device exactly as they refuse a missing file, after checking without blocking.
//
// Failure: open() and the static read()/write() give false; read() gives 0xFF (closed handle,
// write mode, end of file, or a window that cannot move, see below), which a caller cannot tell
// from a stored 0xFF; size() gives -1 when closed. Writes on a closed or read-only handle do
// nothing. Write errors are sticky: a short transfer of a window to the stream, a failed fflush or
// a failed fclose makes good() false until the next open(), and flush() and close() then return
// false. A window that could not be written back stays loaded and dirty, so its bytes read back as
// written and the next flush() or close() tries again; until one succeeds the window does not move,
// so reads elsewhere give 0xFF and writes elsewhere do nothing. A byte that the file could not
// supply on reading is 0. The static read() hands out a new[] array that the caller releases with
// delete[]. Regular-file checks, exists() and timestamp() use POSIX open/fstat/stat (their 64-bit
// variants where off_t is 32 bits, so files over 2 GiB are seen right), truncate() the POSIX
// ftruncate, and windows and the static read() are loaded with POSIX pread on the stream's
// descriptor (no seek: the stream's own position only serves writes), through the readers' shared
// file machinery (detail/read_file.hpp); everything else is the standard C stream interface.
#ifndef VOST_FILE_HPP
#define VOST_FILE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/read_file.hpp"
#include "vost/string/core.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

VOST_NAMESPACE_BEGIN

class file {
 public:
  // Mode texts: read "rb" (never changes the file), write and writeread "wb+" (create or empty),
  // readwrite "rb+" (the file must exist; its contents are kept). write mode reads only 0xFF.
  enum class mode : unsigned { read = 0, write = 1, readwrite = 2, writeread = 3 };
  enum class index : unsigned { absolute = 0, relative = 1 };         // what seek() counts from
  enum class time : unsigned { create = 0, modify = 1, access = 2 };  // which timestamp()
  enum { buffer_size = 4096, buffer_mask = 4095 };
  enum : unsigned { max_size = 0x7fffffff };  // largest file size and position handled
  static_assert(std::uint64_t(max_size) == std::uint64_t(detail::load_file_most),
                "the readers load the files vost::file opens");

  file() = default;
  ~file() { close(); }
  file(const file&) = delete;  // a stream cannot be shared
  file& operator=(const file&) = delete;

  // Opens filename; false when a stream is already open (nothing changes), when mode_ is none of
  // the four modes, when filename is not a regular file (or, in read and readwrite mode, missing)
  // or the stream cannot be opened, or when the file is 2 GiB or more. The position starts at 0
  // and good() is true.
  [[nodiscard]] bool open(const string& filename, mode mode_) {
    if (fp) return false;
    const bool creates = mode_ == mode::write || mode_ == mode::writeread;
    const char* text = mode_ == mode::read        ? "rb"
                       : mode_ == mode::readwrite ? "rb+"
                       : creates                  ? "wb+"
                                                  : nullptr;
    if (!text) return false;
    const int flags = mode_ == mode::read ? O_RDONLY : creates ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR;
    std::uint64_t length = 0;
    std::FILE* stream = detail::open_regular(filename.data, flags, text, false, length);
    if (!stream) return false;
    if (length > max_size) {
      std::fclose(stream);
      return false;
    }
    fp = stream;
    file_mode = mode_;
    buffer_offset = -1;
    buffer_dirty = false;
    file_offset = 0;
    file_size = static_cast<unsigned>(length);
    read_next = read_stop = nullptr;
    stream_offset = 0;
    write_failed = false;
    return true;
  }
  bool open() const { return fp != nullptr; }

  // Writes a dirty window back and closes the stream. True when every write since open() reached
  // the stream and the stream closed cleanly; true (doing nothing) when already closed.
  bool close() {
    if (!fp) return true;
    settle();
    buffer_flush();
    if (std::fclose(fp) != 0) write_failed = true;
    fp = nullptr;
    return !write_failed;
  }
  // Writes a dirty window back and flushes the stream's own buffers. True when every write since
  // open() reached the stream; false when closed.
  bool flush() {
    if (!fp) return false;
    buffer_flush();
    if (std::fflush(fp) != 0) write_failed = true;
    return !write_failed;
  }
  // False once a write, flush or close since the last open() failed.
  bool good() const { return !write_failed; }

  int size() const { return fp ? static_cast<int>(file_size) : -1; }
  unsigned offset() const {
    return read_next ? static_cast<unsigned>(buffer_offset) + static_cast<unsigned>(read_next - buffer)
                     : file_offset;
  }
  bool end() const { return !fp || offset() >= file_size; }  // nothing more to read

  // Moves the position to offset_ (absolute) or by offset_ (relative), clamped to 0..max_size.
  // The position may lie past the end: reads there give 0xFF, writes extend the file (the gap
  // reads as zeros).
  void seek(int offset_, index index_ = index::absolute) {
    settle();
    long long target = offset_;
    if (index_ == index::relative) target += file_offset;
    file_offset = target < 0 ? 0u : target > max_size ? unsigned(max_size) : static_cast<unsigned>(target);
  }

  // The next byte, or 0xFF with nothing changed (closed, write mode, at or past the end, or a
  // window that cannot move). Inside the loaded window this is one compare and one load; all else
  // is out of line in read_refill().
  std::uint8_t read() {
    if (read_next != read_stop) return *read_next++;
    return *read_refill();
  }
  // read() length times into buffer_[0..length): the bytes up to the end, then 0xFF. Copies a
  // window's run at a time, with the same window moves as byte by byte.
  void read(std::uint8_t* buffer_, unsigned length) {
    settle();
    while (length > 0) {
      if (!readable() || !buffer_sync()) {
        std::memset(buffer_, 0xff, length);
        return;
      }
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
  // when closed, in read mode, at position max_size, or when the window cannot move.
  void write(std::uint8_t data) {
    settle();
    if (!writable() || !buffer_sync()) return;
    buffer[file_offset++ & buffer_mask] = data;
    buffer_dirty = true;
    if (file_offset > file_size) file_size = file_offset;
  }
  // write() of each byte in turn, a window's run at a time; bytes from max_size on are dropped.
  void write(const std::uint8_t* buffer_, unsigned length) {
    settle();
    while (length > 0 && writable() && buffer_sync()) {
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
  // nothing when closed, in read mode, when size_ exceeds max_size, or when a dirty window cannot
  // be written back.
  void truncate(unsigned size_) {
    settle();
    if (!fp || file_mode == mode::read || size_ > max_size || !buffer_flush()) return;
    buffer_offset = -1;  // a clean window may hold bytes that the cut removes
    if (std::fflush(fp) != 0) write_failed = true;
    if (::ftruncate(::fileno(fp), static_cast<off_t>(size_)) == 0) file_size = size_;
  }

  // Whole-file read into a new array of size bytes (delete[] by the caller). False when the file
  // cannot be opened (missing, not a regular file, 2 GiB or more): data is then null and size is
  // not written.
  [[nodiscard]] static bool read(const string& filename, std::uint8_t*& data, unsigned& size) {
    data = nullptr;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length = 0;
    if (!detail::load_file(filename.data, max_size, bytes, length)) return false;
    size = static_cast<unsigned>(length);
    data = bytes.release();
    return true;
  }
  [[nodiscard]] static bool read(const string& filename, const std::uint8_t*& data, unsigned& size) {
    std::uint8_t* bytes = nullptr;
    bool ok = read(filename, bytes, size);
    data = bytes;
    return ok;
  }
  // Creates or empties filename and stores size bytes of data; true when every byte reached the
  // file. False, creating nothing, for a size over max_size or a name that exists and is not a
  // regular file.
  [[nodiscard]] static bool write(const string& filename, const std::uint8_t* data, unsigned size) {
    if (size > max_size) return false;
    std::uint64_t ignored = 0;
    std::FILE* out = detail::open_regular(filename.data, O_WRONLY | O_CREAT | O_TRUNC, "wb", true, ignored);
    if (!out) return false;
    bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
  }
  // Whether anything (a file, a directory, a device) has the name.
  static bool exists(const string& filename) {
    detail::file_stat info;
    return detail::file_stat_name(filename.data, &info) == 0;
  }
  // The size of filename, or -1 when it is missing, not a regular file, unreadable, or 2 GiB or
  // more.
  static int size(const string& filename) {
    file f;
    return f.open(filename, mode::read) ? f.size() : -1;
  }
  // Seconds since the epoch of the last modification, the last access, or (create) the last
  // status change, which is what POSIX keeps in place of a creation time; 0 when filename is missing.
  static std::time_t timestamp(const string& filename, time which = time::create) {
    detail::file_stat info;
    if (detail::file_stat_name(filename.data, &info) != 0) return 0;
    return which == time::modify ? info.st_mtime : which == time::access ? info.st_atime : info.st_ctime;
  }

 private:
  enum : unsigned { unknown_offset = 0xffffffffu };  // no position reaches it

  bool readable() const { return fp && file_mode != mode::write && file_offset < file_size; }
  bool writable() const { return fp && file_mode != mode::read && file_offset < max_size; }

  // read() at the end of the fast range: moves the window, opens the range from the position up
  // to the window's end (or the file's) and steps over its first byte, returning where that byte
  // is; with nothing to read, the range stays closed and the byte is a constant 0xFF. Out of line
  // and cold, so that a caller's byte loop holds only the compare, the load and the pointer step;
  // read() loads the byte on both ways, so the result needs no second widening.
  [[gnu::noinline, gnu::cold]] const std::uint8_t* read_refill() {
    static constexpr std::uint8_t no_byte = 0xff;
    settle();
    if (!readable() || !buffer_sync()) return &no_byte;
    read_next = buffer + (file_offset & buffer_mask);
    read_stop = buffer + window_length();
    return read_next++;
  }

  // Ends the fast range: file_offset takes the position that read_next stands for. Every member
  // but read() and offset() calls it before looking at file_offset.
  void settle() {
    if (!read_next) return;
    file_offset = offset();
    read_next = read_stop = nullptr;
  }

  // Bytes of the window that lie before file_size.
  unsigned window_length() const {
    unsigned start = static_cast<unsigned>(buffer_offset);
    return file_size <= start                ? 0
           : file_size - start < buffer_size ? file_size - start
                                             : unsigned(buffer_size);
  }

  // How many of length bytes from file_offset stay inside the loaded window and below limit.
  unsigned run_length(unsigned length, unsigned limit) const {
    unsigned in_window = buffer_size - (file_offset & buffer_mask);
    unsigned run = length < in_window ? length : in_window;
    return run < limit ? run : limit;
  }

  // Places the stream at offset for a write. The seek is skipped when the stream already stands
  // there; the stream never reads, so no seek is owed for a change of direction.
  bool stream_at(unsigned offset) {
    if (stream_offset == offset) return true;
    if (std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0) {
      stream_offset = offset;
      return true;
    }
    stream_offset = unknown_offset;
    return false;
  }

  // Moves the window to the block holding file_offset, writing a dirty one back first; false, with
  // the dirty window kept in place, when that write fails. Window bytes that the file did not
  // supply are zero, so a write past the end leaves no stale bytes.
  bool buffer_sync() {
    int block = static_cast<int>(file_offset & ~unsigned(buffer_mask));
    if (buffer_offset == block) return true;
    if (!buffer_flush()) return false;
    buffer_offset = block;
    unsigned length = window_length();
    std::size_t got =
        length ? detail::read_at(::fileno(fp), buffer, length, static_cast<std::uint64_t>(block)) : 0;
    std::memset(buffer + got, 0, buffer_size - got);
    return true;
  }

  // Writes a dirty window back (up to file_size); the window stays loaded, now clean. False, with
  // the window still dirty and good() false, when the stream takes fewer bytes.
  bool buffer_flush() {
    if (!buffer_dirty) return true;
    unsigned length = window_length();
    bool written =
        stream_at(static_cast<unsigned>(buffer_offset)) && std::fwrite(buffer, 1, length, fp) == length;
    if (!written) {
      write_failed = true;
      stream_offset = unknown_offset;
      return false;
    }
    stream_offset = static_cast<unsigned>(buffer_offset) + length;
    buffer_dirty = false;
    return true;
  }

  std::uint8_t buffer[buffer_size] = {};  // file bytes from buffer_offset on
  int buffer_offset = -1;                 // multiple of buffer_size, or -1 when no window is loaded
  bool buffer_dirty = false;              // the window holds bytes not yet given to the stream
  std::FILE* fp = nullptr;                // the open stream, owned; null when closed
  unsigned file_offset = 0;               // where the next byte is read or written
  unsigned file_size = 0;                 // the file's size: measured at open, raised by writes
  // The fast range of read(): while read_next is not null, the position is the window byte it
  // points to (file_offset is stale), and the bytes up to read_stop lie before file_size. Both are
  // null when no range is open; read_next == read_stop sends read() to read_refill().
  const std::uint8_t* read_next = nullptr;
  const std::uint8_t* read_stop = nullptr;
  unsigned stream_offset = 0;  // where the stream stands, or unknown_offset; moved by writes only
  bool write_failed = false;   // a write, flush or close since open() failed
  mode file_mode = mode::read;
};

VOST_NAMESPACE_END

#endif
