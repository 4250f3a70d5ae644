// vost/string/core.hpp - the operations of vost::string
// Construction, copying, moving, growth (reserve, append_, operator[]) and the variadic
// building through istring and the text adapters. The contract of each operation is documented
// beside its declaration in vost/string/detail/declarations.hpp and mapped in
// vost/string/base.hpp; the definitions are in vost/string/detail/core.hpp. This header and
// vost/string/cast.hpp each give the whole string type with its text adapters.
#ifndef VOST_STRING_CORE_HPP
#define VOST_STRING_CORE_HPP

#include "vost/string/cast.hpp"
#include "vost/string/detail/core.hpp"

#endif
