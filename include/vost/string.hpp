// vost/string.hpp - the whole text subsystem: the owning string, number formatting, printing,
// prefix tests, bounded copies, substring search and extraction, the XML model and parser, and
// (as their headers land) the expression evaluators.
#ifndef VOST_STRING_HPP
#define VOST_STRING_HPP

#include "vost/string/base.hpp"
#include "vost/string/core.hpp"
#include "vost/string/cast.hpp"
#include "vost/string/utility.hpp"
#include "vost/string/variadic.hpp"
#include "vost/string/compare.hpp"
#include "vost/string/strl.hpp"
#include "vost/string/strpos.hpp"
#include "vost/string/xml.hpp"

#endif
