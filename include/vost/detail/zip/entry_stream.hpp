// vost/detail/zip/entry_stream.hpp - one ZIP entry's data decoded in pieces, in fixed memory
// zip_entry_stream reads the compressed bytes of one entry (data[offset .. offset + packed) of the
// archive) from memory, or from a file through a positioned-read function on its own descriptor,
// and turns them into the entry's bytes: copied for method 0, decoded for method 8, never more
// than the stated size, with their CRC-32 (through the function it is given, so this header needs
// no public one). read() says how it stopped:
//   more       n bytes were written; there may be more
//   end        the entry's stated size was reached, its data ended there and the CRC-32 matched
//   bad_crc    the same, but the CRC-32 differs from the stated one
//   truncated  the compressed bytes ran out (or the file ended) inside the data, or a stored block's
//              LEN/NLEN disagree (puff's 2, as extract() reports it)
//   bad_data   the DEFLATE stream failed
//   bad_size   the stream ended short of the stated size, or goes on past it (that byte is not
//              handed out)
// Memory: the decoder's state (about 140 KiB) for method 8 and, from a file, a 64 KiB buffer, both
// released (with the descriptor) once the data ended or failed.
// Internal to vost.
#ifndef VOST_DETAIL_ZIP_ENTRY_STREAM_HPP
#define VOST_DETAIL_ZIP_ENTRY_STREAM_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/descriptor.hpp"
#include "vost/detail/inflate/state.hpp"
#include "vost/detail/inflate/stream.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

VOST_NAMESPACE_BEGIN
namespace detail {

enum class zip_entry_stop { more, end, bad_crc, truncated, bad_data, bad_size };

// Reads length bytes at offset of the descriptor (read_at()); the count read, short at the end or on an
// error.
using zip_read_function = std::size_t (*)(int, std::uint8_t*, std::size_t, std::uint64_t);
// Continues a CRC-32 (crc32_calculate()).
using zip_crc_function = std::uint32_t (*)(const void*, std::size_t, std::uint32_t);

struct zip_entry_stream {
  static constexpr std::size_t buffer_size = 65536;

  const std::uint8_t* memory = nullptr;  // the archive in memory, or null for a file
  owned_descriptor descriptor;           // the file's own, for a file
  zip_read_function read_at = nullptr;
  zip_crc_function crc_of = nullptr;
  std::uint32_t crc = 0, stated_crc = 0;  // of the bytes handed out; the central directory's
  bool ended = false;                     // the end was reached (and the CRC compared)
  std::uint64_t offset = 0;               // of the next compressed byte not yet taken in
  std::uint64_t packed_left = 0;
  std::uint64_t size = 0, produced = 0;  // stated size, bytes handed out
  bool stored = true;
  std::unique_ptr<inflate_stream_state> inflate;
  std::unique_ptr<std::uint8_t[]> buffer;  // for a file
  const std::uint8_t* in = nullptr;        // in[in_pos .. in_size): compressed bytes taken in, not decoded
  std::size_t in_pos = 0, in_size = 0;

  // Back to no entry: the descriptor closed, the buffers released, the counts 0.
  void close() {
    descriptor.reset();
    memory = nullptr;
    in = nullptr;
    in_pos = in_size = 0;
    packed_left = size = produced = 0;
    crc = stated_crc = 0;
    ended = false;
    buffer.reset();
    inflate.reset();
  }

  // Starts on the entry whose compressed bytes are at offset_ (packed_ of them), from memory
  // (memory_ not null) or from descriptor_ (taken over) through read_at_, to give size_ bytes
  // whose CRC-32 is crc_.
  void start(const std::uint8_t* memory_, int descriptor_, zip_read_function read_at_,
             zip_crc_function crc_of_, std::uint64_t offset_, std::uint64_t packed_, std::uint64_t size_,
             std::uint32_t crc_, bool stored_) {
    close();
    memory = memory_;
    descriptor = owned_descriptor(descriptor_);
    read_at = read_at_;
    crc_of = crc_of_;
    stated_crc = crc_;
    offset = offset_;
    packed_left = packed_;
    size = size_;
    stored = stored_;
    if (!memory) buffer.reset(new std::uint8_t[buffer_size]);
    if (!stored) inflate.reset(new inflate_stream_state);
  }

  // Takes in more compressed bytes once the last ones are used; false when none are left or the
  // file gave fewer than it should.
  bool take_in() {
    if (packed_left == 0) return false;
    if (memory) {
      const std::uint64_t most = static_cast<std::size_t>(-1);
      in_size = static_cast<std::size_t>(packed_left < most ? packed_left : most);
      in = memory + offset;
    } else {
      in_size = static_cast<std::size_t>(packed_left < buffer_size ? packed_left : buffer_size);
      if (read_at(descriptor.fd, buffer.get(), in_size, offset) != in_size) {
        packed_left = 0;
        in_size = 0;
        return false;
      }
      in = buffer.get();
    }
    in_pos = 0;
    offset += in_size;
    packed_left -= in_size;
    return true;
  }

  // Writes up to n of the entry's next bytes to out; *written says how many.
  zip_entry_stop read(std::uint8_t* out, std::size_t n, std::size_t* written) {
    *written = 0;
    if (ended) return zip_entry_stop::end;
    std::size_t done = 0;
    zip_entry_stop stop = zip_entry_stop::more;
    // Once the stated size is reached, on to the end of the data (a stream must end there).
    while (stop == zip_entry_stop::more && (done < n || produced == size))
      stop = stored ? copy(out, n, done) : decode(out, n, done);
    *written = done;
    if (done != 0) crc = crc_of(out, done, crc);
    if (stop == zip_entry_stop::more) return stop;
    if (stop == zip_entry_stop::end && crc != stated_crc) stop = zip_entry_stop::bad_crc;
    const std::uint64_t handed_out = produced;
    const std::uint32_t crc_ = crc;
    close();  // the descriptor and the memory go at once; the counts stay
    produced = handed_out;
    crc = crc_;
    ended = stop == zip_entry_stop::end;
    return stop;
  }

 private:
  zip_entry_stop copy(std::uint8_t* out, std::size_t n, std::size_t& done) {
    if (produced == size) return zip_entry_stop::end;
    if (in_pos == in_size && !take_in()) return zip_entry_stop::truncated;
    std::size_t k = in_size - in_pos;
    if (k > n - done) k = n - done;
    std::memcpy(out + done, in + in_pos, k);
    in_pos += k;
    done += k;
    produced += k;
    return zip_entry_stop::more;
  }

  zip_entry_stop decode(std::uint8_t* out, std::size_t n, std::size_t& done) {
    std::uint8_t probe = 0;  // room for one byte past the stated size, which is never handed out
    const std::uint64_t left = size - produced;
    std::size_t room = n - done;
    if (room > left) room = static_cast<std::size_t>(left);
    std::uint8_t* to = room ? out + done : &probe;
    const std::size_t capacity = room ? room : 1;
    std::size_t consumed = 0, made = 0;
    const inflate_stop s = inflate->run(in + in_pos, in_size - in_pos, to, capacity, consumed, made);
    in_pos += consumed;
    if (room == 0 && made != 0) return zip_entry_stop::bad_size;
    done += made;
    produced += made;
    switch (s) {
      case inflate_stop::done: return produced == size ? zip_entry_stop::end : zip_entry_stop::bad_size;
      case inflate_stop::bad_data:
        return inflate->code == puff::input_short ? zip_entry_stop::truncated : zip_entry_stop::bad_data;
      case inflate_stop::more_input: return take_in() ? zip_entry_stop::more : zip_entry_stop::truncated;
      case inflate_stop::more_output: return zip_entry_stop::more;
    }
    return zip_entry_stop::bad_data;
  }
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
