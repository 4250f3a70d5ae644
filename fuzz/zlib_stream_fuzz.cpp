// Fuzzes zlib_inflate_stream against the whole-buffer zlib readers, zlib_decompress() and
// detail::zlib_into() (which reports why it failed). The first two bytes pick the cuts (the
// longest input and output piece, 1 to 2^k bytes, and the random seed of the piece lengths); the
// rest, copied to an exact-size heap buffer so sanitizers see reads past it, is the zlib stream.
// Properties, on every cut: no access outside each input piece (copied between bytes that differ
// from its ends) or each output piece; each call consumes and produces no more than offered,
// more_input only with the whole piece taken, more_output only with the piece full; the two
// whole-buffer readers agree (true exactly on ok, the same bytes); and the stream ends as they
// do: done with the same bytes, having taken the zlib stream and nothing after it, on ok;
// bad_header, bad_data with the same code, or bad_checksum with the same bytes handed out, for
// theirs; waiting for input with all of it taken when the input ends inside the stream or before
// its Adler-32 (or bad_data with puff's "input ran out" for a stored block's wrong LEN/NLEN).
// Streams of more than 4 MiB are not compared.
#include <vost/zlib.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fenced_piece.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::size_t most_output = std::size_t(1) << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t in_most = std::size_t(1) << (data[0] & 15), out_most = std::size_t(1) << (data[0] >> 4);
  std::mt19937 rng(data[1]);
  const std::size_t length = size - 2;
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[length ? length : 1]);
  if (length) std::memcpy(in.get(), data + 2, length);

  using zs = vost::detail::zlib_status;
  vost::detail::inflate_output whole;
  const vost::detail::zlib_result want = vost::detail::zlib_into(in.get(), length, whole, 0, most_output);
  if (want.status == zs::too_large) return 0;
  // Exactly the room an ok stream needs, so that a write past capacity shows.
  const std::size_t capacity = want.status == zs::ok ? want.produced : most_output;
  std::unique_ptr<std::uint8_t[]> plain(new std::uint8_t[capacity ? capacity : 1]);
  std::size_t plain_length = 0;
  const bool plain_ok = vost::zlib_decompress(plain.get(), capacity, in.get(), length, plain_length);
  check(plain_ok == (want.status == zs::ok));
  check(!plain_ok || (plain_length == want.produced &&
                      (plain_length == 0 || std::memcmp(plain.get(), whole.bytes.get(), plain_length) == 0)));

  vost::zlib_inflate_stream stream;
  using status = vost::zlib_inflate_stream::status;
  const pieces_run<vost::zlib_inflate_stream> run =
      run_in_pieces(stream, in.get(), length, in_most, out_most, most_output, rng);
  if (run.got.size() > most_output) return 0;  // a failure found past 4 MiB: not compared
  const vost::zlib_inflate_stream::result& r = run.last;
  const std::vector<std::uint8_t>& got = run.got;
  const std::size_t consumed = run.consumed;
  const bool same_bytes = got.size() == want.produced &&
                          (got.empty() || std::memcmp(got.data(), whole.bytes.get(), got.size()) == 0);
  const bool waiting = r.state == status::more_input && consumed == length;
  switch (want.status) {
    case zs::ok: check(r.state == status::done && same_bytes && consumed == want.consumed); break;
    case zs::bad_header: check(r.state == status::bad_header && got.empty()); break;
    case zs::bad_data: check(r.state == status::bad_data && r.code == want.code); break;
    case zs::bad_adler32: check(r.state == status::bad_checksum && same_bytes); break;
    case zs::no_adler32: check(waiting && same_bytes); break;
    case zs::truncated:
      check(waiting || (r.state == status::bad_data && r.code == vost::puff::input_short));
      break;
    case zs::too_large: break;
  }
  return 0;
}
