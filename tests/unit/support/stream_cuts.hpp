// tests/unit/support/stream_cuts.hpp - feeds a stream decoder its input and output in random pieces
// piece_sizes draws piece lengths from 1 to `most` (now and then 0, which a stream must take
// without losing anything). drive() copies each piece between two bytes that differ from its ends,
// so a stream that reads outside a piece sees wrong bytes, and runs any stream with run(in, size, out,
// capacity) -> {state, consumed, produced, code} over a whole input so cut, checking on every call what each
// state promises: no more consumed or produced than offered, more_input only with the piece taken whole,
// more_output only with the output full. It stops at done, at bad_data, or when the input is used up and the
// stream still asks for more, and returns the last state with the totals.
#ifndef VOST_TESTS_SUPPORT_STREAM_CUTS_HPP
#define VOST_TESTS_SUPPORT_STREAM_CUTS_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vost_test {

struct piece_sizes {
  std::mt19937 rng;
  std::size_t most;
  piece_sizes(std::uint32_t seed, std::size_t most_) : rng(seed), most(most_) {}
  std::size_t next() {
    if (rng() % 16 == 0) return 0;
    return 1 + static_cast<std::size_t>(rng()) % most;
  }
};

// The cuts a differential loop tries: input and output piece limits, from one byte to whole.
struct cut {
  const char* name;
  std::size_t in_most, out_most;
};
inline const cut stream_cuts[] = {
    {"bytes", 1, 1},      {"input_bytes", 1, 1 << 20},  {"output_bytes", 1 << 20, 1}, {"small", 7, 13},
    {"mixed", 300, 5000}, {"pieces_64k", 65536, 65536}, {"whole", 1u << 30, 1u << 30}};

template <class State> struct driven {
  State state;
  std::vector<std::uint8_t> out;
  std::size_t consumed = 0;  // total input taken
  int code = 0;
};

template <class Stream>
auto drive(Stream& stream, const std::vector<std::uint8_t>& in, std::uint32_t seed, const cut& c) {
  using state_type = decltype(stream.run(nullptr, 0, nullptr, 0).state);
  driven<state_type> d{state_type::more_input, {}, 0, 0};
  piece_sizes in_pieces(seed, c.in_most), out_pieces(seed * 7 + 1, c.out_most);
  std::vector<std::uint8_t> room_buffer(c.out_most < (1u << 22) ? c.out_most : (1u << 22));
  std::size_t idle = 0;
  for (;;) {
    std::size_t offer = in_pieces.next();
    if (offer > in.size() - d.consumed) offer = in.size() - d.consumed;
    std::size_t room = out_pieces.next();
    if (room > room_buffer.size()) room = room_buffer.size();
    // Each piece in a buffer of its own, so that a stream reading before or past it reads other bytes.
    std::vector<std::uint8_t> piece(in.begin() + static_cast<long>(d.consumed),
                                    in.begin() + static_cast<long>(d.consumed + offer));
    piece.push_back(static_cast<std::uint8_t>(~(piece.empty() ? 0 : piece.back())));
    piece.insert(piece.begin(), static_cast<std::uint8_t>(~(piece.size() > 1 ? piece[0] : 0)));
    const auto r = stream.run(piece.data() + 1, offer, room_buffer.data(), room);
    EXPECT_LE(r.consumed, offer);
    EXPECT_LE(r.produced, room);
    d.consumed += r.consumed;
    d.out.insert(d.out.end(), room_buffer.begin(), room_buffer.begin() + static_cast<long>(r.produced));
    d.state = r.state;
    d.code = r.code;
    if (r.state == state_type::more_input) {
      EXPECT_EQ(r.consumed, offer) << "more_input leaves input";
    }
    if (r.state == state_type::more_output) {
      EXPECT_EQ(r.produced, room) << "more_output with room left";
    }
    if (r.state != state_type::more_input && r.state != state_type::more_output) break;
    if (r.state == state_type::more_input && d.consumed == in.size()) break;
    idle = r.consumed == 0 && r.produced == 0 ? idle + 1 : 0;
    if (idle > 64) {
      ADD_FAILURE() << "no progress";
      break;
    }
  }
  return d;
}

}  // namespace vost_test

#endif
