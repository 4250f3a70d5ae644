// vost/detail/save_file.hpp - replace a file only once its new contents are safely on disk
// save_file(target, produce) creates a temporary file in target's directory, lets produce write
// the new contents into it through a save_sink, flushes them to the disk (fsync) and only then
// renames the temporary over target. Readers of target therefore see the old file or the whole new
// one, never a part. It returns true when every step succeeded. On any failure (produce returned
// false, a short or failed write - a full disk, a size limit with SIGXFSZ ignored -, fsync,
// close or rename failing) it removes the temporary and returns false, and target is untouched.
// save_file(target, data, size) writes one buffer. Both are false, creating nothing, when target
// exists and is not a regular file, or its directory does not allow creating the temporary.
//
// The new file gets the old one's permission bits when target exists, else 0666 less the umask,
// as a plain creation would. A symbolic link at target is replaced by the file, not followed. The
// temporary is named target + ".tmp-" + a number and created with O_EXCL, so two savers never
// share one. POSIX calls only; internal to vost (the gzip, PNG and BMP savers use it). A writer
// that produces over several calls (gzip_writer, zip_writer) takes the two halves,
// save_file_begin() and save_file_commit().
#ifndef VOST_DETAIL_SAVE_FILE_HPP
#define VOST_DETAIL_SAVE_FILE_HPP

#include "vost/detail/abi.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

VOST_NAMESPACE_BEGIN
namespace detail {

// Where produce writes: every write is passed whole to the file (retried on a short count or an
// interrupted call). After a failure the sink stays failed and further writes do nothing.
class save_sink {
 public:
  explicit save_sink(int descriptor) : fd(descriptor) {}

  // Writes data[0..size); false when it (or an earlier write) did not reach the file whole.
  bool write(const std::uint8_t* data, std::size_t size) {
    while (good && size) {
      ::ssize_t done = ::write(fd, data, size);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        good = false;
        break;
      }
      data += done;
      size -= static_cast<std::size_t>(done);
    }
    return good;
  }
  bool ok() const { return good; }

 private:
  int fd;
  bool good = true;
};

// Creates a fresh temporary beside target with the given permission bits (before the umask); its
// name goes into name. -1 when none can be created.
inline int save_file_create_temporary(const std::string& target, ::mode_t permissions, std::string& name) {
  // The number only needs to differ between savers running at once: the process, the time, and
  // the address of this frame tell them apart; O_EXCL settles any collision left.
  unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 0x9e3779b97f4a7c15ull ^
                            static_cast<unsigned long long>(std::time(nullptr)) ^
                            reinterpret_cast<std::uintptr_t>(&name);
  for (int attempt = 0; attempt < 64; attempt++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%012llx", seed >> 16);
    name = target + suffix;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) break;
  }
  return -1;
}

// The first half of save_file() for a writer that produces over several calls: checks target
// and creates the temporary (name) with the old file's permission bits. -1, creating nothing,
// on any failure.
inline int save_file_begin(const char* target, std::string& name) {
  struct ::stat info;
  ::mode_t permissions = 0666;
  bool replaces = ::lstat(target, &info) == 0;
  if (replaces && S_ISLNK(info.st_mode)) replaces = false;  // the link itself is replaced
  if (replaces && !S_ISREG(info.st_mode)) return -1;
  const int fd = save_file_create_temporary(target, permissions, name);
  if (fd < 0) return -1;
  if (replaces && ::fchmod(fd, info.st_mode & 07777) != 0) {
    ::close(fd);
    ::unlink(name.c_str());
    return -1;
  }
  return fd;
}

// The second half: with ok (everything written), flushes fd to the disk, closes it and renames
// the temporary name over target; on any failure (ok false included) closes fd and removes the
// temporary. True when target now holds the new file.
inline bool save_file_commit(int fd, const std::string& name, const char* target, bool ok) {
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(name.c_str(), target) == 0;
  if (!ok) ::unlink(name.c_str());
  return ok;
}

template <typename Produce> bool save_file(const char* target, Produce&& produce) {
  std::string name;
  const int fd = save_file_begin(target, name);
  if (fd < 0) return false;
  save_sink sink(fd);
  const bool ok = produce(sink) && sink.ok();
  return save_file_commit(fd, name, target, ok);
}

inline bool save_file(const char* target, const std::uint8_t* data, std::size_t size) {
  return save_file(target, [&](save_sink& sink) { return sink.write(data, size); });
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
