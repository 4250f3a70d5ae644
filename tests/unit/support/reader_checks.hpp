// tests/unit/support/reader_checks.hpp - checks every reader of outside bytes shares
// exact_copy() puts bytes in a heap array of exactly their size, so a read one byte past the end
// is a heap overflow that AddressSanitizer (and valgrind) reports instead of a stray stack or
// vector byte. expect_each_prefix() runs a reader over every proper prefix of a whole input (each
// in its own exact-size copy) and compares the status with what the caller expects at that
// length. read_exact() runs a reader once over an exact-size copy; read_exact_untouched_on_failure()
// also states that a failing reader left its output as it was. same_bytes() and the canary fill
// let a test state that bytes were not touched. expect_distinct_messages() checks a reader's
// message function over its whole status enumeration. row_named() picks a row of a table of
// named cases by its name, so that a test of some rows does not depend on their order.
#ifndef VOST_TESTS_SUPPORT_READER_CHECKS_HPP
#define VOST_TESTS_SUPPORT_READER_CHECKS_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace vost_test {

// Bytes in a new[] array of exactly their size (one byte for an empty input, never read, so the
// pointer is not null).
struct exact_bytes {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  const std::uint8_t* data() const { return bytes.get(); }
};

inline exact_bytes exact_copy(const std::uint8_t* data, std::size_t size) {
  exact_bytes e;
  e.bytes.reset(new std::uint8_t[size ? size : 1]);
  e.size = size;
  if (size) std::memcpy(e.bytes.get(), data, size);
  return e;
}

inline exact_bytes exact_copy(const std::vector<std::uint8_t>& v) { return exact_copy(v.data(), v.size()); }

// For n = 0 .. whole.size() - 1: read(data, n) over an exact copy of the first n bytes must give
// expected(n). Read returns a status comparable with ==; Expected maps a length to that status.
// Stops at the first length that differs, naming it, so a broken reader prints one line.
template <class Read, class Expected>
void expect_each_prefix(const std::vector<std::uint8_t>& whole, Read read, Expected expected) {
  for (std::size_t n = 0; n < whole.size(); n++) {
    exact_bytes part = exact_copy(whole.data(), n);
    const auto got = read(part.data(), n);
    const auto want = expected(n);
    if (got != want) {
      ADD_FAILURE() << "prefix of " << n << " of " << whole.size() << " bytes: status " << int(got)
                    << ", expected " << int(want);
      return;
    }
  }
}

// read(data, size) over an exact-size copy of input; what it returns (a status).
template <class Read> auto read_exact(const std::vector<std::uint8_t>& input, Read read) {
  const exact_bytes in = exact_copy(input);
  return read(in.data(), in.size);
}

// read_exact(), and when the status is not ok, facts() - what the caller sees of the output: a
// tuple of its pointer, sizes and fields, comparable with == - must give what it gave before the
// call: a reader that fails leaves what it was given untouched.
template <class Read, class Facts>
auto read_exact_untouched_on_failure(const std::vector<std::uint8_t>& input, Read read, Facts facts) {
  const auto before = facts();
  const auto status = read_exact(input, read);
  if (status != std::decay_t<decltype(status)>::ok) {
    EXPECT_TRUE(facts() == before) << "status " << int(status) << " changed the output";
  }
  return status;
}

// message(s) for every status from ok (0) to last: "ok" for ok, else a text that is not empty and
// that no other status has; "unknown status" for a value past the enumeration.
template <class Status, class Message> void expect_distinct_messages(Status last, Message message) {
  std::vector<std::string> seen;
  for (int s = 0; s <= static_cast<int>(last); s++) {
    const std::string text = message(static_cast<Status>(s));
    EXPECT_FALSE(text.empty()) << s;
    for (const std::string& other : seen) EXPECT_NE(text, other) << s;
    seen.push_back(text);
  }
  EXPECT_EQ(seen.front(), "ok");
  EXPECT_STREQ(message(static_cast<Status>(static_cast<int>(last) + 1)), "unknown status");
}

// The row of table (rows with a name field) called name; the test fails when there is none, and
// the first row is returned in its place.
template <class Table> const auto& row_named(const Table& table, const std::string& name) {
  for (const auto& row : table)
    if (row.name == name) return row;
  ADD_FAILURE() << "no row named " << name;
  return *std::begin(table);
}

// A byte value no reader writes by accident, to fill outputs whose bytes must stay as they were.
constexpr std::uint8_t canary = 0xa5;

inline bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
  return size == 0 || std::memcmp(a, b, size) == 0;
}

}  // namespace vost_test

#endif
