// Fuzzes gzip::decompress from memory. The trailer's ISIZE is reduced below 256 KiB first, so
// that a lying size costs memory the fuzzer allows (the reader trusts ISIZE by design).
// Properties: no access outside the exact-size input; true only with size = ISIZE and a buffer;
// a stored name is at most 4095 bytes; decoding the same bytes again gives the same result, bytes
// and name (two fresh buffers agree only if no byte, the zeroed tail of a short stream included,
// is left uninitialised).
#include <vost/gzip.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[size]);
  if (size) std::memcpy(in.get(), data, size);
  unsigned isize = 0;
  if (size >= 4) {
    in[size - 1] = 0;
    in[size - 2] &= 0x03;  // below 256 KiB
    isize = in[size - 4] | in[size - 3] << 8 | in[size - 2] << 16 | in[size - 1] << 24;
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
  if (ok) check(isize == 0 || std::memcmp(first.data, second.data, isize) == 0);
  return 0;
}
