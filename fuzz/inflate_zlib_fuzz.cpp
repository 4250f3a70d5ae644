// Differential: puff against zlib's raw inflate on the same bytes.
// Property: whenever zlib decodes an input to its end, puff decodes it to the same bytes and
// consumes the same input; whenever puff succeeds, zlib does too, or else zlib refused one of the
// codes that this decoder accepts by design: an incomplete literal/length or distance code in
// which exactly one symbol has a code (zlib accepts that only for a one-bit code).
#include <vost/inflate.hpp>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr unsigned long room = 1ul << 18;  // outputs beyond it are not compared

struct zlib_result {
  bool ok;
  std::vector<unsigned char> out;
  unsigned long consumed;
  std::string message;
};

zlib_result zlib_inflate(const unsigned char* in, unsigned long size) {
  zlib_result r{false, {}, 0, ""};
  std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  check(inflateInit2(&z, -15) == Z_OK);
  z.next_in = const_cast<unsigned char*>(in);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.get();
  z.avail_out = static_cast<uInt>(room);
  int code = inflate(&z, Z_FINISH);
  r.ok = code == Z_STREAM_END;
  r.out.assign(out.get(), out.get() + z.total_out);
  r.consumed = z.total_in;
  if (z.msg) r.message = z.msg;
  inflateEnd(&z);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<unsigned char[]> in(new unsigned char[size]);
  if (size) std::memcpy(in.get(), data, size);
  zlib_result z = zlib_inflate(in.get(), size);

  std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
  unsigned long outlen = room, inlen = size;
  int code = vost::puff::puff(out.get(), &outlen, in.get(), &inlen);

  if (z.ok) {
    check(code == 0);
    check(outlen == z.out.size() && (outlen == 0 || std::memcmp(out.get(), z.out.data(), outlen) == 0));
    check(inlen == z.consumed);
  } else if (code == 0 && z.out.size() < room) {
    // Accepted here, refused by zlib: only the single-code rule may explain it.
    check(z.message == "invalid literal/lengths set" || z.message == "invalid distances set");
  }
  return 0;
}
