// Must not compile: a class without a stringify<> specialisation has no text.
#include <vost/string/cast.hpp>

struct point {
  int x, y;
};

int main() {
  vost::string s;
  s.append("at ", point{1, 2});  // the constructor itself takes no part for such a type
  return 0;
}
