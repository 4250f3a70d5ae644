// vost/detail/inflate/into.hpp - DEFLATE decoding into a buffer the reader owns and grows
// The one decoder entry that readers of compressed files share (gzip, PNG, ZIP): it decodes a raw
// DEFLATE stream (RFC 1951) that lies whole in memory and appends its output to an inflate_output,
// growing that within a limit, and reports the input and output counts whatever happens.
//
// inflate_output is the reader's buffer: one new[] allocation of capacity + inflate_slack bytes,
// of which bytes[0 .. length) are the output appended so far and bytes[length .. capacity) room
// for more. The decoder may write up to inflate_slack bytes past the bytes it produced (never
// past capacity + inflate_slack), so the bytes after length are unspecified after any call;
// what a reader hands out (release(), or a copy of bytes[0 .. length)) is not affected. reserve()
// grows it (keeping bytes[0 .. length)); an allocation that fails throws std::bad_alloc.
//
// inflate_into(in, size, out, guess, limit) decodes the stream at in[0 .. size) onto the end of
// out, producing at most limit bytes. guess is the expected output length (0: unknown): the first
// attempt decodes into max(spare room, guess) bytes, bounded by limit and by what size input
// bytes can expand to (inflate_max_expansion per byte), so a lying guess costs no more than the
// input allows. A stream that does not fit is measured by a counting run and decoded again into
// a buffer grown to its length. The result:
//   status    ok, truncated (the input ends inside the stream, or a stored block's LEN/NLEN do
//             not check out), bad_data (any other decoding error), too_large (the stream decodes
//             to more than limit bytes)
//   produced  on ok, the stream's output length (out.length has grown by it); otherwise the bytes
//             the decoder wrote at out.bytes[out.length ..) before it stopped, a prefix of the
//             stream's output (when the first attempt ran out of room and the stream then fails,
//             the prefix is what that attempt wrote); out.length is unchanged
//   consumed  the input bytes the stream used on ok (the trailer that follows starts there); on
//             failure the bytes loaded before the stop
//   code      the decoder's result code, as puff::puff() names them, for detail
// inflate_run_at(in, size, to, room, slack) is one decoding run into a buffer the caller owns,
// to[0 .. room) and slack bytes after it, with the same result (zlib_decompress() decodes so).
// inflate_into(in, size, out, guess, limit, watch) decodes the same, and also hands the output of
// the run that succeeds to watch as it is decoded, while it is still in cache: watch(bytes, n) gets
// each byte once, in order, in pieces of at least inflate_watch_piece bytes (all but the last),
// each as soon as a DEFLATE block ends with that many bytes not yet handed over, and the rest once
// the stream ended; watch.restart() comes before each run that decodes into out, so that a run
// given up for a larger buffer is forgotten. The bytes handed over are those of the result;
// a watch that only reads them (gzip's CRC-32) changes nothing else.
// Readers map the status to their own: PNG passes guess = limit = the exact image size, ZIP
// limit = the stated size (too_large then means the entry is longer than stated), gzip guess =
// ISIZE. Memory: the output buffer, and the decoder's frame (about 24 KiB of stack).
// Internal to vost.
#ifndef VOST_DETAIL_INFLATE_INTO_HPP
#define VOST_DETAIL_INFLATE_INTO_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/inflate/careful.hpp"
#include "vost/detail/inflate/state.hpp"

#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

VOST_NAMESPACE_BEGIN
namespace detail {

// Bytes past its output that inflate_into() may write; every inflate_output allocates them.
constexpr std::size_t inflate_slack = 64;
// The most output one input byte can give: 258 bytes from two bits.
constexpr std::size_t inflate_max_expansion = 1032;

struct inflate_output {
  std::unique_ptr<std::uint8_t[]> bytes;  // capacity + inflate_slack bytes, or null with capacity 0
  std::size_t length = 0;                 // bytes of output so far
  std::size_t capacity = 0;               // usable bytes, excluding the slack

  std::size_t spare() const { return capacity - length; }

  // Makes capacity at least need, growing to at least twice the capacity while that stays within
  // most (need <= most). Keeps bytes[0 .. length); throws std::bad_alloc when the allocation fails.
  void reserve(std::size_t need, std::size_t most) {
    if (need <= capacity) return;
    const std::size_t grown = capacity <= most / 2 ? 2 * capacity : most;
    const std::size_t target = need > grown ? need : grown;
    if (target > SIZE_MAX - inflate_slack) throw std::bad_alloc();
    std::unique_ptr<std::uint8_t[]> next(new std::uint8_t[target + inflate_slack]);
    if (length != 0) std::memcpy(next.get(), bytes.get(), length);
    bytes = std::move(next);
    capacity = target;
  }

  // Hands out the buffer (new[], at least length bytes; the caller delete[]s it), leaving this empty.
  std::uint8_t* release() {
    length = 0;
    capacity = 0;
    return bytes.release();
  }
};

enum class inflate_status { ok, truncated, bad_data, too_large };

struct inflate_result {
  inflate_status status = inflate_status::ok;
  std::size_t consumed = 0;  // input bytes used (ok) or loaded before the stop
  std::size_t produced = 0;  // output length (ok) or bytes written before the stop
  int code = 0;              // puff::result
};

// The smallest piece inflate_into() hands to a watch (but the last): 32 KiB, which the first
// levels of cache still hold as the next block is decoded.
constexpr std::size_t inflate_watch_piece = 32768;

// The watch of an inflate_into() without one: the decoder runs as puff::run() runs it.
struct inflate_unwatched {
  void restart() {}
  void operator()(const std::uint8_t*, std::size_t) {}
};

// A watch with the part of the current run's output it has been handed.
template <class Watch> struct inflate_watching {
  Watch& watch;
  std::size_t seen;  // out[0 .. seen) handed over
  void hand_over(const unsigned char* out, std::size_t produced) {
    watch(out + seen, produced - seen);
    seen = produced;
  }
};

// puff::run() with the watch told, between blocks, of each 32 KiB or more of new output; without a
// watch, puff::run() as it is.
template <class Watch> inline int inflate_decode(puff::state* s, inflate_watching<Watch>& w) {
  return puff::run(s, puff::path::fast, [&w](const puff::state* at) {
    if (at->outcnt - w.seen >= inflate_watch_piece) w.hand_over(at->out, at->outcnt);
  });
}
inline int inflate_decode(puff::state* s, inflate_watching<inflate_unwatched>&) {
  return puff::run(s, puff::path::fast);
}

// One decoder run of in[0 .. size) into to[0 .. room), which slack more bytes follow that the
// fast loop may write; to is never null (a null one would select the counting run).
template <class Watch = inflate_unwatched>
inline inflate_result inflate_run_at(const std::uint8_t* in, std::size_t size, std::uint8_t* to,
                                     std::size_t room, std::size_t slack, Watch&& watch = Watch()) {
  puff::state s;
  puff::start(&s, to, static_cast<unsigned long>(room), in, static_cast<unsigned long>(size));
  s.slack = slack;
  inflate_result r;
  watch.restart();
  inflate_watching<std::remove_reference_t<Watch>> watching{watch, 0};
  r.code = inflate_decode(&s, watching);
  if (r.code == puff::success) watching.hand_over(to, s.outcnt);
  r.produced = s.outcnt;
  r.consumed = s.incnt;
  r.status = r.code == puff::success       ? inflate_status::ok
             : r.code == puff::output_full ? inflate_status::too_large
             : r.code == puff::input_short ? inflate_status::truncated
                                           : inflate_status::bad_data;
  return r;
}

// One decoder run of in[0 .. size) into out's spare room, up to room bytes of it.
template <class Watch> inline inflate_result inflate_run(const std::uint8_t* in, std::size_t size,
                                                         inflate_output& out, std::size_t room,
                                                         Watch& watch) {
  std::uint8_t none[inflate_slack];  // a target for a capacity of 0 (a null one selects the counting run)
  std::uint8_t* const to = out.bytes ? out.bytes.get() + out.length : none;
  return inflate_run_at(in, size, to, room, inflate_slack, watch);
}

// Decodes the stream at in[0 .. size) onto the end of out; see the opening comment.
template <class Watch = inflate_unwatched>
inline inflate_result inflate_into(const std::uint8_t* in, std::size_t size, inflate_output& out,
                                   std::size_t guess, std::size_t limit, Watch&& watch = Watch()) {
  // The decoder counts in unsigned long; a longer input than it can count is cut there.
  if (size > ULONG_MAX) size = ULONG_MAX;
  if (limit > ULONG_MAX) limit = ULONG_MAX;
  const std::size_t can_produce =
      size > SIZE_MAX / inflate_max_expansion ? SIZE_MAX : size * inflate_max_expansion;
  const std::size_t most = can_produce < limit ? can_produce : limit;
  const std::size_t total_most = SIZE_MAX - out.length < most ? SIZE_MAX : out.length + most;
  try {
    out.reserve(out.length + (guess < most ? guess : most), total_most);
  } catch (const std::bad_alloc&) {
    // Only a guess: the counting run below finds what is needed.
  }
  const std::size_t room = out.spare() < most ? out.spare() : most;
  inflate_result first = inflate_run(in, size, out, room, watch);
  if (first.code != puff::output_full || room == limit) {
    if (first.status == inflate_status::ok) out.length += first.produced;
    return first;
  }

  // Measure the stream, then decode it again into room for all of it.
  puff::state s;
  puff::start(&s, nullptr, 0, in, static_cast<unsigned long>(size));
  const int counted = puff::run(&s, puff::path::fast);
  if (counted != puff::success || s.outcnt > limit) {
    first.code = counted == puff::success ? puff::output_full : counted;
    first.status = counted == puff::success       ? inflate_status::too_large
                   : counted == puff::input_short ? inflate_status::truncated
                                                  : inflate_status::bad_data;
    if (counted != puff::success) first.consumed = s.incnt;
    return first;
  }
  const std::size_t need = out.length + s.outcnt;
  out.reserve(need, need > total_most ? need : total_most);
  inflate_result again = inflate_run(in, size, out, s.outcnt, watch);
  if (again.status == inflate_status::ok) out.length += again.produced;
  return again;
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
