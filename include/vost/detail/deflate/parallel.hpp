// vost/detail/deflate/parallel.hpp - one DEFLATE stream compressed on several threads
// deflate_threaded() cuts the input into equal parts of a whole number of stored blocks (at
// least part_minimum bytes each), compresses them at once with deflate_part() on up to threads
// threads (the caller's among them), each part primed with the window before it and ending on a
// byte boundary, and joins them in order. Each thread allocates its own compressor, each part an
// output buffer of its stored_bound(); a thread that cannot be started leaves its share to the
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

inline std::size_t deflate_threaded(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                    std::size_t size, int level, unsigned threads) {
  std::size_t part = (size + threads - 1) / threads;
  part = (part + stored_limit - 1) / stored_limit * stored_limit;
  if (part < part_minimum) part = part_minimum;
  const std::size_t parts = (size + part - 1) / part;
  std::vector<std::unique_ptr<std::uint8_t[]>> buffers(parts);
  std::vector<std::size_t> lengths(parts);
  std::atomic<std::size_t> next{0};
  std::mutex guard;
  std::exception_ptr failure;
  auto work = [&] {
    std::unique_ptr<compressor> state;
    try {
      for (std::size_t i; (i = next++) < parts;) {
        const std::size_t start = i * part, end = size - start < part ? size : start + part;
        const std::size_t room = stored_bound(end - start);
        buffers[i].reset(new std::uint8_t[room]);
        lengths[i] = deflate_part(buffers[i].get(), room, in, start, end, level, i + 1 == parts, state);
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
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads then
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts; i++) {
    if (capacity - total < lengths[i]) return 0;
    std::memcpy(out + total, buffers[i].get(), lengths[i]);
    total += lengths[i];
  }
  return total;
}

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
