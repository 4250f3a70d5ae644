// vost/gzip/reader.hpp - gzip readers (RFC 1952): the first member as it stands, or every member
// checked, from a whole input (vost::gzip) or from one of any size in pieces (vost::gzip_reader)
// vost::gzip holds the result of its last call in `data` (new[], owned by the object, released by
// its destructor or the next call; moves transfer it, copies are not allowed), `size` and
// `filename` (the header's stored name). Two readers fill it:
//
// extract() is the checked reader for files from outside. It decodes every member in order and
// appends their output, so `data`/`size` hold what zcat prints; `filename` is the first member's
// name (empty when it has none, or when the first header did not pass). Each member is verified:
// CM 8 and the reserved flag bits clear, the header CRC16 when FHCRC is set, the CRC-32 and ISIZE
// (the length modulo 2^32) of the trailer. After the last member any number of zero bytes is
// accepted as padding. It returns a gzip::status; message() names each in a few words:
//   ok             every member decoded and verified
//   unreadable     the file could not be read (missing, not a regular file, 2 GiB or more)
//   not_gzip       the input does not start with 1F 8B (an input shorter than 18 bytes that does
//                  not start with it, or is empty)
//   truncated      the input ends inside a header, a stream or a trailer
//   bad_header     CM not 8, a reserved flag bit set, or a wrong header CRC16
//   bad_data       a DEFLATE stream that does not decode
//   bad_crc        a CRC-32 that does not match the member's output
//   bad_size       an ISIZE that does not match the member's output length modulo 2^32
//   trailing_data  bytes after the last member that are neither zeros nor a member; the members
//                  before them are kept in data/size as on ok
//   too_large      the output would exceed limit bytes
// On every other status than ok and trailing_data, `data` is null and `size` 0. A stored block
// whose LEN and NLEN disagree reaches the reader as the same decoder result as a stream cut short,
// and is reported as truncated. Memory is bounded by the input: ISIZE is used only as a first
// guess of the output size, and no allocation for the output exceeds limit or 1032 bytes per
// input byte (the most any DEFLATE stream can expand), plus 64 bytes of room the decoder may write
// past the output, so a short member that claims 4 GiB costs kilobytes. When the guess is too
// small the member is measured by a counting run and decoded again. An allocation that then fails
// throws std::bad_alloc.
//
// decompress() is the plain reader: the first member only, nothing verified. It returns false,
// with nothing printed, when the file cannot be read (as for extract), the input is 17 bytes or
// less, ID1/ID2 are not 0x1F 0x8B, an optional header field (extra field, name, comment, header
// CRC, taken in that order) runs into the 8-byte trailer, the stored name is 4096 bytes or more,
// or the DEFLATE stream fails (damaged, longer than ISIZE, or cut short). Once the magic passed,
// `filename` is reset (to the header's name, or empty); once the header passed, `data` and `size`
// = ISIZE (from the last four bytes of the input) are replaced whatever the decoder then reports.
// A stream shorter than ISIZE still succeeds, and the bytes after the decoded ones are zero. After
// a decoder failure (a damaged stream, one longer than ISIZE, one cut short) `data` holds the bytes
// decoded before the stop, as far as they fit, and zeros after them: a truncated member gives the
// part that was there. Not checked: CM, FTEXT, the reserved flag
// bits, MTIME, XFL, OS, the header CRC, the CRC-32 of the data, and ISIZE against the decoded
// length; members after the first are ignored. A lying ISIZE costs an allocation of that many
// bytes (up to 4 GiB - 1), zeroed past the decoded ones; if it fails, the allocation's exception
// passes out. Use it for input
// made by the program itself, extract() for everything else.
//
// gzip_reader reads a gzip file, a buffer in memory, or a source function (a pipe, stdin, a
// socket) member by member and hands out the decoded bytes in pieces as they come, with the
// checks and statuses of gzip::extract() (same header checks, zero padding after the last member
// accepted, trailing_data for other bytes after it, a stored block with wrong LEN/NLEN reported as
// truncated), in fixed memory: about 210 KiB (the decoder's window and tables, a 64 KiB input
// buffer for files and sources, a name of up to 4095 bytes), whatever the size or the number of
// members. Sizes and offsets are 64-bit; nothing is limited to 4 GiB. Movable, not copyable.
//
//   open(filename)        reads the file (unreadable when it is missing, not a regular file, or
//                         cannot be read; a FIFO goes through open(source))
//   open(data, size)      reads data[0 .. size), which must stay valid until close() or the end
//   open(source)          calls source(buffer, n) for up to n more bytes, 0 at its end
// Each open() first closes what was open, then reads up to the first member's data: it returns
// not_gzip (an input shorter than 18 bytes that does not start as a member, or any input that does
// not start with 1F 8B), truncated, bad_header or unreadable when that fails, else ok.
//
// read(out, n) writes up to n decoded bytes to out and returns how many; fewer than n only at the
// end of the last member or at a failure, and 0 only then (or for n 0). Bytes are handed out before
// their member's trailer is read: a member is verified (CRC-32, and ISIZE against its length
// modulo 2^32) when its end is reached, and a failure shows in status() from then on, the bytes
// already handed out staying the member's bytes up to the failure. status() is ok while all is
// well; finished() is true once the last member ended and was verified (status() ok, or
// trailing_data when other bytes follow it; those are not read beyond their first bytes).
// current() describes the member being read (after the end, the last one; after a failure, the
// one that failed): its name (FNAME, empty without one, cut to 4095 bytes), MTIME, the CRC-32 and
// ISIZE of its trailer once read (0 before), its output length so far, and the input offset of its
// first byte. members() counts the members begun. close() releases the file and the source;
// before the first open() and after close() (or a move away), read() gives 0 and status() is
// unreadable.
#ifndef VOST_GZIP_READER_HPP
#define VOST_GZIP_READER_HPP

#include "vost/crc32.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/byte_cursor.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/descriptor.hpp"
#include "vost/detail/gzip/reader.hpp"
#include "vost/detail/inflate/into.hpp"
#include "vost/detail/read_file.hpp"
#include "vost/detail/reader.hpp"
#include "vost/function.hpp"
#include "vost/inflate.hpp"
#include "vost/string/core.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

VOST_NAMESPACE_BEGIN

namespace detail {

// A member header read through gzip_header_stream, its CRC16 (FHCRC) computed over the header
// bytes before it and, when checked, compared: the header rules of extract(), decompress() and
// gzip_reader, written once.
struct gzip_header_check {
  gzip_header_stream fields;
  std::uint32_t crc = 0;  // CRC-32 of the header bytes before HCRC, when checked

  explicit gzip_header_check(bool checked = true) : fields(checked) {}
  void reset() {
    fields.reset(fields.checked);
    crc = 0;
  }

  // Takes header bytes from in[0 .. size) and returns how many: all of them while the header goes
  // on, fewer once it is done or refused (fields.bad(), a wrong CRC16 included).
  std::size_t take(const std::uint8_t* in, std::size_t size) {
    std::size_t used = 0;
    while (used < size && !fields.done() && !fields.bad()) {
      const bool counted = fields.checked && !fields.in_hcrc();
      const std::size_t k = fields.take(in + used, size - used);
      if (counted) crc = crc32_calculate(in + used, k, crc);
      used += k;
    }
    if (fields.checked && fields.done() && (fields.flags() & FHCRC) && fields.stored_hcrc != (crc & 0xffff))
      fields.refuse();
    return used;
  }
};

// The CRC-32 of a member's output as inflate_into() hands it over, piece by piece while the
// bytes are still in cache, instead of one more pass over the whole output.
struct gzip_output_crc {
  std::uint32_t crc = 0;
  void restart() { crc = 0; }
  void operator()(const std::uint8_t* bytes, std::size_t n) { crc = crc32_calculate(bytes, n, crc); }
};

}  // namespace detail

struct gzip {
  enum class [[nodiscard]] status{ok,       unreadable, not_gzip, truncated,     bad_header,
                                  bad_data, bad_crc,    bad_size, trailing_data, too_large};

  string filename;               // the (first) member's FNAME; empty when it has none
  std::uint8_t* data = nullptr;  // decompressed bytes, size of them
  unsigned size = 0;             // decompress(): ISIZE of the trailer; extract(): the output length

  gzip() : filename("") {}
  ~gzip() { delete[] data; }
  gzip(const gzip&) = delete;
  gzip& operator=(const gzip&) = delete;
  gzip(gzip&& source) noexcept : filename(std::move(source.filename)), data(source.data), size(source.size) {
    source.release();
  }
  gzip& operator=(gzip&& source) noexcept {
    if (this != &source) {
      delete[] data;
      filename = std::move(source.filename);
      data = source.data;
      size = source.size;
      source.release();
    }
    return *this;
  }

  // A short text for each status: "ok", "not a gzip file", ...; "unknown status" for a value
  // outside the enumeration.
  static const char* message(status s) {
    switch (s) {
      case status::ok: return detail::reader_text::ok;
      case status::unreadable: return detail::reader_text::unreadable;
      case status::not_gzip: return "not a gzip file";
      case status::truncated: return detail::reader_text::truncated;
      case status::bad_header: return "invalid member header";
      case status::bad_data: return detail::reader_text::bad_data;
      case status::bad_crc: return detail::reader_text::bad_crc;
      case status::bad_size: return "length mismatch";
      case status::trailing_data: return "trailing garbage after the last member";
      case status::too_large: return "output larger than the limit";
    }
    return detail::reader_text::unknown;
  }

  // Reads the whole file and decompresses it; false (the object unchanged) when it cannot be read.
  [[nodiscard]] bool decompress(const string& filename_) {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length = 0;
    if (!detail::load_file(filename_.data, detail::load_file_most, bytes, length)) return false;
    return decompress(bytes.get(), static_cast<unsigned>(length));
  }

  // Decompresses the member held in data_[0..size_), which must not lie in this object's own data;
  // see the opening comment.
  [[nodiscard]] bool decompress(const std::uint8_t* data_, unsigned size_) {
    enum : unsigned { name_limit = 4096 };  // the name and its NUL fit in 4096 bytes
    if (size_ <= 17 ||
        !detail::starts_like(data_, size_, detail::gzip_signature, detail::gzip_signature_size))
      return false;
    const unsigned trailer = size_ - 8;  // every header byte lies before it
    filename = string("");
    detail::gzip_header_check h(false);
    const unsigned header = static_cast<unsigned>(h.take(data_, trailer));
    const detail::gzip_header_stream& f = h.fields;
    if (f.has_name && f.name_length >= name_limit) return false;
    if (f.has_name) filename = string(reinterpret_cast<const char*>(data_ + f.name_start));
    if (!f.done()) return false;
    return decode_first_member(data_ + header, trailer - header, detail::load_le32(data_ + size_ - 4));
  }

  // Decompresses and verifies every member of the file; unreadable when it cannot be read (see
  // the opening comment).
  status extract(const string& filename_, unsigned limit = 0xffffffffu) {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length = 0;
    if (!detail::load_file(filename_.data, detail::load_file_most, bytes, length)) {
      clear();
      return status::unreadable;
    }
    return extract(bytes.get(), length, limit);
  }

  // Decompresses and verifies every member in data_[0..size_), which must not lie in this
  // object's own data, producing at most limit bytes; see the opening comment.
  status extract(const std::uint8_t* data_, std::size_t size_, unsigned limit = 0xffffffffu) {
    clear();
    if (size_ < 18 || !starts_member(data_, size_))
      return detail::signature_status(data_, size_, detail::gzip_signature, detail::gzip_signature_size,
                                      status::truncated, status::not_gzip);
    detail::inflate_output out;
    std::size_t p = 0;
    status s = status::ok;
    for (bool first = true; s == status::ok; first = false) {
      s = extract_member(data_, size_, p, limit, first, out);
      if (s != status::ok) break;
      std::size_t q = p;
      while (q < size_ && data_[q] == 0) q++;
      if (q == size_) break;  // the end, or zero padding up to it
      if (q != p || !starts_member(data_ + p, size_ - p)) s = status::trailing_data;
    }
    if (s == status::ok || s == status::trailing_data) {
      size = static_cast<unsigned>(out.length);
      data = out.release();
    }
    return s;
  }

 private:
  void release() {
    data = nullptr;
    size = 0;
    filename = string("");
  }
  void clear() {
    delete[] data;
    release();
  }

  // Whether in[0..length) can begin a member: 1F 8B, or the part of it that length allows.
  static bool starts_member(const std::uint8_t* in, std::size_t length) {
    return detail::starts_like(in, length, detail::gzip_signature, detail::gzip_signature_size);
  }

  // decompress() past the header: decodes in[0..length) into a new buffer of isize bytes, zeroed
  // past the bytes the decoder wrote.
  bool decode_first_member(const std::uint8_t* in, unsigned length, unsigned isize) {
    delete[] data;
    data = nullptr;
    size = 0;
    detail::inflate_output out;
    out.reserve(isize, isize);  // std::bad_alloc where ISIZE and the slack do not fit a size_t
    if (!out.bytes)
      out.bytes.reset(new std::uint8_t[detail::inflate_slack]);  // ISIZE 0: a buffer all the same
    const detail::inflate_result r = detail::inflate_into(in, length, out, isize, isize);
    std::memset(out.bytes.get() + r.produced, 0, isize - r.produced);
    size = isize;
    data = out.release();
    return r.status == detail::inflate_status::ok;
  }

  // Reads, decodes and verifies the member at in[p..size_), appending its output to out, and
  // moves p past its trailer. first: the member's name goes into filename.
  status extract_member(const std::uint8_t* in, std::size_t size_, std::size_t& p, unsigned limit, bool first,
                        detail::inflate_output& out) {
    detail::gzip_header_check h;
    const std::size_t start = p + h.take(in + p, size_ - p);  // the DEFLATE stream's first byte
    if (h.fields.bad()) return status::bad_header;
    if (!h.fields.done()) return status::truncated;
    if (first && h.fields.has_name)
      filename = string(reinterpret_cast<const char*>(in + p + h.fields.name_start));

    const std::size_t length = size_ - start;
    detail::gzip_output_crc output_crc;
    const detail::inflate_result r = detail::inflate_into(
        in + start, length, out, detail::load_le32(in + size_ - 4), limit - out.length, output_crc);
    switch (r.status) {
      case detail::inflate_status::ok: break;
      case detail::inflate_status::truncated: return status::truncated;
      case detail::inflate_status::bad_data: return status::bad_data;
      case detail::inflate_status::too_large: return status::too_large;
    }
    const std::size_t produced = r.produced;
    detail::byte_cursor trailer(in, size_, start + r.consumed);
    std::uint32_t crc = 0, isize = 0;
    if (!trailer.le32(crc) || !trailer.le32(isize)) return status::truncated;
    if (crc != output_crc.crc) return status::bad_crc;
    if (isize != static_cast<std::uint32_t>(produced)) return status::bad_size;
    p = trailer.position;
    return status::ok;
  }
};

namespace detail {

enum class gzip_reader_phase : unsigned char { header, body, trailer, between, ended };

// What gzip_reader::current() describes.
struct gzip_member_info {
  string name;
  std::uint32_t mtime = 0, crc32 = 0, isize = 0;
  std::uint64_t length = 0, offset = 0;
  gzip_member_info() : name("") {}
};

// gzip_reader's state, kept apart so that a move takes it member by member.
struct gzip_reader_parts {
  owned_descriptor fd_;                                       // the file, when reading one
  std::uint64_t file_size_ = 0;                               // its size when it was opened
  function<std::size_t(std::uint8_t*, std::size_t)> source_;  // the source, when reading one
  std::unique_ptr<std::uint8_t[]> buffer_;                    // buffer_size bytes, for the file or source
  const std::uint8_t* data_ = nullptr;                        // the memory, or buffer_
  std::size_t size_ = 0, pos_ = 0;                            // data_[pos_ .. size_) not yet read
  std::uint64_t before_ = 0;                                  // input bytes before data_[0]
  bool ended_ = false;                                        // nothing more comes after data_[size_)
  gzip_header_check header_;
  inflate_stream inflate_;
  std::uint32_t crc_ = 0;  // CRC-32 of the member's output so far
  gzip_reader_phase at_ = gzip_reader_phase::ended;
  gzip::status status_ = gzip::status::unreadable;
  bool finished_ = false;
  gzip_member_info current_;
  std::uint64_t members_ = 0;
};

}  // namespace detail

struct gzip_reader : private detail::gzip_reader_parts {
  using member = detail::gzip_member_info;

  gzip_reader() = default;
  gzip_reader(gzip_reader&& other) noexcept : gzip_reader_parts(std::move(other)) { other.close(); }
  gzip_reader& operator=(gzip_reader&& other) noexcept {
    if (this != &other) {
      gzip_reader_parts::operator=(std::move(other));
      other.close();
    }
    return *this;
  }
  gzip_reader(const gzip_reader&) = delete;
  gzip_reader& operator=(const gzip_reader&) = delete;

  gzip::status open(const string& filename) {
    close();
    std::uint64_t length = 0;
    std::FILE* file = detail::open_regular(filename.data, O_RDONLY, "rb", false, length);
    if (!file) return fail(gzip::status::unreadable);
    fd_ = detail::owned_descriptor(::dup(::fileno(file)));  // read at positions, without the stream
    std::fclose(file);
    if (fd_.fd < 0) return fail(gzip::status::unreadable);
    file_size_ = length;
    buffer_.reset(new std::uint8_t[buffer_size]);
    data_ = buffer_.get();
    return start();
  }
  gzip::status open(const std::uint8_t* data, std::size_t size) {
    close();
    data_ = data;
    size_ = size;
    ended_ = true;
    return start();
  }
  gzip::status open(function<std::size_t(std::uint8_t*, std::size_t)> source) {
    close();
    source_ = std::move(source);
    buffer_.reset(new std::uint8_t[buffer_size]);
    data_ = buffer_.get();
    return start();
  }

  std::size_t read(std::uint8_t* out, std::size_t n) {
    std::size_t produced = 0;
    while (produced < n && step(out, n, produced)) {
    }
    return produced;
  }

  gzip::status status() const { return status_; }
  bool finished() const { return finished_; }
  const member& current() const { return current_; }
  std::uint64_t members() const { return members_; }

  void close() {
    fd_.reset();
    file_size_ = 0;
    source_.reset();
    buffer_.reset();
    data_ = nullptr;
    size_ = pos_ = 0;
    before_ = 0;
    ended_ = false;
    at_ = phase::ended;
    status_ = gzip::status::unreadable;
    finished_ = false;
    current_ = member();
    members_ = 0;
  }

 private:
  static constexpr std::size_t buffer_size = 65536;
  using phase = detail::gzip_reader_phase;

  // Ends reading with the failure s; returns s (open) or false (step) for the caller to pass on.
  gzip::status fail(gzip::status s) {
    status_ = s;
    at_ = phase::ended;
    return s;
  }
  bool stop(gzip::status s) {
    status_ = s;
    at_ = phase::ended;
    return false;
  }
  void finish(gzip::status s) {
    status_ = s;
    finished_ = true;
    at_ = phase::ended;
  }

  // Whether at least k (<= buffer_size) unread bytes are at data_[pos_ ..), reading more from the
  // file or the source as needed. False at the input's end or on a read error (status unreadable).
  bool ensure(std::size_t k) {
    while (size_ - pos_ < k) {
      if (ended_) return false;
      if (pos_ != 0) {  // keep the unread bytes, at the front
        std::memmove(buffer_.get(), data_ + pos_, size_ - pos_);
        before_ += pos_;
        size_ -= pos_;
        pos_ = 0;
      }
      std::size_t got = 0;
      if (fd_.fd >= 0) {  // up to the size the file had when opened
        const std::uint64_t at = before_ + size_, left = file_size_ - at;
        const std::size_t want =
            left < buffer_size - size_ ? static_cast<std::size_t>(left) : buffer_size - size_;
        got = want ? detail::read_at(fd_.fd, buffer_.get() + size_, want, at) : 0;
        if (got < want) {
          ended_ = true;
          return stop(gzip::status::unreadable);
        }
      } else {
        got = source_(buffer_.get() + size_, buffer_size - size_);
        if (got > buffer_size - size_) got = buffer_size - size_;
      }
      if (got == 0) ended_ = true;
      size_ += got;
    }
    return true;
  }

  // The checks before the first member (as extract() makes them on a whole input), then its header.
  gzip::status start() {
    status_ = gzip::status::ok;
    const bool whole = ensure(18);
    if (status_ == gzip::status::unreadable) return status_;  // a read error
    if (!whole || !starts_member(2))
      return fail(detail::signature_status(data_ + pos_, size_ - pos_, detail::gzip_signature,
                                           detail::gzip_signature_size, gzip::status::truncated,
                                           gzip::status::not_gzip));
    begin_member();
    std::size_t none = 0;
    while (at_ == phase::header && step(nullptr, 0, none)) {
    }
    return status_;
  }

  // Whether the next n (1 or 2, all there) unread bytes can begin a member.
  bool starts_member(std::size_t n) const {
    return detail::starts_like(data_ + pos_, n, detail::gzip_signature, detail::gzip_signature_size);
  }

  void begin_member() {
    members_++;
    current_ = member();
    current_.offset = before_ + pos_;
    header_.reset();
    crc_ = 0;
    inflate_.reset();
    at_ = phase::header;
  }

  // One step of reading into out[produced .. n); false when nothing more can come (the end or a
  // failure).
  bool step(std::uint8_t* out, std::size_t n, std::size_t& produced) {
    switch (at_) {
      case phase::header: {
        if (!ensure(1)) return truncated();
        pos_ += header_.take(data_ + pos_, size_ - pos_);
        if (header_.fields.bad()) return stop(gzip::status::bad_header);
        if (!header_.fields.done()) return true;
        current_.name = string(header_.fields.name.c_str());
        current_.mtime = header_.fields.mtime();
        at_ = phase::body;
        return true;
      }
      case phase::body: {
        const inflate_stream::result r =
            inflate_.run(data_ + pos_, size_ - pos_, out + produced, n - produced);
        crc_ = crc32_calculate(out + produced, r.produced, crc_);
        current_.length += r.produced;
        produced += r.produced;
        pos_ += r.consumed;
        switch (r.state) {
          case inflate_stream::status::done: at_ = phase::trailer; return true;
          case inflate_stream::status::more_output: return false;  // out is full
          case inflate_stream::status::more_input: return ensure(1) || truncated();
          case inflate_stream::status::bad_data:
            // LEN/NLEN that disagree give puff's "input ran out", which extract() reports so.
            return stop(r.code == puff::input_short ? gzip::status::truncated : gzip::status::bad_data);
        }
        return false;
      }
      case phase::trailer: {
        if (!ensure(8)) return truncated();
        current_.crc32 = detail::load_le32(data_ + pos_);
        current_.isize = detail::load_le32(data_ + pos_ + 4);
        pos_ += 8;
        if (current_.crc32 != crc_) return stop(gzip::status::bad_crc);
        if (current_.isize != static_cast<std::uint32_t>(current_.length))
          return stop(gzip::status::bad_size);
        at_ = phase::between;
        return true;
      }
      case phase::between: {
        if (!ensure(1)) return end_of_input(gzip::status::ok);
        if (data_[pos_] == 0) {  // zero padding up to the end, or trailing data
          for (;;) {
            while (pos_ < size_ && data_[pos_] == 0) pos_++;
            if (pos_ < size_) return end_of_input(gzip::status::trailing_data);
            if (!ensure(1)) return end_of_input(gzip::status::ok);
          }
        }
        const std::size_t seen = ensure(2) ? 2 : 1;
        if (at_ == phase::ended) return false;  // a read error while looking
        if (!starts_member(seen)) return end_of_input(gzip::status::trailing_data);
        begin_member();
        return true;
      }
      case phase::ended: return false;
    }
    return false;
  }

  // The input ended (or could not be read) inside a member.
  bool truncated() { return at_ == phase::ended ? false : stop(gzip::status::truncated); }
  // The input ended, or trailing bytes began, after a verified member.
  bool end_of_input(gzip::status s) {
    if (at_ != phase::ended) finish(s);
    return false;
  }
};

VOST_NAMESPACE_END

#endif
