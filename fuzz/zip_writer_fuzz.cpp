// Fuzzes the ZIP writer: the input is a script of entries (from memory, from an owned buffer, from
// a file, directories, comments) with names from a table that holds unsafe and repeated ones,
// levels from -1 to 12 and data cut from the input (repeated, to compress, when asked). The
// archive is written in a temporary folder on 1 or 3 threads and read back by vost::zip.
// Properties: an add succeeds exactly when its name is acceptable (safe, valid UTF-8, new, and
// ending in '/' only for a directory), error() is null after a success and set after a refusal;
// close() succeeds; the archive holds exactly the accepted entries in order, each extracting to
// its bytes, stored or deflated and never longer than stored; the comment is the last accepted
// one (the archive's last bytes); a copy made with add_raw() of every entry holds the same entries;
// nothing but the archive is left in the folder.
#include <vost/byte_buffer.hpp>
#include <vost/zip.hpp>
#include <vost/zip_writer.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const char* const names[] = {"a.txt",
                             "dir/b.bin",
                             "dir/",
                             "\xc3\xbc"
                             "ber",
                             "..",
                             "/abs",
                             "a\\b",
                             "C:x",
                             "caf\xe9",
                             "x/../y",
                             "",
                             "deep/er/name",
                             "a.txt",
                             "sp ace",
                             "dir",
                             "\xf0\x9f\x98\x80"};

struct reader {
  const std::uint8_t* p;
  std::size_t left;
  unsigned byte() {
    if (!left) return 0;
    left--;
    return *p++;
  }
};

struct expected {
  std::string name;
  std::vector<std::uint8_t> data;
  bool directory;
};

// One scratch folder for the whole run, removed when the process ends normally (libFuzzer's time
// limit exits through the static destructors too).
struct scratch_folder {
  std::string path;
  scratch_folder() : path((std::filesystem::temp_directory_path() / "vost-zip-writer-fuzz-XXXXXX").string()) {
    check(mkdtemp(path.data()) != nullptr);
  }
  ~scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string folder() {
  static const scratch_folder made;
  return made.path;
}

bool acceptable(const std::string& name, bool directory, const std::set<std::string>& taken) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
  return vost::detail::zip_safe_name(p, name.size()) && vost::detail::zip_valid_utf8(p, name.size()) &&
         (directory || name.back() != '/') && !taken.count(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reader in{data, size};
  const std::string dir = folder(), path = dir + "/out.zip", source = dir + "/source";
  vost::zip_writer w;
  check(w.open(vost::string(path.c_str()), in.byte() & 1 ? 3 : 1));
  std::vector<expected> want;
  std::set<std::string> taken;
  std::string comment;
  for (unsigned step = 0; in.left && step < 64; step++) {
    const unsigned op = in.byte(), kind = op % 5;
    std::string name = names[in.byte() % (sizeof names / sizeof *names)];
    const int level = static_cast<int>(in.byte() % 14) - 1;
    std::size_t length = in.byte() | (in.byte() & 0x0f) << 8;
    std::vector<std::uint8_t> bytes;
    const std::size_t cut = length < in.left ? length : in.left;
    if (op & 0x80) {  // a short slice repeated, so that deflating pays
      const std::size_t slice = cut < 8 ? cut : 8;
      for (std::size_t i = 0; slice && i < length * 16; i++) bytes.push_back(in.p[i % slice]);
      in.p += slice;
      in.left -= slice;
    } else {
      bytes.assign(in.p, in.p + cut);
      in.p += cut;
      in.left -= cut;
    }
    bool added = false, should = false;
    const vost::string entry(name.c_str());
    switch (kind) {
      case 0: added = w.add(entry, bytes.data(), bytes.size(), level, op); break;
      case 1: {
        vost::byte_buffer owned(new std::uint8_t[bytes.size() + 1], bytes.size());
        if (!bytes.empty()) std::memcpy(owned.data(), bytes.data(), bytes.size());
        added = w.add(entry, std::move(owned), level);
        break;
      }
      case 2: {
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        added = w.add_file(entry, vost::string(source.c_str()), level);
        break;
      }
      case 3:
        added = w.add_directory(entry);
        if (name.empty() || name.back() != '/') name += '/';
        bytes.clear();
        break;
      case 4: {
        const std::string text(bytes.begin(), bytes.end());
        w.comment(vost::string(text.c_str()));
        const std::string cut_text(text.c_str());  // the vost::string ends at a NUL
        if (cut_text.find("PK\5\6") == std::string::npos) comment = cut_text;
        continue;
      }
    }
    should = acceptable(name, kind == 3, taken);
    check(added == should);
    check((w.error() == nullptr) == added);
    if (added) {
      taken.insert(name);
      want.push_back({name, bytes, kind == 3});
    }
  }
  check(w.close());
  ::unlink(source.c_str());

  vost::zip z;
  check(z.open(vost::string(path.c_str())) == vost::zip_status::ok);
  check(z.entries.size() == want.size());
  for (unsigned k = 0; k < want.size(); k++) {
    const vost::zip_entry& e = z.entries[k];
    check(want[k].name == e.name.data && e.safe && e.directory == want[k].directory);
    check(e.method == 0 || e.method == 8);
    check(e.packed <= e.size);
    vost::byte_buffer out;
    check(z.extract(k, out) == vost::zip_status::ok);
    check(out.size() == want[k].data.size() &&
          (out.size() == 0 || std::memcmp(out.data(), want[k].data.data(), out.size()) == 0));
  }
  // Copied raw into a second archive, every entry reads the same.
  const std::string copy_path = dir + "/copy.zip";
  {
    vost::zip_writer copier;
    check(copier.open(vost::string(copy_path.c_str())));
    for (unsigned k = 0; k < z.entries.size(); k++) check(copier.add_raw(z, k));
    check(!copier.add_raw(z, static_cast<unsigned>(z.entries.size())) && copier.error());
    check(copier.close());
    vost::zip copy;
    check(copy.open(vost::string(copy_path.c_str())) == vost::zip_status::ok);
    check(copy.entries.size() == z.entries.size());
    for (unsigned k = 0; k < copy.entries.size(); k++) {
      const vost::zip_entry &a = z.entries[k], &b = copy.entries[k];
      check(std::strcmp(a.name.data, b.name.data) == 0 && a.method == b.method && a.crc32 == b.crc32 &&
            a.packed == b.packed && a.size == b.size && a.modified == b.modified);
      vost::byte_buffer out;
      check(copy.extract(k, out) == vost::zip_status::ok && out.size() == want[k].data.size());
    }
  }
  ::unlink(copy_path.c_str());
  z.close();
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> archive((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  check(archive.size() >= 22 + comment.size());
  const std::size_t at = archive.size() - comment.size();
  check(std::string(archive.data() + at, comment.size()) == comment);
  check((static_cast<unsigned char>(archive[at - 2]) | static_cast<unsigned char>(archive[at - 1]) << 8) ==
        static_cast<int>(comment.size()));
  unsigned left = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir))
    left += f.path().filename() == "out.zip" ? 0 : 1;
  check(left == 0);
  return 0;
}
