// Fuzzes both gzip readers from memory.
// decompress: the trailer's ISIZE is reduced below 256 KiB first, so that a lying size costs
// memory the fuzzer allows (the plain reader trusts ISIZE by design). Properties: no access
// outside the exact-size input; true only with size = ISIZE and a buffer; a stored name is at
// most 4095 bytes; decoding the same bytes again gives the same result, bytes and name, on
// failure too (two fresh buffers agree only if no byte is left uninitialised).
// extract, on the bytes as they came: only the listed statuses; data null and size 0 on every
// failure; the same status and output again; with a limit below the default, either the same
// output or too_large exactly when the output is longer; and, under a sanitizer, no allocation
// larger than the limit or 1032 bytes per input byte, plus the decoder's slack (64 bytes).
// The positive property: the input compressed by zlib into one or two members (level, strategy
// and split point taken from the input), then followed by zero padding or by junk, extracts back
// to the input (with trailing_data after junk).
#include <vost/gzip.hpp>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "allocation_watch.hpp"

namespace {

using status = vost::gzip::status;

void check(bool condition) {
  if (!condition) std::abort();
}

status extract_watched(vost::gzip& g, const std::uint8_t* in, std::size_t size, unsigned limit) {
  largest = 0;
  armed = true;
  status s = g.extract(in, size, limit);
  armed = false;
#ifdef VOST_FUZZ_HOOKS
  std::uint64_t bound = std::uint64_t(1032) * size;
  if (bound > limit) bound = limit;
  bound += vost::detail::inflate_slack;                             // the decoder's room past the output
  check(largest <= bound || largest <= 65 || largest <= size + 1);  // output, or the name text
#endif
  return s;
}

std::vector<std::uint8_t> output(const vost::gzip& g) {
  return g.data ? std::vector<std::uint8_t>(g.data, g.data + g.size) : std::vector<std::uint8_t>();
}

// Checks one extract() result against the rules that hold for every input.
void check_result(const vost::gzip& g, status s) {
  check(static_cast<unsigned>(s) <= static_cast<unsigned>(status::too_large));
  if (s == status::ok || s == status::trailing_data)
    check(g.data != nullptr || g.size == 0);
  else
    check(g.data == nullptr && g.size == 0);
}

void check_decompress(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[size]);
  if (size) std::memcpy(in.get(), data, size);
  unsigned isize = 0;
  if (size >= 4) {
    in[size - 1] = 0;
    in[size - 2] &= 0x03;  // below 256 KiB
    isize = vost::detail::load_le32(in.get() + size - 4);
  }
  vost::gzip first, second;
  bool ok = first.decompress(in.get(), static_cast<unsigned>(size));
  if (ok) {
    check(first.size == isize);
    check(first.data != nullptr || isize == 0);
  }
  check(std::strlen(first.filename.data) <= 4095);

  bool again = second.decompress(in.get(), static_cast<unsigned>(size));
  check(again == ok);
  check(std::strcmp(first.filename.data, second.filename.data) == 0);
  check(first.size == second.size && (first.data == nullptr) == (second.data == nullptr));
  if (first.data && first.size) check(std::memcmp(first.data, second.data, first.size) == 0);
}

void check_extract(const std::uint8_t* data, std::size_t size) {
  vost::gzip g, again;
  status s = extract_watched(g, data, size, 0xffffffffu);
  check_result(g, s);
  check(extract_watched(again, data, size, 0xffffffffu) == s);
  check(output(again) == output(g));

  unsigned limit = size ? data[size - 1] * 64u : 0;
  vost::gzip bounded;
  status b = extract_watched(bounded, data, size, limit);
  check_result(bounded, b);
  if (s == status::ok && g.size <= limit) check(b == status::ok && output(bounded) == output(g));
  if (s == status::ok && g.size > limit) check(b == status::too_large);
  if (b == status::ok) check(s == status::ok && output(bounded) == output(g));
}

std::vector<std::uint8_t> zlib_member(const std::uint8_t* data, std::size_t size, int level, int strategy) {
  z_stream z{};
  check(deflateInit2(&z, level, Z_DEFLATED, 31, 8, strategy) == Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 32);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  check(deflate(&z, Z_FINISH) == Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void check_round_trip(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const unsigned choice = data[0], second = data[1];
  const int level = static_cast<int>(choice % 10);
  const int strategy = (choice / 10) % 3 == 0   ? Z_DEFAULT_STRATEGY
                       : (choice / 10) % 3 == 1 ? Z_FILTERED
                                                : Z_RLE;
  const std::size_t split = (choice & 0x80) ? size * second / 256 : size;
  std::vector<std::uint8_t> gz = zlib_member(data, split, level, strategy);
  if (split < size) {
    std::vector<std::uint8_t> rest = zlib_member(data + split, size - split, 9 - level, Z_DEFAULT_STRATEGY);
    gz.insert(gz.end(), rest.begin(), rest.end());
  }
  const bool junk = (second & 0x40) != 0;
  const std::size_t extra = second & 0x3f;
  if (junk)
    for (std::size_t i = 0; i < extra + 1; i++) gz.push_back(static_cast<std::uint8_t>('J' + i));
  else
    gz.insert(gz.end(), extra, 0);

  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[gz.size()]);
  std::memcpy(exact.get(), gz.data(), gz.size());
  vost::gzip g;
  status s = extract_watched(g, exact.get(), gz.size(), 0xffffffffu);
  check(s == (junk ? status::trailing_data : status::ok));
  check(g.size == size && std::memcmp(g.data, data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef VOST_FUZZ_HOOKS
  check(hooks != 0);
#endif
  check_decompress(data, size);
  check_extract(data, size);
  check_round_trip(data, size);
  return 0;
}
