// ZIP archives read from a file, beside libzip, minizip and libarchive (all three decode through
// zlib). Groups:
//   zip_list_100k      open an archive of 100,000 small entries and read every entry's name, size
//                      and CRC-32 from the central directory; items/s are entries
//   zip_extract_96MiB  open an archive of 96 deflated files of 1 MiB (text, binary and image-like
//                      data at zlib level 6) and extract every entry into a buffer of its own,
//                      verified; MB/s of output
//   zip_entry_read_96MiB
//                      the same archive read entry by entry in pieces of 64 KiB into one 64 KiB
//                      buffer: vost::zip::open_entry and zip_entry_reader::read (which verifies
//                      the CRC-32 at the end), minizip unzOpenCurrentFile and unzReadCurrentFile;
//                      each subject's pieces are checked against the originals' CRC-32s once
//                      before the timing; MB/s of output
//   zip_write_96MiB_level1, _level6
//                      write those 96 files from memory into a new archive at level 1 and 6
//                      (vost::zip_writer on one thread and on 8, libzip with zip_source_buffer and
//                      zip_set_file_compression, minizip with zipOpenNewFileInZip64 and
//                      zipWriteInFileInZip); MB/s of input (the report reads wall-clock time, which
//                      counts the threads' work). Each subject's archive is
//                      opened by vost::zip and every entry extracted and verified before the timing;
//                      the counter "bytes" is the archive's length.
// Each subject does what a speed-minded user of its library writes: libzip zip_open,
// zip_stat_index, zip_fopen_index, zip_fread (which checks the CRC-32 at the end); minizip unzOpen64,
// unzGetCurrentFileInfo64, unzReadCurrentFile, unzCloseCurrentFile (which reports a CRC mismatch);
// libarchive with its seekable ZIP reader, archive_read_next_header, archive_read_data. Archives
// are written once into the temporary directory by a small writer here; every subject's output is
// checked against the originals before its timing.
#include <vost/crc32.hpp>
#include <vost/zip.hpp>
#include <vost/zip_writer.hpp>

#include "bench_support.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#if VOST_BENCH_HAVE_LIBZIP
#include <zip.h>
#endif
#if VOST_BENCH_HAVE_MINIZIP
#include <minizip/unzip.h>
#include <minizip/zip.h>
#endif
#if VOST_BENCH_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

namespace {

// ---- the archives ----------------------------------------------------------------------------------

void put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
  // Bytes go out low first, as ZIP wants its fields, and the casts drop whatever lies above bit
  // 15, so a wider value loses its top without notice. For 0x031e the bytes are 1e 03.
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  // The low half goes first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" mark that starts a
  // local header.
  put16(o, v & 0xffff);
  put16(o, v >> 16);
}
void put64(std::vector<std::uint8_t>& o, std::uint64_t v) {
  // Used for the zip64 fields alone; the low word comes first, to keep the whole value
  // little-endian.
  put32(o, static_cast<std::uint32_t>(v));
  put32(o, static_cast<std::uint32_t>(v >> 32));
}

// names[k] and contents[k] describe the same entry, so both vectors must grow together.
// write_archive adds up total, the uncompressed bytes, which the loops use to check results and to
// compute MB/s. write_loop also makes one with nothing but a path, to hand a finished archive to
// vost_extract.
struct archive_file {
  std::string path;
  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> contents;
  std::uint64_t total = 0;
};

// Writes names/contents as an archive (deflated where that is smaller) at path.
void write_archive(archive_file& a) {
  // One pass fills both: o is the file as it will be written, while directory gathers the central
  // records, which must come after the last entry's data and are appended once the loop is done.
  std::vector<std::uint8_t> o, directory;
  for (std::size_t k = 0; k < a.names.size(); k++) {
    const std::vector<std::uint8_t>& plain = a.contents[k];
    // Negative window bits are zlib's way to ask for raw deflate, without the zlib header and
    // trailer, which is the form ZIP's method 8 holds.
    std::vector<std::uint8_t> packed = bench::zlib_deflate(plain, 6, -15);
    const bool deflated = packed.size() < plain.size();
    // Equal or greater length falls back to storing the plain bytes, so the packed size never
    // exceeds the plain size, and the method field below becomes 0 in place of 8.
    if (!deflated) packed = plain;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, plain.data(), static_cast<uInt>(plain.size())));
    // Taken before the local header is appended, because the central record must point at that
    // header's first byte. The field has 32 bits, so everything written here has to stay below 4
    // GiB.
    const std::uint32_t offset = static_cast<std::uint32_t>(o.size());
    // The two headers share their middle fields in the same order, so one body writes both: pass 0
    // puts the local header into o, pass 1 the central record into directory. A field added for
    // one kind alone must be guarded by central, or the other header's layout shifts.
    for (int central = 0; central < 2; central++) {
      std::vector<std::uint8_t>& r = central ? directory : o;
      put32(r, central ? 0x02014b50 : 0x04034b50);
      // The high byte, 3, names Unix as the host system, which is what gives the mode bits in the
      // external attributes below their meaning.
      if (central) put16(r, 0x031e);
      put16(r, 20);
      put16(r, 0);
      put16(r, deflated ? 8 : 0);
      // One constant covers two 16-bit fields, the time in the low half and the date in the high
      // half. Being fixed, it keeps the archive's bytes independent of the clock.
      put32(r, 0x5a210000);
      // The checksum is that of the plain bytes even when the entry is deflated; then come the
      // packed and the plain size, in that order.
      put32(r, crc);
      put32(r, static_cast<std::uint32_t>(packed.size()));
      put32(r, static_cast<std::uint32_t>(plain.size()));
      put16(r, static_cast<std::uint32_t>(a.names[k].size()));
      // No extra field, in either header, so the name is followed directly by the data in o and by
      // the next record in directory.
      put16(r, 0);
      if (central) {
        // Comment length, starting disk and internal attributes, all zero.
        put16(r, 0);
        put16(r, 0);
        put16(r, 0);
        // The Unix mode sits in the upper 16 bits of the external attributes: a regular file with
        // permissions 0644.
        put32(r, 0100644u << 16);
        put32(r, offset);
      }
      r.insert(r.end(), a.names[k].begin(), a.names[k].end());
    }
    // Outside the header loop, so the data lands once, right behind the local header and name.
    o.insert(o.end(), packed.begin(), packed.end());
    a.total += plain.size();
  }
  // Must be read before the directory is appended, as it is the position where the directory
  // begins.
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(o.size());
  o.insert(o.end(), directory.begin(), directory.end());
  if (a.names.size() > 0xffff) {  // the count needs the zip64 end record and its locator
    // The locator written further down has to give this record's position, so it is noted before
    // the first byte of the record goes in.
    const std::uint32_t record = static_cast<std::uint32_t>(o.size());
    put32(o, 0x06064b50);
    // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44 bytes
    // follow. It has to change if a field is added.
    put64(o, 44);
    put16(o, 45);
    put16(o, 45);
    put32(o, 0);
    put32(o, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single-file archive.
    put64(o, a.names.size());
    put64(o, a.names.size());
    put64(o, directory.size());
    put64(o, directory_offset);
    // The locator has a fixed length and stands directly before the end record, which is how a
    // reader that has found the end record gets to the zip64 one.
    put32(o, 0x07064b50);
    put32(o, 0);
    put64(o, record);
    put32(o, 1);
  }
  put32(o, 0x06054b50);
  put32(o, 0);
  // 0xffff in the 16-bit count sends the reader to the zip64 record: 100,000 entries are written
  // as 65,535 here and in full above, while the 3,125 of a quick run fit as they are.
  const std::uint32_t count = a.names.size() > 0xffff ? 0xffff : static_cast<std::uint32_t>(a.names.size());
  put16(o, count);
  put16(o, count);
  put32(o, static_cast<std::uint32_t>(directory.size()));
  put32(o, directory_offset);
  // With an empty comment the end record is exactly the last 22 bytes of the file, where readers
  // look first.
  put16(o, 0);
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete when the function returns.
  std::ofstream(a.path, std::ios::binary)
      .write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
}

const archive_file& many_entries() {
  // Built and written on the first call, then shared by every listing subject. list_loop calls
  // this before its timed loop, so the cost of building stays out of the results.
  static archive_file a = [] {
    archive_file made;
    made.path = bench::temp_path("list.zip");
    const std::size_t count = bench::scaled(100000);  // 3,125 in a quick run
    for (unsigned i = 0; i < count; i++) {
      char name[64];
      // The names spread over 500 directories: i = 1234 gives data/234/entry-001234.txt. The
      // padding keeps the length the same for each entry.
      std::snprintf(name, sizeof name, "data/%03u/entry-%06u.txt", i % 500, i);
      made.names.push_back(name);
      std::string body = "entry " + std::to_string(i) + " of the listing archive\n";
      made.contents.emplace_back(body.begin(), body.end());
    }
    write_archive(made);
    return made;
  }();
  return a;
}

const archive_file& large_files() {
  // Made once, on the first call from extract_loop, entry_read_loop or write_loop, and kept until
  // the program ends, so writers may hold pointers into contents while they run.
  static archive_file a = [] {
    archive_file made;
    made.path = bench::temp_path("extract.zip");
    // 96 files of 1 MiB; a quick run's archive is 32 times smaller: 24 files of 128 KiB.
    const unsigned count = bench::quick() ? 24 : 96;
    const std::size_t each = bench::quick() ? std::size_t(128) << 10 : std::size_t(1) << 20;
    // A third of the data per kind: 96 / 3 * 1 MiB = 32 MiB, or 24 / 3 * 128 KiB = 1 MiB in a
    // quick run. The count must stay a multiple of three, or the last slices below would run past
    // the corpus.
    const std::size_t per_kind = count / 3 * each;
    const std::vector<std::uint8_t> text = bench::text_corpus(per_kind),
                                    binary = bench::binary_corpus(per_kind),
                                    image = bench::image_corpus(per_kind);
    for (unsigned i = 0; i < count; i++) {
      const std::vector<std::uint8_t>& source = i % 3 == 0 ? text : i % 3 == 1 ? binary : image;
      // Each kind's corpus is cut into consecutive slices that don't overlap. For i = 7, 7 % 3 = 1
      // picks binary and 7 / 3 = 2 starts at its third slice; the last, i = 95, ends at 32 * each,
      // just the corpus's length.
      const std::size_t at = (i / 3) * each;
      made.names.push_back((i % 3 == 0 ? "text/" : i % 3 == 1 ? "binary/" : "image/") + std::to_string(i));
      made.contents.emplace_back(source.begin() + static_cast<std::ptrdiff_t>(at),
                                 source.begin() + static_cast<std::ptrdiff_t>(at + each));
    }
    write_archive(made);
    return made;
  }();
  return a;
}

// ---- subjects ------------------------------------------------------------------------------------

// A listing's result: entries seen, and a sum over their sizes, CRCs and name lengths.
struct listing {
  // sum does not depend on the order of the entries, and unsigned wrap-around would hit the
  // expected and the actual sum alike.
  std::uint64_t count = 0, sum = 0;
  void add(std::uint64_t size, std::uint32_t crc, std::size_t name_length) {
    count++;
    sum += size + crc + name_length;
  }
};

listing expected_listing(const archive_file& a) {
  // Computed from the originals in memory with zlib's crc32, not from the archive, so a reader is
  // compared with data it had no part in producing.
  listing l;
  for (std::size_t k = 0; k < a.names.size(); k++)
    l.add(a.contents[k].size(),
          static_cast<std::uint32_t>(crc32(0, a.contents[k].data(), static_cast<uInt>(a.contents[k].size()))),
          a.names[k].size());
  return l;
}

// An extraction's result: entries and bytes, and each entry's CRC-32 (from our own pass, so a
// subject that returned wrong bytes is caught even if its library did not check).
struct extraction {
  std::uint64_t count = 0, bytes = 0;
  // One CRC per add call, in the order the subject visits the entries; the loops match crcs[k]
  // with contents[k], so a subject must deliver entries in archive order.
  std::vector<std::uint32_t> crcs;
  // Set for the run before the timing alone; the timed runs leave it false, so our own CRC pass is
  // not charged to the library.
  bool checking = false;
  // The data is used during the call and not kept, so the caller may free or reuse its buffer
  // right after.
  void add(const std::uint8_t* data, std::size_t size) {
    count++;
    bytes += size;
    if (checking) crcs.push_back(vost::crc32_calculate(data, size));
    benchmark::DoNotOptimize(data);
  }
};

using lister = bool (*)(const archive_file&, listing&);
using extractor = bool (*)(const archive_file&, extraction&);

// Like every lister, it opens the archive anew, so the timing covers finding and parsing the
// directory as well, and it reports failure by returning false.
bool vost_list(const archive_file& a, listing& out) {
  vost::zip z;
  if (z.open(vost::string(a.path.c_str())) != vost::zip_status::ok) return false;
  for (const vost::zip_entry& e : z.entries) out.add(e.size, e.crc32, std::strlen(e.name.data));
  return true;
}

// Serves twice: as a timed subject and, in write_loop, as the check on archives made by each
// writer.
bool vost_extract(const archive_file& a, extraction& out) {
  vost::zip z;
  if (z.open(vost::string(a.path.c_str())) != vost::zip_status::ok) return false;
  for (unsigned i = 0; i < z.entries.size(); i++) {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (z.extract(i, data, size) != vost::zip_status::ok) return false;
    out.add(data, size);
    // extract hands over an array that is ours to free; releasing it here keeps one entry in
    // memory at a time and puts the allocation into the timing, as with the peers' buffers.
    delete[] data;
  }
  return true;
}

#if VOST_BENCH_HAVE_LIBZIP
bool libzip_list(const archive_file& a, listing& out) {
  int error = 0;
  zip_t* z = zip_open(a.path.c_str(), ZIP_RDONLY, &error);
  if (!z) return false;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; i++) {
    zip_stat_t st;
    // The comma expression closes the archive first and then yields false, so the early return
    // leaks nothing.
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) return zip_discard(z), false;
    out.add(st.size, st.crc, std::strlen(st.name));
  }
  // Nothing was changed, so the archive is dropped with zip_discard, which writes nothing and has
  // no result to check. The names from zip_stat_index belong to the archive and must be used
  // before this.
  zip_discard(z);
  return true;
}

bool libzip_extract(const archive_file& a, extraction& out) {
  int error = 0;
  zip_t* z = zip_open(a.path.c_str(), ZIP_RDONLY, &error);
  if (!z) return false;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  bool ok = true;
  for (zip_int64_t i = 0; i < n && ok; i++) {
    zip_stat_t st;
    zip_file_t* f = nullptr;
    // The entry is opened only if its size could be read; when either step fails f is null, so the
    // break below has no file to close.
    ok = zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
         (f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)) != nullptr;
    if (!ok) break;
    // An empty entry still gets one byte, so the buffer is a real one.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[st.size ? st.size : 1]);
    ok = zip_fread(f, data.get(), st.size) == static_cast<zip_int64_t>(st.size);
    // zip_fclose stands on the left so that it runs even after a short read; with the operands
    // swapped, a failed read would leave the file open.
    ok = zip_fclose(f) == 0 && ok;
    if (ok) out.add(data.get(), st.size);
  }
  zip_discard(z);
  return ok;
}
// These names exist in every build, null where the library is absent, so the subject tables need
// no #if of their own.
constexpr lister libzip_list_or_none = libzip_list;
constexpr extractor libzip_extract_or_none = libzip_extract;
#else
constexpr lister libzip_list_or_none = nullptr;
constexpr extractor libzip_extract_or_none = nullptr;
#endif

#if VOST_BENCH_HAVE_MINIZIP
bool minizip_list(const archive_file& a, listing& out) {
  unzFile z = unzOpen64(a.path.c_str());
  if (!z) return false;
  char name[1024];
  // The loop ends at the first result other than UNZ_OK, the normal end of the list included;
  // whether all entries were seen shows in the count that list_loop compares.
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      unzClose(z);
      return false;
    }
    out.add(info.uncompressed_size, static_cast<std::uint32_t>(info.crc), std::strlen(name));
  }
  unzClose(z);
  return true;
}

bool minizip_extract(const archive_file& a, extraction& out) {
  unzFile z = unzOpen64(a.path.c_str());
  if (!z) return false;
  bool ok = true;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK && ok; r = unzGoToNextFile(z)) {
    unz_file_info64 info;
    // The name, extra field and comment are not wanted, hence the null buffers of length 0; what
    // matters is the uncompressed size, needed for the buffer.
    ok = unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
         unzOpenCurrentFile(z) == UNZ_OK;
    if (!ok) break;
    const std::size_t size = static_cast<std::size_t>(info.uncompressed_size);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size ? size : 1]);
    // One call asks for the whole entry, and anything but the full size counts as failure,
    // negative error codes among them.
    ok = unzReadCurrentFile(z, data.get(), static_cast<unsigned>(size)) == static_cast<int>(size);
    // The close comes first in the expression, so it runs whatever the read returned.
    ok = unzCloseCurrentFile(z) == UNZ_OK && ok;  // UNZ_CRCERROR on a mismatch
    if (ok) out.add(data.get(), size);
  }
  unzClose(z);
  return ok;
}
constexpr lister minizip_list_or_none = minizip_list;
constexpr extractor minizip_extract_or_none = minizip_extract;
#else
constexpr lister minizip_list_or_none = nullptr;
constexpr extractor minizip_extract_or_none = nullptr;
#endif

#if VOST_BENCH_HAVE_LIBARCHIVE
struct archive* libarchive_open(const archive_file& a) {
  struct archive* r = archive_read_new();
  // This reader alone is enabled, so no other format is tried and the archive is opened through
  // its central directory, not as a stream.
  archive_read_support_format_zip_seekable(r);
  // Read in blocks of 1 << 16 = 65,536 bytes. On failure the handle is freed here; on success the
  // caller owns it and must call archive_read_free.
  if (archive_read_open_filename(r, a.path.c_str(), 1 << 16) != ARCHIVE_OK) {
    archive_read_free(r);
    return nullptr;
  }
  return r;
}

bool libarchive_list(const archive_file& a, listing& out) {
  struct archive* r = libarchive_open(a);
  if (!r) return false;
  struct archive_entry* e = nullptr;
  int status = ARCHIVE_OK;
  // The format keeps the central directory's CRC-32 to itself; a listing gets name and size.
  while ((status = archive_read_next_header(r, &e)) == ARCHIVE_OK)
    out.add(static_cast<std::uint64_t>(archive_entry_size(e)), 0, std::strlen(archive_entry_pathname(e)));
  archive_read_free(r);
  // The loop stops at any status but ARCHIVE_OK; the end of the archive alone is a success.
  return status == ARCHIVE_EOF;
}

bool libarchive_extract(const archive_file& a, extraction& out) {
  struct archive* r = libarchive_open(a);
  if (!r) return false;
  struct archive_entry* e = nullptr;
  int status = ARCHIVE_OK;
  bool ok = true;
  // ok is tested first, so after a failed read no further header is fetched and status stays at
  // ARCHIVE_OK.
  while (ok && (status = archive_read_next_header(r, &e)) == ARCHIVE_OK) {
    const std::size_t size = static_cast<std::size_t>(archive_entry_size(e));
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size ? size : 1]);
    ok = archive_read_data(r, data.get(), size) == static_cast<la_ssize_t>(size);
    if (ok) out.add(data.get(), size);
  }
  archive_read_free(r);
  // Both are needed: ok covers the entry data, status tells a regular end from a broken header.
  return ok && status == ARCHIVE_EOF;
}
constexpr lister libarchive_list_or_none = libarchive_list;
constexpr extractor libarchive_extract_or_none = libarchive_extract;
#else
constexpr lister libarchive_list_or_none = nullptr;
constexpr extractor libarchive_extract_or_none = nullptr;
#endif

// ---- loops ---------------------------------------------------------------------------------------

void list_loop(benchmark::State& state, lister f, bool has_crc) {
  const archive_file& a = many_entries();
  // The reference and the check below are done before the timed loop; the call to many_entries has
  // to come first, as it writes the file the subject opens.
  listing expected = expected_listing(a), got;
  if (!has_crc) {  // the same sum without the CRCs
    // Rebuilt from zero with CRC 0 for each entry, matching what libarchive_list passes to add.
    expected = listing();
    for (std::size_t k = 0; k < a.names.size(); k++) expected.add(a.contents[k].size(), 0, a.names[k].size());
  }
  bench::check(f(a, got) && got.count == expected.count && got.sum == expected.sum, "zip listing");
  for (auto _ : state) {
    listing l;
    bench::check(f(a, l), "zip listing");
    benchmark::DoNotOptimize(l.sum);
  }
  // One iteration lists the whole archive, so items are iterations times entries.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * a.names.size()));
}

void extract_loop(benchmark::State& state, extractor f) {
  const archive_file& a = large_files();
  extraction first;
  // Makes add record the CRCs that are compared entry by entry below.
  first.checking = true;
  // The count check covers the indexing that follows: add pushes one CRC for each entry it counts,
  // so equal counts mean crcs[k] exists for every k.
  bench::check(f(a, first) && first.count == a.names.size() && first.bytes == a.total, "zip extraction");
  for (std::size_t k = 0; k < a.names.size(); k++)
    bench::check(first.crcs[k] == vost::crc32_calculate(a.contents[k].data(), a.contents[k].size()),
                 "zip extraction: entry " + a.names[k]);
  for (auto _ : state) {
    // A fresh result each time, with checking off, so the timed run does the library's work and
    // little else.
    extraction e;
    bench::check(f(a, e), "zip extraction");
  }
  // total is the uncompressed size, so the rate is in bytes of output, not of archive read.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.total));
}

// A null run means the library was not built in; registration then uses peer as the name to report
// as missing. peer is null for vost, which has no such case. has_crc tells list_loop which
// expected sum to use.
struct list_subject {
  const char* name;
  lister run;
  const char* peer;
  bool has_crc;
};
// The same convention as list_subject: run may be null, and then peer must be set.
struct extract_subject {
  const char* name;
  extractor run;
  const char* peer;
};

const list_subject list_subjects[] = {{"vost", vost_list, nullptr, true},
                                      {"libzip", libzip_list_or_none, "libzip", true},
                                      {"minizip", minizip_list_or_none, "minizip", true},
                                      {"libarchive", libarchive_list_or_none, "libarchive", false}};
const extract_subject extract_subjects[] = {{"vost", vost_extract, nullptr},
                                            {"libzip", libzip_extract_or_none, "libzip"},
                                            {"minizip", minizip_extract_or_none, "minizip"},
                                            {"libarchive", libarchive_extract_or_none, "libarchive"}};

// ---- entry readers, 64 KiB at a time -------------------------------------------------------------

constexpr std::size_t entry_piece = 64 << 10;

// Reads every entry of the archive in pieces into buffer; with crcs, records each entry's CRC-32
// of the bytes handed out (zlib's, beside the library's own check).
using entry_reader = bool (*)(const archive_file&, std::uint8_t* buffer, std::uint64_t& bytes,
                              std::vector<std::uint32_t>* crcs);

void add_piece(std::vector<std::uint32_t>* crcs, const std::uint8_t* piece, std::size_t n) {
  // back() is the running CRC of the current entry, continued piece by piece with zlib's crc32.
  // The reader must have pushed a 0 for the entry before its first piece, otherwise the sum would
  // go on from the previous entry or from an empty vector.
  if (crcs) crcs->back() = static_cast<std::uint32_t>(crc32(crcs->back(), piece, static_cast<uInt>(n)));
  benchmark::DoNotOptimize(piece);
}

bool vost_read_entries(const archive_file& a, std::uint8_t* buffer, std::uint64_t& bytes,
                       std::vector<std::uint32_t>* crcs) {
  vost::zip z;
  if (z.open(vost::string(a.path.c_str())) != vost::zip_status::ok) return false;
  // One reader serves all entries, opened again for each.
  vost::zip_entry_reader reader;
  for (unsigned i = 0; i < z.entries.size(); i++) {
    if (z.open_entry(i, reader) != vost::zip_status::ok) return false;
    if (crcs) crcs->push_back(0);
    // Each read overwrites the buffer, so the piece is summed before the next one; a 1 MiB entry
    // arrives as 16 full pieces. A return of 0 ends the loop.
    for (std::size_t n; (n = reader.read(buffer, entry_piece)) > 0; bytes += n) add_piece(crcs, buffer, n);
    // A read of 0 alone does not say why the data stopped; finished() tells a complete entry from
    // a failed one.
    if (!reader.finished()) return false;
  }
  return true;
}

#if VOST_BENCH_HAVE_MINIZIP
bool minizip_read_entries(const archive_file& a, std::uint8_t* buffer, std::uint64_t& bytes,
                          std::vector<std::uint32_t>* crcs) {
  unzFile z = unzOpen64(a.path.c_str());
  if (!z) return false;
  bool ok = true;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK && ok; r = unzGoToNextFile(z)) {
    if (unzOpenCurrentFile(z) != UNZ_OK) {
      ok = false;
      break;
    }
    if (crcs) crcs->push_back(0);
    // Declared outside the loop because its last value is needed after it: 0 at the end of the
    // entry, negative on an error.
    int n = 0;
    while ((n = unzReadCurrentFile(z, buffer, static_cast<unsigned>(entry_piece))) > 0) {
      add_piece(crcs, buffer, static_cast<std::size_t>(n));
      bytes += static_cast<std::uint64_t>(n);
    }
    // Closing comes first, so the entry is closed even when n shows that reading failed.
    ok = unzCloseCurrentFile(z) == UNZ_OK && n == 0;  // UNZ_CRCERROR on a mismatch
  }
  unzClose(z);
  return ok;
}
constexpr entry_reader minizip_read_entries_or_none = minizip_read_entries;
#else
constexpr entry_reader minizip_read_entries_or_none = nullptr;
#endif

void entry_read_loop(benchmark::State& state, entry_reader f) {
  const archive_file& a = large_files();
  // Allocated once before the timing and reused for every piece, so these subjects are measured
  // without a buffer per entry, unlike the extraction group.
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[entry_piece]);
  std::vector<std::uint32_t> crcs;
  std::uint64_t bytes = 0;
  // The checked run passes &crcs and compares the number of entries and bytes before the CRCs are
  // indexed below.
  bench::check(f(a, buffer.get(), bytes, &crcs) && crcs.size() == a.names.size() && bytes == a.total,
               "zip entry reading");
  for (std::size_t k = 0; k < a.names.size(); k++)
    bench::check(crcs[k] == vost::crc32_calculate(a.contents[k].data(), a.contents[k].size()),
                 "zip entry reading: entry " + a.names[k]);
  for (auto _ : state) {
    // The readers add to bytes and never clear it, so without this reset the comparison with total
    // would fail from the first timed run on.
    bytes = 0;
    // A null crcs makes add_piece skip the checksum, which leaves the library's own check in the
    // timing.
    bench::check(f(a, buffer.get(), bytes, nullptr) && bytes == a.total, "zip entry reading");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.total));
}

struct entry_read_subject {
  const char* name;
  entry_reader run;
  const char* peer;
};
const entry_read_subject entry_read_subjects[] = {{"vost_64KiB", vost_read_entries, nullptr},
                                                  {"minizip_64KiB", minizip_read_entries_or_none, "minizip"}};

// ---- writers -------------------------------------------------------------------------------------

using writer = bool (*)(const archive_file&, const std::string& path, int level);

// The thread count is a template parameter so that each instantiation has the plain writer
// signature and fits the table as a function pointer.
template <int threads> bool vost_write(const archive_file& a, const std::string& path, int level) {
  vost::zip_writer w;
  if (!w.open(vost::string(path.c_str()), threads)) return false;
  for (std::size_t k = 0; k < a.names.size(); k++)
    if (!w.add(vost::string(a.names[k].c_str()), a.contents[k].data(), a.contents[k].size(), level))
      return false;
  // The result of close counts as part of the write: an archive is good only if it succeeds too.
  return w.close();
}

#if VOST_BENCH_HAVE_LIBZIP
bool libzip_write(const archive_file& a, const std::string& path, int level) {
  int error = 0;
  // ZIP_TRUNCATE makes libzip ignore an archive already at this path, so each iteration starts
  // from an empty one rather than adding to the last.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  for (std::size_t k = 0; k < a.names.size(); k++) {
    // The final 0 means libzip does not free the buffer. It keeps the pointer until zip_close, so
    // contents must live that long.
    zip_source_t* source = zip_source_buffer(z, a.contents[k].data(), a.contents[k].size(), 0);
    const zip_int64_t index = source ? zip_file_add(z, a.names[k].c_str(), source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                              static_cast<zip_uint32_t>(level)) != 0) {
      // A successful zip_file_add passes the source to the archive. It is ours to free only if the
      // add failed; freeing it after a failed zip_set_file_compression would free it twice.
      if (source && index < 0) zip_source_free(source);
      zip_discard(z);
      return false;
    }
  }
  // The compression and the writing happen here; the calls above only record what is to be done.
  return zip_close(z) == 0;
}
constexpr writer libzip_write_or_none = libzip_write;
#else
constexpr writer libzip_write_or_none = nullptr;
#endif

#if VOST_BENCH_HAVE_MINIZIP
bool minizip_write(const archive_file& a, const std::string& path, int level) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) return false;
  bool ok = true;
  for (std::size_t k = 0; k < a.names.size() && ok; k++) {
    zip_fileinfo info{};
    // The steps run in order and stop at the first failure, which also ends the loop through ok.
    ok =
        zipOpenNewFileInZip64(z, a.names[k].c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              level, 0) == ZIP_OK &&
        zipWriteInFileInZip(z, a.contents[k].data(), static_cast<unsigned>(a.contents[k].size())) == ZIP_OK &&
        zipCloseFileInZip(z) == ZIP_OK;
  }
  // zipClose is on the left so that the handle is released even if an entry failed.
  return zipClose(z, nullptr) == ZIP_OK && ok;
}
constexpr writer minizip_write_or_none = minizip_write;
#else
constexpr writer minizip_write_or_none = nullptr;
#endif

void write_loop(benchmark::State& state, writer f, int level) {
  const archive_file& a = large_files();
  const std::string path = bench::temp_path("written.zip");
  // Only the path is filled in, which is all vost_extract reads from it; the expected names,
  // contents and total come from the original.
  archive_file written;
  written.path = path;
  bench::check(f(a, path, level), "zip writing");
  extraction e;
  e.checking = true;
  // The writer's output is judged by reading it back, so a wrong archive shows up before any time
  // is measured.
  bench::check(vost_extract(written, e) && e.count == a.names.size() && e.bytes == a.total, "zip writing");
  for (std::size_t k = 0; k < a.names.size(); k++)
    bench::check(e.crcs[k] == vost::crc32_calculate(a.contents[k].data(), a.contents[k].size()),
                 "zip writing: entry " + a.names[k]);
  for (auto _ : state) bench::check(f(a, path, level), "zip writing");
  // Read after the loop, so it is the length of the last archive written, and before the file is
  // removed.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  // total counts the plain bytes handed to the writer, so the levels compare by input speed and
  // the counter shows what each saved.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.total));
  std::filesystem::remove(path);
}

struct write_subject {
  const char* name;
  writer run;
  const char* peer;
};
const write_subject write_subjects[] = {{"vost", vost_write<1>, nullptr},
                                        {"vost_8_threads", vost_write<8>, nullptr},
                                        {"libzip", libzip_write_or_none, "libzip"},
                                        {"minizip", minizip_write_or_none, "minizip"}};

// Runs during static initialization, before main, and only registers names and callbacks. The
// archives are built later, when a benchmark that needs one first runs. The value itself has no
// use but to make the initializer run.
const int registered = [] {
  for (const list_subject& s : list_subjects) {
    const std::string name = std::string("zip_list_100k/") + s.name;
    if (!s.run) {
      // The pointer is copied so that the callback captures a plain value; it refers to a string
      // literal, which outlives every run.
      const char* peer = s.peer;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [peer](benchmark::State& st) { bench::skip_missing(st, peer); });
      continue;
    }
    lister f = s.run;
    const bool crc = s.has_crc;
    benchmark::RegisterBenchmark(name.c_str(), [f, crc](benchmark::State& st) {
      list_loop(st, f, crc);
    })->Unit(benchmark::kMillisecond);
  }
  for (const extract_subject& s : extract_subjects) {
    const std::string name = std::string("zip_extract_96MiB/") + s.name;
    if (!s.run) {
      const char* peer = s.peer;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [peer](benchmark::State& st) { bench::skip_missing(st, peer); });
      continue;
    }
    extractor f = s.run;
    benchmark::RegisterBenchmark(name.c_str(), [f](benchmark::State& st) {
      extract_loop(st, f);
    })->Unit(benchmark::kMillisecond);
  }
  for (const entry_read_subject& s : entry_read_subjects) {
    const std::string name = std::string("zip_entry_read_96MiB/") + s.name;
    if (!s.run) {
      const char* peer = s.peer;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [peer](benchmark::State& st) { bench::skip_missing(st, peer); });
      continue;
    }
    entry_reader f = s.run;
    benchmark::RegisterBenchmark(name.c_str(), [f](benchmark::State& st) {
      entry_read_loop(st, f);
    })->Unit(benchmark::kMillisecond);
  }
  // Each level gets the full set of subjects, with names such as
  // zip_write_96MiB_level6/vost_8_threads.
  for (int level : {1, 6}) {
    for (const write_subject& s : write_subjects) {
      const std::string name = "zip_write_96MiB_level" + std::to_string(level) + "/" + s.name;
      if (!s.run) {
        const char* peer = s.peer;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [peer](benchmark::State& st) { bench::skip_missing(st, peer); });
        continue;
      }
      writer f = s.run;
      // f and level are captured by value because the callback runs long after these loop
      // variables are gone.
      benchmark::RegisterBenchmark(name.c_str(), [f, level](benchmark::State& st) {
        write_loop(st, f, level);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace
