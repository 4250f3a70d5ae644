// zip: creates a ZIP archive from files and folders. Each folder is added with everything in it
// (sorted by name; symbolic links are followed for the files named on the command line only, and
// skipped inside folders), each entry named by its path as given, less any leading "/" and "./".
// -0 stores, -1 .. -9 pick the DEFLATE level (6 when none is given); --threads N compresses on N
// threads. Entries the writer refuses (a name with "..", one already added) are reported and left
// out; any other failure leaves no archive (an earlier one at that path stays as it was) and
// exits with 1, a wrong command line with 2.
// Usage: zip [-0 .. -9] [--threads N] ARCHIVE.zip PATH...
#include <vost/zip_writer.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct job {
  vost::zip_writer archive;
  int level = 6;
  unsigned left_out = 0;
};

// The entry name for a path as given: no leading "/" or "./", '/' between the parts.
std::string entry_name(const fs::path& path) {
  std::string name = path.generic_string();
  for (;;) {
    if (name.compare(0, 1, "/") == 0)
      name.erase(0, 1);
    else if (name.compare(0, 2, "./") == 0)
      name.erase(0, 2);
    else
      break;
  }
  return name;
}

// Reports why path was not added; false when that ends the archive (not a refusal of one entry).
bool refused(job& j, const fs::path& path) {
  std::fprintf(stderr, "zip: %s: %s\n", path.c_str(), j.archive.error());
  j.left_out++;
  return !j.archive.failed();
}

// Adds path (a folder with everything in it); false on a failure that ends the archive.
bool add(job& j, const fs::path& path, bool given) {
  std::error_code error;
  const fs::file_status status = given ? fs::status(path, error) : fs::symlink_status(path, error);
  const std::string name = entry_name(path);
  bool added = true;
  if (fs::is_directory(status)) {
    if (!name.empty() && name != ".") added = j.archive.add_directory(vost::string(name.c_str()));
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      children.push_back(it->path());
    if (error) {
      std::fprintf(stderr, "zip: %s: %s\n", path.c_str(), error.message().c_str());
      return false;
    }
    std::sort(children.begin(), children.end());
    if (!added && !refused(j, path)) return false;
    added = true;
    for (const fs::path& child : children)
      if (!add(j, child, false)) return false;
  } else if (fs::is_symlink(status)) {
    return true;  // inside a folder: left out
  } else {
    added = j.archive.add_file(vost::string(name.c_str()), vost::string(path.c_str()), j.level);
  }
  return added || refused(j, path);
}

}  // namespace

int main(int argc, char** argv) {
  job j;
  int threads = 1, at = 1;
  for (; at < argc && argv[at][0] == '-'; at++) {
    if (std::strlen(argv[at]) == 2 && argv[at][1] >= '0' && argv[at][1] <= '9') {
      j.level = argv[at][1] - '0';
    } else if (std::strcmp(argv[at], "--threads") == 0 && at + 1 < argc && std::atoi(argv[at + 1]) > 0) {
      threads = std::atoi(argv[++at]);
    } else {
      break;
    }
  }
  if (argc - at < 2) {
    std::fprintf(stderr, "usage: zip [-0 .. -9] [--threads N] ARCHIVE.zip PATH...\n");
    return 2;
  }
  const char* target = argv[at++];
  if (!j.archive.open(vost::string(target), threads)) {
    std::fprintf(stderr, "zip: %s: %s\n", target, j.archive.error());
    return 1;
  }
  for (; at < argc; at++)
    if (!add(j, argv[at], true)) return 1;
  const std::size_t count = j.archive.count();
  if (!j.archive.close()) {
    std::fprintf(stderr, "zip: %s: %s\n", target, j.archive.error());
    return 1;
  }
  std::printf("%s: %zu entries", target, count);
  if (j.left_out) std::printf(", %u left out", j.left_out);
  std::printf("\n");
  return 0;
}
