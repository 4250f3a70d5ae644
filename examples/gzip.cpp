// gzip: compresses a file into FILE.gz (-1 fastest to -9 smallest, -6 by default), or with -d
// decompresses FILE.gz, verifying every member, into FILE (the name less ".gz"). A compressed
// output replaces FILE.gz only once it is written whole; on failure the program prints the reason
// and exits with 1 (2 for a wrong command line). Usage: gzip [-1..-9 | -d] FILE
#include <vost/file.hpp>
#include <vost/gzip.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  int level = 6;
  bool decompress = false;
  int arg = 1;
  if (argc == 3 && argv[1][0] == '-' && std::strlen(argv[1]) == 2) {
    const char option = argv[1][1];
    if (option == 'd')
      decompress = true;
    else if (option >= '1' && option <= '9')
      level = option - '0';
    else
      arg = argc;
    arg++;
  }
  if (arg != argc - 1) {
    std::fprintf(stderr, "usage: gzip [-1..-9 | -d] FILE\n");
    return 2;
  }
  const std::string name = argv[arg];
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
    const std::string target = name.substr(0, name.size() - 3);
    if (!vost::file::write(target.c_str(), archive.data, archive.size)) {
      std::fprintf(stderr, "gzip: %s: cannot write\n", target.c_str());
      return 1;
    }
    return 0;
  }
  std::uint8_t* bytes = nullptr;
  unsigned size = 0;
  if (!vost::file::read(name.c_str(), bytes, size)) {
    std::fprintf(stderr, "gzip: %s: cannot read\n", name.c_str());
    return 1;
  }
  std::unique_ptr<std::uint8_t[]> owner(bytes);
  if (!vost::gzip_save((name + ".gz").c_str(), bytes, size, level)) {
    std::fprintf(stderr, "gzip: %s.gz: cannot write\n", name.c_str());
    return 1;
  }
  return 0;
}
