// vost/detail/zip/records.hpp - the records a ZIP writer puts down, byte by byte
// zip_written is what the central directory says of one entry written; zip_local_header(),
// zip_central_header() and zip_end_records() append the format's records for it (zip64 fields
// exactly where a value does not fit its 32-bit field), and zip_dos_time() and zip_valid_utf8()
// supply a time stamp and check a name. Internal to vost (vost::zip_writer).
#ifndef VOST_DETAIL_ZIP_RECORDS_HPP
#define VOST_DETAIL_ZIP_RECORDS_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/zip/format.hpp"

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

VOST_NAMESPACE_BEGIN
namespace detail {

enum : std::uint32_t { zip_saturated = 0xffffffffu, zip_extended_time_id = 0x5455 };
// Whether p[0..n) is well-formed UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
inline bool zip_valid_utf8(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    const std::size_t extra = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 0;
    if (extra == 0 || n - i <= extra) return false;
    unsigned value = c & (0x3fu >> extra);
    for (std::size_t k = 1; k <= extra; k++) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      value = value << 6 | (p[i + k] & 0x3fu);
    }
    const unsigned least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

// The MS-DOS date (high half) and time (low half) of t in local time; a time before 1980 is
// 1980-01-01 00:00:00, one after 2107 is 2107-12-31 23:59:58, the format's ends.
inline std::uint32_t zip_dos_time(std::time_t t) {
  std::tm local{};
  if (!::localtime_r(&t, &local) || local.tm_year < 80) return 0x00210000;
  if (local.tm_year > 207) return 0xff9fbf7d;
  return std::uint32_t(local.tm_year - 80) << 25 | std::uint32_t(local.tm_mon + 1) << 21 |
         std::uint32_t(local.tm_mday) << 16 | std::uint32_t(local.tm_hour) << 11 |
         std::uint32_t(local.tm_min) << 5 | std::uint32_t(local.tm_sec / 2);
}

// ---- records -------------------------------------------------------------------------------------

// What the central directory says of one entry written.
struct zip_written {
  std::string name;  // UTF-8
  std::uint64_t size = 0, packed = 0, offset = 0;
  std::uint32_t crc = 0, modified = 0;
  std::uint32_t mode = 0;  // Unix st_mode: type and permission bits
  std::uint16_t method = 0;
  bool local_zip64 = false;  // its local header carries the zip64 field: size and packed in it
  bool stamped = false;      // it carries the extended timestamp mtime
  std::int32_t mtime = 0;    // seconds since 1970, UTC

  std::uint16_t flags() const {
    for (char c : name)
      if (static_cast<unsigned char>(c) >= 0x80) return zip_flag_utf8;
    return 0;
  }
  bool directory() const { return !name.empty() && name.back() == '/'; }
};

inline void zip_put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void zip_put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  zip_put16(o, v & 0xffff);
  zip_put16(o, v >> 16);
}
inline void zip_put64(std::vector<std::uint8_t>& o, std::uint64_t v) {
  zip_put32(o, static_cast<std::uint32_t>(v));
  zip_put32(o, static_cast<std::uint32_t>(v >> 32));
}
// v in a 32-bit field: itself, or the saturated value that sends readers to the zip64 field.
inline std::uint32_t zip_field32(std::uint64_t v) {
  return v >= zip_saturated ? zip_saturated : static_cast<std::uint32_t>(v);
}
// The extended timestamp field with e's modification time, when it has one.
inline void zip_put_stamp(std::vector<std::uint8_t>& o, const zip_written& e) {
  if (!e.stamped) return;
  zip_put16(o, zip_extended_time_id);
  zip_put16(o, 5);
  o.push_back(1);  // flags: the modification time follows
  zip_put32(o, static_cast<std::uint32_t>(e.mtime));
}

// The local header of e as it stands. Its length depends only on the name, local_zip64 and
// stamped, so a header written before the data is patched by writing it again once e is complete.
inline void zip_local_header(std::vector<std::uint8_t>& o, const zip_written& e) {
  const bool wide = e.local_zip64;
  zip_put32(o, zip_local_signature);
  zip_put16(o, wide ? 45 : 20);  // version needed: zip64, else DEFLATE and directories
  zip_put16(o, e.flags());
  zip_put16(o, e.method);
  zip_put32(o, e.modified);  // time, then date
  zip_put32(o, e.crc);
  zip_put32(o, wide ? zip_saturated : static_cast<std::uint32_t>(e.packed));
  zip_put32(o, wide ? zip_saturated : static_cast<std::uint32_t>(e.size));
  zip_put16(o, static_cast<std::uint32_t>(e.name.size()));
  zip_put16(o, (wide ? 20u : 0u) + (e.stamped ? 9u : 0u));
  o.insert(o.end(), e.name.begin(), e.name.end());
  if (wide) {
    zip_put16(o, 1);  // the zip64 extended information field
    zip_put16(o, 16);
    zip_put64(o, e.size);
    zip_put64(o, e.packed);
  }
  zip_put_stamp(o, e);
}

// The central directory entry of e: the zip64 field holds the values that do not fit their
// 32-bit fields, in the format's order (size, compressed size, offset).
inline void zip_central_header(std::vector<std::uint8_t>& o, const zip_written& e) {
  const bool big_size = e.size >= zip_saturated, big_packed = e.packed >= zip_saturated,
             big_offset = e.offset >= zip_saturated;
  const unsigned wide = 8u * (unsigned(big_size) + unsigned(big_packed) + unsigned(big_offset));
  const std::uint32_t version = wide || e.local_zip64 ? 45 : 20;
  zip_put32(o, zip_central_signature);
  zip_put16(o, 0x0300 | version);  // made by: Unix, so the external attributes hold a mode
  zip_put16(o, version);
  zip_put16(o, e.flags());
  zip_put16(o, e.method);
  zip_put32(o, e.modified);
  zip_put32(o, e.crc);
  zip_put32(o, zip_field32(e.packed));
  zip_put32(o, zip_field32(e.size));
  zip_put16(o, static_cast<std::uint32_t>(e.name.size()));
  zip_put16(o, (wide ? 4 + wide : 0) + (e.stamped ? 9u : 0u));
  zip_put16(o, 0);  // comment
  zip_put16(o, 0);  // disk
  zip_put16(o, 0);  // internal attributes
  zip_put32(o, e.mode << 16 | (e.directory() ? 0x10 : 0));
  zip_put32(o, zip_field32(e.offset));
  o.insert(o.end(), e.name.begin(), e.name.end());
  if (wide) {
    zip_put16(o, 1);
    zip_put16(o, wide);
    if (big_size) zip_put64(o, e.size);
    if (big_packed) zip_put64(o, e.packed);
    if (big_offset) zip_put64(o, e.offset);
  }
  zip_put_stamp(o, e);
}

// The records after a directory of count entries, size bytes at offset: the zip64 end record and
// its locator where a value does not fit the end record, then the end record with the comment.
inline void zip_end_records(std::vector<std::uint8_t>& o, std::uint64_t count, std::uint64_t offset,
                            std::uint64_t size, const std::string& comment) {
  if (count > 0xffff || offset >= zip_saturated || size >= zip_saturated) {
    zip_put32(o, zip64_end_signature);
    zip_put64(o, zip64_end_size - 12);  // the record's size after this field
    zip_put16(o, 0x0300 | 45);
    zip_put16(o, 45);
    zip_put32(o, 0);  // this disk
    zip_put32(o, 0);  // the directory's disk
    zip_put64(o, count);
    zip_put64(o, count);
    zip_put64(o, size);
    zip_put64(o, offset);
    zip_put32(o, zip64_locator_signature);
    zip_put32(o, 0);
    zip_put64(o, offset + size);  // where the zip64 end record lies
    zip_put32(o, 1);              // disks
  }
  zip_put32(o, zip_end_signature);
  zip_put32(o, 0);  // disks
  const std::uint32_t short_count = count > 0xffff ? 0xffff : static_cast<std::uint32_t>(count);
  zip_put16(o, short_count);
  zip_put16(o, short_count);
  zip_put32(o, zip_field32(size));
  zip_put32(o, zip_field32(offset));
  zip_put16(o, static_cast<std::uint32_t>(comment.size()));
  o.insert(o.end(), comment.begin(), comment.end());
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
