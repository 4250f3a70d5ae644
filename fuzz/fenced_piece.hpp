// fuzz/fenced_piece.hpp - one piece of input in a buffer of its own, for the stream targets
// fenced_piece(from, n) copies from[0 .. n) between two bytes that differ from its ends, so that a
// stream that reads before or past the piece it was given reads wrong bytes even without a
// sanitizer (and, under one, outside an exact-size allocation). data() is the copy's first byte.
// run_in_pieces() drives a decoding stream (inflate_stream, zlib_inflate_stream) through such
// pieces.
#ifndef VOST_FUZZ_FENCED_PIECE_HPP
#define VOST_FUZZ_FENCED_PIECE_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

class fenced_piece {
 public:
  fenced_piece(const std::uint8_t* from, std::size_t n) : bytes_(new std::uint8_t[n + 2]) {
    if (n) std::memcpy(bytes_.get() + 1, from, n);
    bytes_[0] = static_cast<std::uint8_t>(n ? ~bytes_[1] : 0);
    bytes_[n + 1] = static_cast<std::uint8_t>(n ? ~bytes_[n] : 0);
  }
  const std::uint8_t* data() const { return bytes_.get() + 1; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// What run_in_pieces() saw: the last result, the input consumed and the output handed out.
template <typename Stream> struct pieces_run {
  typename Stream::result last{};
  std::size_t consumed = 0;
  std::vector<std::uint8_t> got;
};

// Runs stream over in[0 .. length) in fenced pieces of 1 to in_most bytes, into exact-size output
// buffers of 1 to out_most bytes, both as rng chooses, until it says neither more_input nor
// more_output, waits for input past the end, makes no progress 64 calls running, or has handed
// out more than most_output bytes. Aborts when a call takes or gives more than it was offered, or
// says more_input of a piece it left or more_output of a buffer it did not fill.
template <typename Stream> pieces_run<Stream> run_in_pieces(Stream& stream, const std::uint8_t* in,
                                                            std::size_t length, std::size_t in_most,
                                                            std::size_t out_most, std::size_t most_output,
                                                            std::mt19937& rng) {
  using status = typename Stream::status;
  pieces_run<Stream> run;
  for (int idle = 0; idle < 64;) {
    std::size_t offer = 1 + rng() % in_most;
    if (offer > length - run.consumed) offer = length - run.consumed;
    const std::size_t room = 1 + rng() % out_most;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[room]);  // exact size
    const fenced_piece input(in + run.consumed, offer);             // a read outside it shows
    const typename Stream::result r = stream.run(input.data(), offer, piece.get(), room);
    run.last = r;
    if (r.consumed > offer || r.produced > room) std::abort();
    if ((r.state == status::more_input && r.consumed != offer) ||
        (r.state == status::more_output && r.produced != room))
      std::abort();
    run.consumed += r.consumed;
    run.got.insert(run.got.end(), piece.get(), piece.get() + r.produced);
    if (run.got.size() > most_output) break;
    if (r.state != status::more_input && r.state != status::more_output) break;
    if (r.state == status::more_input && run.consumed == length) break;
    idle = r.consumed == 0 && r.produced == 0 ? idle + 1 : 0;
  }
  return run;
}

#endif
