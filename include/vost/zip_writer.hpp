// vost/zip_writer.hpp - ZIP archives written entry by entry, then put in place whole
// vost::zip_writer writes an archive that vost::zip (and every common reader) reads: open() creates
// a temporary beside the target, each add*() appends one entry (its local header, then its data),
// close() writes the central directory and the end records, flushes the file to the disk and
// renames it over the target. Until then the target, if any, is untouched; a writer destroyed
// (or cancel()ed, or opened again) without a successful close() removes its temporary. A
// zip_writer is movable, not copyable, and used from one thread at a time (its own pool aside).
//
// Entries:
//   add(name, data, size, level, modified)  bytes from memory, read (or copied, when another
//                                           thread compresses them later) before add() returns
//   add(name, byte_buffer&&, ...)           the same without a copy: the writer owns the bytes
//   add_file(name, path, level)             a regular file, streamed in constant memory: its size
//                                           decides zip64, its time and Unix mode are recorded
//                                           (MS-DOS time, extended-timestamp field, mode in the
//                                           external attributes)
//   add_directory(name, modified)           an empty entry named name + '/' (unless it ends so)
//   add_raw(from, index)                    an entry of an open vost::zip copied as it is
// Level 0 stores; 1-12 deflate (vost::deflate's levels; below 0 is 6, above 12 is 12), and the
// entry is stored instead whenever that is not longer. modified is an MS-DOS date (high half) and
// time (low half); 0 stands for now, in local time. Entries from memory are Unix mode 0644,
// directories 0755. add_raw() keeps the entry's method, compressed bytes, CRC-32, sizes and time,
// after decoding it once to check them (through vost::zip_entry_reader, in fixed memory).
//
// Names are UTF-8 and stored with flag bit 11 when not plain ASCII. A name is refused (that call
// returns false, error() says why, and the archive goes on) when it is not valid UTF-8, longer
// than 65,535 bytes, not `safe` by vost::zip's rule (empty, absolute, a ".." component, a drive
// letter, a backslash), when it repeats an earlier entry's, or, outside add_directory(), ends in
// '/'. So vost never writes an archive its reader would warn about.
//
// Layout: sizes and CRC-32 stand in each local header (patched once the data is written; no data
// descriptors). zip64 fields appear exactly where a value does not fit its 32-bit field: an entry
// whose size (known before its data: add_file()'s file size, the bytes' length) or compressed
// size reaches 4 GiB - 1 gets them in its local header, one whose offset does in its central
// entry, and the zip64 end record and locator follow the directory when it has more than 65,535
// entries or lies or ends past that. The comment (comment()) is cut at 65,535 bytes; one that
// holds an end record signature is refused, so it cannot be mistaken for the record.
//
// Compression: on one thread an entry is deflated as one stream (vost::deflate_stream, about
// 1.1 MiB kept for the writer's life) fed in pieces of 1 MiB; on a pool, files and large entries
// are deflated in parts of 1 MiB at once, each primed with the 32 KiB before it and ending on a
// byte boundary, joined into one DEFLATE stream (a fraction of a percent longer than one pass).
// Either way add_file() needs the same memory for any size of file: a piece's input and output
// (per thread). A file whose deflated form comes out no shorter is read again and written stored
// over it (a file that then reads differently is an I/O error).
//
// Threads: open(filename, threads) with threads > 1 starts a pool of that many threads (at most
// 64). Entries from memory below threads MiB are compressed on it while add() returns and written
// in the order added; memory in flight is bounded (16 MiB per thread, counting each entry's bytes
// and its compressed copy): add() waits for earlier entries while it is reached. Files and larger
// entries are compressed threads parts at a time. Archives written with any number of threads
// hold the same entries.
//
// Failure: the bool calls return false on failure. A refusal (a name, an index past the source's
// entries, a source entry that is encrypted, of another method or does not verify) fails only
// that call. An I/O error (a write that fails: a full disk, a file size limit; a file to add that
// is missing, not a regular file, unreadable or shorter than its size said; the source archive
// unreadable) or a failed allocation is sticky: that call and every later one returns false, and
// close() removes the temporary instead of renaming it. Writes pass through a 1 MiB buffer, so a
// write failure shows in the call that passes the bytes on to the file, at the latest close(); a
// failure on a compressing thread shows in the next call, or in close(). error() tells why the
// last call failed (for a sticky failure, the first one), and is null after a call that succeeded;
// failed() says whether a sticky failure happened.
#ifndef VOST_ZIP_WRITER_HPP
#define VOST_ZIP_WRITER_HPP

#include "vost/byte_buffer.hpp"
#include "vost/crc32.hpp"
#include "vost/deflate.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/parse.hpp"
#include "vost/detail/deflate/symbols.hpp"
#include "vost/detail/read_file.hpp"
#include "vost/detail/save_file.hpp"
#include "vost/detail/zip/output.hpp"
#include "vost/detail/zip/pool.hpp"
#include "vost/detail/zip/records.hpp"
#include "vost/string/core.hpp"
#include "vost/zip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

VOST_NAMESPACE_BEGIN
namespace detail {

enum : std::size_t {
  zip_part_bytes = 16 * std::size_t(deflate::stored_limit),  // one part compressed alone: 1 MiB
  zip_window = deflate::window_size,                         // what a part may reach back into
};

// ---- entry sources -------------------------------------------------------------------------------

// An entry's bytes as a stream reads them: load(offset, n, base, start) points base[start..start+n)
// at the n bytes at offset, with up to zip_window bytes before them at base[.. start) when the
// load follows the previous one (so each part compresses with its dictionary).
struct zip_memory_source {
  const std::uint8_t* data;
  bool load(std::uint64_t offset, std::size_t, const std::uint8_t*& base, std::size_t& start) {
    base = data;
    start = static_cast<std::size_t>(offset);
    return true;
  }
  std::string failure() const { return "the entry's bytes changed while read"; }
};

// A file read with read_at() into a window and batch of its own; loads of at most batch bytes.
struct zip_file_source {
  int fd;
  std::string path;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint64_t next = 0;  // the file offset just after the bytes held
  std::size_t held = 0;    // bytes at the front of buffer, the last ones ending at next
  int error = 0;

  zip_file_source(int descriptor, std::string name, std::size_t batch)
      : fd(descriptor), path(std::move(name)), buffer(new std::uint8_t[zip_window + batch]) {}

  bool load(std::uint64_t offset, std::size_t n, const std::uint8_t*& base, std::size_t& start) {
    std::size_t keep = offset == next && held > zip_window ? std::size_t(zip_window)
                       : offset == next                    ? held
                                                           : 0;
    if (keep) std::memmove(buffer.get(), buffer.get() + held - keep, keep);
    errno = 0;
    if (read_at(fd, buffer.get() + keep, n, offset) != n) {
      error = errno ? errno : ENODATA;
      return false;
    }
    held = keep + n;
    next = offset + n;
    base = buffer.get();
    start = keep;
    return true;
  }
  // Why the last load failed; after none, the file differs from what an earlier pass read.
  std::string failure() const {
    return "cannot read " + path + ": " +
           (error == 0         ? "it changed while read"
            : error == ENODATA ? "it ends before its size"
                               : std::strerror(error));
  }
};

// One part of an entry compressed alone: input base[start..end) with its window before it.
struct zip_part {
  const std::uint8_t* base = nullptr;
  std::size_t start = 0, end = 0;
  bool final = false;
  int level = 6;
  std::unique_ptr<std::uint8_t[]> out{new std::uint8_t[deflate::stored_bound(zip_part_bytes)]};
  std::size_t length = 0;
  zip_task task;

  void run(std::unique_ptr<deflate::compressor>& state) {
    length = deflate::deflate_part(out.get(), deflate::stored_bound(zip_part_bytes), base, start, end, level,
                                   final, state);
  }
};

// An entry from memory compressed on the pool while add() returns.
struct zip_job {
  zip_written entry;
  byte_buffer bytes;
  int level = 6;
  std::unique_ptr<std::uint8_t[]> packed;  // the deflated bytes, when shorter than the entry
  zip_task task;

  void run(std::unique_ptr<deflate::compressor>& state) {
    const std::size_t n = bytes.size();
    entry.crc = crc32_calculate(bytes.data(), n);
    entry.packed = n;
    if (level == 0 || n < 2) return;
    packed.reset(new std::uint8_t[n - 1]);
    const std::size_t length =
        deflate::deflate_part(packed.get(), n - 1, bytes.data(), 0, n, level, true, state);
    if (length) {
      entry.packed = length;
      entry.method = 8;
    } else {
      packed.reset();
    }
  }
};

// Everything an open writer holds. The pool is the last member, so it stops (finishing what it
// runs) before the jobs and parts it works on go.
struct zip_writer_state {
  std::string target, temporary;
  int fd;
  zip_output out;
  std::vector<zip_written> written;
  std::unordered_set<std::string> names;
  std::string comment;
  bool broken = false;  // a sticky failure happened
  std::deque<std::unique_ptr<zip_job>> jobs;
  std::uint64_t in_flight = 0, in_flight_most = 0;
  std::unique_ptr<deflate::compressor> compressor;  // for parts compressed on the calling thread
  std::unique_ptr<deflate_stream> stream;           // for entries on a writer without a pool
  int stream_level = 0;
  std::vector<std::unique_ptr<zip_part>> parts;
  std::unique_ptr<zip_pool> pool;

  explicit zip_writer_state(int descriptor) : fd(descriptor), out(descriptor) {}
  unsigned threads() const { return pool ? pool->size() : 1; }
};

}  // namespace detail

struct zip_writer {
  zip_writer() = default;
  ~zip_writer() { cancel(); }
  zip_writer(const zip_writer&) = delete;
  zip_writer& operator=(const zip_writer&) = delete;
  zip_writer(zip_writer&& source) noexcept = default;
  zip_writer& operator=(zip_writer&& source) noexcept {
    if (this != &source) {
      cancel();
      state = std::move(source.state);
      failure = std::move(source.failure);
    }
    return *this;
  }

  // Starts an archive for filename (a temporary beside it, filename untouched until close());
  // threads > 1 compresses on that many threads. An archive this writer had open is cancelled.
  // false when the temporary cannot be created, or filename exists and is not a regular file.
  [[nodiscard]] bool open(const string& filename, int threads = 1) {
    cancel();
    failure.clear();
    std::string target(filename.data, filename.length()), temporary;
    const int fd = detail::save_file_begin(target.c_str(), temporary);
    if (fd < 0)
      return refuse("cannot create a temporary file beside " + target + ": " + std::strerror(errno));
    state.reset(new detail::zip_writer_state(fd));
    state->target = std::move(target);
    state->temporary = std::move(temporary);
    if (threads > 1) {
      const unsigned n = threads > 64 ? 64u : static_cast<unsigned>(threads);
      state->pool.reset(new detail::zip_pool(n));
      state->in_flight_most = std::uint64_t(n) * (16u << 20);
    }
    return true;
  }

  [[nodiscard]] bool add(const string& name, const std::uint8_t* data, std::size_t size, int level = 6,
                         std::uint32_t modified = 0) {
    return add_bytes(name, data, size, nullptr, level, modified);
  }
  [[nodiscard]] bool add(const string& name, byte_buffer&& data, int level = 6, std::uint32_t modified = 0) {
    byte_buffer owned(std::move(data));
    return add_bytes(name, owned.data(), owned.size(), &owned, level, modified);
  }

  // The regular file at path as the entry name, read twice when its deflated form is no shorter.
  [[nodiscard]] bool add_file(const string& name, const string& path, int level = 6) {
    detail::zip_written e;
    if (!begin() || !accept(name, false, e.name)) return false;
    try {
      const std::string source(path.data, path.length());
      std::uint64_t length = 0;
      std::FILE* stream = detail::open_regular(source.c_str(), O_RDONLY, "rb", false, length);
      detail::file_stat info;
      if (!stream) return fail("cannot read " + source + ": not a regular file that opens");
      const detail::closes_stream closer{stream};
      if (detail::file_stat_descriptor(::fileno(stream), &info) != 0)
        return fail("cannot read " + source + ": " + std::strerror(errno));
      state->names.insert(e.name);
      e.size = length;
      e.mode = static_cast<std::uint32_t>(info.st_mode);
      e.modified = detail::zip_dos_time(info.st_mtime);
      e.stamped = info.st_mtime >= -0x7fffffffL - 1 && info.st_mtime <= 0x7fffffffL;
      e.mtime = static_cast<std::int32_t>(info.st_mtime);
      if (!drain()) return false;
      detail::zip_file_source from(::fileno(stream), source, state->threads() * detail::zip_part_bytes);
      return stream_entry(e, from, clamp(level));
    } catch (const std::bad_alloc&) {
      return fail("out of memory");
    }
  }

  // An empty entry for the directory name (a '/' appended unless it ends in one).
  [[nodiscard]] bool add_directory(const string& name, std::uint32_t modified = 0) {
    detail::zip_written e;
    if (!begin() || !accept(name, true, e.name)) return false;
    try {
      state->names.insert(e.name);
      e.mode = 040755;
      e.modified = modified ? modified : now();
      return drain() && write_whole(e, nullptr);
    } catch (const std::bad_alloc&) {
      return fail("out of memory");
    }
  }

  // Entry index of from, its compressed bytes copied as they are; see the opening comment.
  [[nodiscard]] bool add_raw(const zip& from, unsigned index) {
    if (!begin()) return false;
    if (index >= from.entries.size()) return refuse("no such entry in the source archive");
    const zip_entry& source = from.entries[index];
    detail::zip_written e;
    if (!accept(source.name, source.directory, e.name)) return false;
    try {
      std::uint64_t start = 0;
      zip_status status = from.raw_start(index, start);
      std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[detail::zip_part_bytes]);
      if (status == zip_status::ok) {  // decoded once and verified, in pieces
        zip_entry_reader check;
        status = from.open_entry(index, check);
        while (status == zip_status::ok && !check.finished()) {
          check.read(buffer.get(), detail::zip_part_bytes);
          status = check.status();
        }
      }
      if (status != zip_status::ok)
        return refuse(std::string("the source entry cannot be copied: ") + zip_message(status));
      state->names.insert(e.name);
      e.size = source.size;
      e.packed = source.packed;
      e.crc = source.crc32;
      e.method = source.method;
      e.modified = source.modified;
      e.mode = source.directory ? 040755 : 0100644;
      if (!drain() || !write_whole(e, nullptr)) return false;
      for (std::uint64_t at = 0; at < e.packed;) {
        const std::uint64_t part = detail::zip_part_bytes;
        const std::size_t n = static_cast<std::size_t>(e.packed - at < part ? e.packed - at : part);
        if (!from.raw_read(start + at, n, buffer.get())) return fail("cannot read the source archive");
        state->out.append(buffer.get(), n);
        at += n;
      }
      return state->out.ok() || fail_write();
    } catch (const std::bad_alloc&) {
      return fail("out of memory");
    }
  }

  // The archive comment, cut at 65,535 bytes; refused (error() says why, the previous one kept)
  // when it holds the end record's signature.
  void comment(const string& text) {
    if (!begin()) return;
    std::string t(text.data, text.length());
    if (t.size() > detail::zip_comment_most) t.resize(detail::zip_comment_most);
    if (t.find(detail::zip_end_text) != std::string::npos) {
      refuse("the comment holds an end record signature");
      return;
    }
    state->comment = std::move(t);
  }

  // Writes what is still being compressed, the central directory and the end records, and renames
  // the temporary over the target; false, the temporary removed and the target untouched, after a
  // sticky failure or when one of those steps fails. The writer is closed either way.
  [[nodiscard]] bool close() {
    if (!begin()) {
      if (state) cancel();
      return false;
    }
    detail::zip_writer_state& s = *state;
    try {
      if (drain()) {
        const std::uint64_t offset = s.out.position();
        std::vector<std::uint8_t> records;
        for (const detail::zip_written& e : s.written) {
          detail::zip_central_header(records, e);
          if (records.size() >= detail::zip_part_bytes)
            s.out.append(records.data(), records.size()), records.clear();
        }
        s.out.append(records.data(), records.size());
        records.clear();
        detail::zip_end_records(records, s.written.size(), offset, s.out.position() - offset, s.comment);
        s.out.append(records.data(), records.size());
        s.out.flush();
        if (!s.out.ok()) fail_write();
        if (!s.broken && ::ftruncate(s.fd, static_cast<::off_t>(s.out.position())) != 0) fail_errno("write");
      }
    } catch (const std::bad_alloc&) {
      fail("out of memory");
    }
    const bool done = detail::save_file_commit(s.fd, s.temporary, s.target.c_str(), !s.broken);
    if (!done && !s.broken) fail_errno("replace " + s.target + " with");
    s.fd = -1;
    state.reset();
    return done;
  }

  // Closes without writing the archive: the temporary goes, the target stays as it was.
  void cancel() {
    if (!state) return;
    state->pool.reset();
    if (state->fd >= 0)
      (void)detail::save_file_commit(state->fd, state->temporary, state->target.c_str(), false);
    state.reset();
  }

  // Why the last call failed; null when it succeeded.
  const char* error() const { return failure.empty() ? nullptr : failure.c_str(); }
  // Whether an archive is open (between a successful open() and close() or cancel()).
  bool is_open() const { return state != nullptr; }
  // Whether a sticky failure happened: every later call fails, and close() writes nothing.
  bool failed() const { return state && state->broken; }
  // The entries added so far (those still being compressed included).
  std::size_t count() const { return state ? state->names.size() : 0; }

 private:
  std::unique_ptr<detail::zip_writer_state> state;
  std::string failure;

  static int clamp(int level) { return level < 0 ? 6 : level > 12 ? 12 : level; }
  static std::uint32_t now() { return detail::zip_dos_time(std::time(nullptr)); }

  // Starts a call: false while nothing is open or after a sticky failure.
  bool begin() {
    if (!state) return refuse("no archive is open");
    if (state->broken) return false;
    failure.clear();
    return true;
  }
  bool refuse(std::string why) {
    failure = std::move(why);
    return false;
  }
  bool fail(std::string why) {
    if (state && !state->broken) {
      state->broken = true;
      failure = std::move(why);
    }
    return false;
  }
  bool fail_errno(const std::string& what) {
    return fail("cannot " + what + " the archive: " + std::strerror(errno));
  }
  bool fail_write() {
    errno = state->out.error;
    return fail_errno("write");
  }

  // The name as stored, into stored (with a '/' appended for a directory), unless refused.
  bool accept(const string& name, bool directory, std::string& stored) {
    stored.assign(name.data, name.length());
    if (directory && (stored.empty() || stored.back() != '/')) stored += '/';
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(stored.data());
    if (stored.size() > 0xffff) return refuse("the name is longer than 65,535 bytes");
    if (!detail::zip_safe_name(p, stored.size()))
      return refuse(
          "the name is not safe: empty, absolute, with a \"..\" component, a drive letter or a backslash");
    if (!detail::zip_valid_utf8(p, stored.size())) return refuse("the name is not valid UTF-8");
    if (!directory && stored.back() == '/') return refuse("a name ending in '/' is a directory's");
    if (state->names.count(stored)) return refuse("the name repeats an earlier entry's");
    if (state->names.size() >= 0xfffffffeu) return refuse("the archive holds as many entries as it can");
    return true;
  }

  bool add_bytes(const string& name, const std::uint8_t* data, std::size_t size, byte_buffer* owned,
                 int level, std::uint32_t modified) {
    detail::zip_written e;
    if (!begin() || !accept(name, false, e.name)) return false;
    try {
      detail::zip_writer_state& s = *state;
      s.names.insert(e.name);
      e.size = size;
      e.modified = modified ? modified : now();
      e.mode = 0100644;
      level = clamp(level);
      if (!s.pool || size >= s.threads() * std::uint64_t(detail::zip_part_bytes)) {
        if (!drain()) return false;
        detail::zip_memory_source from{data};
        return stream_entry(e, from, level);
      }
      std::unique_ptr<detail::zip_job> job(new detail::zip_job);
      job->entry = std::move(e);
      job->level = level;
      if (owned) {
        job->bytes = std::move(*owned);
      } else if (size) {
        job->bytes = byte_buffer(new std::uint8_t[size], size);
        std::memcpy(job->bytes.data(), data, size);
      }
      detail::zip_job* j = job.get();
      s.jobs.push_back(std::move(job));
      s.in_flight += 2 * std::uint64_t(size);
      s.pool->submit([j](std::unique_ptr<detail::deflate::compressor>& st) { j->run(st); }, j->task);
      while (!s.jobs.empty() && (s.in_flight > s.in_flight_most || s.pool->finished(s.jobs.front()->task)))
        if (!write_job()) return false;
      return true;
    } catch (const std::bad_alloc&) {
      return fail("out of memory");
    }
  }

  // Writes the oldest job once it is done.
  bool write_job() {
    detail::zip_writer_state& s = *state;
    detail::zip_job& j = *s.jobs.front();
    s.pool->wait(j.task);
    if (j.task.failed) return fail("out of memory");
    s.in_flight -= 2 * std::uint64_t(j.bytes.size());
    const bool ok = write_whole(j.entry, j.packed ? j.packed.get() : j.bytes.data());
    s.jobs.pop_front();
    return ok;
  }

  // Writes every job still waiting, in order.
  bool drain() {
    while (state && !state->broken && !state->jobs.empty())
      if (!write_job()) return false;
    return !state->broken;
  }

  // Writes e whole, its sizes and CRC-32 known: the local header, then its packed bytes from data
  // (none when data is null).
  bool write_whole(detail::zip_written& e, const std::uint8_t* data) {
    detail::zip_writer_state& s = *state;
    e.offset = s.out.position();
    e.local_zip64 = e.size >= detail::zip_saturated || e.packed >= detail::zip_saturated;
    std::vector<std::uint8_t> header;
    detail::zip_local_header(header, e);
    s.out.append(header.data(), header.size());
    if (data) s.out.append(data, static_cast<std::size_t>(e.packed));
    if (!s.out.ok()) return fail_write();
    s.written.push_back(std::move(e));
    return true;
  }

  // Passes data[0..n) through the state's stream (the last piece of the entry when last) into
  // the output; the compressed bytes written.
  std::uint64_t deflate_streamed(const std::uint8_t* data, std::size_t n, bool last) {
    detail::zip_writer_state& s = *state;
    detail::zip_part& room = *s.parts[0];
    const std::size_t capacity = detail::deflate::stored_bound(detail::zip_part_bytes);
    std::uint64_t written = 0;
    for (std::size_t taken = 0;;) {
      const deflate_stream::result r =
          s.stream->run(data + taken, n - taken, room.out.get(), capacity,
                        last ? deflate_stream::flush::finish : deflate_stream::flush::none);
      taken += r.consumed;
      s.out.append(room.out.get(), r.produced);
      written += r.produced;
      if (last ? r.done : taken == n) return written;
    }
  }

  // Writes e from source: its local header, its bytes deflated in parts (on the pool when there is
  // one), written over stored when that came out no shorter, then the method, CRC-32 and sizes
  // patched into the header.
  template <typename Source> bool stream_entry(detail::zip_written& e, Source& source, int level) {
    detail::zip_writer_state& s = *state;
    e.local_zip64 = e.size >= detail::zip_saturated;
    e.method = level > 0 && e.size > 0 ? 8 : 0;
    e.offset = s.out.position();
    std::vector<std::uint8_t> header;
    detail::zip_local_header(header, e);
    s.out.append(header.data(), header.size());
    const std::uint64_t data_at = s.out.position();
    const std::size_t batch = s.threads() * detail::zip_part_bytes;
    std::uint32_t crc = 0;
    bool read_all = false;  // the deflating pass read the whole entry, and crc is its CRC-32
    if (e.method == 8) {
      while (s.parts.size() < s.threads()) s.parts.emplace_back(new detail::zip_part);
      if (!s.pool) {  // one stream on this thread
        if (!s.stream || s.stream_level != level) s.stream.reset(new deflate_stream(level));
        s.stream->reset();
        s.stream_level = level;
      }
      std::uint64_t packed = 0;
      for (std::uint64_t at = 0; at < e.size && packed < e.size;) {
        const std::size_t n = static_cast<std::size_t>(e.size - at < batch ? e.size - at : batch);
        const std::uint8_t* base = nullptr;
        std::size_t start = 0;
        if (!source.load(at, n, base, start)) return fail(source.failure());
        crc = crc32_calculate(base + start, n, crc);
        at += n;
        read_all = at == e.size;
        if (s.pool) {
          const std::size_t m = (n + detail::zip_part_bytes - 1) / detail::zip_part_bytes;
          for (std::size_t i = 0; i < m; i++) {
            detail::zip_part& p = *s.parts[i];
            p.base = base;
            p.start = start + i * detail::zip_part_bytes;
            p.end = i + 1 == m ? start + n : p.start + detail::zip_part_bytes;
            p.final = at == e.size && i + 1 == m;
            p.level = level;
            p.task = detail::zip_task();
            if (m > 1) {
              s.pool->submit([&p](std::unique_ptr<detail::deflate::compressor>& st) { p.run(st); }, p.task);
            } else {
              p.run(s.compressor);
            }
          }
          bool failed = false;  // every part is waited for: they read the source's buffer
          for (std::size_t i = 0; i < m; i++) {
            detail::zip_part& p = *s.parts[i];
            if (m > 1) s.pool->wait(p.task);
            failed = failed || p.task.failed;
            if (!failed) s.out.append(p.out.get(), p.length);
            packed += p.length;
          }
          if (failed) return fail("out of memory");
        } else {
          packed += deflate_streamed(base + start, n, read_all);
        }
        if (!s.out.ok()) return fail_write();
      }
      if (read_all && packed < e.size) {
        e.packed = packed;
      } else {
        s.out.rewind(data_at);
        e.method = 0;
      }
    }
    if (e.method == 0) {
      std::uint32_t stored_crc = 0;
      for (std::uint64_t at = 0; at < e.size;) {
        const std::size_t n = static_cast<std::size_t>(e.size - at < batch ? e.size - at : batch);
        const std::uint8_t* base = nullptr;
        std::size_t start = 0;
        if (!source.load(at, n, base, start)) return fail(source.failure());
        stored_crc = crc32_calculate(base + start, n, stored_crc);
        s.out.append(base + start, n);
        at += n;
        if (!s.out.ok()) return fail_write();
      }
      if (read_all && stored_crc != crc) return fail(source.failure());
      crc = stored_crc;
      e.packed = e.size;
    }
    e.crc = crc;
    header.clear();
    detail::zip_local_header(header, e);
    s.out.patch(e.offset, header.data(), header.size());
    if (!s.out.ok()) return fail_write();
    s.written.push_back(std::move(e));
    return true;
  }
};

VOST_NAMESPACE_END

#endif
