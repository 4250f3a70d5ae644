// tests/unit/support/zlib_reference.hpp - zlib as the independent reference compressor
// deflate_raw() makes raw DEFLATE streams (window bits -15) and gzip_member() whole gzip members
// (window bits 31, optional header fields through deflateSetHeader); zlib_decodable() counts what
// zlib decodes from a stream that stops early. sample_buffers() gives data of
// many kinds and sizes to run through them.
#ifndef VOST_TESTS_SUPPORT_ZLIB_REFERENCE_HPP
#define VOST_TESTS_SUPPORT_ZLIB_REFERENCE_HPP

#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vost_test {

using bytes = std::vector<std::uint8_t>;

struct gzip_fields {
  const char* name = nullptr;     // FNAME
  const char* comment = nullptr;  // FCOMMENT
  bytes extra;                    // FEXTRA when not empty
  bool hcrc = false;              // FHCRC
};

inline bytes zlib_compress(const bytes& data, int level, int strategy, int window_bits,
                           const gzip_fields* fields = nullptr) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK)
    throw std::runtime_error("deflateInit2");
  gz_header header{};
  if (fields) {
    header.name = reinterpret_cast<Bytef*>(const_cast<char*>(fields->name));
    header.comment = reinterpret_cast<Bytef*>(const_cast<char*>(fields->comment));
    header.extra = const_cast<Bytef*>(fields->extra.empty() ? nullptr : fields->extra.data());
    header.extra_len = static_cast<uInt>(fields->extra.size());
    header.hcrc = fields->hcrc;
    deflateSetHeader(&z, &header);
  }
  bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

inline bytes deflate_raw(const bytes& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  return zlib_compress(data, level, strategy, -15);
}

inline bytes gzip_member(const bytes& data, const gzip_fields& fields = {}, int level = 6) {
  return zlib_compress(data, level, Z_DEFAULT_STRATEGY, 31, &fields);
}

// How many bytes zlib's raw inflate gives from in before it stops (the stream cut short, or an
// error), up to 1 MiB.
inline std::size_t zlib_decodable(const bytes& in) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  bytes out(std::size_t(1) << 20);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_SYNC_FLUSH);
  const std::size_t n = z.total_out;
  inflateEnd(&z);
  return n;
}

struct sample {
  std::string name;
  bytes data;
};

// Empty, tiny, text, runs, random (incompressible), and mixed data, up to 300 000 bytes.
inline std::vector<sample> sample_buffers() {
  std::mt19937 rng(12345);
  auto random_bytes = [&](std::size_t n) {
    bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  std::vector<sample> s;
  s.push_back({"empty", {}});
  s.push_back({"one_byte", {0x41}});
  bytes text;
  const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\n";
  while (text.size() < 70000) text.insert(text.end(), line.begin(), line.end());
  s.push_back({"text_70000", text});
  s.push_back({"zeros_65536", bytes(65536, 0)});
  s.push_back({"zeros_300000", bytes(300000, 0)});
  s.push_back({"random_4097", random_bytes(4097)});
  s.push_back({"random_140000", random_bytes(140000)});
  bytes mixed;
  while (mixed.size() < 200000) {
    std::size_t kind = rng() % 3, n = 1 + rng() % 3000;
    for (std::size_t i = 0; i < n; i++)
      mixed.push_back(static_cast<std::uint8_t>(kind == 0 ? rng() : kind == 1 ? 'x' : "abcab"[i % 5]));
  }
  s.push_back({"mixed_200000", mixed});
  return s;
}

}  // namespace vost_test

#endif
