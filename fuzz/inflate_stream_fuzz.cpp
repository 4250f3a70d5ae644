// Fuzzes inflate_stream against puff() on the whole input. The first two bytes pick the cuts
// (the longest input and output piece, 1 to 2^k bytes, and the random seed of the piece lengths);
// the rest, copied to an exact-size heap buffer so sanitizers see reads past it, is the stream.
// Properties, on every cut: no access outside each input piece (copied between bytes that differ
// from its ends) or each output piece; each call consumes
// and produces no more than offered, more_input only with the whole piece taken, more_output
// only with the piece full; where puff() gives 0 or a negative code, the stream ends in done or
// bad_data with that code, the same bytes and the same input consumed (a trailer after the stream
// is not taken); where puff() gives 2, the stream waits for more input having taken all of it, or
// fails with 2 (a stored block's LEN/NLEN), and puff()'s buffer (filled with a pattern first)
// holds the stream's bytes wherever puff() wrote before it stopped.
#include <vost/inflate.hpp>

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

constexpr unsigned long most_output = 1ul << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t in_most = std::size_t(1) << (data[0] & 15), out_most = std::size_t(1) << (data[0] >> 4);
  std::mt19937 rng(data[1]);
  const std::size_t length = size - 2;
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[length ? length : 1]);
  if (length) std::memcpy(in.get(), data + 2, length);

  // puff() on the whole input, with room for what the counting run saw (or 4 MiB).
  unsigned long counted = 0, used = static_cast<unsigned long>(length);
  const int counting = vost::puff::puff(nullptr, &counted, in.get(), &used);
  unsigned long produced = counting <= 0 ? counted : most_output;
  std::vector<std::uint8_t> want(produced + 1, 0xa5);
  used = static_cast<unsigned long>(length);
  const int code = vost::puff::puff(want.data(), &produced, in.get(), &used);
  if (code == vost::puff::output_full) return 0;  // more than 4 MiB: not compared
  if (code > 0) produced = most_output;           // 2: what was written, up to the stop

  vost::inflate_stream stream;
  const pieces_run<vost::inflate_stream> run =
      run_in_pieces(stream, in.get(), length, in_most, out_most, most_output, rng);
  const vost::inflate_stream::result& r = run.last;
  const std::vector<std::uint8_t>& got = run.got;
  const std::size_t consumed = run.consumed;
  using status = vost::inflate_stream::status;
  if (code <= 0) {
    check(r.state == (code == 0 ? status::done : status::bad_data) && r.code == code);
    check(consumed == used && got.size() == produced);
    check(produced == 0 || std::memcmp(got.data(), want.data(), produced) == 0);
  } else {
    check((r.state == status::more_input && consumed == length) ||
          (r.state == status::bad_data && r.code == vost::puff::input_short) || got.size() > most_output);
    for (std::size_t n = 0; n < got.size() && n < produced; n++) check(want[n] == got[n] || want[n] == 0xa5);
  }
  return 0;
}
