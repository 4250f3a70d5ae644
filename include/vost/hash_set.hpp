// vost/hash_set.hpp - CRC-32, MD5, SHA-1 and SHA-256 of one message in one pass
// hash_set(kinds, threads) computes the chosen hashes (hash_kind bits, or'ed) of a message fed in
// pieces of any size; the results equal crc32_calculate(), md5(), sha1() and sha256() of the whole
// message. It is for identifying files (ROM sets are listed by size, CRC-32, MD5 and SHA-1): MD5
// and SHA-1 are not secure hashes.
//   feed(data, size)   hashes the next size bytes; returns when every chosen hash has taken them, so
//                      the caller may reuse the buffer at once. size 0 does nothing (data may then
//                      be null); data is only read.
//   finish()           ends the message. Later calls of feed() and finish() do nothing.
//   crc32(), md5(), sha1(), sha256()
//                      the results, after finish(): the CRC as a number, the digests as lower-case
//                      hexadecimal text. Before finish(), and for a kind not chosen, they are 0
//                      and the empty text; finished() tells which.
// On one thread feed() walks each piece once, in slices of 32 KiB that every chosen hash takes in
// turn while the slice is in the cache; MD5, SHA-1 and SHA-256 take it a block of each at a time. With
// threads > 1, up to that many threads share the chosen hashes (the calling thread is one of them; the others
// are started by the constructor, wait between pieces and end at finish() or destruction): each reads the
// same piece, in the caller's buffer, so memory stays what one thread needs. Pieces under 128 KiB are hashed
// on the calling thread, where waking the others would cost more than it saves. threads below 1 counts as 1;
// a thread the system refuses to start leaves its share to the others. Nothing fails otherwise; the
// constructor allocates the state (std::bad_alloc) and the results allocate their text.
// One hash_set is used by one thread at a time. It is movable, not copyable; a moved-from set takes
// nothing and gives the results of a set before finish().
//
// hash_file(filename, h) feeds h the whole regular file filename, of any size, through a
// vost::file_reader in pieces of 1 MiB (one buffer, so memory stays the same whatever the size),
// then finishes h. False when the file does not open (missing, not a regular file: a FIFO is
// refused without blocking), when a read fails, or when h is already finished; h then holds the
// bytes read before the failure and is not finished. Bytes fed to h before the call come first.
#ifndef VOST_HASH_SET_HPP
#define VOST_HASH_SET_HPP

#include "vost/crc32.hpp"
#include "vost/detail/abi.hpp"
#include "vost/file_reader.hpp"
#include "vost/md5.hpp"
#include "vost/sha1.hpp"
#include "vost/sha256.hpp"
#include "vost/string/core.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

VOST_NAMESPACE_BEGIN

enum hash_kind : unsigned { hash_crc32 = 1, hash_md5 = 2, hash_sha1 = 4, hash_sha256 = 8 };

namespace detail {

// The contexts of the chosen hashes, and the threads that share them.
struct hash_set_state {
  static constexpr std::size_t slice = std::size_t(32) << 10;              // bytes each hash takes in turn
  static constexpr std::size_t parallel_minimum = std::size_t(128) << 10;  // smaller pieces: one thread
  static constexpr unsigned kind_count = 4;

  unsigned kinds = 0;  // the chosen hash_kind bits
  bool finished = false;
  std::uint32_t crc = 0;  // the CRC-32 so far (crc32_calculate's previous)
  md5_ctx md5;
  sha1_ctx sha1;
  sha256_ctx sha256;

  // shares[0] holds the kinds the calling thread hashes, shares[1 + n] those of workers[n].
  unsigned shares[kind_count] = {};
  std::vector<std::thread> workers;
  // Guarded by guard: the piece being hashed, its number (generation), the workers still on it
  // (pending), and whether the workers are to end.
  std::mutex guard;
  std::condition_variable wake, done;
  const std::uint8_t* piece = nullptr;
  std::size_t piece_size = 0;
  std::uint64_t generation = 0;
  std::size_t pending = 0;
  bool stopping = false;

  // Feeds size bytes at data to the hashes in share, slice by slice.
  void feed_share(unsigned share, const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += slice) {
      const std::uint8_t* part = data + at;
      std::size_t n = size - at < slice ? size - at : slice;
      if ((share & hash_crc32) != 0) crc = crc32_calculate(part, n, crc);
      feed_digests(share, part, n);
    }
  }

  void feed_each(unsigned digests, const std::uint8_t* data, std::size_t size) {
    if ((digests & hash_md5) != 0) md5_feed(&md5, data, size);
    if ((digests & hash_sha1) != 0) sha1_feed(&sha1, data, size);
    if ((digests & hash_sha256) != 0) sha256_feed(&sha256, data, size);
  }

  // The digests of share over size bytes. With more than one, their whole blocks are folded in turn,
  // one block of each at a time: each fold is one long chain of dependent steps, and the processor
  // runs the chains of neighbouring folds at once. The contexts of one share have taken the same
  // bytes, so they hold partial blocks of the same length.
  void feed_digests(unsigned share, const std::uint8_t* data, std::size_t size) {
    const unsigned digests = share & (hash_md5 | hash_sha1 | hash_sha256);
    if ((digests & (digests - 1)) == 0) {  // none or one
      feed_each(digests, data, size);
      return;
    }
    const std::uint32_t inlen = (digests & hash_md5) != 0 ? md5.inlen : sha1.inlen;
    const std::size_t head = inlen == 0 ? 0 : 64 - inlen < size ? 64 - inlen : size;
    feed_each(digests, data, head);
    data += head;
    size -= head;
    const std::size_t blocks = size / 64;
    if (blocks != 0) {
      const block_hash_function sha1_fold = sha1_blocks_dispatch::chosen();
      const block_hash_function sha256_fold = sha256_blocks_dispatch::chosen();
      for (std::size_t n = 0; n < blocks; n++) {
        const std::uint8_t* block = data + 64 * n;
        if ((digests & hash_md5) != 0) md5_blocks(md5.h, block, 1);
        if ((digests & hash_sha1) != 0) sha1_fold(sha1.h, block, 1);
        if ((digests & hash_sha256) != 0) sha256_fold(sha256.h, block, 1);
      }
      // Only the contexts of this share: the others may be another thread's.
      if ((digests & hash_md5) != 0) md5.len += 64 * blocks;
      if ((digests & hash_sha1) != 0) sha1.len += 64 * blocks;
      if ((digests & hash_sha256) != 0) sha256.len += 64 * blocks;
    }
    feed_each(digests, data + 64 * blocks, size - 64 * blocks);
  }

  // The time one byte takes, roughly, on the paths this processor runs: for sharing the work.
  static unsigned cost(unsigned kind) {
    switch (kind) {
      case hash_crc32: return 1;
      case hash_md5: return 20;
      case hash_sha1: return sha1_best() == sha1_path::ni ? 8 : sha1_best() == sha1_path::ssse3 ? 13 : 16;
      default: return sha256_best() == sha256_path::portable ? 40 : 10;
    }
  }

  // Deals the chosen kinds to at most wanted threads, the costliest first, each to the least loaded
  // thread: fills shares and returns how many threads have a share (at least 1).
  static std::size_t plan(unsigned kinds, std::size_t wanted, unsigned* shares) {
    unsigned order[kind_count];
    unsigned chosen = 0;
    for (unsigned kind = 1; kind < (1u << kind_count); kind <<= 1) {
      if ((kinds & kind) != 0) order[chosen++] = kind;
    }
    for (unsigned i = 1; i < chosen; i++) {
      for (unsigned j = i; j > 0 && cost(order[j]) > cost(order[j - 1]); j--)
        std::swap(order[j], order[j - 1]);
    }
    std::size_t count = wanted < chosen ? wanted : chosen;
    if (count == 0) count = 1;
    unsigned load[kind_count] = {};
    for (std::size_t t = 0; t < kind_count; t++) shares[t] = 0;
    for (unsigned i = 0; i < chosen; i++) {
      std::size_t least = 0;
      for (std::size_t t = 1; t < count; t++) {
        if (load[t] < load[least]) least = t;
      }
      shares[least] |= order[i];
      load[least] += cost(order[i]);
    }
    return count;
  }

  void work(std::size_t index) {
    std::uint64_t seen = 0;
    for (;;) {
      std::unique_lock<std::mutex> lock(guard);
      wake.wait(lock, [&] { return stopping || generation != seen; });
      if (stopping) return;
      seen = generation;
      const std::uint8_t* data = piece;
      std::size_t size = piece_size;
      unsigned share = shares[index + 1];
      lock.unlock();
      feed_share(share, data, size);
      lock.lock();
      if (--pending == 0) done.notify_one();
    }
  }

  hash_set_state() = default;
  hash_set_state(const hash_set_state&) = delete;
  hash_set_state& operator=(const hash_set_state&) = delete;
  ~hash_set_state() { stop_workers(); }

  void start_workers(std::size_t wanted) {
    std::size_t count = plan(kinds, wanted, shares);
    workers.reserve(count - 1);
    for (std::size_t n = 1; n < count; n++) {
      try {
        workers.emplace_back([this, n] { work(n - 1); });
      } catch (const std::system_error&) {
        break;  // fewer threads then
      }
    }
    // Dealt again over the threads there are; the workers read their share only for a piece, after
    // the guard has published it.
    if (workers.size() + 1 != count) plan(kinds, workers.size() + 1, shares);
  }

  void stop_workers() {
    {
      std::lock_guard<std::mutex> lock(guard);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
  }

  void feed(const std::uint8_t* data, std::size_t size) {
    if (workers.empty() || size < parallel_minimum) {
      feed_share(kinds, data, size);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(guard);
      piece = data;
      piece_size = size;
      pending = workers.size();
      generation++;
    }
    wake.notify_all();
    feed_share(shares[0], data, size);
    std::unique_lock<std::mutex> lock(guard);
    done.wait(lock, [&] { return pending == 0; });
  }

  void finish() {
    stop_workers();
    if ((kinds & hash_md5) != 0) md5_finish(&md5);
    if ((kinds & hash_sha1) != 0) sha1_finish(&sha1);
    if ((kinds & hash_sha256) != 0) sha256_finish(&sha256);
    finished = true;
  }
};

}  // namespace detail

class hash_set {
 public:
  // Chooses the hashes (hash_kind bits; others are ignored) and the threads that may share them.
  explicit hash_set(unsigned kinds, int threads = 1) : state_(new detail::hash_set_state) {
    state_->kinds = kinds & (hash_crc32 | hash_md5 | hash_sha1 | hash_sha256);
    md5_start(&state_->md5);
    sha1_start(&state_->sha1);
    sha256_start(&state_->sha256);
    if (threads > 1) state_->start_workers(static_cast<std::size_t>(threads));
  }
  hash_set(hash_set&&) noexcept = default;
  hash_set& operator=(hash_set&&) noexcept = default;
  hash_set(const hash_set&) = delete;
  hash_set& operator=(const hash_set&) = delete;

  // Hashes the next size bytes at data (null only when size is 0); nothing after finish().
  void feed(const void* data, std::size_t size) {
    if (!state_ || state_->finished || size == 0) return;
    state_->feed(static_cast<const std::uint8_t*>(data), size);
  }

  // Ends the message and makes the results available; a second call does nothing.
  void finish() {
    if (state_ && !state_->finished) state_->finish();
  }

  bool finished() const { return state_ && state_->finished; }

  // The chosen kinds (0 for a moved-from set).
  unsigned kinds() const { return state_ ? state_->kinds : 0u; }

  // The results: 0 or the empty text before finish() and for a kind not chosen.
  std::uint32_t crc32() const { return ready(hash_crc32) ? state_->crc : 0u; }
  string md5() const { return ready(hash_md5) ? md5_hex(&state_->md5) : string(""); }
  string sha1() const { return ready(hash_sha1) ? sha1_hex(&state_->sha1) : string(""); }
  string sha256() const { return ready(hash_sha256) ? sha256_hex(&state_->sha256) : string(""); }

 private:
  bool ready(unsigned kind) const { return finished() && (state_->kinds & kind) != 0; }

  std::unique_ptr<detail::hash_set_state> state_;
};

// Feeds h the whole file filename and finishes it; see the opening comment.
[[nodiscard]] inline bool hash_file(const string& filename, hash_set& h) {
  file_reader file;
  if (h.finished() || !file.open(filename)) return false;
  constexpr std::size_t piece = std::size_t(1) << 20;
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
  while (const std::size_t n = file.read(buffer.get(), piece)) h.feed(buffer.get(), n);
  if (file.failed()) return false;
  h.finish();
  return true;
}

VOST_NAMESPACE_END

#endif
