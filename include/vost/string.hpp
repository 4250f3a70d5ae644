// vost/string.hpp - the whole text subsystem: the owning string, number formatting, printing,
// and (as their headers land) bounded copies, search, the expression evaluators and the XML model.
#ifndef VOST_STRING_HPP
#define VOST_STRING_HPP

#include "vost/string/base.hpp"
#include "vost/string/core.hpp"
#include "vost/string/cast.hpp"
#include "vost/string/utility.hpp"
#include "vost/string/variadic.hpp"
#include "vost/string/math.hpp"
#include "vost/string/math-fixed-point.hpp"
#include "vost/string/math-floating-point.hpp"

#endif
