// Round trip: the first byte picks a level (0-12), the rest is compressed by deflate() into a
// buffer of exactly deflate_bound() bytes and into one a byte short of the output.
// Property: the stream fits the bound; zlib's raw inflate and vost's puff both decode it, to its
// last byte, back to the input; the short buffer gives 0. The zlib framing is checked the same
// way (zlib's uncompress, vost's zlib_decompress).
#include <vost/deflate.hpp>
#include <vost/inflate.hpp>
#include <vost/zlib.hpp>

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int level = data[0] % 13;
  const std::vector<std::uint8_t> in(data + 1, data + size);  // exact size on the heap
  const std::size_t n = in.size();

  std::vector<std::uint8_t> out(vost::deflate_bound(n));
  const std::size_t written = vost::deflate(out.data(), out.size(), in.data(), n, level);
  check(written > 0 && written <= out.size());

  std::vector<std::uint8_t> back(n + 1);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  check(inflateInit2(&z, -15) == Z_OK);
  z.next_in = out.data();
  z.avail_in = static_cast<uInt>(written);
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  check(inflate(&z, Z_FINISH) == Z_STREAM_END);
  check(z.total_out == n && z.avail_in == 0);
  inflateEnd(&z);
  check(std::equal(in.begin(), in.end(), back.begin()));

  std::vector<std::uint8_t> exact(out.begin(), out.begin() + static_cast<long>(written));
  std::vector<std::uint8_t> ours(n);
  unsigned long produced = n, consumed = written;
  check(vost::puff::puff(n ? ours.data() : back.data(), &produced, exact.data(), &consumed) == 0);
  check(produced == n && consumed == written && ours == in);

  std::vector<std::uint8_t> short_out(written - 1 + 1);
  check(vost::deflate(short_out.data(), written - 1, in.data(), n, level) == 0);

  std::vector<std::uint8_t> framed(vost::zlib_compress_bound(n));
  const std::size_t zn = vost::zlib_compress(framed.data(), framed.size(), in.data(), n, level);
  check(zn > 0);
  uLongf zlib_n = static_cast<uLongf>(back.size());
  check(uncompress(back.data(), &zlib_n, framed.data(), static_cast<uLong>(zn)) == Z_OK && zlib_n == n);
  std::size_t got = 0;
  check(vost::zlib_decompress(ours.data(), n, framed.data(), zn, got) && got == n && ours == in);
  return 0;
}
