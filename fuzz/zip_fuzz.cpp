// Fuzzes the ZIP reader from memory: the input, copied to an exact-size heap buffer so sanitizers
// see any read past it, is opened as an archive, and every entry is extracted with a small limit.
// Properties: only the documented statuses; after a failed open, no entries; every extract either
// gives ok with exactly the entry's stated size, or null data and size 0; ok only for a stored or
// deflated, unencrypted entry within the limit; extracting again, into a byte_buffer, gives the
// same status and bytes; reading the entry through open_entry() and a zip_entry_reader in random
// pieces gives the same status (open_entry()'s own for a check before the data, the reader's at
// the end for the data; any once extract() found the entry over the limit, which the reader does
// not have) and, on ok, the same bytes, with produced() and crc32() those of the bytes handed out
// and never more than the stated size; and, under a sanitizer, no allocation while extracting larger than the
// limit plus the decoder's slack (in memory nothing else is allocated); and at most one entry per 46 input
// bytes (the size of a central directory entry), which is what bounds open()'s own memory.
#include <vost/byte_buffer.hpp>
#include <vost/crc32.hpp>
#include <vost/zip.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "allocation_watch.hpp"

namespace {

using vost::zip_status;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint64_t limit = 1 << 16;

// Either form of extract(): (data, size) or a byte_buffer.
template <class... Out> zip_status extract_watched(const vost::zip& z, unsigned i, Out&... out) {
  largest = 0;
  armed = true;
  zip_status s = z.extract(i, out..., limit);
  armed = false;
#ifdef VOST_FUZZ_HOOKS
  check(largest <= limit + vost::detail::inflate_slack);
#endif
  return s;
}

// Reads entry i of z through a zip_entry_reader in pieces of random lengths (at most most bytes
// in all, entries over the limit can be long) and checks it against extract()'s status s and
// bytes out[0 .. length).
void check_reader(const vost::zip& z, unsigned i, zip_status s, const std::uint8_t* out, std::size_t length,
                  std::mt19937& rng) {
  constexpr std::size_t most = 4 * limit;
  vost::zip_entry_reader reader;
  const zip_status opened = z.open_entry(i, reader);
  check(reader.status() == opened);
  if (opened != zip_status::ok) {
    check(opened == s || s == zip_status::too_large);
    check(reader.read(nullptr, 0) == 0 && reader.produced() == 0 && !reader.finished());
    return;
  }
  const std::size_t piece_most = std::size_t(1) << (rng() % 17);
  std::vector<std::uint8_t> got;
  for (;;) {
    const std::size_t n = 1 + rng() % piece_most;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[n]);  // exact size
    const std::size_t k = reader.read(piece.get(), n);
    check(k <= n);
    got.insert(got.end(), piece.get(), piece.get() + k);
    if (k < n || got.size() > most) break;  // a full piece may end the data, its failure shown at once
  }
  const vost::zip_entry& e = z.entries[i];
  check(got.size() <= e.size && reader.produced() == got.size());
  check(reader.crc32() == vost::crc32_calculate(got.data(), got.size()));
  if (got.size() > most) return;
  check(reader.finished() == (reader.status() == zip_status::ok));
  if (s == zip_status::too_large) return;
  check(reader.status() == s);
  if (s == zip_status::ok)
    check(got.size() == length && (length == 0 || std::memcmp(got.data(), out, length) == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef VOST_FUZZ_HOOKS
  check(hooks != 0);
#endif
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(in.get(), data, size);
  vost::zip z;
  zip_status opened = z.open(size ? in.get() : nullptr, size);
  check(opened == zip_status::ok || opened == zip_status::not_zip || opened == zip_status::truncated ||
        opened == zip_status::bad_header || opened == zip_status::unsupported ||
        opened == zip_status::too_large);
  if (opened != zip_status::ok) {
    check(z.entries.size() == 0);
    return 0;
  }
  check(std::uint64_t(z.entries.size()) * 46 <= size);
  std::mt19937 rng(static_cast<std::uint32_t>(size));
  for (unsigned i = 0; i <= z.entries.size(); i++) {
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(1);
    std::size_t length = 7;
    zip_status s = extract_watched(z, i, out, length);
    std::unique_ptr<std::uint8_t[]> owner(out);
    check(static_cast<unsigned>(s) <= static_cast<unsigned>(zip_status::not_found));
    if (i == z.entries.size()) {
      check(s == zip_status::not_found && out == nullptr && length == 0);
      vost::zip_entry_reader none;
      check(z.open_entry(i, none) == zip_status::not_found && none.read(out, 1) == 0);
      break;
    }
    const vost::zip_entry& e = z.entries[i];
    if (s != zip_status::ok) {
      check(out == nullptr && length == 0);
    } else {
      check(length == e.size && e.size <= limit && !e.encrypted && (e.method == 0 || e.method == 8));
      check(out != nullptr || length == 0);
    }
    vost::byte_buffer again;
    check(extract_watched(z, i, again) == s);
    check(again.size() == length && (length == 0 || std::memcmp(out, again.data(), length) == 0));
    check_reader(z, i, s, out, length, rng);
  }
  return 0;
}
