// vost/detail/standard.hpp - stops a compilation older than C++17 at its first line
// Every vost header (but vost/version.hpp, which holds only macros) reaches this one first,
// through vost/detail/abi.hpp, so a build in C++14 or older (clang++ 14's default, or flags taken from
// vost.pc alone) ends with one line saying what to do instead of dozens of errors from deep inside the
// library. #error would let the compiler go on to those errors; a missing include file is the one error every
// compiler stops at, so the check includes a file whose name is the message. MSVC states its standard in
// _MSVC_LANG, as __cplusplus stays 199711L there unless /Zc:__cplusplus is given.
#ifndef VOST_DETAIL_STANDARD_HPP
#define VOST_DETAIL_STANDARD_HPP

#if (defined(_MSVC_LANG) && _MSVC_LANG < 201703L) || (!defined(_MSVC_LANG) && __cplusplus < 201703L)
#include "vost needs C++17 or later: compile with -std=c++17"
#endif

#endif
