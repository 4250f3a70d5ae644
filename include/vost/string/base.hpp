// vost/string/base.hpp - the owning text type
// string owns one heap buffer (malloc/realloc/strdup, released with free) holding NUL-terminated
// text. `size` is the capacity, never the length: the text may reach `size` characters without
// the buffer growing, and the buffer is at least size + 1 bytes long. The length is measured
// (strlen) whenever it is needed. Capacity rules, all exact:
//   - the variadic constructor starts at 64 (a 65-byte buffer), then appends its arguments;
//   - a copy's capacity equals the copied text's length;
//   - growth is to exactly what is asked for, never rounded up, never shrinking.
// A moved-from string holds no buffer (data is null); it may only be destroyed or assigned to.
// Allocation failure throws std::bad_alloc; a length that cannot be counted in 32 bits throws
// std::length_error; a negative index throws std::out_of_range. Nothing else reports errors.
// This header alone gives the whole type: the declaration with each member's contract is in
// vost/string/detail/declarations.hpp, the operations in vost/string/core.hpp and the text
// adapters in vost/string/cast.hpp, all included here.
#ifndef VOST_STRING_BASE_HPP
#define VOST_STRING_BASE_HPP

#include "vost/string/cast.hpp"
#include "vost/string/core.hpp"
#include "vost/string/detail/declarations.hpp"

#endif
