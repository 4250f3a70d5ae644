# Fails when a public header opens a top-level namespace without the processor level's inline
# namespace inside it (vost/detail/abi.hpp): its inline functions would merge across units built
# for different processors. vost opens with VOST_NAMESPACE_BEGIN; `namespace vost {` is allowed
# only around vost::process_wide, and any other top-level namespace must open
# `inline namespace VOST_ISA_NAMESPACE {` on its next line.
#   cmake -DINCLUDE_DIR=<include> -P isa_namespace.cmake
# Namespace depth follows the closing comments that clang-format keeps on every namespace.
file(GLOB_RECURSE headers ${INCLUDE_DIR}/vost/*.hpp)
set(faults "")
foreach(header IN LISTS headers)
  # Brackets and semicolons would split or join list items; the lines looked for have none.
  file(READ ${header} text)
  string(REGEX REPLACE "[][;]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(depth 0)
  set(opened "")
  foreach(line IN LISTS lines)
    if(opened)
      if(NOT (opened STREQUAL "vost" AND line STREQUAL "namespace process_wide {")
         AND NOT line STREQUAL "inline namespace VOST_ISA_NAMESPACE {")
        string(APPEND faults "  ${header}: namespace ${opened} opened without the level's namespace\n")
      endif()
      set(opened "")
    endif()
    if(line MATCHES "^(inline )?namespace ([A-Za-z_0-9]+) {$")
      if(depth EQUAL 0)
        set(opened ${CMAKE_MATCH_2})
      endif()
      math(EXPR depth "${depth} + 1")
    elseif(line MATCHES "^}  // namespace ")
      math(EXPR depth "${depth} - 1")
    elseif(line STREQUAL "VOST_NAMESPACE_BEGIN")
      math(EXPR depth "${depth} + 2")
    elseif(line STREQUAL "VOST_NAMESPACE_END")
      math(EXPR depth "${depth} - 2")
    endif()
  endforeach()
  # Headers of macros or includes alone (no namespace at all) need nothing.
  if(NOT header MATCHES "/detail/abi\\.hpp$" AND text MATCHES "namespace")
    if(NOT text MATCHES "VOST_NAMESPACE_BEGIN")
      string(APPEND faults "  ${header}: does not open vost with VOST_NAMESPACE_BEGIN\n")
    endif()
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "Headers outside the processor level's namespace (see vost/detail/abi.hpp):\n${faults}")
endif()
