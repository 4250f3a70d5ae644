// Fuzzes gzip_reader against gzip::extract() on the same bytes. The input is read whole from
// memory, and from a source function that hands it over in pieces of 1 to 2^k bytes (k and the
// read sizes taken from the input's length), into exact-size output buffers.
// Properties: no access outside the input or an output buffer; a read gives no more than asked,
// and less only at the end or a failure, and 0 afterwards; the final status is extract()'s,
// finished() exactly on ok and trailing_data, and then the bytes read are extract()'s output;
// current() is a member begun (its offset inside the input).
#include <vost/gzip.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using status = vost::gzip::status;

void check(bool condition) {
  if (!condition) std::abort();
}

struct reading {
  status final;
  std::vector<std::uint8_t> out;
};

reading read_all(vost::gzip_reader& r, status opened, std::mt19937& rng) {
  check(opened == r.status());
  reading got{opened, {}};
  for (;;) {
    const std::size_t n = 1 + rng() % 70000;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[n]);  // exact size
    const std::size_t k = r.read(piece.get(), n);
    check(k <= n);
    got.out.insert(got.out.end(), piece.get(), piece.get() + k);
    if (got.out.size() > (std::size_t(64) << 20)) break;  // plenty: the rest is not compared
    if (k < n) {
      check(r.finished() || r.status() != status::ok);
      check(r.read(piece.get(), n) == 0);
      break;
    }
  }
  got.final = r.status();
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(in.get(), data, size);
  vost::gzip whole;
  const status want = whole.extract(in.get(), size);
  const bool kept = want == status::ok || want == status::trailing_data;

  std::mt19937 rng(static_cast<std::uint32_t>(size));
  const std::size_t most = std::size_t(1) << (size % 13);
  for (int from_source = 0; from_source < 2; from_source++) {
    vost::gzip_reader r;
    std::size_t fed = 0;
    const status opened = from_source ? r.open([&](std::uint8_t* to, std::size_t n) -> std::size_t {
      std::size_t k = 1 + rng() % most;
      if (k > n) k = n;
      if (k > size - fed) k = size - fed;
      if (k) std::memcpy(to, in.get() + fed, k);
      fed += k;
      return k;
    })
                                      : r.open(in.get(), size);
    const reading got = read_all(r, opened, rng);
    if (got.out.size() > (std::size_t(64) << 20)) continue;
    check(got.final == want);
    check(r.finished() == kept);
    if (kept)
      check(got.out.size() == whole.size &&
            (whole.size == 0 || std::memcmp(got.out.data(), whole.data, whole.size) == 0));
    check(r.members() == 0 || r.current().offset < size);
  }
  return 0;
}
