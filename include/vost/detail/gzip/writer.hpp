// vost/detail/gzip/writer.hpp - a gzip member (RFC 1952) written piece by piece, to a file or a sink
//   gzip_member_header()  the header vost writes: FNAME when named, MTIME, XFL by level, OS Unix
//   gzip_stored_name()    what gzip_save and gzip_writer store for a path: its base name less one
//                         trailing ".gz"
//   gzip_time_now()       the current time as MTIME (0 when it does not fit 32 bits)
//   gzip_member_writer    the body of vost::gzip_writer, less the CRC-32 (which vost/crc32.hpp
//                         gives the public class): the header, the DEFLATE stream in bounded
//                         memory and the trailer, either into a temporary beside the target
//                         (save_file.hpp's two halves) renamed over it at the end, or handed in
//                         order to a Sink, a callable bool(const std::uint8_t*, std::size_t)
//                         (default-constructible, movable, tested as a bool: empty is no sink;
//                         false from a call: the bytes were not taken)
// One thread compresses through detail/deflate/stream.hpp; more take parts_bytes-long parts of a
// batch of parts_per_thread parts per thread through deflate_parts() (parallel.hpp), each primed
// with the 32 KiB before it, and write them in order: the batch, its parts' outputs and one compressor per
// thread are all the memory. Any failure (a write that does not reach the disk whole, fsync,
// rename) removes the temporary and leaves the target as it was; a sink that returns false is
// given nothing more. Internal to vost.
#ifndef VOST_DETAIL_GZIP_WRITER_HPP
#define VOST_DETAIL_GZIP_WRITER_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/deflate/parallel.hpp"
#include "vost/detail/deflate/parse.hpp"
#include "vost/detail/deflate/stream.hpp"
#include "vost/detail/deflate/symbols.hpp"
#include "vost/detail/save_file.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

VOST_NAMESPACE_BEGIN
namespace detail {

// Writes the member header into out (10 bytes, and strlen(name) + 1 more with a name) and
// returns its length: FLG FNAME or nothing, MTIME, XFL 2 for levels 9 and up and 4 for 0-1, OS 3.
inline std::size_t gzip_member_header(std::uint8_t* out, int level, const char* name, std::uint32_t mtime) {
  const std::size_t name_bytes = name ? std::strlen(name) + 1 : 0;
  out[0] = 0x1f;                                 // ID1
  out[1] = 0x8b;                                 // ID2
  out[2] = 8;                                    // CM: DEFLATE
  out[3] = name ? 0x08 : 0;                      // FLG: FNAME
  store_le32(out + 4, mtime);                    // MTIME
  out[8] = level >= 9 ? 2 : level <= 1 ? 4 : 0;  // XFL: slowest, fastest
  out[9] = 3;                                    // OS: Unix
  if (name) std::memcpy(out + 10, name, name_bytes);
  return 10 + name_bytes;
}

// The base name of path less one trailing ".gz"; empty when that leaves nothing (no name stored).
inline std::string gzip_stored_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  std::string name(slash ? slash + 1 : path);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
  return name == ".gz" ? std::string() : name;
}

inline std::uint32_t gzip_time_now() {
  const std::time_t now = std::time(nullptr);
  return now > 0 && static_cast<std::uint64_t>(now) <= 0xffffffffu ? static_cast<std::uint32_t>(now) : 0;
}

template <typename Sink> class gzip_member_writer {
 public:
  enum : std::size_t {
    output_chunk = 65536,                                  // one thread: compressed bytes per write
    parts_bytes = 8 * std::size_t(deflate::stored_limit),  // threads: one part, 512 KiB less 8 bytes
    parts_per_thread = 4,                                  // threads: parts of a batch per thread
    history = deflate::window_size,                        // kept before the next batch
  };

  gzip_member_writer() = default;
  ~gzip_member_writer() { abandon(); }
  gzip_member_writer(gzip_member_writer&& source) noexcept { *this = std::move(source); }
  gzip_member_writer& operator=(gzip_member_writer&& source) noexcept {
    if (this == &source) return *this;
    abandon();
    open_ = source.open_;
    source.open_ = false;
    fd = source.fd;
    source.fd = -1;
    sink = std::move(source.sink);
    source.sink = Sink();
    target = std::move(source.target);
    temporary = std::move(source.temporary);
    level = source.level;
    threads = source.threads;
    good = source.good;
    isize = source.isize;
    single = std::move(source.single);
    chunk = std::move(source.chunk);
    batch = std::move(source.batch);
    batch_start = source.batch_start;
    batch_end = source.batch_end;
    states = std::move(source.states);
    return *this;
  }
  gzip_member_writer(const gzip_member_writer&) = delete;
  gzip_member_writer& operator=(const gzip_member_writer&) = delete;

  // Creates the temporary beside path and writes the header (the stored name of path, the current
  // time); false (nothing created) when it cannot. A writer already open drops its member first.
  bool open(const char* path, int level_, int threads_) {
    abandon();
    target = path;
    fd = save_file_begin(path, temporary);
    if (fd < 0) return false;
    const std::string name = gzip_stored_name(path);
    return start(level_, threads_, name.empty() ? nullptr : name.c_str(), gzip_time_now());
  }

  // Hands the header (FNAME name unless it is null or empty, MTIME mtime) to sink_; false when
  // sink_ is empty or refuses it. A writer already open drops its member first.
  bool open(Sink sink_, int level_, int threads_, const char* name, std::uint32_t mtime) {
    abandon();
    if (!sink_) return false;
    sink = std::move(sink_);
    return start(level_, threads_, name && *name ? name : nullptr, mtime);
  }

  bool is_open() const { return open_; }

  // Compresses data[0..size) onto the member; false once anything failed (or not open).
  bool write(const std::uint8_t* data, std::size_t size) {
    if (!open_ || !good) return false;
    isize += static_cast<std::uint32_t>(size);
    if (threads == 1) return run_single(data, size, deflate::stream_flush::none);
    while (size) {
      const std::size_t room = history + batch_bytes() - batch_end;
      const std::size_t n = size < room ? size : room;
      std::memcpy(batch.get() + batch_end, data, n);
      batch_end += n;
      data += n;
      size -= n;
      if (batch_end == history + batch_bytes() && !compress_batch(false)) return false;
    }
    return good;
  }

  // Ends the stream and writes the trailer (crc, the CRC-32 of everything written). A file: then
  // renames the temporary over the target; false, the temporary removed and the target untouched,
  // when any step failed. A sink: false when it refused any bytes; the sink is released. The
  // writer is closed either way.
  bool close(std::uint32_t crc) {
    if (!open_) return false;
    bool ok =
        good && (threads == 1 ? run_single(nullptr, 0, deflate::stream_flush::finish) : compress_batch(true));
    std::uint8_t trailer[8];
    store_le32(trailer, crc);
    store_le32(trailer + 4, isize);
    ok = ok && put(trailer, 8);
    open_ = false;
    sink = Sink();
    if (fd < 0) return ok;
    const int descriptor = fd;
    fd = -1;
    return save_file_commit(descriptor, temporary, target.c_str(), ok);
  }

 private:
  bool open_ = false;  // between a successful start and close
  int fd = -1;         // the temporary of the file form while open, else -1
  Sink sink;           // the sink form's output while open (fd is then -1)
  std::string target, temporary;
  int level = 6;
  unsigned threads = 1;
  bool good = false;        // every byte so far reached the file or the sink
  std::uint32_t isize = 0;  // bytes written, modulo 2^32
  std::unique_ptr<deflate::stream> single;
  std::unique_ptr<std::uint8_t[]> chunk;
  std::unique_ptr<std::uint8_t[]> batch;  // batch[batch_start..batch_end) waits, history before it
  std::size_t batch_start = 0, batch_end = 0;
  std::vector<std::unique_ptr<deflate::compressor>> states;

  // Sets up the compressors for level and threads and writes the header.
  bool start(int level_, int threads_, const char* name, std::uint32_t mtime) {
    level = level_ < 0 ? 6 : level_ > 12 ? 12 : level_;
    threads = threads_ > 1 && level > 0 ? static_cast<unsigned>(threads_) : 1u;
    open_ = true;
    good = true;
    isize = 0;
    std::vector<std::uint8_t> header(10 + (name ? std::strlen(name) + 1 : 0));
    gzip_member_header(header.data(), level, name, mtime);
    if (threads == 1) {
      single.reset(new deflate::stream(level));
      if (!chunk) chunk.reset(new std::uint8_t[output_chunk]);
    } else {
      batch.reset(new std::uint8_t[history + batch_bytes()]);
      batch_start = batch_end = 0;
      states.resize(threads);
    }
    return put(header.data(), header.size());
  }

  // Drops a member not closed: closes and removes its temporary, or releases its sink.
  void abandon() {
    open_ = false;
    sink = Sink();
    if (fd < 0) return;
    ::close(fd);
    ::unlink(temporary.c_str());
    fd = -1;
  }

  bool put(const std::uint8_t* data, std::size_t size) {
    if (!good || size == 0) return good;
    if (fd >= 0) {
      save_sink file(fd);
      good = file.write(data, size);
    } else {
      good = sink(data, size);
    }
    return good;
  }

  bool run_single(const std::uint8_t* data, std::size_t size, deflate::stream_flush mode) {
    for (;;) {
      const deflate::stream_result r = single->run(data, size, chunk.get(), output_chunk, mode);
      data += r.consumed;
      size -= r.consumed;
      if (!put(chunk.get(), r.produced)) return false;
      if (mode == deflate::stream_flush::finish ? r.done : size == 0 && r.produced < output_chunk)
        return true;
    }
  }

  // The input bytes of a full batch: a few parts per thread, which the threads take as they come
  // free, so a slow part does not leave the other threads idle until the batch ends.
  std::size_t batch_bytes() const { return std::size_t(threads) * parts_per_thread * parts_bytes; }

  // Compresses the batch waiting and writes it; not final: keeps its last history bytes in front.
  bool compress_batch(bool final) {
    const bool ok =
        deflate::deflate_parts(batch.get(), batch_start, batch_end, level, threads, final, parts_bytes,
                               states, [&](const std::uint8_t* part, std::size_t n) { return put(part, n); });
    if (!ok || final) return ok;
    std::memmove(batch.get(), batch.get() + batch_end - history, history);
    batch_start = batch_end = history;
    return true;
  }
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
