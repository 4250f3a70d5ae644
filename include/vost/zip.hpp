// vost/zip.hpp - ZIP archives: the central directory listed, entries extracted and verified
// vost::zip reads an archive from a file or from memory. open() reads the end of central directory
// record (found within the last 65,557 bytes, the reach of its comment), the zip64 locator and end
// record where the archive has them, and the central directory, and fills `entries` in directory
// order; nothing else of the archive is read until extract() asks for one entry. Sizes and offsets
// are 64-bit throughout (the zip64 extra field supplies them where the 32-bit fields are
// saturated), and a file is read with 64-bit positions, so archives and entries past 4 GiB work.
// An archive with bytes in front of it (a self-extracting stub) is read with every offset shifted
// by the prefix, found as the distance between where the central directory ends and where the end
// record says it should; when no directory is found at the shifted place, the stated offsets are
// tried as they are.
//
// open(filename) keeps the file open (a plain descriptor read with pread, so extract() is const and
// calls from several threads at once are safe); open(data, size) keeps the pointer, and the caller
// keeps the bytes alive and unchanged until close(), the next open() or the destructor. A zip is
// movable, not copyable.
//
// Each zip_entry carries the central directory's facts: the name as UTF-8 (as stored when flag bit
// 11 is set, else translated from code page 437, bytes below 0x80 unchanged; text after a NUL in
// the name is lost, and such a name is not `safe`), sizes, CRC-32, method, the MS-DOS date and
// time as stored (date in the high half), whether the name ends in '/', whether it is encrypted
// (flag bit 0 or 6), whether the name is safe to join to a folder (not empty, relative, no ".."
// component, no drive letter, backslash or NUL), and `offset`, where its local header lies in the
// input (prefix included).
//
// extract(index, data, size, limit) hands out one entry in a new[] array that the caller releases
// with delete[] (null for an empty entry), after checking the local header against the central
// entry (signature, flags, method, name length; the local extra field may differ and its sizes are
// not used, so data descriptors, flag bit 3, in every form, need no reading), decoding the data
// (method 0 stored, 8 DEFLATE) and verifying it against the central directory's size and CRC-32.
// extract(index, out, limit) is the same in a vost::byte_buffer, which owns the bytes: on ok it
// holds the entry (empty for an empty entry), on every other status it is empty. limit defaults to
// 4 GiB (2^32 bytes) in both forms.
// Memory for one extract is the output, at most the smaller of limit and the stated size, and,
// from a file, a deflated entry's compressed bytes; an allocation that fails throws
// std::bad_alloc.
//
// Hostile input: every length and offset is checked against the input before use. open() refuses
// an archive whose entries overlap (each local header, name and compressed data must end before the
// next entry's local header, the last before the central directory): this is what makes one
// compressed run impossible to share among many entries. extract() refuses an entry whose stated
// size exceeds limit before allocating, and stops with bad_size as soon as the data would pass the
// stated size.
//
// Statuses (zip_message() names each in a few words):
//   ok           done
//   unreadable   open(filename): missing, not a regular file, or unreadable
//   not_zip      no end record in the last 65,557 bytes, and the input does not start like an archive
//   truncated    no end record, but the input starts with a local header or end record signature
//                (an archive cut short); extract(): the file ends inside the entry's data
//   bad_header   a record that is inconsistent: an end record pointing outside the input, a
//                directory entry that runs past the directory or lacks its zip64 field, entries
//                that overlap, a local header that does not match its central entry
//   bad_data     a DEFLATE stream that does not decode
//   bad_crc      the data's CRC-32 differs from the central directory's
//   bad_size     the data is longer or shorter than the stated size (a stored entry whose two sizes
//                differ, a stream that ends early or runs on, or one that cannot expand that far)
//   unsupported  an archive spanning several disks; extract(): a method other than 0 and 8
//   encrypted    extract(): the entry is encrypted
//   too_large    extract(): the stated size exceeds limit (or what this machine can address);
//                open(): a central directory larger than this machine can address
//   not_found    extract(): an index past the last entry
// On every status but ok, extract() leaves data null and size 0, and the other entries still
// extract; open() leaves no entries and nothing open.
//
// find(name) is a linear search for the exact, case-sensitive name. open_entry() reads one entry of
// any size in pieces instead (zip_entry_reader, below).
//
// raw_start(index, start) and raw_read(offset, n, to) hand out an entry's compressed bytes as they
// lie in the input, after the checks extract() makes before decoding, for copying an entry
// undecoded (vost::zip_writer::add_raw()).
#ifndef VOST_ZIP_HPP
#define VOST_ZIP_HPP

#include "vost/byte_buffer.hpp"
#include "vost/crc32.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/inflate/into.hpp"
#include "vost/detail/reader.hpp"
#include "vost/detail/zip/entry_stream.hpp"
#include "vost/detail/zip/format.hpp"
#include "vost/string/core.hpp"
#include "vost/utility.hpp"
#include "vost/vector.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

VOST_NAMESPACE_BEGIN

enum class [[nodiscard]] zip_status{ok,      unreadable, not_zip,     truncated, bad_header, bad_data,
                                    bad_crc, bad_size,   unsupported, encrypted, too_large,  not_found};

// A short text for each status: "ok", "not a ZIP archive", ...; "unknown status" for a value
// outside the enumeration.
inline const char* zip_message(zip_status s) {
  switch (s) {
    case zip_status::ok: return detail::reader_text::ok;
    case zip_status::unreadable: return detail::reader_text::unreadable;
    case zip_status::not_zip: return "not a ZIP archive";
    case zip_status::truncated: return detail::reader_text::truncated;
    case zip_status::bad_header: return "invalid archive structure";
    case zip_status::bad_data: return detail::reader_text::bad_data;
    case zip_status::bad_crc: return detail::reader_text::bad_crc;
    case zip_status::bad_size: return "size mismatch";
    case zip_status::unsupported: return "unsupported compression method or archive layout";
    case zip_status::encrypted: return "encrypted entry";
    case zip_status::too_large: return "entry larger than the limit";
    case zip_status::not_found: return "no such entry";
  }
  return detail::reader_text::unknown;
}

struct zip_entry {
  string name;                 // UTF-8: as stored when flag bit 11 is set, else translated from code page 437
  std::uint64_t size = 0;      // uncompressed bytes (zip64 where needed)
  std::uint64_t packed = 0;    // compressed bytes
  std::uint32_t crc32 = 0;     // of the uncompressed bytes
  std::uint16_t method = 0;    // 0 stored, 8 deflate; any other method extracts as unsupported
  std::uint32_t modified = 0;  // MS-DOS date (high half) and time (low half), as stored
  bool directory = false;      // the name ends in '/'
  bool encrypted = false;
  bool safe = false;         // relative, and no "..", leading '/', drive letter, backslash or NUL
  std::uint64_t offset = 0;  // of its local header in the input
};

namespace detail {

// ---- names ---------------------------------------------------------------------------------------

// Code page 437's characters for bytes 0x80-0xFF (bytes below are ASCII).
inline constexpr std::uint16_t zip_cp437[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee,
    0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6,
    0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa,
    0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
    0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0};
static_assert(zip_cp437[0] == 0xc7 && zip_cp437[0x7f] == 0xa0 && zip_cp437[0x60] == 0x3b1, "CP437 table");

// The name bytes p[0..n) as a string: copied when utf8 or all ASCII, else each byte from 0x80 up
// translated to its code page 437 character in UTF-8 (two or three bytes).
inline string zip_name(const std::uint8_t* p, std::size_t n, bool utf8) {
  string text;
  bool ascii = true;
  if (!utf8)
    for (std::size_t i = 0; i < n && ascii; i++) ascii = p[i] < 0x80;
  const std::size_t most = utf8 || ascii ? n : 3 * n;  // n is at most 65535
  if (most > text.size) text.reserve(static_cast<unsigned>(most));
  char* out = text.data;
  if (utf8 || ascii) {
    if (n) std::memcpy(out, p, n);
    out += n;
  } else {
    for (std::size_t i = 0; i < n; i++) {
      const unsigned c = p[i] < 0x80 ? p[i] : zip_cp437[p[i] - 0x80];
      if (c < 0x80) {
        *out++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *out++ = static_cast<char>(0xc0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3f));
      } else {
        *out++ = static_cast<char>(0xe0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3f));
        *out++ = static_cast<char>(0x80 | (c & 0x3f));
      }
    }
  }
  *out = 0;
  return text;
}

// Whether the raw name p[0..n) can be joined to a folder and stay inside it.
inline bool zip_safe_name(const std::uint8_t* p, std::size_t n) {
  if (n == 0 || p[0] == '/') return false;
  if (n >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z')) return false;
  std::size_t start = 0;  // of the current component
  for (std::size_t i = 0; i <= n; i++) {
    if (i < n && (p[i] == 0 || p[i] == '\\')) return false;
    if (i == n || p[i] == '/') {
      if (i - start == 2 && p[start] == '.' && p[start + 1] == '.') return false;
      start = i + 1;
    }
  }
  return true;
}

// ---- reading the input ---------------------------------------------------------------------------

// The archive as bytes in memory or as an open file.
struct zip_source {
  const std::uint8_t* data = nullptr;  // the archive in memory; null for a file
  std::FILE* stream = nullptr;         // the archive's file; null for memory
  std::uint64_t size = 0;              // of the archive

  // Points at at[0..n), the n bytes at offset: inside the archive in memory, inside buffer (grown
  // to n) for a file. false when they are not all there.
  bool fetch(std::uint64_t offset, std::size_t n, std::unique_ptr<std::uint8_t[]>& buffer,
             const std::uint8_t*& at) const {
    if (offset > size || n > size - offset) return false;
    if (data) {
      at = data + offset;
      return true;
    }
    buffer.reset(new std::uint8_t[n ? n : 1]);
    at = buffer.get();
    return read_at(fileno(stream), buffer.get(), n, offset) == n;
  }
  // Copies the n bytes at offset to to; false when they are not all there.
  bool copy(std::uint64_t offset, std::size_t n, std::uint8_t* to) const {
    if (offset > size || n > size - offset) return false;
    if (data) {
      if (n) std::memcpy(to, data + offset, n);
      return true;
    }
    return read_at(fileno(stream), to, n, offset) == n;
  }
};

// The signatures an archive may start with: a local header, or the end record of an empty one.
constexpr char zip_local_text[] = "PK\3\4";
constexpr char zip_end_text[] = "PK\5\6";

// The zip64 extended information field among the extra fields at extra[0..n): replaces each
// saturated value, in the field's order (size, packed, offset), by its 64-bit form. false when a
// saturated value has none. Fields that run past the end are ignored, as writers pad extras.
inline bool zip_read_zip64(const std::uint8_t* extra, std::size_t n, std::uint64_t& size,
                           std::uint64_t& packed, std::uint64_t& offset) {
  const bool need_size = size == 0xffffffffu, need_packed = packed == 0xffffffffu,
             need_offset = offset == 0xffffffffu;
  if (!need_size && !need_packed && !need_offset) return true;
  byte_cursor c(extra, n);
  std::uint16_t id = 0, length = 0;
  while (c.le16(id) && c.le16(length) && c.has(length)) {
    if (id != 1) {
      c.skip(length);
      continue;
    }
    byte_cursor field(extra + c.position, length);
    return (!need_size || field.le64(size)) && (!need_packed || field.le64(packed)) &&
           (!need_offset || field.le64(offset));
  }
  return false;
}

}  // namespace detail

// ---- one entry in pieces ----
// zip::open_entry(index, reader) makes extract()'s checks up to the entry's data (not_found,
// encrypted, unsupported, bad_size for sizes that cannot be, truncated, bad_header; no limit) and
// sets reader on it: read(out, n) then hands out the entry's next bytes (stored or deflated, of
// any size) and returns how many, fewer than n only at the end or on a failure, 0 only then (or
// for n 0). Memory is fixed, about 210 KiB (the decoder's window and tables, and from a file a
// 64 KiB buffer and a descriptor of its own, so the reader stays usable after the zip closes; from
// memory the bytes must stay valid while it reads). Bytes are handed out before they are verified:
// at the end of the data the CRC-32 is compared with the central directory's and the length with
// its size, and status() says how that went: ok while reading and after a verified end (then
// finished() is true), else bad_crc, bad_size (the data ends short of the size, or would pass it:
// that byte is not handed out), bad_data, truncated (the compressed bytes end inside the stream,
// or a stored block's LEN/NLEN disagree), unreadable (the file could not be read again), or the
// status open_entry() returned. crc32() and produced() cover the bytes handed out so far. Movable,
// not copyable; close() releases the descriptor and the memory.
struct zip_entry_reader {
  zip_entry_reader() = default;
  zip_entry_reader(zip_entry_reader&& other) noexcept { *this = std::move(other); }
  zip_entry_reader& operator=(zip_entry_reader&& other) noexcept {
    if (this != &other) {
      stream_ = std::move(other.stream_);
      status_ = other.status_;
      other.status_ = zip_status::not_found;
    }
    return *this;
  }

  std::size_t read(std::uint8_t* out, std::size_t n) {
    using stop = detail::zip_entry_stop;
    if (status_ != zip_status::ok || stream_.ended) return 0;
    std::size_t k = 0;
    const stop s = stream_.read(out, n, &k);
    if (s != stop::more && s != stop::end)
      status_ = s == stop::truncated  ? zip_status::truncated
                : s == stop::bad_data ? zip_status::bad_data
                : s == stop::bad_size ? zip_status::bad_size
                                      : zip_status::bad_crc;
    return k;
  }
  zip_status status() const { return status_; }
  bool finished() const { return status_ == zip_status::ok && stream_.ended; }
  std::uint32_t crc32() const { return stream_.crc; }
  std::uint64_t produced() const { return stream_.produced; }
  void close() {
    stream_.close();
    status_ = zip_status::not_found;
  }

 private:
  friend struct zip;
  detail::zip_entry_stream stream_;
  zip_status status_ = zip_status::not_found;  // until open_entry() sets it
};

struct zip {
  linear_vector<zip_entry> entries;  // in central directory order, filled by open

  zip() = default;
  ~zip() { close(); }
  zip(const zip&) = delete;
  zip& operator=(const zip&) = delete;
  zip(zip&& source) noexcept
      : entries(std::move(source.entries)),
        input(source.input),
        bounds(std::move(source.bounds)),
        records(std::move(source.records)) {
    source.input = detail::zip_source();
  }
  zip& operator=(zip&& source) noexcept {
    if (this != &source) {
      close();
      entries = std::move(source.entries);
      input = source.input;
      bounds = std::move(source.bounds);
      records = std::move(source.records);
      source.input = detail::zip_source();
    }
    return *this;
  }

  // Opens the archive in the file filename, reading only its end records and central directory;
  // the file stays open until close(). unreadable when it cannot be opened as a regular file.
  zip_status open(const string& filename) {
    close();
    std::uint64_t length = 0;
    std::FILE* stream = detail::open_regular(filename.data, O_RDONLY, "rb", false, length);
    if (!stream) return zip_status::unreadable;
    input.stream = stream;
    input.size = length;
    return finish_open(read_directory());
  }

  // Opens the archive at data[0..size), which the caller keeps alive and unchanged while it is
  // open; data may be null only when size is 0.
  zip_status open(const std::uint8_t* data, std::size_t size) {
    close();
    static const std::uint8_t nothing = 0;
    input.data = data ? data : &nothing;
    input.size = data ? size : 0;
    return finish_open(read_directory());
  }

  // The index of the entry named exactly name (case-sensitive); empty when there is none. The
  // first of several with that name.
  optional<unsigned> find(const string& name) const {
    for (unsigned i = 0; i < entries.size(); i++)
      if (std::strcmp(entries[i].name.data, name.data) == 0) return optional<unsigned>(true, i);
    return optional<unsigned>();
  }

  // Extracts entry index into a new[] array (released by the caller with delete[]; null when the
  // entry is empty) of size bytes, verified against the central directory's size and CRC-32; see
  // the opening comment. On every status but ok, data is null and size 0.
  zip_status extract(unsigned index, std::uint8_t*& data, std::size_t& size,
                     std::uint64_t limit = 1ull << 32) const {
    data = nullptr;
    size = 0;
    std::uint64_t start = 0;
    const zip_status checked = entry_data(index, limit < SIZE_MAX ? limit : SIZE_MAX, start);
    if (checked != zip_status::ok) return checked;
    const zip_entry& e = entries[index];
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::size_t length = static_cast<std::size_t>(e.size);
    if (e.method == 0) {
      std::unique_ptr<std::uint8_t[]> out(length ? new std::uint8_t[length] : nullptr);
      if (!input.copy(start, length, out.get())) return zip_status::truncated;
      if (crc32_calculate(out.get(), length) != e.crc32) return zip_status::bad_crc;
      data = out.release();
      size = length;
      return zip_status::ok;
    }
    if (e.packed > SIZE_MAX) return zip_status::too_large;
    const std::uint8_t* in = nullptr;
    if (!input.fetch(start, static_cast<std::size_t>(e.packed), buffer, in)) return zip_status::truncated;
    // The stated size is the limit, so a stream that runs past it stops there.
    detail::inflate_output out;
    out.reserve(length, length);
    const detail::inflate_result decoded =
        detail::inflate_into(in, static_cast<std::size_t>(e.packed), out, length, length);
    switch (decoded.status) {
      case detail::inflate_status::ok: break;
      case detail::inflate_status::truncated: return zip_status::truncated;
      case detail::inflate_status::bad_data: return zip_status::bad_data;
      case detail::inflate_status::too_large: return zip_status::bad_size;
    }
    if (out.length != length) return zip_status::bad_size;
    if (crc32_calculate(out.bytes.get(), length) != e.crc32) return zip_status::bad_crc;
    data = length ? out.release() : nullptr;
    size = length;
    return zip_status::ok;
  }

  // extract() into a buffer that owns the bytes; out is empty on every status but ok.
  zip_status extract(unsigned index, byte_buffer& out, std::uint64_t limit = 1ull << 32) const {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const zip_status s = extract(index, data, size, limit);
    out = byte_buffer(data, size);
    return s;
  }

  // Sets reader on entry index (see zip_entry_reader); on every status but ok the reader reads
  // nothing and reports that status.
  zip_status open_entry(unsigned index, zip_entry_reader& reader) const {
    reader.close();
    std::uint64_t start = 0;
    zip_status s = entry_data(index, ~0ull, start);
    const int descriptor = s != zip_status::ok || input.data ? -1 : ::dup(fileno(input.stream));
    if (s == zip_status::ok && !input.data && descriptor < 0) s = zip_status::unreadable;
    if (s == zip_status::ok) {
      const zip_entry& e = entries[index];
      reader.stream_.start(input.data, descriptor, detail::read_at, crc32_calculate, start, e.packed, e.size,
                           e.crc32, e.method == 0);
    }
    reader.status_ = s;
    return s;
  }

  // ---- raw entries: an entry's compressed bytes as they lie in the archive --------------------

  // Where entry index's compressed data starts in the input (it runs for entries[index].packed
  // bytes), once the entry passes the checks extract() makes before decoding (method, sizes, the
  // local header against the central entry, the data within the entry's bound); that status
  // otherwise.
  zip_status raw_start(unsigned index, std::uint64_t& start) const {
    start = 0;
    return entry_data(index, ~0ull, start);
  }

  // Copies the n input bytes at offset to to; false when they are not all there.
  bool raw_read(std::uint64_t offset, std::size_t n, std::uint8_t* to) const {
    return input.copy(offset, n, to);
  }

  // ---- end of raw entries ----------------------------------------------------------------------

  // Closes the file (or forgets the memory) and empties entries.
  void close() {
    if (input.stream) std::fclose(input.stream);
    input = detail::zip_source();
    entries.reset();
    bounds.reset();
    records.reset();
  }

 private:
  // What extract() checks beyond the public entry: its flags and name length, to compare with the
  // local header.
  struct zip_record {
    std::uint16_t flags;
    std::uint16_t name_length;
  };

  detail::zip_source input;
  std::unique_ptr<std::uint64_t[]> bounds;  // where each entry's local record must end
  std::unique_ptr<zip_record[]> records;

  // extract()'s checks before the data: the entry exists, can be decoded, its stated sizes can be
  // (at most `most` bytes), and its local header matches its central entry with the data within
  // the entry's bound; start receives where the data begins.
  zip_status entry_data(unsigned index, std::uint64_t most, std::uint64_t& start) const {
    if (index >= entries.size()) return zip_status::not_found;
    const zip_entry& e = entries[index];
    if (e.encrypted) return zip_status::encrypted;
    if (e.method != 0 && e.method != 8) return zip_status::unsupported;
    if (e.size > most) return zip_status::too_large;
    if (e.method == 0
            ? e.packed != e.size
            : (e.size + detail::inflate_max_expansion - 1) / detail::inflate_max_expansion > e.packed)
      return zip_status::bad_size;

    // The local header: the same record as the central entry, its data within the entry's bound.
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::uint8_t* local = nullptr;
    if (!input.fetch(e.offset, detail::zip_local_size, buffer, local)) return zip_status::truncated;
    const zip_record& r = records[index];
    if (detail::load_le32(local) != detail::zip_local_signature || detail::load_le16(local + 6) != r.flags ||
        detail::load_le16(local + 8) != e.method || detail::load_le16(local + 26) != r.name_length)
      return zip_status::bad_header;
    start = e.offset + detail::zip_local_size + r.name_length + detail::load_le16(local + 28);
    if (start > bounds[index] || e.packed > bounds[index] - start) return zip_status::bad_header;
    return zip_status::ok;
  }

  zip_status finish_open(zip_status s) {
    if (s != zip_status::ok) close();
    return s;
  }

  zip_status not_an_archive() const {
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::uint8_t* head = nullptr;
    const std::size_t n = input.size < 4 ? static_cast<std::size_t>(input.size) : 4;
    if (!input.fetch(0, n, buffer, head)) return zip_status::not_zip;
    // An archive cut short still starts with a local header or an end record (or part of one).
    return detail::signature_status(head, n, detail::zip_local_text, 4, zip_status::truncated,
                                    detail::signature_status(head, n, detail::zip_end_text, 4,
                                                             zip_status::truncated, zip_status::not_zip));
  }

  zip_status read_directory() {
    using namespace detail;
    // The end record: the last one whose comment ends exactly at the end of the input, else the
    // last one that fits (a comment cut short).
    const std::uint64_t reach = zip_end_size + zip_comment_most;
    const std::size_t tail_length = static_cast<std::size_t>(
        input.size < reach + zip64_locator_size ? input.size : reach + zip64_locator_size);
    const std::uint64_t tail_start = input.size - tail_length;
    std::unique_ptr<std::uint8_t[]> tail_buffer;
    const std::uint8_t* tail = nullptr;
    if (tail_length < zip_end_size || !input.fetch(tail_start, tail_length, tail_buffer, tail))
      return not_an_archive();
    const std::size_t lowest =
        tail_length - static_cast<std::size_t>(input.size < reach ? input.size : reach);
    std::size_t found = SIZE_MAX, fitting = SIZE_MAX;
    for (std::size_t p = tail_length - zip_end_size + 1; p-- > lowest;) {
      if (tail[p] != 'P' || load_le32(tail + p) != zip_end_signature) continue;
      if (fitting == SIZE_MAX) fitting = p;
      if (p + zip_end_size + load_le16(tail + p + 20) == tail_length) {
        found = p;
        break;
      }
    }
    if (found == SIZE_MAX) found = fitting;
    if (found == SIZE_MAX) return not_an_archive();
    const std::uint8_t* end = tail + found;
    const std::uint64_t end_position = tail_start + found;

    std::uint64_t disk = load_le16(end + 4), directory_disk = load_le16(end + 6);
    std::uint64_t count = load_le16(end + 10), directory_size = load_le32(end + 12),
                  directory_offset = load_le32(end + 16);
    std::uint64_t directory_end = end_position;  // where the directory ends: the first end record
    bool wide = false;                           // the counts come from a zip64 end record
    if (found >= zip64_locator_size && load_le32(end - zip64_locator_size) == zip64_locator_signature) {
      const std::uint8_t* locator = end - zip64_locator_size;
      if (load_le32(locator + 16) > 1) return zip_status::unsupported;
      const std::uint64_t locator_position = end_position - zip64_locator_size;
      // The record just before the locator, else where the locator says (it may carry extensible
      // data after its fixed part).
      std::uint64_t candidates[2] = {locator_position - zip64_end_size, load_le64(locator + 8)};
      if (locator_position < zip64_end_size) candidates[0] = candidates[1];
      std::unique_ptr<std::uint8_t[]> record_buffer;
      const std::uint8_t* record = nullptr;
      bool have = false;
      for (std::uint64_t at : candidates) {
        if (at > locator_position || locator_position - at < zip64_end_size) continue;
        if (input.fetch(at, zip64_end_size, record_buffer, record) &&
            load_le32(record) == zip64_end_signature) {
          directory_end = at;
          have = true;
          break;
        }
      }
      if (!have) return zip_status::bad_header;
      disk = load_le32(record + 16);
      directory_disk = load_le32(record + 20);
      count = load_le64(record + 32);
      directory_size = load_le64(record + 40);
      directory_offset = load_le64(record + 48);
      wide = true;
    }
    if (disk != 0 || directory_disk != 0) return zip_status::unsupported;
    if (directory_size > directory_end || directory_offset > directory_end - directory_size)
      return zip_status::bad_header;
    if (count > directory_size / zip_central_size) return zip_status::bad_header;
    if (directory_size > SIZE_MAX) return zip_status::too_large;
    std::uint64_t shift = directory_end - directory_size - directory_offset;

    std::unique_ptr<std::uint8_t[]> directory_buffer;
    const std::uint8_t* directory = nullptr;
    const std::size_t length = static_cast<std::size_t>(directory_size);
    if (!input.fetch(directory_offset + shift, length, directory_buffer, directory))
      return zip_status::truncated;
    if (shift && length >= 4 && load_le32(directory) != zip_central_signature) {
      shift = 0;  // not a prefix: bytes between the directory and the end record
      if (!input.fetch(directory_offset, length, directory_buffer, directory)) return zip_status::truncated;
    }
    const std::uint64_t directory_start = directory_offset + shift;
    return read_entries(directory, length, count, wide, shift, directory_start);
  }

  zip_status read_entries(const std::uint8_t* directory, std::size_t length, std::uint64_t count, bool wide,
                          std::uint64_t shift, std::uint64_t directory_start) {
    using namespace detail;
    if (count > 0xffffffffu) return zip_status::bad_header;
    entries.reserve(static_cast<unsigned>(count));
    std::vector<zip_record> found;
    found.reserve(static_cast<std::size_t>(count));
    std::vector<std::uint64_t> least_end;  // each entry's local header, name and data must reach this
    least_end.reserve(static_cast<std::size_t>(count));
    byte_cursor c(directory, length);
    const std::uint8_t* h = nullptr;
    bool ordered = true;
    std::uint64_t previous = 0;
    while (c.left() >= 4 && load_le32(directory + c.position) == zip_central_signature) {
      if (!c.bytes(h, zip_central_size)) return zip_status::bad_header;
      const std::uint16_t flags = load_le16(h + 8), name_length = load_le16(h + 28),
                          extra_length = load_le16(h + 30), comment_length = load_le16(h + 32);
      const std::uint8_t *name = nullptr, *extra = nullptr;
      if (!c.bytes(name, name_length) || !c.bytes(extra, extra_length) || !c.skip(comment_length))
        return zip_status::bad_header;
      zip_entry e;
      e.size = load_le32(h + 24);
      e.packed = load_le32(h + 20);
      e.offset = load_le32(h + 42);
      if (!zip_read_zip64(extra, extra_length, e.size, e.packed, e.offset)) return zip_status::bad_header;
      if (e.offset > directory_start - shift) return zip_status::bad_header;
      e.offset += shift;
      e.name = zip_name(name, name_length, (flags & zip_flag_utf8) != 0);
      e.crc32 = load_le32(h + 16);
      e.method = load_le16(h + 10);
      e.modified = std::uint32_t(load_le16(h + 14)) << 16 | load_le16(h + 12);
      e.directory = name_length > 0 && name[name_length - 1] == '/';
      e.encrypted = (flags & (zip_flag_encrypted | zip_flag_strong)) != 0;
      e.safe = zip_safe_name(name, name_length);
      // The least the entry's local record takes, saturated so that an absurd size compares high.
      const std::uint64_t header = zip_local_size + name_length;
      least_end.push_back(e.packed > ~0ull - header - e.offset ? ~0ull : e.offset + header + e.packed);
      if (e.offset < previous) ordered = false;
      previous = e.offset;
      found.push_back(zip_record{flags, name_length});
      entries.append(std::move(e));
      if (entries.size() == 0xffffffffu) return zip_status::bad_header;
    }
    const std::uint64_t n = entries.size();
    if (wide ? n != count : (n & 0xffff) != count) return zip_status::bad_header;

    // No two entries overlap: each one's local record ends before the next one's begins.
    std::vector<std::uint32_t> order;
    if (!ordered) {
      order.resize(static_cast<std::size_t>(n));
      for (std::uint32_t i = 0; i < n; i++) order[i] = i;
      std::sort(order.begin(), order.end(),
                [this](std::uint32_t a, std::uint32_t b) { return entries[a].offset < entries[b].offset; });
    }
    bounds.reset(new std::uint64_t[n ? n : 1]);
    for (std::size_t k = 0; k < n; k++) {
      const std::uint32_t i = ordered ? static_cast<std::uint32_t>(k) : order[k];
      const std::uint64_t bound =
          k + 1 < n ? entries[ordered ? static_cast<unsigned>(k + 1) : order[k + 1]].offset : directory_start;
      if (least_end[i] > bound) return zip_status::bad_header;
      bounds[i] = bound;
    }
    records.reset(new zip_record[n ? n : 1]);
    std::copy(found.begin(), found.end(), records.get());
    return zip_status::ok;
  }
};

VOST_NAMESPACE_END

#endif
