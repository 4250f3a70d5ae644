// vost/string.hpp - the whole text subsystem: the owning string, number formatting, printing,
// prefix tests, bounded copies, substring search and extraction, the XML model and parser, and
// the three expression evaluators (32-bit, 64-bit and double) with their hooks.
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
