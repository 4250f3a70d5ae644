// vost/string.hpp - the whole text subsystem, in two layers:
//   the text core: the owning string (string/base.hpp, core.hpp), number formatting (cast.hpp,
//     utility.hpp), printing (variadic.hpp), prefix tests (compare.hpp), bounded copies
//     (strl.hpp), substring search and extraction (strpos.hpp, utility.hpp);
//   built on it: the XML model and parser (string/xml.hpp) and the three expression evaluators,
//     32-bit, 64-bit and double, with their hooks (string/math.hpp, math-fixed-point.hpp,
//     math-floating-point.hpp).
// A program that needs only the core should include the core headers it uses: the layer built
// on it brings <functional>, <vector> and the evaluators' hooks with their static initialisers.
#ifndef VOST_STRING_HPP
#define VOST_STRING_HPP

#include "vost/string/base.hpp"
#include "vost/string/cast.hpp"
#include "vost/string/compare.hpp"
#include "vost/string/core.hpp"
#include "vost/string/math-fixed-point.hpp"
#include "vost/string/math-floating-point.hpp"
#include "vost/string/math.hpp"
#include "vost/string/strl.hpp"
#include "vost/string/strpos.hpp"
#include "vost/string/utility.hpp"
#include "vost/string/variadic.hpp"
#include "vost/string/xml.hpp"

#endif
