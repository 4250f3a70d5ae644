// vost/version.hpp - the version of vost these headers are
// VOST_VERSION_MAJOR, _MINOR and _PATCH follow semantic versioning (until 1.0.0 a minor version
// may change what a header offers); VOST_VERSION is major * 10000 + minor * 100 + patch, for
// comparisons in the preprocessor: #if VOST_VERSION >= 100 means 0.1.0 or later. The numbers equal
// the project version in CMakeLists.txt (a test checks it). Macros only; includes nothing.
#ifndef VOST_VERSION_HPP
#define VOST_VERSION_HPP

#define VOST_VERSION_MAJOR 0
#define VOST_VERSION_MINOR 1
#define VOST_VERSION_PATCH 0
#define VOST_VERSION (VOST_VERSION_MAJOR * 10000 + VOST_VERSION_MINOR * 100 + VOST_VERSION_PATCH)

#endif
