// A program that uses vost as a dependency: it must print "0000002a" and a line feed.
#include <vost/string.hpp>

int main() {
  vost::print(vost::hex<8, '0'>(42), "\n");
  return 0;
}
