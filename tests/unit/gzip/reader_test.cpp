#include <vost/gzip.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "support/allocation_count.hpp"
#include "support/bit_writer.hpp"
#include "support/reader_checks.hpp"
#include "support/temp_dir.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost_test::bytes;

enum : std::uint8_t { FTEXT = 0x01, FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10 };

using status = vost::gzip::status;

void put32(bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
bytes join(std::initializer_list<bytes> parts) {
  bytes b;
  for (const bytes& part : parts) b.insert(b.end(), part.begin(), part.end());
  return b;
}

// A member assembled by hand: 10-byte header with flags, the optional-field bytes as given,
// the compressed bytes, then CRC32 and ISIZE.
bytes member(std::uint8_t flags, const bytes& fields, const bytes& stream, std::uint32_t crc,
             std::uint32_t isize, std::uint8_t cm = 8) {
  // Sized first and copied into, not grown by insert: g++ -O3 warns (-Warray-bounds) about a
  // path of vector::insert on a vector whose size it knows, although the path cannot run.
  const std::uint8_t header[10] = {0x1f, 0x8b, cm, flags, 0, 0, 0, 0, 0, 3};
  bytes b(sizeof header + fields.size() + stream.size());
  std::copy(header, header + sizeof header, b.data());
  std::copy(fields.begin(), fields.end(), b.data() + sizeof header);
  std::copy(stream.begin(), stream.end(), b.data() + sizeof header + fields.size());
  put32(b, crc);
  put32(b, isize);
  return b;
}

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }
std::uint32_t crc_of(const bytes& b) {
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// Decompresses from an exact-size heap copy, so that any read outside the input shows.
// The optional header fields chosen by the four low bits of combo: extra, name, comment, header CRC.
vost_test::gzip_fields optional_fields(int combo) {
  vost_test::gzip_fields fields;
  if (combo & 1) fields.extra = {'A', 'B', 3, 0, 1, 2, 3};
  if (combo & 2) fields.name = "name.txt";
  if (combo & 4) fields.comment = "a comment";
  fields.hcrc = (combo & 8) != 0;
  return fields;
}

bool decompress_exact(vost::gzip& g, const bytes& in) {
  return vost_test::read_exact(in, [&](const std::uint8_t* data, std::size_t size) {
    return g.decompress(data, static_cast<unsigned>(size));
  });
}

// ---- the overload sets ----
// Bytes and a length of any integer type pick the in-memory readers; a file name is text (a path
// included), and nothing else converts to one: g.extract(42) does not compile.

template <typename N, typename = void> struct extracts_bytes : std::false_type {};
template <typename N> struct extracts_bytes<N, std::void_t<decltype(std::declval<vost::gzip&>().extract(
                                                   std::declval<const std::uint8_t*>(), std::declval<N>()))>>
    : std::true_type {};
template <typename N, typename = void> struct decompresses_bytes : std::false_type {};
template <typename N>
struct decompresses_bytes<N, std::void_t<decltype(std::declval<vost::gzip&>().decompress(
                                 std::declval<std::uint8_t*>(), std::declval<N>()))>> : std::true_type {};
template <typename T, typename = void> struct extracts_file : std::false_type {};
template <typename T>
struct extracts_file<T, std::void_t<decltype(std::declval<vost::gzip&>().extract(std::declval<T>()))>>
    : std::true_type {};

template <typename... N>
constexpr bool every_length = ((extracts_bytes<N>::value && decompresses_bytes<N>::value) && ...);
template <typename... T> constexpr bool no_file_name = (!extracts_file<T>::value && ...);
static_assert(
    every_length<bool, char, signed char, unsigned char, wchar_t, char16_t, char32_t, short, unsigned short,
                 int, unsigned, long, unsigned long, long long, unsigned long long>);
static_assert(no_file_name<bool, char, int, unsigned, long, unsigned long long, double, const std::uint8_t*>);
static_assert(extracts_file<const char*>::value && extracts_file<std::string>::value &&
              extracts_file<vost::string>::value && extracts_file<std::filesystem::path>::value);

TEST(gzip, decodes_zlib_members_from_memory_and_file) {
  vost_test::temp_dir dir;
  for (const auto& sample : vost_test::sample_buffers()) {
    for (int level : {0, 1, 9}) {
      SCOPED_TRACE(sample.name + " level " + std::to_string(level));
      vost_test::gzip_fields fields;
      fields.name = "sample.bin";
      bytes gz = vost_test::gzip_member(sample.data, fields, level);

      vost::gzip g;
      ASSERT_TRUE(decompress_exact(g, gz));
      EXPECT_EQ(g.size, sample.data.size());
      EXPECT_EQ(bytes(g.data, g.data + g.size), sample.data);
      EXPECT_STREQ(g.filename.data, "sample.bin");

      vost::gzip from_file;
      ASSERT_TRUE(from_file.decompress(dir.put("sample.gz", gz).c_str()));
      EXPECT_EQ(bytes(from_file.data, from_file.data + from_file.size), sample.data);
      EXPECT_STREQ(from_file.filename.data, "sample.bin");
      vost::gzip from_path;
      ASSERT_EQ(from_path.extract(dir.path / "sample.gz"), status::ok);
      EXPECT_EQ(bytes(from_path.data, from_path.data + from_path.size), sample.data);
    }
  }
}

TEST(gzip, skips_every_combination_of_optional_fields) {
  bytes text = text_bytes("optional fields come in the order extra, name, comment, header crc");
  for (int combo = 0; combo < 16; combo++) {
    SCOPED_TRACE(combo);
    vost_test::gzip_fields fields = optional_fields(combo);
    vost::gzip g;
    g.filename = vost::string("left over");
    ASSERT_TRUE(decompress_exact(g, vost_test::gzip_member(text, fields)));
    EXPECT_EQ(bytes(g.data, g.data + g.size), text);
    EXPECT_STREQ(g.filename.data, (combo & 2) ? "name.txt" : "");  // reset when there is no name
  }
}

TEST(gzip, reads_the_name_stored_by_the_gzip_command) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip command";
  vost_test::temp_dir dir;
  bytes text = vost_test::sample_buffers()[2].data;
  dir.put("stored-name.txt", text);
  std::string command =
      "cd '" + dir.path.string() + "' && gzip -N -9 stored-name.txt && mv stored-name.txt.gz other.gz";
  ASSERT_EQ(std::system(command.c_str()), 0);
  vost::gzip g;
  ASSERT_TRUE(g.decompress((dir / "other.gz").c_str()));
  EXPECT_STREQ(g.filename.data, "stored-name.txt");
  EXPECT_EQ(bytes(g.data, g.data + g.size), text);
}

TEST(gzip, name_of_4095_bytes_fits_4096_does_not) {
  bytes stream = vost_test::deflate_raw(text_bytes("hi"));
  for (std::size_t length : {0u, 5u, 4095u, 4096u, 5000u}) {
    SCOPED_TRACE(length);
    bytes field(length, 'n');
    field.push_back(0);
    vost::gzip g;
    bool ok = decompress_exact(g, member(FNAME, field, stream, 0, 2));
    EXPECT_EQ(ok, length < 4096);
    EXPECT_EQ(g.filename.length(), length < 4096 ? length : 0u);
    EXPECT_EQ(g.data == nullptr, length >= 4096);
  }
}

TEST(gzip, every_truncation_of_a_member_is_refused_in_bounds) {
  vost_test::gzip_fields fields;
  fields.extra = {'x', 'y', 2, 0, 9, 9};
  fields.name = "cut.txt";
  fields.comment = "comment";
  fields.hcrc = true;
  bytes gz = vost_test::gzip_member(text_bytes("some text that is cut at every length, some text"), fields);
  for (std::size_t n = 0; n < gz.size(); n++) {
    bytes cut(gz.begin(), gz.begin() + static_cast<long>(n));
    // The last four bytes of a cut are taken as ISIZE and allocated (and zeroed after the failed
    // decode) by design; cuts that claim gigabytes cost seconds and take the same path as the
    // rest. Where the address space cannot hold a claim, bad_alloc is the documented refusal.
    if (n >= 4 && vost::detail::load_le32(cut.data() + n - 4) > (64u << 20)) continue;
    vost::gzip g;
    bool ok = true;
    try {
      ok = decompress_exact(g, cut);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    ASSERT_FALSE(ok) << n;
  }
  vost::gzip g;
  EXPECT_TRUE(decompress_exact(g, gz));
}

struct lying_case {
  const char* name;
  std::uint8_t flags;
  bytes fields;  // optional-field bytes; the member has a one-byte stream and the trailer after them
};
// Each field runs into the 8-byte trailer; in the input the trailer holds the only NUL or length.
const lying_case lying_cases[] = {
    {"xlen_past_the_end", FEXTRA, {0xff, 0xff}},
    {"xlen_into_the_trailer", FEXTRA, {2, 0}},
    {"xlen_cut", FEXTRA, {}},
    {"name_without_nul", FNAME, {'a', 'b'}},
    {"comment_without_nul", FCOMMENT, {'a', 'b'}},
    {"header_crc_cut", FHCRC, {}},
    {"name_then_comment_cut", FNAME | FCOMMENT, {'a', 0, 'c'}},
};

TEST(gzip, optional_fields_that_run_into_the_trailer_give_false) {
  for (const auto& c : lying_cases) {
    SCOPED_TRACE(c.name);
    bytes in = {0x1f, 0x8b, 8, c.flags, 0, 0, 0, 0, 0, 3};
    in.insert(in.end(), c.fields.begin(), c.fields.end());
    in.push_back('q');      // one byte before the trailer
    put32(in, 0x00000000);  // CRC32: holds NULs
    put32(in, 0x00000000);  // ISIZE
    vost::gzip g;
    EXPECT_FALSE(decompress_exact(g, in));
    EXPECT_EQ(g.data, nullptr);  // the header never passed
  }
}

TEST(gzip, header_edges) {
  bytes empty_block = {0x03, 0x00};  // final fixed block with only the end-of-block code
  vost::gzip g;
  bytes seventeen = member(0, {}, {}, 0, 0);
  seventeen.pop_back();
  EXPECT_FALSE(decompress_exact(g, seventeen));
  bytes bad_magic = member(0, {}, empty_block, 0, 0);
  bad_magic[1] = 0x8c;
  EXPECT_FALSE(decompress_exact(g, bad_magic));
  EXPECT_EQ(g.data, nullptr);

  // 18 bytes, no flags, no compressed bytes: the header passes, the decoder fails.
  EXPECT_FALSE(decompress_exact(g, member(0, {}, {}, 0, 7)));
  EXPECT_NE(g.data, nullptr);
  EXPECT_EQ(g.size, 7u);

  // A header CRC that ends right at the trailer leaves nothing to decode.
  EXPECT_FALSE(decompress_exact(g, member(FHCRC, {0x12, 0x34}, {}, 0, 0)));
  // So does an empty extra field: the header passed, so data holds ISIZE bytes.
  EXPECT_FALSE(decompress_exact(g, member(FEXTRA, {0, 0}, {}, 0, 5)));
  EXPECT_NE(g.data, nullptr);
  EXPECT_EQ(g.size, 5u);

  // CM, FTEXT, the reserved bits and the CRC32 are not checked.
  EXPECT_TRUE(decompress_exact(g, member(FTEXT | 0xe0, {}, empty_block, 0xdeadbeef, 0, 9)));
  EXPECT_EQ(g.size, 0u);
}

TEST(gzip, size_is_isize_and_undecoded_bytes_are_zero) {
  bytes text = text_bytes("twelve bytes");
  bytes stream = vost_test::deflate_raw(text);
  vost::gzip g;

  EXPECT_TRUE(decompress_exact(g, member(0, {}, stream, crc_of(text), 100000)));  // ISIZE larger
  ASSERT_EQ(g.size, 100000u);
  EXPECT_EQ(bytes(g.data, g.data + 12), text);
  EXPECT_EQ(bytes(g.data + 12, g.data + g.size), bytes(100000 - 12, 0));

  EXPECT_FALSE(decompress_exact(g, member(0, {}, stream, crc_of(text), 11)));  // ISIZE smaller
  EXPECT_EQ(g.size, 11u);
  EXPECT_EQ(bytes(g.data, g.data + 11), bytes(text.begin(), text.begin() + 11));  // what fitted

  // A distance past the start fails after two literals: they stay, the rest is zero.
  vost_test::bit_writer w;
  w.put(1, 1);  // BFINAL
  w.put(1, 2);  // BTYPE: fixed
  w.fixed_symbol('a');
  w.fixed_symbol('b');
  w.fixed_symbol(257);  // length 3
  w.fixed_distance(4);  // distance 5..6
  w.put(1, 1);          // extra bit: 6, more than the 2 bytes produced
  w.fixed_symbol(256);  // end of block
  EXPECT_FALSE(decompress_exact(g, member(0, {}, w.bytes, 0, 50)));
  ASSERT_EQ(g.size, 50u);
  bytes want(50, 0);
  want[0] = 'a';
  want[1] = 'b';
  EXPECT_EQ(bytes(g.data, g.data + g.size), want);

  EXPECT_TRUE(decompress_exact(g, member(0, {}, stream, crc_of(text), 12)));  // exactly full
  EXPECT_EQ(bytes(g.data, g.data + g.size), text);
}

// A member whose stream is cut short keeps the bytes decoded before the stop, as many as zlib
// decodes, with zeros after them up to ISIZE.
TEST(gzip, a_stream_that_stops_early_keeps_its_decoded_prefix) {
  bytes text;
  for (int i = 0; i < 4000; i++) {
    const std::string word = std::to_string(i * 7919 % 1009) + (i % 7 ? " " : "\n");
    text.insert(text.end(), word.begin(), word.end());
  }
  const bytes stream = vost_test::deflate_raw(text);
  for (std::size_t cut : {std::size_t(1), stream.size() / 3, stream.size() - 1}) {
    SCOPED_TRACE(cut);
    const bytes part(stream.begin(), stream.begin() + static_cast<long>(cut));
    vost::gzip g;
    EXPECT_FALSE(
        decompress_exact(g, member(0, {}, part, crc_of(text), static_cast<std::uint32_t>(text.size()))));
    ASSERT_EQ(g.size, text.size());
    const std::size_t kept = vost_test::zlib_decodable(part);
    if (cut == stream.size() / 3) {
      EXPECT_GT(kept, 0u);
    }
    EXPECT_EQ(bytes(g.data, g.data + kept), bytes(text.begin(), text.begin() + kept));
    EXPECT_EQ(bytes(g.data + kept, g.data + g.size), bytes(text.size() - kept, 0));
  }
}

TEST(gzip, only_the_first_member_is_decoded_with_the_last_isize) {
  bytes first = vost_test::gzip_member(text_bytes("first member"));
  bytes second = vost_test::gzip_member(text_bytes("the second member, longer"));
  bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  vost::gzip g;
  EXPECT_TRUE(decompress_exact(g, both));
  EXPECT_EQ(g.size, 25u);
  EXPECT_EQ(std::string(g.data, g.data + 12), "first member");
}

TEST(gzip, missing_file_leaves_the_object_as_it_was) {
  vost::gzip g;
  vost_test::gzip_fields fields;
  fields.name = "kept";
  ASSERT_TRUE(decompress_exact(g, vost_test::gzip_member(text_bytes("abc"), fields)));
  std::uint8_t* data = g.data;
  EXPECT_FALSE(g.decompress("/nonexistent/vost/file.gz"));
  EXPECT_EQ(g.data, data);
  EXPECT_EQ(g.size, 3u);
  EXPECT_STREQ(g.filename.data, "kept");

  vost::gzip moved(std::move(g));
  EXPECT_EQ(moved.data, data);
  EXPECT_STREQ(moved.filename.data, "kept");
  EXPECT_EQ(g.data, nullptr);
  EXPECT_STREQ(g.filename.data, "");
}

// ---- extract: every member, verified ----

// Extracts from an exact-size heap copy; checks the rule that failures hold no data.
status extract_checked(vost::gzip& g, const std::uint8_t* data, std::size_t size,
                       unsigned limit = 0xffffffffu) {
  const status s = g.extract(data, size, limit);
  if (s != status::ok && s != status::trailing_data) {
    EXPECT_EQ(g.data, nullptr);
    EXPECT_EQ(g.size, 0u);
  }
  return s;
}
status extract_exact(vost::gzip& g, const bytes& in, unsigned limit = 0xffffffffu) {
  return vost_test::read_exact(
      in, [&](const std::uint8_t* data, std::size_t size) { return extract_checked(g, data, size, limit); });
}
bytes output(const vost::gzip& g) { return g.data ? bytes(g.data, g.data + g.size) : bytes(); }

// A member with every optional field and a header CRC16; member(...) builds the broken ones.
bytes text_member(const std::string& text, const char* name = nullptr) {
  vost_test::gzip_fields fields;
  fields.name = name;
  return vost_test::gzip_member(text_bytes(text), fields);
}
bytes with_byte(bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}

struct extract_case {
  const char* name;
  bytes input;
  unsigned limit;
  status result;
  std::string output;  // data/size on ok and trailing_data
};

std::vector<extract_case> extract_cases() {
  const std::string a = "a: thirteen b", b = "b: the second member, forty-one bytes long";
  const bytes ma = text_member(a, "a.txt"), mb = text_member(b, "b.txt");
  const bytes empty_block = {0x03, 0x00};  // final fixed block with only the end-of-block code
  const bytes stream_a = vost_test::deflate_raw(text_bytes(a));
  const std::uint32_t crc_a = crc_of(text_bytes(a)), size_a = static_cast<std::uint32_t>(a.size());
  const unsigned all = 0xffffffffu;

  vost_test::gzip_fields every;
  every.extra = {'x', 'y', 2, 0, 1, 2};
  every.name = "every.txt";
  every.comment = "all four fields";
  every.hcrc = true;
  const bytes with_fields = vost_test::gzip_member(text_bytes(a), every);
  // The header CRC16 is the last two bytes before the stream: 10 + 2 + 6 + 10 + 16.
  const std::size_t hcrc_at = 10 + 2 + every.extra.size() + 10 + 16;

  vost_test::bit_writer type3;
  type3.put(1, 1);  // BFINAL
  type3.put(3, 2);  // BTYPE: reserved

  return {
      {"one_member", ma, all, status::ok, a},
      {"every_optional_field", with_fields, all, status::ok, a},
      {"empty_member", member(0, {}, empty_block, 0, 0), all, status::ok, ""},
      {"ftext_is_only_a_hint", member(FTEXT, {}, stream_a, crc_a, size_a), all, status::ok, a},
      {"small_then_large", join({ma, mb}), all, status::ok, a + b},
      {"large_then_small", join({mb, ma}), all, status::ok, b + a},
      {"three_with_an_empty_one", join({ma, member(0, {}, empty_block, 0, 0), mb}), all, status::ok, a + b},
      {"zero_padding", join({ma, bytes(100, 0)}), all, status::ok, a},
      {"one_zero_byte", join({ma, bytes(1, 0)}), all, status::ok, a},
      {"junk_after", join({ma, text_bytes("garbage")}), all, status::trailing_data, a},
      {"junk_after_padding", join({ma, bytes(10, 0), text_bytes("x")}), all, status::trailing_data, a},
      {"member_after_padding", join({ma, bytes(4, 0), mb}), all, status::trailing_data, a},
      {"magic_half", join({ma, mb, bytes{0x1f, 0x00}}), all, status::trailing_data, a + b},
      {"magic_cut", join({ma, bytes{0x1f}}), all, status::truncated, ""},
      {"second_header_cut", join({ma, bytes(mb.begin(), mb.begin() + 9)}), all, status::truncated, ""},
      {"empty_input", {}, all, status::not_gzip, ""},
      {"one_byte_of_magic", {0x1f}, all, status::truncated, ""},
      {"short_with_magic", bytes(ma.begin(), ma.begin() + 17), all, status::truncated, ""},
      {"short_without_magic", text_bytes("not gzip at all"), all, status::not_gzip, ""},
      {"wrong_magic", with_byte(ma, 1, 0x8c), all, status::not_gzip, ""},
      {"method_not_8", with_byte(ma, 2, 7), all, status::bad_header, ""},
      {"reserved_flag", with_byte(ma, 3, static_cast<std::uint8_t>(ma[3] | 0x20)), all, status::bad_header,
       ""},
      {"header_crc_wrong", with_byte(with_fields, hcrc_at, static_cast<std::uint8_t>(~with_fields[hcrc_at])),
       all, status::bad_header, ""},
      {"second_member_bad_header", join({ma, with_byte(mb, 2, 9)}), all, status::bad_header, ""},
      {"block_type_3", member(0, {}, type3.bytes, 0, 0), all, status::bad_data, ""},
      {"crc_wrong", member(0, {}, stream_a, crc_a ^ 1, size_a), all, status::bad_crc, ""},
      {"second_member_crc_wrong", join({ma, member(0, {}, stream_a, crc_a + 1, size_a)}), all,
       status::bad_crc, ""},
      {"isize_wrong", member(0, {}, stream_a, crc_a, size_a + 1), all, status::bad_size, ""},
      {"isize_claims_4_gib", member(0, {}, stream_a, crc_a, 0xffffffffu), all, status::bad_size, ""},
      {"zeroed_trailer", join({bytes(ma.begin(), ma.end() - 8), bytes(8, 0)}), all, status::bad_crc, ""},
      {"limit_met", join({ma, mb}), static_cast<unsigned>(a.size() + b.size()), status::ok, a + b},
      {"limit_exceeded_in_second", join({ma, mb}), static_cast<unsigned>(a.size() + b.size() - 1),
       status::too_large, ""},
      {"limit_exceeded_in_first", ma, static_cast<unsigned>(a.size() - 1), status::too_large, ""},
      {"limit_0_empty_member", member(0, {}, empty_block, 0, 0), 0, status::ok, ""},
  };
}

TEST(gzip_extract, every_status_from_crafted_members) {
  for (const extract_case& c : extract_cases()) {
    SCOPED_TRACE(c.name);
    vost::gzip g;
    EXPECT_EQ(extract_exact(g, c.input, c.limit), c.result)
        << vost::gzip::message(extract_exact(g, c.input, c.limit));
    EXPECT_EQ(output(g), text_bytes(c.output));
  }
}

TEST(gzip_extract, every_combination_of_optional_fields) {
  const std::string text = "each field, alone and with the others";
  for (int combo = 0; combo < 16; combo++) {
    SCOPED_TRACE(combo);
    vost_test::gzip_fields fields = optional_fields(combo);
    bytes gz = vost_test::gzip_member(text_bytes(text), fields);
    vost::gzip g;
    ASSERT_EQ(extract_exact(g, join({gz, gz})), status::ok);
    EXPECT_EQ(output(g), text_bytes(text + text));
    EXPECT_STREQ(g.filename.data, (combo & 2) ? "name.txt" : "");
  }
}

TEST(gzip_extract, keeps_the_first_members_name_and_replaces_earlier_results) {
  vost::gzip g;
  ASSERT_EQ(extract_exact(g, join({text_member("one", "first.txt"), text_member("two", "second.txt")})),
            status::ok);
  EXPECT_STREQ(g.filename.data, "first.txt");
  ASSERT_EQ(extract_exact(g, text_member("three")), status::ok);  // a member without a name
  EXPECT_STREQ(g.filename.data, "");
  EXPECT_EQ(output(g), text_bytes("three"));
  EXPECT_EQ(extract_exact(g, text_bytes("not a gzip file at all")), status::not_gzip);
  EXPECT_EQ(g.data, nullptr);
}

TEST(gzip_extract, keeps_a_name_of_any_length_where_the_reader_keeps_4095_bytes) {
  const std::string name(5000, 'n');
  const bytes gz = text_member("named", name.c_str());
  vost::gzip g;
  ASSERT_EQ(extract_exact(g, gz), status::ok);
  EXPECT_EQ(std::string(g.filename.data), name);
  vost::gzip_reader r;
  ASSERT_EQ(r.open(gz.data(), gz.size()), status::ok);
  EXPECT_EQ(std::string(r.current().name.data), name.substr(0, 4095));
}

TEST(gzip_extract, every_truncation_of_two_members) {
  const bytes first = text_member("the first member", "first"), second = text_member("and the second one");
  const bytes both = join({first, second});
  vost_test::expect_each_prefix(
      both,
      [](const std::uint8_t* data, std::size_t n) {
        vost::gzip g;
        return extract_checked(g, data, n);
      },
      [&](std::size_t n) {
        return n == 0 ? status::not_gzip : n == first.size() ? status::ok : status::truncated;
      });
}

TEST(gzip_extract, a_lying_isize_costs_what_the_input_can_produce) {
  // 25 bytes that claim 4 GiB: at most 1032 bytes per input byte may be allocated.
  bytes stream = vost_test::deflate_raw(text_bytes("hello"));
  bytes liar = member(0, {}, stream, crc_of(text_bytes("hello")), 0xffffffffu);
  vost::gzip g;
  unsigned long long before = vost_test::allocated_bytes();
  EXPECT_EQ(extract_exact(g, liar), status::bad_size);
  EXPECT_LE(vost_test::allocated_bytes() - before, 1032u * liar.size() + 1024);

  // A large honest member under a small limit: refused, with nothing past the limit allocated.
  bytes zeros(1 << 20, 0);
  bytes big = vost_test::gzip_member(zeros);
  before = vost_test::allocated_bytes();
  EXPECT_EQ(extract_exact(g, big, 4096), status::too_large);
  EXPECT_LE(vost_test::allocated_bytes() - before, 4096u + 1024 + big.size());  // the input copy
  before = vost_test::allocated_bytes();
  EXPECT_EQ(extract_exact(g, big, 1 << 20), status::ok);
  EXPECT_LE(vost_test::allocated_bytes() - before, (1u << 20) + 1024 + big.size());
  EXPECT_EQ(output(g), zeros);
}

TEST(gzip_extract, a_wrong_guess_is_measured_and_decoded_again) {
  // ISIZE of the last member guesses the first member's size: too small, then too large.
  bytes large = vost_test::sample_buffers()[2].data, small = text_bytes("small");
  for (const auto& order : {join({large, small}), join({small, large})}) {
    bytes gz = order == join({large, small})
                   ? join({vost_test::gzip_member(large), vost_test::gzip_member(small)})
                   : join({vost_test::gzip_member(small), vost_test::gzip_member(large)});
    vost::gzip g;
    ASSERT_EQ(extract_exact(g, gz), status::ok);
    EXPECT_EQ(output(g), order);
    ASSERT_EQ(extract_exact(g, join({gz, bytes(512, 0)})), status::ok);  // padding: no guess at all
    EXPECT_EQ(output(g), order);
  }
}

// A raw DEFLATE stream of stored blocks of block bytes each (the last one shorter), so that the
// output the CRC-32 is taken over in pieces ends its blocks where the test chooses.
bytes stored_blocks(const bytes& data, std::size_t block) {
  bytes out;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(block, data.size() - at);
    out.push_back(at + n == data.size() ? 1 : 0);  // BFINAL, BTYPE 00
    const std::uint16_t len = static_cast<std::uint16_t>(n);
    for (std::uint16_t v : {len, static_cast<std::uint16_t>(~len)}) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  return out;
}

TEST(gzip_extract, checks_the_crc_taken_in_pieces_around_each_piece_boundary) {
  // Lengths around multiples of the 32 KiB piece, in blocks that end on a boundary, just before
  // or after it, well inside it, or in one dynamic-code stream; each member right, with a wrong
  // CRC-32, and decoded twice after a guess one byte short.
  bytes letters(3 * 32768 + 1);  // eight letters at random: Huffman codes of 3 bits, few matches
  for (std::size_t i = 0; i < letters.size(); i++)
    letters[i] = static_cast<std::uint8_t>('a' + (static_cast<std::uint32_t>(i * 2654435761u) >> 29));
  for (std::size_t pieces : {1u, 2u, 3u}) {
    for (std::size_t length : {pieces * 32768 - 1, pieces * 32768, pieces * 32768 + 1}) {
      const bytes data(letters.begin(), letters.begin() + static_cast<std::ptrdiff_t>(length));
      const std::uint32_t crc = crc_of(data);
      const std::pair<const char*, bytes> streams[] = {
          {"blocks_of_32768", stored_blocks(data, 32768)}, {"blocks_of_32767", stored_blocks(data, 32767)},
          {"blocks_of_32769", stored_blocks(data, 32769)}, {"blocks_of_4096", stored_blocks(data, 4096)},
          {"blocks_of_65535", stored_blocks(data, 65535)}, {"dynamic", vost_test::deflate_raw(data)},
      };
      for (const auto& stream : streams) {
        SCOPED_TRACE(std::string(stream.first) + " " + std::to_string(length));
        const auto isize = static_cast<std::uint32_t>(length);
        vost::gzip g;
        ASSERT_EQ(extract_exact(g, member(0, {}, stream.second, crc, isize)), status::ok);
        EXPECT_EQ(output(g), data);
        EXPECT_EQ(extract_exact(g, member(0, {}, stream.second, crc ^ 1, isize)), status::bad_crc);
        EXPECT_EQ(extract_exact(g, member(0, {}, stream.second, crc ^ 0x80000000u, isize)), status::bad_crc);
        // ISIZE one short: the first run hands over pieces, then runs out of room and is given
        // up; only the second run's pieces may count.
        EXPECT_EQ(extract_exact(g, member(0, {}, stream.second, crc, isize - 1)), status::bad_size);
        // Two members: the first decoded with the second's ISIZE, one short, as its guess.
        const bytes two =
            join({member(0, {}, stream.second, crc, isize), text_member(std::string(length - 1, 't'))});
        ASSERT_EQ(extract_exact(g, two), status::ok);
        EXPECT_EQ(g.size, 2 * length - 1);
      }
    }
  }
}

TEST(gzip_extract, agrees_with_zlib_members_and_decompress) {
  vost_test::temp_dir dir;
  for (const auto& sample : vost_test::sample_buffers()) {
    for (int level : {0, 1, 9}) {
      SCOPED_TRACE(sample.name + " level " + std::to_string(level));
      bytes gz = vost_test::gzip_member(sample.data, {}, level);
      vost::gzip checked, plain;
      ASSERT_EQ(extract_exact(checked, gz), status::ok);
      EXPECT_EQ(output(checked), sample.data);
      ASSERT_TRUE(decompress_exact(plain, gz));
      EXPECT_EQ(output(plain), output(checked));
      ASSERT_EQ(checked.extract(dir.put("sample.gz", join({gz, gz})).c_str()), status::ok);
      EXPECT_EQ(output(checked), join({sample.data, sample.data}));
    }
  }
}

TEST(gzip_extract, files_made_by_the_gzip_command) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip command";
  vost_test::temp_dir dir;
  const bytes text = vost_test::sample_buffers()[2].data, mixed = vost_test::sample_buffers()[7].data;
  dir.put("text.txt", text);
  dir.put("mixed.bin", mixed);
  std::string command = "cd '" + dir.path.string() +
                        "' && gzip -1 -c text.txt > fast.gz && gzip -9 -c mixed.bin > best.gz"
                        " && gzip -N -c text.txt > named.gz && cat fast.gz best.gz > both.gz";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const struct {
    const char* file;
    bytes want;
  } files[] = {{"fast.gz", text}, {"best.gz", mixed}, {"named.gz", text}, {"both.gz", join({text, mixed})}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    vost::gzip g;
    ASSERT_EQ(g.extract((dir / f.file).c_str()), status::ok);
    EXPECT_EQ(output(g), f.want);
  }
  vost::gzip g;
  ASSERT_EQ(g.extract((dir / "named.gz").c_str()), status::ok);
  EXPECT_STREQ(g.filename.data, "text.txt");
}

TEST(gzip_extract, names_that_cannot_be_read) {
  vost_test::temp_dir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {dir / "missing.gz", dir.path.string(), fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    vost::gzip g;
    EXPECT_EQ(g.extract(name.c_str()), status::unreadable);  // a FIFO without a writer: no wait
    EXPECT_FALSE(g.decompress(name.c_str()));
  }
}

TEST(gzip_extract, every_status_has_its_own_message) {
  vost_test::expect_distinct_messages(status::too_large, vost::gzip::message);
  EXPECT_STREQ(vost::gzip::message(status::not_gzip), "not a gzip file");
}

}  // namespace
