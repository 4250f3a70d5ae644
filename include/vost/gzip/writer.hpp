// vost/gzip/writer.hpp - gzip writers (RFC 1952): one member, built in memory or saved to a file
// (gzip_writer, at the end of this header, writes a member to a file as the data arrives)
// gzip_compress(out, capacity, in, size, level, name) writes one gzip member of in[0..size) and
// returns its length, or 0 when it does not fit in capacity bytes (nothing is written at or past
// out + capacity); gzip_compress_bound(size, name) bytes are always enough: deflate_bound(size) +
// 18, and strlen(name) + 1 with a name. The level is deflate()'s. The header has FNAME (name, as
// given, up to its NUL) when name is not null, no other flag, MTIME 0 (no time stamp), XFL 2 for
// levels 9 and up and 4 for levels 0-1, OS 3 (Unix); the trailer the CRC-32 and ISIZE (size
// modulo 2^32). threads is deflate()'s: more than 1 compresses parts of a large input at once.
//
// gzip_save(filename, data, size, level) writes such a member to filename through a temporary
// file that replaces it only once every byte is on the disk (detail/save_file.hpp): false, with
// any earlier file of that name untouched, when the member cannot be written whole. The stored
// name is the base name of filename, less one trailing ".gz" (what gunzip would restore), none
// when that leaves nothing; MTIME is the current time. The member is built in memory first: one
// allocation of gzip_compress_bound() bytes besides deflate()'s, std::bad_alloc when it fails.
#ifndef VOST_GZIP_WRITER_HPP
#define VOST_GZIP_WRITER_HPP

#include "vost/crc32.hpp"
#include "vost/deflate.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/gzip/writer.hpp"
#include "vost/detail/save_file.hpp"
#include "vost/function.hpp"
#include "vost/string/core.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

VOST_NAMESPACE_BEGIN

inline std::size_t gzip_compress_bound(std::size_t size, const char* name = nullptr) {
  return deflate_bound(size) + 18 + (name ? std::strlen(name) + 1 : 0);
}

namespace detail {

inline std::size_t gzip_compress_with_time(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                           std::size_t size, int level, const char* name, std::uint32_t mtime,
                                           int threads) {
  const std::size_t name_bytes = name ? std::strlen(name) + 1 : 0;
  const std::size_t header = 10 + name_bytes;
  if (capacity < header + 8 || capacity - header - 8 < 2) return 0;
  const std::size_t n = vost::deflate(out + header, capacity - header - 8, in, size, level, threads);
  if (n == 0) return 0;
  gzip_member_header(out, level, name, mtime);
  store_le32(out + header + n, crc32_calculate(in, size));
  store_le32(out + header + n + 4, static_cast<std::uint32_t>(size));
  return header + n + 8;
}

}  // namespace detail

inline std::size_t gzip_compress(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                 std::size_t size, int level = 6, const char* name = nullptr,
                                 int threads = 1) {
  return detail::gzip_compress_with_time(out, capacity, in, size, level, name, 0, threads);
}

[[nodiscard]] inline bool gzip_save(const string& filename, const std::uint8_t* data, std::size_t size,
                                    int level = 6) {
  const char* path = filename.data;
  const std::string name = detail::gzip_stored_name(path);
  const char* stored = name.empty() ? nullptr : name.c_str();
  const std::size_t capacity = gzip_compress_bound(size, stored);
  std::unique_ptr<std::uint8_t[]> member(new std::uint8_t[capacity]);
  const std::uint32_t mtime = detail::gzip_time_now();
  const std::size_t length =
      detail::gzip_compress_with_time(member.get(), capacity, data, size, level, stored, mtime, 1);
  return length && detail::save_file(path, member.get(), length);
}

// gzip_writer writes one member as the data arrives, in bounded memory, for data larger than
// memory, to a file or to a sink. open(filename, level, threads) creates a temporary beside
// filename and writes the header (the stored name and MTIME as gzip_save's); close() then renames
// the temporary over filename, which is replaced only then. open(sink, level, threads, name,
// mtime) hands every compressed byte, header to trailer, to sink in order, in calls of at most
// 64 KiB on one thread (a part's output on more), never of 0 bytes; the header stores name (as
// given, up to its NUL; none when null or empty) and mtime, whose defaults, no name and MTIME 0,
// are what a member made from a pipe carries; pass the base name and the file's time (or now) for
// a member made from a file. Either header has XFL by level, OS Unix. write(data, size)
// compresses the next bytes; close() ends the stream and writes the CRC-32 and ISIZE. Each is
// false once anything failed (the file could not be created, a write did not reach the disk
// whole - a full disk, a size limit -, fsync or rename failed; the sink was empty or returned
// false, after which it is called no more; or the writer is not open); after a failure writes do
// nothing and close() removes the temporary, leaving any earlier file untouched. close() releases
// the sink. A writer destroyed, moved onto or opened again while open removes its temporary (or
// releases its sink; the member is then left unfinished). Levels are deflate()'s. threads 1
// compresses through deflate_stream (about 1.1 MiB); more compress a batch of four parts of
// 512 KiB per thread at once through deflate()'s thread engine, the threads taking the parts as
// they come free, each part primed with the 32 KiB before it, and write the parts in order (per
// thread about 4.5 MiB: its parts, their outputs, a compressor); the member decodes the same
// either way. std::bad_alloc when memory cannot be had.
// Movable, not copyable.
struct gzip_writer {
  using sink_type = function<bool(const std::uint8_t*, std::size_t)>;

  [[nodiscard]] bool open(const string& filename, int level = 6, int threads = 1) {
    crc = 0;
    return file.open(filename.data, level, threads);
  }
  // Sink: anything a sink_type can hold (a template so that a file name never reads as one).
  template <typename Sink,
            typename = std::enable_if_t<std::is_invocable_r_v<bool, Sink&, const std::uint8_t*, std::size_t>>>
  [[nodiscard]] bool open(Sink sink, int level = 6, int threads = 1, const char* name = nullptr,
                          std::uint32_t mtime = 0) {
    crc = 0;
    return file.open(sink_type(std::move(sink)), level, threads, name, mtime);
  }
  [[nodiscard]] bool write(const std::uint8_t* data, std::size_t size) {
    if (!file.is_open()) return false;
    crc = crc32_calculate(data, size, crc);
    return file.write(data, size);
  }
  [[nodiscard]] bool close() { return file.close(crc); }

 private:
  detail::gzip_member_writer<sink_type> file;
  std::uint32_t crc = 0;
};

VOST_NAMESPACE_END

#endif
