// Fuzzes puff with and without an output buffer, at a capacity taken from the input's first two
// bytes. Properties: no access outside the input or the exact-size output buffer; only the
// documented result codes; the counting run and the writing run agree on the result and on both
// counts whenever the output fits; an output that does not fit gives 1 and leaves both counts as
// passed; a failing run's buffer holds only bytes of the true output or bytes it never touched;
// and every run gives the same result, counts and whole buffer (filled with a pattern first)
// through the fast loop and through the careful loop alone.
// The readers' entry: a run with slack bytes after the output (0 to inflate_slack of them, taken
// from the input's length), in an exact-size heap buffer of capacity + slack, through the fast
// loops (BMI2 where the processor has them, and the portable ones) gives the careful loop's
// result, both counts (whatever the result) and bytes produced, and no access past the slack.
#include <vost/detail/inflate/into.hpp>
#include <vost/inflate.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool documented(int code) {
  using R = vost::puff::result;
  return code == R::success || code == R::output_full || code == R::input_short ||
         code == R::bad_block_type || (code <= R::too_many_codes && code >= R::distance_too_far);
}

struct run {
  int code;
  unsigned long outlen, inlen;
};

// puff() into out (null: the counting run) after filling it with the pattern 0xa5, checked
// against the careful loop alone on a twin buffer.
run decode(unsigned char* out, unsigned long capacity, const unsigned char* in, unsigned long size) {
  if (out != nullptr) std::memset(out, 0xa5, capacity);
  run r{0, capacity, size};
  r.code = vost::puff::puff(out, &r.outlen, in, &r.inlen);

  std::unique_ptr<unsigned char[]> twin(out != nullptr ? new unsigned char[capacity] : nullptr);
  if (out != nullptr) std::memset(twin.get(), 0xa5, capacity);
  run careful{0, capacity, size};
  careful.code =
      vost::puff::puff_with(twin.get(), &careful.outlen, in, &careful.inlen, vost::puff::path::careful);
  check(careful.code == r.code && careful.outlen == r.outlen && careful.inlen == r.inlen);
  if (out != nullptr) check(std::memcmp(out, twin.get(), capacity) == 0);

  check(documented(r.code));
  if (r.code > 0) check(r.outlen == capacity && r.inlen == size);
  if (r.code <= 0) check(r.inlen <= size);
  return r;
}

// The decoder state after a run into out[0 .. capacity) with slack bytes after them.
vost::puff::state run_with_slack(unsigned char* out, unsigned long capacity, unsigned long slack,
                                 const unsigned char* in, unsigned long size, vost::puff::path how,
                                 int* code) {
  vost::puff::state s;
  vost::puff::start(&s, out, capacity, in, size);
  s.slack = slack;
  *code = vost::puff::run(&s, how);
  return s;
}

void check_slack(unsigned long capacity, const unsigned char* in, unsigned long size) {
  const unsigned long slack = size % (vost::detail::inflate_slack + 1);
  std::unique_ptr<unsigned char[]> careful_out(new unsigned char[capacity]);
  int careful_code = 0;
  const vost::puff::state careful =
      run_with_slack(careful_out.get(), capacity, 0, in, size, vost::puff::path::careful, &careful_code);
  for (auto how : {vost::puff::path::fast, vost::puff::path::portable}) {
    std::unique_ptr<unsigned char[]> out(new unsigned char[capacity + slack]);
    int code = 0;
    const vost::puff::state s = run_with_slack(out.get(), capacity, slack, in, size, how, &code);
    check(code == careful_code && s.outcnt == careful.outcnt && s.incnt == careful.incnt);
    check(std::memcmp(out.get(), careful_out.get(), s.outcnt) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  unsigned long capacity = data[0] | data[1] << 8;
  // The stream on the heap at its exact size, so sanitizers see any read past it.
  std::unique_ptr<unsigned char[]> in(new unsigned char[size - 2]);
  std::memcpy(in.get(), data + 2, size - 2);
  unsigned long length = size - 2;

  run counted = decode(nullptr, 12345, in.get(), length);
  std::unique_ptr<unsigned char[]> out(new unsigned char[capacity]);
  run written = decode(out.get(), capacity, in.get(), length);
  check_slack(capacity, in.get(), length);

  if (counted.code == 0 && counted.outlen <= capacity) {
    check(written.code == 0 && written.outlen == counted.outlen && written.inlen == counted.inlen);
  }
  if (counted.code == 0 && counted.outlen > capacity) check(written.code == 1);
  if (written.code <= 0 && written.code != 0) {
    check(counted.code == written.code && counted.outlen == written.outlen && counted.inlen == written.inlen);
  }
  if (written.code == 0) check(counted.code == 0);

  // Against a run with room for everything the counting run saw (or 256 KiB): the small buffer
  // holds the true output's bytes or the fill pattern, nothing else.
  unsigned long room = counted.code == 0 ? counted.outlen : 1ul << 18;
  if (written.code != 0 && room > 0) {
    std::unique_ptr<unsigned char[]> full(new unsigned char[room]);
    run larger = decode(full.get(), room, in.get(), length);
    if (larger.code == 1) return 0;  // even the larger run stopped early: nothing to compare with
    // A failed run wrote the bytes before its failure point in order; compare those only.
    if (larger.code < 0) room = larger.outlen;
    for (unsigned long n = 0; n < capacity && n < room; n++) check(out[n] == 0xa5 || out[n] == full[n]);
  }
  return 0;
}
