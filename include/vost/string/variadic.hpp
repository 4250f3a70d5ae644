// vost/string/variadic.hpp - printing
// print(values...) builds one string from its arguments exactly as the variadic string
// constructor does and writes it to standard output with printf("%s"). No line feed is added
// and nothing is flushed explicitly.
#ifndef VOST_STRING_VARIADIC_HPP
#define VOST_STRING_VARIADIC_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/base.hpp"

#include <cstdio>

VOST_NAMESPACE_BEGIN

template <typename... Args> void print(const Args&... args) {
  string text(args...);
  std::printf("%s", text.data);
}

VOST_NAMESPACE_END

#endif
