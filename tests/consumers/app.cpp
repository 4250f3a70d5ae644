// A program that uses vost as a dependency, the way the three projects that shaped its everyday
// calls do (a ROM identifier over plain and gzip files, an XML manifest reader, a screenshot
// converter). It prints "0000002a" and a line feed when every call gives what it should, and
// otherwise names the first that did not and exits with 1.
#include <vost/file.hpp>
#include <vost/gzip.hpp>
#include <vost/image.hpp>
#include <vost/string.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

int failed(const char* what) {
  std::printf("failed: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  // A gzip member of the empty text, read from memory with the length type file::read hands out.
  const std::uint8_t empty_member[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const unsigned length = sizeof empty_member;
  vost::gzip g;
  if (g.extract(empty_member, length) != vost::gzip::status::ok || g.size != 0)
    return failed("gzip in memory");

  // A manifest written to a file named by a path, loaded, and looked up by name.
  const std::filesystem::path manifest =
      std::filesystem::temp_directory_path() / ("vost-consumer-" + std::to_string(::getpid()) + ".xml");
  const std::string text = "<games><game name='Pok&#233;mon'><rom crc='2a'/></game></games>";
  if (!vost::file::write(manifest, reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<unsigned>(text.size())))
    return failed("file::write to a path");
  vost::xml_element doc = vost::xml_load(manifest);
  std::filesystem::remove(manifest);
  const vost::xml_element* game = doc.element[0].find("game");
  if (!game || !game->value("name") || game->value("name")() != "Pok\xC3\xA9mon") return failed("xml lookup");
  const vost::xml_element* rom = game->find("rom");
  if (!rom || !rom->value("crc") || rom->value("crc")() != "2a") return failed("xml attribute");
  try {
    vost::xml_load(manifest);  // gone now
    return failed("xml_load of a missing file");
  } catch (const vost::xml_error& e) {
    if (e.line != 0) return failed("xml_load's error");
  }

  // A screenshot pixel converted between named formats, by position.
  vost::image shot = vost::image::rgb565();
  shot.allocate(2, 2);
  shot.write(1, 1, 0x001f);  // blue
  shot.transform(vost::image::argb8888());
  if (shot.read(1, 1) != 0xff0000ffu) return failed("image by position");
  try {
    shot.read(2, 0);
    return failed("image bounds");
  } catch (const std::out_of_range&) {
  }

  vost::print(vost::hex<8, '0'>(42), "\n");
  return 0;
}
