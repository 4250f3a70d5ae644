// gzip: compresses a file into FILE.gz (-1 fastest to -9 smallest, -6 by default), or with -d
// decompresses FILE.gz, verifying every member, into FILE (the name less ".gz"). Compression runs
// in constant memory whatever the size: a file goes through vost::gzip_writer, which replaces
// FILE.gz only once it is written whole; with -c the member goes to standard output instead, and
// FILE "-" (or none) reads standard input (then written to standard output), both through the
// writer's sink form: with the base name and the current time for FILE, none and 0 for standard
// input, as for any pipe. -d -c prints the decompressed file. On failure the program prints the
// reason and exits with 1 (2 for a wrong command line).
// Usage: gzip [-1..-9] [-c] [FILE | -]    gzip -d [-c] FILE.gz
#include <vost/file.hpp>
#include <vost/gzip.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

enum : std::size_t { chunk = 1 << 16 };

int usage() {
  std::fprintf(stderr, "usage: gzip [-1..-9] [-c] [FILE | -]\n       gzip -d [-c] FILE.gz\n");
  return 2;
}

// Writes one member of everything read from in to out through gzip_writer's sink form, storing
// name (none when empty) and mtime. False when a read or write fails.
bool compress_stream(std::FILE* in, std::FILE* out, int level, const std::string& name, std::uint32_t mtime) {
  vost::gzip_writer writer;
  const auto put = [out](const std::uint8_t* data, std::size_t size) {
    return std::fwrite(data, 1, size, out) == size;
  };
  bool ok = writer.open(put, level, 1, name.c_str(), mtime);
  std::vector<std::uint8_t> input(chunk);
  while (ok) {
    const std::size_t got = std::fread(input.data(), 1, chunk, in);
    ok = !(got < chunk && std::ferror(in)) && writer.write(input.data(), got);
    if (got < chunk) break;
  }
  ok = ok && writer.close();  // after a failed read the member stays unfinished
  return ok && std::fflush(out) == 0;
}

// Compresses the file name into name.gz through gzip_writer.
bool compress_file(const std::string& name, int level) {
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (!in) {
    std::fprintf(stderr, "gzip: %s: cannot read\n", name.c_str());
    return false;
  }
  vost::gzip_writer writer;
  bool ok = writer.open((name + ".gz").c_str(), level);
  std::vector<std::uint8_t> input(chunk);
  bool read_failed = false;
  while (ok) {
    const std::size_t got = std::fread(input.data(), 1, chunk, in);
    read_failed = got < chunk && std::ferror(in);
    ok = !read_failed && writer.write(input.data(), got);
    if (got < chunk) break;
  }
  std::fclose(in);
  ok = ok && writer.close();
  if (!ok)
    std::fprintf(stderr, read_failed ? "gzip: %s: cannot read\n" : "gzip: %s.gz: cannot write\n",
                 name.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int level = 6;
  bool decompress = false, to_stdout = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && std::strlen(argv[arg]) == 2; arg++) {
    const char option = argv[arg][1];
    if (option == 'd')
      decompress = true;
    else if (option == 'c')
      to_stdout = true;
    else if (option >= '1' && option <= '9')
      level = option - '0';
    else
      return usage();
  }
  if (arg < argc - 1) return usage();
  const std::string name = arg < argc ? argv[arg] : "-";
  if (decompress) {
    if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".gz") != 0) {
      std::fprintf(stderr, "gzip: %s: no .gz suffix\n", name.c_str());
      return 1;
    }
    vost::gzip archive;
    const vost::gzip::status s = archive.extract(name.c_str());
    if (s != vost::gzip::status::ok) {
      std::fprintf(stderr, "gzip: %s: %s\n", name.c_str(), vost::gzip::message(s));
      return 1;
    }
    if (to_stdout) {
      const bool written =
          std::fwrite(archive.data, 1, archive.size, stdout) == archive.size && std::fflush(stdout) == 0;
      if (!written) std::fprintf(stderr, "gzip: cannot write to standard output\n");
      return written ? 0 : 1;
    }
    const std::string target = name.substr(0, name.size() - 3);
    if (!vost::file::write(target.c_str(), archive.data, archive.size)) {
      std::fprintf(stderr, "gzip: %s: cannot write\n", target.c_str());
      return 1;
    }
    return 0;
  }
  if (name == "-") {
    if (!compress_stream(stdin, stdout, level, "", 0)) {
      std::fprintf(stderr, "gzip: cannot compress standard input\n");
      return 1;
    }
    return 0;
  }
  if (!to_stdout) return compress_file(name, level) ? 0 : 1;
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (!in) {
    std::fprintf(stderr, "gzip: %s: cannot read\n", name.c_str());
    return 1;
  }
  const std::size_t slash = name.rfind('/');
  const std::time_t now = std::time(nullptr);
  const bool ok =
      compress_stream(in, stdout, level, slash == std::string::npos ? name : name.substr(slash + 1),
                      now > 0 ? static_cast<std::uint32_t>(now) : 0);
  std::fclose(in);
  if (!ok) std::fprintf(stderr, "gzip: %s: cannot compress to standard output\n", name.c_str());
  return ok ? 0 : 1;
}
