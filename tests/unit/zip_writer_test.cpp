// The ZIP writer: every archive it writes is read back by vost::zip, by Python's zipfile
// (support/zip_check.py; skipped without python3) and by `unzip -t` (skipped without unzip).
#include <vost/zip_writer.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::zip_status;

// Text that deflates well, drawn from six words. It has exactly n bytes, so the last word may be
// cut short. The same n and seed give the same text, which lets tests build the expected bytes
// again instead of keeping them.
bytes text(std::size_t n, unsigned seed = 1) {
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "archive ", "entry\n"};
  std::mt19937 rng(seed);
  bytes out;
  while (out.size() < n)
    for (const char* w = words[rng() % 6]; *w && out.size() < n; w++)
      out.push_back(static_cast<std::uint8_t>(*w));
  return out;
}
// Bytes that deflating can't shrink, for entries that should end up stored and for output that
// must really reach a given size on disk.
bytes noise(std::size_t n, unsigned seed = 2) {
  std::mt19937 rng(seed);
  bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// An empty string gives an empty result here; expect_python_reads puts in the "-" that the script
// prints for an empty comment.
std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// One entry as a test adds it and expects to read it back.
struct item {
  std::string name;  // as read back (a directory's ends in '/')
  bytes data;
  // Level 0 stores; the tables use levels up to 12.
  int level = 6;
  // Chooses the writer call that add_all makes: a pointer with a size, a buffer handed over, a
  // file on disk, or a directory, which has no data.
  enum how { memory, buffer, file, directory } source = memory;
  // Compared only when expect_python_reads is asked to check modes. Directories in the other
  // tables keep this default, which isn't a directory's mode.
  std::uint32_t mode = 0100644;  // for a file: the permission bits it gets on the disk too
};

// The high half is the date and the low half the time. Seconds are kept halved, so 22 is held as
// 11 and an odd second couldn't be read back.
const std::uint32_t fixed_time = 0x5a21'6c4b;  // 2025-01-01 13:34:22 in MS-DOS form

// Adds every item to w (files are written into dir first); whether all the adds succeeded.
bool add_all(vost::zip_writer& w, const std::vector<item>& items, const vost_test::temp_dir& dir) {
  // Each add stands to the left of && ok, so it runs even after an earlier one has failed. The
  // other way round, the first failure would silently skip the remaining items.
  bool ok = true;
  for (const item& i : items) {
    const vost::string name(i.name.c_str());
    switch (i.source) {
      case item::memory: ok = w.add(name, i.data.data(), i.data.size(), i.level, fixed_time) && ok; break;
      case item::buffer: {
        vost::byte_buffer b(new std::uint8_t[i.data.size() + 1], i.data.size());
        std::copy(i.data.begin(), i.data.end(), b.data());
        ok = w.add(name, std::move(b), i.level, fixed_time) && ok;
        break;
      }
      case item::file: {
        // The file is named after the item's index, so item 0 becomes "source-0"; the test of
        // modes and times looks it up under that name. The file is written before its mode is set,
        // since a read-only mode could stop the writing, and the mask drops the file type bits
        // that chmod doesn't take.
        const std::string path = dir.put("source-" + std::to_string(&i - items.data()), i.data);
        ::chmod(path.c_str(), i.mode & 07777);
        // No time is passed: a file's entry takes its own modification time, while the other calls
        // get fixed_time.
        ok = w.add_file(name, vost::string(path.c_str()), i.level) && ok;
        break;
      }
      case item::directory: ok = w.add_directory(name, fixed_time) && ok; break;
    }
  }
  return ok;
}

bool write_archive(const std::string& path, const std::vector<item>& items, const vost_test::temp_dir& dir,
                   int threads = 1, const std::string& comment = "") {
  vost::zip_writer w;
  if (!w.open(vost::string(path.c_str()), threads)) return false;
  if (!comment.empty()) w.comment(vost::string(comment.c_str()));
  const bool added = add_all(w, items, dir);
  // close() stands first so that it runs even when an add was refused; the result is true only if
  // all of it succeeded.
  return w.close() && added;
}

// What vost's reader finds: every entry's name, flags and bytes.
void expect_vost_reads(const std::string& path, const std::vector<item>& want) {
  // The expected items must be in the order of the archive, since entry k is compared with item k.
  // A failed ASSERT leaves only this function, so the caller goes on to the other readers.
  vost::zip z;
  ASSERT_EQ(z.open(vost::string(path.c_str())), zip_status::ok);
  ASSERT_EQ(z.entries.size(), want.size());
  for (unsigned k = 0; k < want.size(); k++) {
    const vost::zip_entry& e = z.entries[k];
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(std::string(e.name.data), want[k].name);
    EXPECT_TRUE(e.safe);
    EXPECT_EQ(e.directory, want[k].source == item::directory);
    EXPECT_EQ(e.size, want[k].data.size());
    EXPECT_LE(e.packed, e.size);  // stored whenever deflating does not pay
    vost::byte_buffer out;
    ASSERT_EQ(z.extract(k, out, ~0ull), zip_status::ok);
    EXPECT_TRUE(bytes(out.data(), out.data() + out.size()) == want[k].data);
  }
}

// What Python's zipfile reads: its script's lines (see support/zip_check.py); empty when
// python3 is missing, "error" when zipfile failed.
std::vector<std::string> python_reads(const std::string& path) {
  // The macro is an empty string when python3 wasn't found. The path goes to the shell in single
  // quotes and so can't hold one itself.
  if (!*VOST_PYTHON3) return {};
  const std::string command = std::string(VOST_PYTHON3) + " " + VOST_ZIP_CHECK + " '" + path + "'";
  std::FILE* p = ::popen(command.c_str(), "r");
  std::vector<std::string> lines;
  // A line longer than this would come back as two and upset the count of lines. Names are printed
  // in hex, at two characters a byte, so entry names must stay well under 2000 bytes.
  char line[4096];
  while (p && std::fgets(line, sizeof line, p)) lines.emplace_back(line, std::strcspn(line, "\n"));
  if (!p || ::pclose(p) != 0) return {"error"};
  return lines;
}

void expect_python_reads(const std::string& path, const std::vector<item>& want,
                         const std::string& comment = "", bool modes = false) {
  const std::vector<std::string> lines = python_reads(path);
  if (lines.empty()) return;
  // The script prints two lines ahead of the entries. A lone "error" line can't match, as at least
  // two are expected, and the message then shows it. An empty result means no python3 and has
  // already returned.
  ASSERT_EQ(lines.size(), want.size() + 2) << (lines.empty() ? "" : lines[0]);
  EXPECT_EQ(lines[0], "testzip -");
  EXPECT_EQ(lines[1], "comment " + (comment.empty() ? "-" : hex(comment)));
  for (std::size_t k = 0; k < want.size(); k++) {
    std::istringstream fields(lines[k + 2]);
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0, mode = 0;
    int method = 0, directory = 0;
    // The fields change base along the row: decimal size, hexadecimal CRC, octal mode, then
    // decimal again. Each base lasts until the next one is set, so the order of these manipulators
    // must follow the script's output.
    fields >> name >> std::dec >> size >> std::hex >> crc >> std::oct >> mode >> std::dec >> method >>
        directory;
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(name, hex(want[k].name));
    EXPECT_EQ(size, want[k].data.size());
    // Computed from the expected bytes rather than taken from the archive, so a wrong CRC that the
    // writer and vost's reader agreed on would still show.
    EXPECT_EQ(crc, vost::crc32_calculate(want[k].data.data(), want[k].data.size()));
    EXPECT_EQ(directory, want[k].source == item::directory);
    if (modes) {
      EXPECT_EQ(mode, want[k].mode);
    }
  }
}

// unzip warns (exit status 1) on an archive without entries, so only those with entries go to it.
void expect_unzip_tests(const std::string& path, bool has_entries = true) {
  if (!*VOST_UNZIP || !has_entries) return;
  EXPECT_EQ(std::system((std::string(VOST_UNZIP) + " -tqq '" + path + "' > /dev/null").c_str()), 0);
}

void expect_reads_back(const std::string& path, const std::vector<item>& want,
                       const std::string& comment = "") {
  expect_vost_reads(path, want);
  expect_python_reads(path, want, comment);
  expect_unzip_tests(path, !want.empty());
}

// The names in dir (the temporaries a writer leaves would show here).
std::vector<std::string> listing(const vost_test::temp_dir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    names.push_back(e.path().filename().string());
  // The directory iterator promises no order, and callers compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- archives read back by every reader ----------------------------------------------------------

struct archive_case {
  const char* name;
  // A function instead of a vector, so the items, some of them several MiB, are made when a row's
  // test runs and not when the table is set up at program start.
  std::vector<item> (*items)();
  const char* comment;
};

const archive_case archive_cases[] = {
    {"stored_and_deflated",
     [] {
       return std::vector<item>{{"level0.txt", text(5000), 0},
                                {"level1.txt", text(70000, 3), 1},
                                {"level6.txt", text(200000, 4), 6},
                                {"level9.txt", text(3000, 5), 9},
                                {"level12.txt", text(40000, 6), 12},
                                {"noise.bin", noise(9000), 6},
                                {"owned.txt", text(6000, 7), 6, item::buffer}};
     },
     "stored, deflated, and noise stored because deflating does not pay"},
    {"empty_entries",
     [] {
       // Nothing to compress, in each form that memory can take, and one entry of a single byte,
       // which deflating would only make larger.
       return std::vector<item>{{"stored-empty", {}, 0},
                                {"deflated-empty", {}, 6},
                                {"one", {'x'}, 9},
                                {"empty-buffer", {}, 6, item::buffer}};
     },
     ""},
    {"empty_archive", [] { return std::vector<item>{}; }, ""},
    {"directories",
     [] {
       return std::vector<item>{{"top/", {}, 0, item::directory},
                                {"top/inner/", {}, 0, item::directory},
                                {"top/inner/file.txt", text(100), 6},
                                {"other/", {}, 0, item::directory}};
     },
     "folders"},
    {"utf8_names",
     [] {
       // The literals are split after \xbc because a hex escape takes in every hex digit that
       // follows, and the b and e of "ber" are two of them. Joined up, the escape would no longer
       // mean one byte.
       return std::vector<item>{{"\xc3\xbc"
                                 "ber/",
                                 {},
                                 0,
                                 item::directory},
                                {"\xc3\xbc"
                                 "ber/\xe6\x97\xa5\xe6\x9c\xac.txt",
                                 text(300), 6},
                                {"emoji-\xf0\x9f\x98\x80", text(10), 0},
                                {"plain.txt", text(10), 0}};
     },
     "caf\xc3\xa9"},
    {"files_streamed",
     [] {
       // The first two are larger than the writer's 1 MiB buffer, so they can't be handled in one
       // piece. For the noise it only becomes clear after deflating that storing is better. The
       // empty and the small file take the same call with less than one buffer of data.
       return std::vector<item>{{"text.txt", text(3500000, 8), 6, item::file},
                                {"noise.bin", noise(2500000, 9), 1, item::file},  // rewritten stored
                                {"empty.txt", {}, 6, item::file},
                                {"small.txt", text(1000), 0, item::file},
                                {"big-from-memory.txt", text(9 << 20, 10), 1}};
     },
     ""},
};

class zip_writer_archives : public ::testing::TestWithParam<archive_case> {};

// The items are made once and written twice, so the thread count is all that differs between the
// two archives, and both are held to the same expectations. The source files are written again
// with the same bytes for the second round.
TEST_P(zip_writer_archives, read_back_by_every_reader_with_1_and_8_threads) {
  const archive_case& c = GetParam();
  const std::vector<item> items = c.items();
  vost_test::temp_dir dir;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const std::string path = dir / ("out" + std::to_string(threads) + ".zip");
    ASSERT_TRUE(write_archive(path, items, dir, threads, c.comment));
    expect_reads_back(path, items, c.comment);
  }
}

INSTANTIATE_TEST_SUITE_P(rows, zip_writer_archives, ::testing::ValuesIn(archive_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries from memory compressed on 8 threads (small ones at once, large ones in parts) read back
// exactly as those written on one.
TEST(zip_writer, threads_1_and_8_read_back_identically) {
  std::vector<item> items;
  // Sizes, levels, contents and sources change at different rates, so they meet in many
  // combinations. Every seventh entry is noise, levels run from 0 to 12, even entries are handed
  // over as buffers, and entry 0 is empty.
  for (unsigned k = 0; k < 150; k++)
    items.push_back({"many/" + std::to_string(k), k % 7 == 0 ? noise(k * 300, k) : text(k * 977, k),
                     int(k % 13), k % 2 ? item::memory : item::buffer});
  items.push_back({"large.txt", text(20 << 20, 99), 6});
  // A tiny entry behind the 20 MiB one. It is compressed long before the large one is done and
  // must still come after it in the archive.
  items.push_back({"after-large", text(10), 6});
  vost_test::temp_dir dir;
  ASSERT_TRUE(write_archive(dir / "one.zip", items, dir, 1));
  ASSERT_TRUE(write_archive(dir / "eight.zip", items, dir, 8));
  vost::zip one, eight;
  ASSERT_EQ(one.open(vost::string((dir / "one.zip").c_str())), zip_status::ok);
  ASSERT_EQ(eight.open(vost::string((dir / "eight.zip").c_str())), zip_status::ok);
  ASSERT_EQ(one.entries.size(), eight.entries.size());
  for (unsigned k = 0; k < one.entries.size(); k++) {
    EXPECT_EQ(std::string(one.entries[k].name.data), std::string(eight.entries[k].name.data));
    EXPECT_EQ(one.entries[k].crc32, eight.entries[k].crc32);
    // The choice between storing and deflating mustn't depend on the threads. Packed sizes aren't
    // compared, for a large entry deflated in parts needn't pack to the same size as one deflated
    // whole.
    EXPECT_EQ(one.entries[k].method, eight.entries[k].method);
    vost::byte_buffer a, b;
    ASSERT_EQ(one.extract(k, a, ~0ull), zip_status::ok);
    ASSERT_EQ(eight.extract(k, b, ~0ull), zip_status::ok);
    EXPECT_TRUE(bytes(a.data(), a.data() + a.size()) == bytes(b.data(), b.data() + b.size()));
  }
  expect_reads_back(dir / "eight.zip", items);
}

// On threads, add() copies the bytes it is given (the caller reuses its buffer at once) and waits
// once 16 MiB per thread are in flight: twelve entries of 1.5 MiB on two threads pass that.
TEST(zip_writer, bytes_are_copied_and_the_memory_in_flight_bounded) {
  vost_test::temp_dir dir;
  const std::string path = dir / "reused.zip";
  vost::zip_writer w;
  ASSERT_TRUE(w.open(vost::string(path.c_str()), 2));
  std::vector<item> want;
  bytes reused;
  for (unsigned k = 0; k < 12; k++) {
    reused = text(3 << 19, k);
    const std::string name = "reused-" + std::to_string(k);
    // k % 3 times 4 gives the levels 0, 4 and 8 in turn, so stored entries are covered as well as
    // deflated ones.
    ASSERT_TRUE(w.add(vost::string(name.c_str()), reused.data(), reused.size(), int(k % 3) * 4, fixed_time));
    want.push_back({name, reused});
    // Spoils the caller's bytes the moment add returns. A writer that still read from this buffer
    // on a thread would pack 0xee, and the archive would differ from want, which took its copy
    // before.
    std::fill(reused.begin(), reused.end(), 0xee);
  }
  ASSERT_TRUE(w.close());
  expect_reads_back(path, want);
}

// 70,000 entries take the zip64 end record and its locator; 65,535 still fit the plain one.
TEST(zip_writer, more_than_65535_entries_take_the_zip64_end_record) {
  vost_test::temp_dir dir;
  // 65,535 is the largest number the 16-bit count of the plain end record can hold.
  for (unsigned count : {65535u, 70000u}) {
    SCOPED_TRACE(count);
    std::vector<item> items;
    // Entries of 0 to 4 bytes, stored and deflated in turn, keep the archive small while the
    // directory grows large.
    for (unsigned k = 0; k < count; k++)
      items.push_back({"e" + std::to_string(k), text(k % 5, k), int(k % 2)});
    const std::string path = dir / ("many" + std::to_string(count) + ".zip");
    ASSERT_TRUE(write_archive(path, items, dir, count == 70000 ? 4 : 1));
    const bytes archive = vost_test::temp_dir::get(path);
    ASSERT_GE(archive.size(), 22u + 20u);
    // These archives have no comment, so the plain end record is exactly the last 22 bytes. The
    // locator, if there is one, takes the 20 bytes before it.
    const std::uint8_t* end = archive.data() + archive.size() - 22;
    EXPECT_EQ(vost::detail::load_le32(end), 0x06054b50u);
    EXPECT_EQ(vost::detail::load_le32(end - 20) == 0x07064b50u, count > 65535);  // the locator
    // The count field reads 0xffff in both rounds, once as the true number 65,535 and once as the
    // mark for a larger one. Only the locator tells the two apart, which is why it is checked
    // separately.
    EXPECT_EQ(vost::detail::load_le16(end + 10), count > 65535 ? 0xffffu : count);
    expect_reads_back(path, items);
  }
}

// ---- refusals fail one call ----------------------------------------------------------------------

struct refusal_case {
  const char* name;
  const char* entry;  // refused
  item::how source;
};
// The byte cases are malformed in different ways: 0xe9 opens a sequence that never continues, 0xc0
// 0xaf is a two-byte spelling of "/", and 0xed 0xa0 0x80 encodes a surrogate. "kept-dir" is
// already in the archive as "kept-dir/", so a directory's name has to be compared with its slash
// in place.
const refusal_case refusal_cases[] = {
    {"empty", "", item::memory},
    {"absolute", "/etc/passwd", item::memory},
    {"parent", "a/../../b", item::memory},
    {"parent_alone", "..", item::directory},
    {"backslash", "a\\b", item::memory},
    {"drive_letter", "C:windows", item::file},
    {"drive_slash", "c:/x", item::buffer},
    {"invalid_utf8", "caf\xe9", item::memory},
    {"overlong_utf8", "\xc0\xaf", item::memory},
    {"surrogate", "\xed\xa0\x80", item::memory},
    {"directory_name_for_data", "folder/", item::memory},
    {"repeated", "kept.txt", item::memory},
    {"repeated_directory", "kept-dir", item::directory},
    {"repeated_by_a_file", "kept.txt", item::file},
};

TEST(zip_writer, refused_and_repeated_names_fail_only_their_add) {
  vost_test::temp_dir dir;
  const std::string path = dir / "names.zip";
  // The file exists and can be read, so the name is the only ground for refusing the add_file
  // rows.
  const std::string source = dir.put("source", text(100));
  vost::zip_writer w;
  ASSERT_TRUE(w.open(vost::string(path.c_str())));
  ASSERT_TRUE(w.add(vost::string("kept.txt"), text(10).data(), 10));
  ASSERT_TRUE(w.add_directory(vost::string("kept-dir")));
  std::vector<item> want{{"kept.txt", text(10)}, {"kept-dir/", {}, 0, item::directory}};
  for (const refusal_case& c : refusal_cases) {
    SCOPED_TRACE(c.name);
    const vost::string name(c.entry);
    const bytes data = text(50);
    // Starts as true, so a row whose call is never made fails the check below.
    bool added = true;
    switch (c.source) {
      case item::memory: added = w.add(name, data.data(), data.size()); break;
      case item::buffer: added = w.add(name, vost::byte_buffer(new std::uint8_t[4](), 4)); break;
      case item::file: added = w.add_file(name, vost::string(source.c_str())); break;
      case item::directory: added = w.add_directory(name); break;
    }
    EXPECT_FALSE(added);
    ASSERT_NE(w.error(), nullptr);
    // A good add follows each refusal and must clear the error, which separates a refused name
    // from an I/O failure that ends the writer. The archive finally holds 16 entries: the two
    // added first and one after each of the 14 rows.
    const std::string next = std::string("after-") + c.name;
    EXPECT_TRUE(w.add(vost::string(next.c_str()), data.data(), data.size(), 6, fixed_time));
    EXPECT_EQ(w.error(), nullptr);
    want.push_back({next, data});
  }
  ASSERT_TRUE(w.close());
  expect_reads_back(path, want);
}

// ---- I/O failures leave the old archive -----------------------------------------------------------

struct failure_case {
  const char* name;
  // Runs against an open writer (in a child under a 64 KiB file size limit); whether the add that
  // should fail did.
  bool (*fail)(vost::zip_writer&, const vost_test::temp_dir&);
};
const failure_case failure_cases[] = {
    {"full_disk_from_memory",
     [](vost::zip_writer& w, const vost_test::temp_dir&) {
       // Noise, so that level 6 can't bring the 1 MiB below the 64 KiB limit.
       const bytes big = noise(1 << 20);
       return !w.add(vost::string("big.bin"), big.data(), big.size(), 6);
     }},
    {"full_disk_from_a_file",
     [](vost::zip_writer& w, const vost_test::temp_dir& d) {
       // Written before the limit applies to the archive: the parent made it.
       return !w.add_file(vost::string("big.bin"), vost::string((d / "big.source").c_str()), 0);
     }},
    {"full_disk_on_threads",
     [](vost::zip_writer& w, const vost_test::temp_dir&) {
       bool failed = false;
       // Up to 800,000 bytes of noise against a limit of 65,536, in small parts, since with
       // threads the write that fails may come well after the add that caused it. The loop ends at
       // the first refusal.
       for (unsigned k = 0; k < 40 && !failed; k++) {
         const bytes part = noise(20000, k);
         failed = !w.add(vost::string(("part" + std::to_string(k)).c_str()), part.data(), part.size());
       }
       return failed || !w.close();  // the failure shows in an add or in close()
     }},
    {"vanished_source",
     [](vost::zip_writer& w, const vost_test::temp_dir& d) {
       // Nothing is written in this case, yet a source that can't be opened must end the writer
       // just as a full disk does.
       return !w.add_file(vost::string("gone.txt"), vost::string((d / "no-such-file").c_str()));
     }},
    {"source_is_a_directory",
     [](vost::zip_writer& w, const vost_test::temp_dir& d) {
       return !w.add_file(vost::string("dir.txt"), vost::string(d.path.string().c_str()));
     }},
};

TEST(zip_writer, io_failures_are_sticky_and_leave_the_old_archive) {
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(c.name);
    vost_test::temp_dir dir;
    const std::string path = dir / "kept.zip";
    ASSERT_TRUE(write_archive(path, {{"old.txt", text(500)}}, dir));
    const bytes old = vost_test::temp_dir::get(path);
    dir.put("big.source", noise(2 << 20, 5));  // past the writer's 1 MiB buffer
    // Plain flags, because the writer runs in a child process and the parent does the checking
    // once they come back.
    struct seen {
      bool opened, added_before, failed, error_said, later_refused, close_refused;
    };
    const seen r = vost_test::with_file_size_limit<seen>(65536, [&] {
      seen s{};
      vost::zip_writer w;
      // The row's name decides the thread count: one that contains "threads" runs on 4. Renaming a
      // row can therefore change what it tests.
      s.opened = w.open(vost::string(path.c_str()),
                        std::string(c.name).find("threads") != std::string::npos ? 4 : 1);
      s.added_before = w.add(vost::string("first.txt"), text(100).data(), 100);
      s.failed = c.fail(w, dir);
      s.error_said = w.error() != nullptr;
      s.later_refused = !w.add(vost::string("later.txt"), text(10).data(), 10) && w.error() != nullptr;
      // The row on threads may have called close() already. A writer that has failed must go on
      // refusing, and go on giving an error, however often it is closed.
      s.close_refused = !w.close() && w.error() != nullptr;
      return s;
    });
    EXPECT_TRUE(r.opened && r.added_before);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.error_said);
    EXPECT_TRUE(r.later_refused);
    EXPECT_TRUE(r.close_refused);
    // The old file has to be unchanged byte for byte, which holds only if the new archive grows in
    // a temporary and takes the place of the old one in a successful close().
    EXPECT_TRUE(vost_test::temp_dir::get(path) == old);
    // The whole listing is compared, so a temporary left behind under any name shows up.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"big.source", "kept.zip"}));
  }
}

// A writer that goes without close() (destroyed, cancelled, opened again, moved over) leaves the
// old archive and no temporary; a moved writer goes on writing.
TEST(zip_writer, unclosed_writers_remove_their_temporary) {
  vost_test::temp_dir dir;
  const std::string path = dir / "kept.zip";
  ASSERT_TRUE(write_archive(path, {{"old.txt", text(500)}}, dir));
  const bytes old = vost_test::temp_dir::get(path);
  const vost::string target(path.c_str());
  {
    vost::zip_writer w;
    // With three threads the destructor may meet work still under way, and the temporary must go
    // all the same.
    ASSERT_TRUE(w.open(target, 3));
    ASSERT_TRUE(w.add(vost::string("a"), text(100000).data(), 100000));
  }
  {
    vost::zip_writer w;
    ASSERT_TRUE(w.open(target));
    ASSERT_TRUE(w.add(vost::string("a"), text(10).data(), 10));
    w.cancel();
    EXPECT_FALSE(w.is_open());
    // After cancel() the object is a closed writer: adds fail, but it can be opened again, as the
    // next step does.
    EXPECT_FALSE(w.add(vost::string("b"), text(10).data(), 10));
    ASSERT_TRUE(w.open(target));
    ASSERT_TRUE(w.open(target));  // the first temporary goes
    vost::zip_writer other;
    ASSERT_TRUE(other.open(target));
    w = std::move(other);  // w's temporary goes
    // The old archive and one temporary, the one w took over from other. Checked inside the block,
    // because w's destructor removes that one too.
    EXPECT_EQ(listing(dir).size(), 2u);
  }
  EXPECT_TRUE(vost_test::temp_dir::get(path) == old);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"kept.zip"});

  vost::zip_writer first;
  ASSERT_TRUE(first.open(target));
  ASSERT_TRUE(first.add(vost::string("one"), text(10).data(), 10, 6, fixed_time));
  // The entry already added moves along with the open file, so the count reaches 2 and both
  // entries are in the finished archive.
  vost::zip_writer second(std::move(first));
  EXPECT_FALSE(first.is_open());
  ASSERT_TRUE(second.add(vost::string("two"), text(20).data(), 20, 6, fixed_time));
  EXPECT_EQ(second.count(), 2u);
  ASSERT_TRUE(second.close());
  // A second close() has nothing left to finish and must say so with an error, without touching
  // the archive just written, which is read back next.
  EXPECT_FALSE(second.close());
  EXPECT_NE(second.error(), nullptr);
  // old.txt isn't expected any more: a successful close() replaces the old archive instead of
  // adding to it.
  expect_reads_back(path, {{"one", text(10)}, {"two", text(20)}});
  EXPECT_FALSE(vost::zip_writer().open(vost::string(dir.path.string().c_str())));  // a directory
}

// ---- entries copied raw ---------------------------------------------------------------------------

// Every entry of every archive in the reader's corpus that extracts is copied raw; the copy holds
// the same entries (method, CRC-32, sizes, time, bytes), and the ones that do not extract are
// refused without ending the archive.
TEST(zip_writer, add_raw_copies_every_entry_of_real_archives) {
  vost_test::temp_dir dir;
  unsigned copied = 0;
  for (const auto& file : std::filesystem::directory_iterator(std::string(VOST_ZIP_CORPUS))) {
    SCOPED_TRACE(file.path().filename().string());
    vost::zip source;
    // Some corpus files don't open at all; they are passed over, as there are no entries to copy.
    if (source.open(vost::string(file.path().string().c_str())) != zip_status::ok) continue;
    const std::string path = dir / "copy.zip";
    vost::zip_writer w;
    ASSERT_TRUE(w.open(vost::string(path.c_str())));
    std::vector<unsigned> kept;
    std::vector<item> want;
    std::set<std::string> names;
    for (unsigned k = 0; k < source.entries.size(); k++) {
      vost::byte_buffer data;
      const std::string name = source.entries[k].name.data;
      // The order of these conditions matters. The name is inserted last, so an entry refused for
      // another reason doesn't take it: if the first of two entries named "a" doesn't extract, the
      // second must still be copied.
      const bool good =
          source.extract(k, data, ~0ull) == zip_status::ok && source.entries[k].safe &&
          vost::detail::zip_valid_utf8(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()) &&
          names.insert(name).second;
      // add_raw has to agree with the test's own verdict in both directions, refusing the bad
      // entries as well as accepting the good ones.
      EXPECT_EQ(w.add_raw(source, k), good);
      if (!good) continue;
      kept.push_back(k);
      const vost::zip_entry& e = source.entries[k];
      want.push_back({e.name.data, bytes(data.data(), data.data() + data.size()), 0,
                      e.directory ? item::directory : item::memory});
    }
    // The index equal to the number of entries is the first one out of range. Its refusal mustn't
    // keep close() from succeeding.
    EXPECT_FALSE(w.add_raw(source, static_cast<unsigned>(source.entries.size())));
    ASSERT_TRUE(w.close());
    copied += static_cast<unsigned>(kept.size());
    vost::zip copy;
    ASSERT_EQ(copy.open(vost::string(path.c_str())), zip_status::ok);
    ASSERT_EQ(copy.entries.size(), kept.size());
    for (unsigned k = 0; k < kept.size(); k++) {
      // Entries left out shift the numbering, so kept maps the copy's entry k back to its index in
      // the source.
      const vost::zip_entry &a = source.entries[kept[k]], &b = copy.entries[k];
      EXPECT_EQ(a.method, b.method);
      EXPECT_EQ(a.crc32, b.crc32);
      // Equal packed sizes, together with the same method, are what to expect when the compressed
      // bytes are carried over rather than inflated and deflated again.
      EXPECT_EQ(a.packed, b.packed);
      EXPECT_EQ(a.modified, b.modified);
    }
    expect_reads_back(path, want);
  }
  // Without this, a corpus in which nothing opened would pass the loop without testing anything.
  EXPECT_GT(copied, 10u);  // the corpus holds that many sound entries
}

// ---- what add_file records ------------------------------------------------------------------------

TEST(zip_writer, file_modes_times_and_the_comment_read_back_through_python) {
  vost_test::temp_dir dir;
  // The modes are octal with the file type in front: 0100 for a regular file, 040 for a directory.
  // The three files get theirs on disk from add_all. The last two never touch the disk, so they
  // state what the writer itself gives to entries from memory and to directories.
  const std::vector<item> items{{"script.sh", text(300), 6, item::file, 0100755},
                                {"secret.txt", text(200), 6, item::file, 0100600},
                                {"read-only", text(100), 0, item::file, 0100444},
                                {"memory.txt", text(50), 6, item::memory, 0100644},
                                {"folder/", {}, 0, item::directory, 040755}};
  const std::string path = dir / "modes.zip", comment = "made by the writer's test";
  ASSERT_TRUE(write_archive(path, items, dir, 1, comment));
  expect_vost_reads(path, items);
  // The only call that asks for the modes to be compared.
  expect_python_reads(path, items, comment, true);
  expect_unzip_tests(path);

  // The MS-DOS time is the file's modification time in local time.
  struct stat info;
  // "source-0" is the file add_all wrote for script.sh, the first item.
  ASSERT_EQ(::stat((dir / "source-0").c_str(), &info), 0);
  vost::zip z;
  ASSERT_EQ(z.open(vost::string(path.c_str())), zip_status::ok);
  EXPECT_EQ(z.entries[0].modified, vost::detail::zip_dos_time(info.st_mtime));
  // An entry from memory keeps the time it was given, beside one whose time came from the disk.
  EXPECT_EQ(z.entries[3].modified, fixed_time);
}

// ---- past 4 GiB -----------------------------------------------------------------------------------

// A sparse file of 4 GiB + 1 MiB of zeros, added deflated and stored, so one entry's size and the
// next one's offset need their zip64 fields. Writing takes a minute of a debug build and 4.3 GB
// of disk, so it runs where VOST_ZIP_LARGE_EXTRACT is set (see tests/CMakeLists.txt), as does
// reading the entry back whole (4.3 GB of memory).
TEST(zip_writer_large, an_entry_past_4_gib_from_a_sparse_file) {
#if VOST_ZIP_LARGE_EXTRACT
  vost_test::temp_dir dir;
  const std::uint64_t size = (1ull << 32) + (1u << 20);
  const std::string source = dir / "zeros";
  { std::ofstream(source, std::ios::binary).put('\0'); }
  // Only the first byte was written; truncate stretches the file to its full length, and the rest
  // reads as zeros without taking up disk space.
  ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(size)), 0);
  const std::string path = dir / "large.zip";
  vost::zip_writer w;
  ASSERT_TRUE(w.open(vost::string(path.c_str()), 8));
  ASSERT_TRUE(w.add_file(vost::string("zeros.deflated"), vost::string(source.c_str()), 1));
  // The stored copy follows the deflated one, so the small entry after it starts past 4 GiB and
  // needs a zip64 offset, while the first two need zip64 sizes.
  ASSERT_TRUE(w.add_file(vost::string("zeros.stored"), vost::string(source.c_str()), 0));
  ASSERT_TRUE(w.add(vost::string("after.txt"), text(100).data(), 100, 6, fixed_time));
  ASSERT_TRUE(w.close()) << w.error();
  ::unlink(source.c_str());

  vost::zip z;
  ASSERT_EQ(z.open(vost::string(path.c_str())), zip_status::ok);
  ASSERT_EQ(z.entries.size(), 3u);
  EXPECT_EQ(z.entries[0].size, size);
  EXPECT_EQ(z.entries[0].method, 8);
  EXPECT_EQ(z.entries[1].size, size);
  EXPECT_EQ(z.entries[1].packed, size);
  // Entry 1 is stored in full ahead of this one, so the offset must exceed its size.
  EXPECT_GT(z.entries[2].offset, size);
  vost::byte_buffer out;
  ASSERT_EQ(z.extract(2, out), zip_status::ok);
  EXPECT_TRUE(bytes(out.data(), out.data() + out.size()) == text(100));
  ASSERT_EQ(z.extract(0, out, ~0ull), zip_status::ok);  // its CRC-32 verified
  EXPECT_EQ(out.size(), size);
  // Gives back the 4 GiB before Python and unzip start on the same archive.
  out = vost::byte_buffer();
  if (*VOST_PYTHON3) {
    const std::vector<std::string> lines = python_reads(path);
    // Two lines ahead of the entries and one for each of the three. The macro is tested first
    // because python_reads returns no lines without python3.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "testzip -");
  }
  expect_unzip_tests(path);
#else
  GTEST_SKIP() << "VOST_ZIP_LARGE_EXTRACT is off";
#endif
}

}  // namespace
