# Fails when the headers' includes break the layering: a header under a detail/ folder includes a
# public header (the internals would sit above the faces built on them), or the includes among
# vost's headers form a circle (one of the headers on it could not be read on its own terms).
#   cmake -DINCLUDE_DIR=<include> -P layering.cmake
file(GLOB_RECURSE headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/vost/*.hpp)
set(faults "")
foreach(header IN LISTS headers)
  file(STRINGS ${INCLUDE_DIR}/${header} lines REGEX "^#include [<\"]vost/")
  set(includes "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include [<\"](vost/[^>\"]+)[>\"].*" "\\1" included "${line}")
    list(APPEND includes ${included})
    if(header MATCHES "/detail/" AND NOT included MATCHES "/detail/")
      string(APPEND faults "  ${header} includes the public ${included}\n")
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER ${header} id)
  set(includes_${id} ${includes})
endforeach()

# Depth-first search; a header met again while it is still open closes a circle. The state of
# each header is a global property, so that every level of the recursion sees it.
function(visit header path)
  string(MAKE_C_IDENTIFIER ${header} id)
  get_property(state GLOBAL PROPERTY vost_layering_${id})
  if(state STREQUAL "open")
    set_property(GLOBAL APPEND_STRING PROPERTY vost_layering_faults "  circle: ${path} -> ${header}\n")
  endif()
  if(state)
    return()
  endif()
  set_property(GLOBAL PROPERTY vost_layering_${id} open)
  foreach(next IN LISTS includes_${id})
    visit(${next} "${path} -> ${header}")
  endforeach()
  set_property(GLOBAL PROPERTY vost_layering_${id} done)
endfunction()

foreach(header IN LISTS headers)
  visit(${header} "")
endforeach()
get_property(circles GLOBAL PROPERTY vost_layering_faults)
string(APPEND faults "${circles}")

if(faults)
  message(FATAL_ERROR "the includes break the layering:\n${faults}")
endif()
