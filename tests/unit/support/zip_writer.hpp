// tests/unit/support/zip_writer.hpp - archives built record by record, so a test can set each
// field, lie in it, or find where it lies to damage it. Deflated data comes from zlib (raw DEFLATE).
#ifndef VOST_TESTS_SUPPORT_ZIP_WRITER_HPP
#define VOST_TESTS_SUPPORT_ZIP_WRITER_HPP

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vost_test {

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
inline void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}
inline void put_text(std::vector<std::uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
}

inline std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& data, int level = 6) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib");
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct zip_item {
  std::string name;
  std::vector<std::uint8_t> data;  // uncompressed
  std::uint16_t method = 0;        // 8: deflated with zlib; any other: data stored under that method
  std::uint16_t flags = 0;
  enum descriptor_form { none, plain32, signed32, signed64 } descriptor = none;  // bit 3 set when not none
  bool zip64 = false;     // central and local sizes (and the offset) through the zip64 extra field
  std::uint64_t gap = 0;  // zero bytes after packed that the layout counts but does not hold (a hole)

  // Set by build(); change them and rebuild to lie.
  std::vector<std::uint8_t> packed;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// Positions in bytes; local offsets and the directory's place count the gaps before them too.
struct zip_layout {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> local;  // where each local header starts
  std::vector<std::size_t> central;  // where each central entry starts in bytes
  std::size_t directory = 0, end = 0;
  std::vector<std::pair<std::size_t, std::uint64_t>> gaps;  // (place in bytes, length)
  std::uint64_t gap_total = 0;
};

// Fills in packed, crc and size from data (call before lying in them).
inline void prepare(std::vector<zip_item>& items) {
  for (zip_item& i : items) {
    i.packed = i.method == 8 ? raw_deflate(i.data) : i.data;
    i.crc = static_cast<std::uint32_t>(crc32(0, i.data.data(), static_cast<uInt>(i.data.size())));
    i.size = i.data.size();
  }
}

// The archive of items as prepared: local records in order, then the directory and the end
// record; with zip64_end, a zip64 end record and locator before it.
inline zip_layout build(const std::vector<zip_item>& items, const std::string& comment = "",
                        bool zip64_end = false) {
  zip_layout z;
  std::vector<std::uint8_t>& o = z.bytes;
  for (const zip_item& i : items) {
    z.local.push_back(o.size() + z.gap_total);
    const std::uint64_t packed = i.packed.size() + i.gap;
    const bool d = i.descriptor != zip_item::none;
    put32(o, 0x04034b50);
    put16(o, i.zip64 ? 45 : 20);
    put16(o, i.flags | (d ? 8 : 0));
    put16(o, i.method);
    put32(o, 0x5a210000);  // time, date
    put32(o, d ? 0 : i.crc);
    put32(o, d ? 0 : i.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(packed));
    put32(o, d ? 0 : i.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(i.size));
    put16(o, static_cast<std::uint32_t>(i.name.size()));
    put16(o, i.zip64 ? 20 : 0);
    put_text(o, i.name);
    if (i.zip64) {
      put16(o, 1);
      put16(o, 16);
      put64(o, d ? 0 : i.size);
      put64(o, d ? 0 : packed);
    }
    o.insert(o.end(), i.packed.begin(), i.packed.end());
    if (i.gap) {
      z.gaps.emplace_back(o.size(), i.gap);
      z.gap_total += i.gap;
    }
    if (i.descriptor != zip_item::none) {
      if (i.descriptor != zip_item::plain32) put32(o, 0x08074b50);
      put32(o, i.crc);
      if (i.descriptor == zip_item::signed64) {
        put64(o, packed);
        put64(o, i.size);
      } else {
        put32(o, static_cast<std::uint32_t>(packed));
        put32(o, static_cast<std::uint32_t>(i.size));
      }
    }
  }
  z.directory = o.size();
  const std::uint64_t directory_at = o.size() + z.gap_total;
  for (std::size_t k = 0; k < items.size(); k++) {
    const zip_item& i = items[k];
    const std::uint64_t packed = i.packed.size() + i.gap;
    z.central.push_back(o.size());
    put32(o, 0x02014b50);
    put16(o, 0x031e);
    put16(o, i.zip64 ? 45 : 20);
    put16(o, i.flags | (i.descriptor != zip_item::none ? 8 : 0));
    put16(o, i.method);
    put32(o, 0x5a210000);
    put32(o, i.crc);
    put32(o, i.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(packed));
    put32(o, i.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(i.size));
    put16(o, static_cast<std::uint32_t>(i.name.size()));
    put16(o, i.zip64 ? 28 : 0);
    put16(o, 0);  // comment
    put16(o, 0);  // disk
    put16(o, 0);  // internal attributes
    put32(o, 0);  // external attributes
    put32(o, i.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(z.local[k]));
    put_text(o, i.name);
    if (i.zip64) {
      put16(o, 1);
      put16(o, 24);
      put64(o, i.size);
      put64(o, packed);
      put64(o, z.local[k]);
    }
  }
  const std::size_t directory_size = o.size() - z.directory;
  if (zip64_end) {
    const std::uint64_t record = o.size() + z.gap_total;
    put32(o, 0x06064b50);
    put64(o, 44);
    put16(o, 45);
    put16(o, 45);
    put32(o, 0);
    put32(o, 0);
    put64(o, items.size());
    put64(o, items.size());
    put64(o, directory_size);
    put64(o, directory_at);
    put32(o, 0x07064b50);
    put32(o, 0);
    put64(o, record);
    put32(o, 1);
  }
  z.end = o.size();
  put32(o, 0x06054b50);
  put16(o, 0);
  put16(o, 0);
  const std::uint32_t count = zip64_end ? 0xffff : static_cast<std::uint32_t>(items.size() & 0xffff);
  put16(o, count);
  put16(o, count);
  put32(o, zip64_end ? 0xffffffffu : static_cast<std::uint32_t>(directory_size));
  put32(o, zip64_end ? 0xffffffffu : static_cast<std::uint32_t>(z.directory));
  put16(o, static_cast<std::uint32_t>(comment.size()));
  put_text(o, comment);
  return z;
}

inline void poke16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void poke32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  poke16(b, at, v & 0xffff);
  poke16(b, at + 2, v >> 16);
}

}  // namespace vost_test

#endif
