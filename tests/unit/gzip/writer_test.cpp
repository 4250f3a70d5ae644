// The gzip writers, gzip_compress, gzip_save and gzip_writer to a file and to a sink (the readers
// are tested in reader_test.cpp).
#include <vost/gzip.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/deflate_samples.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes compress(const bytes& in, int level, const char* name = nullptr) {
  bytes out(vost::gzip_compress_bound(in.size(), name));
  out.resize(vost::gzip_compress(out.data(), out.size(), in.data(), in.size(), level, name));
  return out;
}

bytes zlib_gunzip(const bytes& member, std::size_t expected) {
  z_stream z{};
  inflateInit2(&z, 16 + 15);
  bytes out(expected + 1);
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END && z.avail_in == 0 ? z.total_out : 0);
  inflateEnd(&z);
  return out;
}

TEST(gzip_writer, members_decode_with_zlib_and_extract) {
  for (const vost_test::sample& s : vost_test::deflate_samples()) {
    for (int level : {0, 1, 6, 9, 12}) {
      SCOPED_TRACE(s.name + " level " + std::to_string(level));
      const char* name = level == 6 ? "saved.bin" : nullptr;
      const bytes m = compress(s.data, level, name);
      ASSERT_GE(m.size(), 18u);
      EXPECT_LE(m.size(), vost::deflate_bound(s.data.size()) + 18 + (name ? 10 : 0));
      EXPECT_EQ(m[3], name ? 0x08 : 0x00);                          // FLG: FNAME or nothing
      EXPECT_EQ(bytes(m.begin() + 4, m.begin() + 8), bytes(4, 0));  // MTIME: none
      EXPECT_EQ(m[8], level >= 9 ? 2 : level <= 1 ? 4 : 0);         // XFL
      EXPECT_EQ(m[9], 3);                                           // OS: Unix
      EXPECT_TRUE(zlib_gunzip(m, s.data.size()) == s.data || s.data.empty());
      vost::gzip g;
      ASSERT_EQ(g.extract(m.data(), m.size()), vost::gzip::status::ok);
      EXPECT_EQ(g.size, s.data.size());
      EXPECT_TRUE(bytes(g.data, g.data + g.size) == s.data);
      EXPECT_EQ(g.filename.view(), name ? name : "");
    }
  }
}

TEST(gzip_writer, capacity_one_short_gives_zero) {
  const bytes in = vost_test::binary_sample(5000);
  for (const char* name : {static_cast<const char*>(nullptr), "n"}) {
    const bytes want = compress(in, 6, name);
    bytes out(want.size() + 8, 0xa5);
    EXPECT_EQ(vost::gzip_compress(out.data(), want.size() - 1, in.data(), in.size(), 6, name), 0u);
    EXPECT_EQ(bytes(out.begin() + long(want.size()) - 1, out.end()), bytes(9, 0xa5));
    EXPECT_EQ(vost::gzip_compress(out.data(), want.size(), in.data(), in.size(), 6, name), want.size());
  }
  std::uint8_t small[19];
  EXPECT_EQ(vost::gzip_compress(small, 19, nullptr, 0, 6, "n"), 0u);  // 10 + 2 + 2 + 8 needed
}

// A saved file passes gzip -t, zcat prints the data, and the stored name is the base name less
// ".gz", the time stamp the current time.
TEST(gzip_writer, saved_files_pass_gzip_and_zcat) {
  if (std::system("gzip --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip";
  vost_test::temp_dir dir;
  const bytes in = vost_test::text_sample(100000);
  for (const char* file : {"log.txt.gz", "plain"}) {
    SCOPED_TRACE(file);
    const std::string path = dir / file;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(vost::gzip_save(path.c_str(), in.data(), in.size(), 9));
    EXPECT_EQ(std::system(("gzip -t '" + path + "'").c_str()), 0);
    EXPECT_EQ(std::system(("zcat '" + path + "' > '" + path + ".out'").c_str()), 0);
    EXPECT_TRUE(vost_test::temp_dir::get(path + ".out") == in);
    const bytes m = vost_test::temp_dir::get(path);
    const std::uint32_t mtime = vost::detail::load_le32(m.data() + 4);
    EXPECT_GE(mtime, std::uint32_t(before));
    EXPECT_LE(mtime, std::uint32_t(std::time(nullptr)));
    vost::gzip g;
    ASSERT_EQ(g.extract(m.data(), m.size()), vost::gzip::status::ok);
    EXPECT_EQ(g.filename.view(), std::string(file) == "plain" ? "plain" : "log.txt");
  }
}

TEST(gzip_writer, a_save_that_does_not_fit_leaves_the_old_file) {
  vost_test::temp_dir dir;
  const std::string path = dir / "state.gz";
  const bytes old = compress(vost_test::text_sample(1000), 6);
  dir.put("state.gz", old);
  std::vector<std::uint8_t> big(1 << 20);
  std::mt19937 rng(9);
  for (auto& x : big) x = static_cast<std::uint8_t>(rng());  // does not compress below the limit
  struct seen {
    bool big_saved;
  };
  seen r = vost_test::with_file_size_limit<seen>(65536, [&] {
    seen s{};
    s.big_saved = vost::gzip_save(path.c_str(), big.data(), big.size(), 6);
    return s;
  });
  EXPECT_FALSE(r.big_saved);
  EXPECT_TRUE(vost_test::temp_dir::get(path) == old);
  EXPECT_FALSE(vost::gzip_save((dir / "missing/x.gz").c_str(), big.data(), 10, 6));
}

// The names in a directory, sorted.
std::vector<std::string> listing(const vost_test::temp_dir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir / ""))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes in through an open gzip_writer in random pieces and closes it; whether every call
// succeeded.
bool feed(vost::gzip_writer& w, const bytes& in, unsigned seed) {
  std::mt19937 rng(seed);
  for (std::size_t p = 0; p < in.size();) {
    const std::size_t n =
        std::min<std::size_t>(in.size() - p, rng() % 4 ? 1 + rng() % 5000 : 1 + rng() % 3000000);
    if (!w.write(in.data() + p, n)) return false;
    p += n;
  }
  return w.close();
}

bool stream_to(const std::string& path, const bytes& in, int level, int threads, unsigned seed) {
  vost::gzip_writer w;
  return w.open(path.c_str(), level, threads) && feed(w, in, seed);
}

// A sink that appends what it is given to out and refuses once out would pass limit bytes; calls
// made after a refusal are counted in late_calls.
struct collecting_sink {
  bytes& out;
  std::size_t limit;
  int& late_calls;
  bool refused = false;
  bool operator()(const std::uint8_t* data, std::size_t size) {
    if (refused || size == 0) late_calls++;
    refused = refused || out.size() + size > limit;
    if (!refused) out.insert(out.end(), data, data + size);
    return !refused;
  }
};

// The member a sink receives, or empty when any call failed.
bytes stream_to_sink(const bytes& in, int level, int threads, const char* name = nullptr,
                     std::uint32_t mtime = 0) {
  bytes out;
  int late_calls = 0;
  vost::gzip_writer w;
  const bool ok = w.open(collecting_sink{out, std::size_t(-1), late_calls}, level, threads, name, mtime) &&
                  feed(w, in, unsigned(level + threads));
  return ok && late_calls == 0 ? out : bytes();
}

// Members streamed on 1 and 8 threads decode with zlib (and gzip -t) and extract, with the name
// and time gzip_save stores; inputs reach past a batch of eight parts.
TEST(gzip_writer, streamed_members_decode_on_any_threads) {
  vost_test::temp_dir dir;
  const bool have_gzip = std::system("gzip --version > /dev/null 2>&1") == 0;
  bytes big = vost_test::text_sample(3000000);
  const bytes binary = vost_test::binary_sample(2500000);
  big.insert(big.end(), binary.begin(), binary.end());
  struct row {
    const char* name;
    bytes data;
  };
  const row rows[] = {{"empty", {}}, {"small", vost_test::text_sample(70000)}, {"big", big}};
  for (const row& r : rows) {
    for (int threads : {1, 8}) {
      for (int level : {0, 1, 6}) {
        if (level == 0 && r.data.size() > 100000) continue;
        SCOPED_TRACE(std::string(r.name) + " threads " + std::to_string(threads) + " level " +
                     std::to_string(level));
        const std::string path = dir / (std::string(r.name) + ".dat.gz");
        const std::time_t before = std::time(nullptr);
        ASSERT_TRUE(stream_to(path, r.data, level, threads, unsigned(level * 10 + threads)));
        const bytes m = vost_test::temp_dir::get(path);
        EXPECT_TRUE(zlib_gunzip(m, r.data.size()) == r.data);
        vost::gzip g;
        ASSERT_EQ(g.extract(m.data(), m.size()), vost::gzip::status::ok);
        EXPECT_TRUE(bytes(g.data, g.data + g.size) == r.data);
        EXPECT_EQ(g.filename.view(), std::string(r.name) + ".dat");
        const std::uint32_t mtime = vost::detail::load_le32(m.data() + 4);
        EXPECT_GE(mtime, std::uint32_t(before));
        EXPECT_LE(mtime, std::uint32_t(std::time(nullptr)));
        EXPECT_EQ(m[8], level >= 9 ? 2 : level <= 1 ? 4 : 0);  // XFL
        if (have_gzip) {
          EXPECT_EQ(std::system(("gzip -t '" + path + "'").c_str()), 0);
        }
      }
    }
  }
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"big.dat.gz", "empty.dat.gz", "small.dat.gz"}));
}

// The sink form on 1 and 8 threads hands over members that zlib decodes to the input, past a
// batch of eight parts, and the same member as the file form but for the header's name and time.
TEST(gzip_writer, sink_members_decode_on_any_threads) {
  bytes big = vost_test::binary_sample(2500000);
  const bytes text = vost_test::text_sample(3000000);
  big.insert(big.end(), text.begin(), text.end());
  vost_test::temp_dir dir;
  for (const bytes& data : {big, bytes()}) {
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(data.size()) + " bytes, threads " + std::to_string(threads));
      const bytes m = stream_to_sink(data, 6, threads);
      ASSERT_GE(m.size(), 18u);
      EXPECT_TRUE(zlib_gunzip(m, data.size()) == data);
      const std::string path = dir / "file";
      ASSERT_TRUE(stream_to(path, data, 6, threads, unsigned(6 + threads)));  // the pieces of stream_to_sink
      const bytes f = vost_test::temp_dir::get(path);
      ASSERT_EQ(f.size(), m.size() + 5);  // "file" and its NUL
      EXPECT_TRUE(std::equal(m.begin() + 10, m.end(), f.begin() + 15));
    }
  }
}

// The header of the sink form: no name and MTIME 0 unless given, an empty name stores none.
TEST(gzip_writer, sink_header_stores_the_name_and_time_given) {
  struct row {
    const char* label;
    const char* name;
    std::uint32_t mtime;
    bool named;
  };
  const row rows[] = {{"defaults", nullptr, 0, false},
                      {"name and time", "log.txt", 1700000000u, true},
                      {"empty name", "", 7, false}};
  const bytes in = vost_test::text_sample(5000);
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    bytes m;
    if (r.name || r.mtime) {
      m = stream_to_sink(in, 9, 1, r.name, r.mtime);
    } else {  // the defaults as they are spelled
      int late_calls = 0;
      vost::gzip_writer w;
      ASSERT_TRUE(w.open(collecting_sink{m, std::size_t(-1), late_calls}) && w.write(in.data(), in.size()) &&
                  w.close());
    }
    ASSERT_GE(m.size(), 18u);
    EXPECT_EQ(m[3], r.named ? 0x08 : 0x00);  // FLG
    EXPECT_EQ(vost::detail::load_le32(m.data() + 4), r.mtime);
    EXPECT_EQ(m[8], r.mtime ? 2 : 0);  // XFL: level 9 in the rows with a time, 6 else
    vost::gzip g;
    ASSERT_EQ(g.extract(m.data(), m.size()), vost::gzip::status::ok);
    EXPECT_TRUE(bytes(g.data, g.data + g.size) == in);
    EXPECT_EQ(g.filename.view(), r.named ? r.name : "");
  }
}

// A sink that refuses halfway makes that write, every later one and close() false, and is called
// no more; what it took is the start of the member a willing sink gets. An empty sink opens
// nothing.
TEST(gzip_writer, a_refusing_sink_fails_for_good) {
  bytes noise(5 << 20);  // past a batch of two threads (eight parts)
  std::mt19937 rng(3);
  for (auto& x : noise) x = static_cast<std::uint8_t>(rng());
  for (int threads : {1, 2}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const bytes whole = stream_to_sink(noise, 6, threads);
    ASSERT_FALSE(whole.empty());
    bytes taken;
    int late_calls = 0;
    vost::gzip_writer w;
    ASSERT_TRUE(w.open(collecting_sink{taken, whole.size() / 2, late_calls}, 6, threads));
    bool ok = true;
    std::size_t p = 0;
    for (; ok && p < noise.size(); p += 100000)
      ok = w.write(noise.data() + p, std::min<std::size_t>(100000, noise.size() - p));
    EXPECT_FALSE(ok);
    EXPECT_LT(p, noise.size());  // it failed before the end of the input
    EXPECT_FALSE(w.write(noise.data(), 10));
    EXPECT_FALSE(w.close());
    EXPECT_EQ(late_calls, 0);
    ASSERT_LE(taken.size(), whole.size() / 2);
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), whole.begin()));
    EXPECT_FALSE(w.write(noise.data(), 10));  // closed
  }
  vost::gzip_writer w;
  EXPECT_FALSE(w.open(vost::gzip_writer::sink_type()));
  EXPECT_FALSE(w.write(noise.data(), 10));
  EXPECT_FALSE(w.close());
}

// A full disk (a file size limit) fails a write or close, leaves the old file and no temporary;
// a writer destroyed before close() removes its temporary and creates nothing.
TEST(gzip_writer, failures_leave_the_old_file_and_no_temporary) {
  vost_test::temp_dir dir;
  const std::string path = dir / "state.gz";
  const bytes old = compress(vost_test::text_sample(1000), 6);
  dir.put("state.gz", old);
  bytes noise(5 << 20);  // past a batch of two threads (eight parts)
  std::mt19937 rng(9);
  for (auto& x : noise) x = static_cast<std::uint8_t>(rng());  // does not compress below the limit
  for (int threads : {1, 2}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    struct seen {
      bool saved, later_write;
    };
    const seen r = vost_test::with_file_size_limit<seen>(65536, [&] {
      seen s{};
      vost::gzip_writer w;
      bool ok = w.open(path.c_str(), 6, threads);
      for (std::size_t p = 0; ok && p < noise.size(); p += 100000)
        ok = w.write(noise.data() + p, std::min<std::size_t>(100000, noise.size() - p));
      s.later_write = w.write(noise.data(), 10);
      s.saved = w.close();
      return s;
    });
    EXPECT_FALSE(r.saved);
    EXPECT_FALSE(r.later_write);
    EXPECT_TRUE(vost_test::temp_dir::get(path) == old);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"state.gz"});
  }
  {
    vost::gzip_writer w;
    ASSERT_TRUE(w.open((dir / "never.gz").c_str(), 6, 1));
    ASSERT_TRUE(w.write(noise.data(), 1000));
    EXPECT_EQ(listing(dir).size(), 2u);  // the temporary beside state.gz
    vost::gzip_writer moved(std::move(w));
    ASSERT_TRUE(moved.write(noise.data(), 1000));
  }
  EXPECT_EQ(listing(dir), std::vector<std::string>{"state.gz"});
  vost::gzip_writer w;
  EXPECT_FALSE(w.write(noise.data(), 1));  // not open
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.open((dir / "missing/x.gz").c_str()));
}

}  // namespace
