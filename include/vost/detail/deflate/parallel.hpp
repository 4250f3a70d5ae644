// vost/detail/deflate/parallel.hpp - one DEFLATE stream compressed on several threads
// deflate_parts() is the engine (a range of a buffer, the parts handed to a sink in order, the
// threads' compressors kept by the caller, for gzip_writer); deflate_threaded() cuts the input into equal
// parts of a whole number of stored blocks (at least part_minimum bytes each), compresses them at once with
// deflate_part() on up to threads threads (the caller's among them), each part primed with the window before
// it and ending on a byte boundary, and joins them in order. Each thread allocates its own compressor, each
// part an output buffer of its stored_bound(); a thread that cannot be started leaves its share to the
// others, and an exception on any thread (std::bad_alloc) is passed to the caller. Internal to
// vost.
#ifndef VOST_DETAIL_DEFLATE_PARALLEL_HPP
#define VOST_DETAIL_DEFLATE_PARALLEL_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/parse.hpp"
#include "vost/detail/deflate/symbols.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

// Parts compressed on separate threads are a whole number of stored blocks long, so the parts'
// stored fallbacks add up to stored_bound() of the whole.
enum : std::size_t { part_minimum = 3 * std::size_t(stored_limit) };  // 192 KiB less 3 bytes

// Compresses in[start..end) in parts on up to threads threads (states[t] is thread t's
// compressor, allocated on first use and kept for the next call; threads <= states.size()), each
// part primed with the window_size bytes before it (those before start too), and hands the parts
// to sink(bytes, length) in order; final: the last part ends the stream, else it ends on a byte
// boundary. The range is cut into one part per thread, or into parts of part_most bytes (a whole
// number of stored blocks) where those are shorter: the threads then take the parts as they come
// free, so one slow part no longer keeps the others waiting at the end of the range. False as
// soon as sink returns false. start == end is one empty part: a last block of nothing when final,
// no bytes otherwise. Each part gets an output buffer of its stored_bound() for the call.
template <typename Sink> bool deflate_parts(const std::uint8_t* in, std::size_t start, std::size_t end,
                                            int level, unsigned threads, bool final, std::size_t part_most,
                                            std::vector<std::unique_ptr<compressor>>& states, Sink&& sink) {
  const std::size_t size = end - start;
  std::size_t part = (size + threads - 1) / threads;
  if (part > part_most) part = part_most;
  part = (part + stored_limit - 1) / stored_limit * stored_limit;
  if (part < part_minimum) part = part_minimum;
  const std::size_t parts = size == 0 ? 1 : (size + part - 1) / part;
  std::vector<std::unique_ptr<std::uint8_t[]>> buffers(parts);
  std::vector<std::size_t> lengths(parts);
  std::atomic<std::size_t> next{0};
  std::mutex guard;
  std::exception_ptr failure;
  auto work = [&](unsigned thread) {
    std::unique_ptr<compressor>& state = states[thread];
    try {
      for (std::size_t i; (i = next++) < parts;) {
        const std::size_t first = start + i * part, last = end - first < part ? end : first + part;
        const std::size_t room = stored_bound(last - first);
        buffers[i].reset(new std::uint8_t[room]);
        lengths[i] =
            deflate_part(buffers[i].get(), room, in, first, last, level, final && i + 1 == parts, state);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(guard);
      if (!failure) failure = std::current_exception();
      next = parts;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < parts; t++) {
    try {
      pool.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;  // fewer threads then
    }
  }
  work(0);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  for (std::size_t i = 0; i < parts; i++)
    if (!sink(buffers[i].get(), lengths[i])) return false;
  return true;
}

inline std::size_t deflate_threaded(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                    std::size_t size, int level, unsigned threads) {
  std::vector<std::unique_ptr<compressor>> states(threads);
  std::size_t total = 0;
  const bool fits = deflate_parts(in, 0, size, level, threads, true, SIZE_MAX, states,
                                  [&](const std::uint8_t* part, std::size_t n) {
                                    if (capacity - total < n) return false;
                                    std::memcpy(out + total, part, n);
                                    total += n;
                                    return true;
                                  });
  return fits ? total : 0;
}

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
