// vost/gzip.hpp - reader of one gzip member (RFC 1952)
// vost::gzip decompresses the first member of a gzip file or buffer into `data` (new[], owned by
// the object, released by its destructor or the next decompression; moves transfer it, copies are
// not allowed) and keeps the header's stored name in `filename`. `size` is the trailer's ISIZE.
//
// decompress() returns false, with nothing printed, when the file cannot be read, the input is
// 17 bytes or less, ID1/ID2 are not 0x1F 0x8B, an optional header field (extra field, name,
// comment, header CRC, taken in that order) runs into the 8-byte trailer, the stored name is 4096
// bytes or more, or the DEFLATE stream fails (damaged, longer than ISIZE, or cut short). Once the
// magic passed, `filename` is reset (to the header's name, or empty); once the header passed,
// `data` and `size` = ISIZE are replaced whatever the decoder then reports. A stream shorter than
// ISIZE still succeeds, and the bytes after the decoded ones are zero; after a decoder failure
// `data` holds an unspecified prefix. Not checked: CM, FTEXT, the reserved flag bits, MTIME, XFL,
// OS, the header CRC, the CRC-32 of the data, and ISIZE against the decoded length; members after
// the first are ignored, but ISIZE always comes from the last four bytes of the input. A lying
// ISIZE costs an allocation of that many bytes (up to 4 GiB - 1); if it fails, the allocation's
// exception passes out.
#ifndef VOST_GZIP_HPP
#define VOST_GZIP_HPP

#include "vost/file.hpp"
#include "vost/inflate.hpp"
#include "vost/string.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace vost {

struct gzip {
  string filename;               // the header's FNAME; empty when it has none
  std::uint8_t* data = nullptr;  // decompressed bytes, size of them; null until a header passed
  unsigned size = 0;             // ISIZE of the trailer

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

  // Reads the whole file and decompresses it; false (the object unchanged) when it cannot be read.
  bool decompress(const string& filename_) {
    std::uint8_t* bytes = nullptr;
    unsigned length = 0;
    if (!file::read(filename_, bytes, length)) return false;
    std::unique_ptr<std::uint8_t[]> owner(bytes);
    return decompress(bytes, length);
  }

  // Decompresses the member held in data_[0..size_), which must not lie in this object's own data;
  // see the opening comment.
  bool decompress(const std::uint8_t* data_, unsigned size_) {
    enum : unsigned { FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10, name_limit = 4096 };
    if (size_ <= 17) return false;
    if (data_[0] != 0x1f || data_[1] != 0x8b) return false;
    const unsigned flags = data_[3];
    const unsigned trailer = size_ - 8;  // every header byte lies before it
    unsigned p = 10;
    const unsigned isize = data_[size_ - 4] | unsigned(data_[size_ - 3]) << 8 |
                           unsigned(data_[size_ - 2]) << 16 | unsigned(data_[size_ - 1]) << 24;
    filename = string("");

    if (flags & FEXTRA) {
      if (trailer - p < 2) return false;
      unsigned xlen = data_[p] | unsigned(data_[p + 1]) << 8;
      p += 2;
      if (trailer - p < xlen) return false;
      p += xlen;
    }
    if (flags & FNAME) {
      // The name and its NUL go into a buffer of name_limit bytes: a name of 4095 bytes fits.
      unsigned span = trailer - p < name_limit ? trailer - p : unsigned(name_limit);
      const void* nul = std::memchr(data_ + p, 0, span);
      if (!nul) return false;
      unsigned length = static_cast<unsigned>(static_cast<const std::uint8_t*>(nul) - (data_ + p)) + 1;
      char name[name_limit];
      std::memcpy(name, data_ + p, length);
      filename = string(static_cast<const char*>(name));
      p += length;
    }
    if (flags & FCOMMENT) {
      const void* nul = std::memchr(data_ + p, 0, trailer - p);
      if (!nul) return false;
      p = static_cast<unsigned>(static_cast<const std::uint8_t*>(nul) - data_) + 1;
    }
    if (flags & FHCRC) {
      if (trailer - p < 2) return false;
      p += 2;
    }

    delete[] data;
    data = nullptr;
    size = 0;
    data = new std::uint8_t[isize];
    size = isize;
    unsigned long produced = isize, consumed = trailer - p;
    int rc = puff::puff(data, &produced, data_ + p, &consumed);  // what inflate() runs, plus the count
    if (rc == 0) std::memset(data + produced, 0, isize - produced);
    return rc == 0;
  }

 private:
  void release() {
    data = nullptr;
    size = 0;
    filename = string("");
  }
};

}  // namespace vost

#endif
