// Fuzzes hash_set fed in pieces: the first byte seeds the piece sizes; the second chooses the kinds
// (its low four bits) and, with its top bit, a long message: the rest of the input repeated to at
// least 300 KiB and cut into pieces of up to 256 KiB, so that the other threads join in; the rest is
// the message. Properties: no access outside the message (an exact-size heap copy); on one thread
// and on three, every chosen result equals zlib's CRC-32 and OpenSSL's MD5, SHA-1 and SHA-256 of the
// whole message, a kind not chosen gives 0 or the empty text, and nothing is given before finish().
#include <vost/hash_set.hpp>

#include <openssl/evp.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Whether text is OpenSSL's digest md of the message, in lower-case hexadecimal.
bool same_digest(const vost::string& text, const EVP_MD* md, const std::uint8_t* m, std::size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  check(EVP_Digest(m, length, digest, &size, md, nullptr) == 1);
  if (std::strlen(text.data) != 2 * size) return false;
  for (unsigned n = 0; n < size; n++) {
    if (text.data[2 * n] != "0123456789abcdef"[digest[n] >> 4]) return false;
    if (text.data[2 * n + 1] != "0123456789abcdef"[digest[n] & 15]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t seed = data[0];
  const unsigned kinds = data[1] & 15u;
  const bool long_message = (data[1] & 0x80) != 0 && size > 2;
  const std::size_t largest = long_message ? std::size_t(256) << 10 : 200;
  std::size_t length = size - 2;
  if (long_message) length = ((std::size_t(300) << 10) / length + 1) * length;
  std::unique_ptr<std::uint8_t[]> message(new std::uint8_t[length]);
  for (std::size_t at = 0; at < length; at += size - 2) std::memcpy(message.get() + at, data + 2, size - 2);
  const std::uint8_t* m = message.get();

  for (int threads : {1, 3}) {
    vost::hash_set set(kinds, threads);
    std::uint32_t state = seed;
    for (std::size_t at = 0; at < length;) {
      state = state * 1103515245u + 12345u;
      std::size_t piece = (state >> 4) % (largest + 1);  // empty ones included
      if (piece > length - at) piece = length - at;
      set.feed(m + at, piece);
      at += piece;
    }
    check(!set.finished() && set.crc32() == 0 && set.md5().data[0] == '\0');
    set.finish();
    check(set.finished() && set.kinds() == kinds);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, m, length));
    check(set.crc32() == ((kinds & vost::hash_crc32) != 0 ? crc : 0u));
    check((kinds & vost::hash_md5) != 0 ? same_digest(set.md5(), EVP_md5(), m, length)
                                        : set.md5().data[0] == 0);
    check((kinds & vost::hash_sha1) != 0 ? same_digest(set.sha1(), EVP_sha1(), m, length)
                                         : set.sha1().data[0] == 0);
    check((kinds & vost::hash_sha256) != 0 ? same_digest(set.sha256(), EVP_sha256(), m, length)
                                           : set.sha256().data[0] == 0);
  }
  return 0;
}
