// Must not compile: a class without a stringify<> specialisation has no text.
#include <vost/string/cast.hpp>

struct point {
  int x, y;
};

int main() {
  vost::string s("at ", point{1, 2});
  return 0;
}
