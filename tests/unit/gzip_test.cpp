/*
 * Checks vost::gzip::decompress against members from three sources: zlib, the gzip command and
 * bytes laid out by hand. In-memory input goes through decompress_exact, while the overload that
 * takes a path reads files, mostly from a temporary directory. member() lets a test pair a valid
 * stream with a wrong CRC32, ISIZE or flag byte. Several tests call one gzip object repeatedly, so
 * the data, size and filename left by an earlier call are part of what the next check sees, and
 * the order of those calls matters.
 */
#include <vost/gzip.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/temp_dir.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost_test::bytes;

enum : std::uint8_t { FTEXT = 0x01, FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10 };

void put32(bytes& b, std::uint32_t v) {
  // Low byte first, as gzip stores its integers: 100000 (0x000186a0) is appended as a0 86 01 00.
  for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A member assembled by hand: 10-byte header with flags, the optional-field bytes as given,
// the compressed bytes, then CRC32 and ISIZE.
bytes member(std::uint8_t flags, const bytes& fields, const bytes& stream, std::uint32_t crc,
             std::uint32_t isize, std::uint8_t cm = 8) {
  // The order is magic, CM, FLG, four MTIME bytes, XFL and OS. With the 8-byte trailer, a member
  // without fields or stream is 18 bytes, the length header_edges builds on.
  bytes b = {0x1f, 0x8b, cm, flags, 0, 0, 0, 0, 0, 3};
  b.insert(b.end(), fields.begin(), fields.end());
  b.insert(b.end(), stream.begin(), stream.end());
  put32(b, crc);
  put32(b, isize);
  return b;
}

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }
std::uint32_t crc_of(const bytes& b) {
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// Decompresses from an exact-size heap copy, so that any read outside the input shows.
bool decompress_exact(vost::gzip& g, const bytes& in) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[in.size()]);
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (!in.empty()) std::memcpy(copy.get(), in.data(), in.size());
  return g.decompress(copy.get(), static_cast<unsigned>(in.size()));
}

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
    }
  }
}

TEST(gzip, skips_every_combination_of_optional_fields) {
  bytes text = text_bytes("optional fields come in the order extra, name, comment, header crc");
  // The four bits of combo each switch one field on: 10 (binary 1010) gives a member with a name
  // and a header CRC but no extra field or comment.
  for (int combo = 0; combo < 16; combo++) {
    SCOPED_TRACE(combo);
    vost_test::gzip_fields fields;
    // One subfield: the id "AB", the length 3 in two bytes, then three data bytes. The length's
    // high byte is a NUL, so a reader that took this field for a string would stop inside it.
    if (combo & 1) fields.extra = {'A', 'B', 3, 0, 1, 2, 3};
    if (combo & 2) fields.name = "name.txt";
    if (combo & 4) fields.comment = "a comment";
    fields.hcrc = (combo & 8) != 0;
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
  // The archive is renamed after compression, so "stored-name.txt" can come just from the header
  // and not from the path that is opened.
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
    // The CRC32 is given as 0 because decompress does not compare it; ISIZE 2 matches "hi". An
    // overlong name must fail before the output is allocated, hence the null data checked below.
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
    vost::gzip g;
    // The trailer is read from the end of whatever input is given, so a cut moves it. With one
    // byte gone, ISIZE is made of the top CRC32 byte and the low three bytes of the real ISIZE.
    ASSERT_FALSE(decompress_exact(g, bytes(gz.begin(), gz.begin() + static_cast<long>(n)))) << n;
  }
  vost::gzip g;
  // The uncut member must pass, or the refusals above could come from a bad sample.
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
    // The 'q' puts one byte between the given fields and the trailer. With XLEN 2 the extra field
    // would need 'q' and the first CRC32 byte; with XLEN cut, 'q' would be its low byte and a
    // trailer byte its high one. In name_then_comment_cut the name ends properly, but the comment
    // "cq" meets its first NUL in the trailer.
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
  // Read from the low bit up, 0x03 holds the final-block bit 1 and block type 01; the seven zero
  // bits after them are the end-of-block code. That is 10 bits, so two bytes.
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
  // The output is allocated from ISIZE once the header has passed and before decoding, so a failed
  // decode still leaves a buffer of 7 bytes.
  EXPECT_NE(g.data, nullptr);
  EXPECT_EQ(g.size, 7u);

  // A header CRC that ends right at the trailer leaves nothing to decode.
  EXPECT_FALSE(decompress_exact(g, member(FHCRC, {0x12, 0x34}, {}, 0, 0)));

  // CM, FTEXT, the reserved bits and the CRC32 are not checked.
  EXPECT_TRUE(decompress_exact(g, member(FTEXT | 0xe0, {}, empty_block, 0xdeadbeef, 0, 9)));
  EXPECT_EQ(g.size, 0u);
}

TEST(gzip, size_is_isize_and_undecoded_bytes_are_zero) {
  bytes text = text_bytes("twelve bytes");
  bytes stream = vost_test::deflate_raw(text);
  vost::gzip g;

  // A stream that ends before ISIZE is reached counts as success; the 99988 bytes after the text
  // must read as zero.
  EXPECT_TRUE(decompress_exact(g, member(0, {}, stream, crc_of(text), 100000)));  // ISIZE larger
  ASSERT_EQ(g.size, 100000u);
  EXPECT_EQ(bytes(g.data, g.data + 12), text);
  EXPECT_EQ(bytes(g.data + 12, g.data + g.size), bytes(100000 - 12, 0));

  // The twelfth byte has no room, so the call fails but keeps the 11 bytes already decoded. The
  // size also has to drop from the previous call's 100000.
  EXPECT_FALSE(decompress_exact(g, member(0, {}, stream, crc_of(text), 11)));  // ISIZE smaller
  EXPECT_EQ(g.size, 11u);
  EXPECT_EQ(bytes(g.data, g.data + 11), bytes(text.begin(), text.begin() + 11));

  EXPECT_TRUE(decompress_exact(g, member(0, {}, stream, crc_of(text), 12)));  // exactly full
  EXPECT_EQ(bytes(g.data, g.data + g.size), text);
}

TEST(gzip, only_the_first_member_is_decoded_with_the_last_isize) {
  bytes first = vost_test::gzip_member(text_bytes("first member"));
  bytes second = vost_test::gzip_member(text_bytes("the second member, longer"));
  bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  vost::gzip g;
  EXPECT_TRUE(decompress_exact(g, both));
  // The last four bytes of the input belong to the second member, whose text has 25 bytes, while
  // decoding stops after the 12 bytes of the first.
  EXPECT_EQ(g.size, 25u);
  EXPECT_EQ(std::string(g.data, g.data + 12), "first member");
}

TEST(gzip, missing_file_leaves_the_object_as_it_was) {
  vost::gzip g;
  vost_test::gzip_fields fields;
  fields.name = "kept";
  ASSERT_TRUE(decompress_exact(g, vost_test::gzip_member(text_bytes("abc"), fields)));
  std::uint8_t* data = g.data;
  // The file has to be opened before any old state is dropped; otherwise a wrong path would cost
  // the caller the earlier result.
  EXPECT_FALSE(g.decompress("/nonexistent/vost/file.gz"));
  EXPECT_EQ(g.data, data);
  EXPECT_EQ(g.size, 3u);
  EXPECT_STREQ(g.filename.data, "kept");

  vost::gzip moved(std::move(g));
  // The same address shows that the buffer changes owner instead of being copied. The source must
  // then hold null, or both destructors would release one buffer.
  EXPECT_EQ(moved.data, data);
  EXPECT_STREQ(moved.filename.data, "kept");
  EXPECT_EQ(g.data, nullptr);
  EXPECT_STREQ(g.filename.data, "");
}

}  // namespace
