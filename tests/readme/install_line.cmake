# Runs the README's Quick start line for the driver and then its install line, both as written, in
# a fresh copy of the sources (what git tracks or would track, no build folder), and checks what
# the install put under the prefix. DESTDIR redirects the install, so the line's own prefix is
# kept and nothing outside the scratch folder is written. Run with -P and -DSOURCE=<the project
# root> -DOUTPUT=<a scratch folder>.
file(READ ${SOURCE}/README.md readme)
string(REGEX MATCHALL "\n(cmake --workflow --preset driver[^\n]*)" quick_start "${readme}")
string(REGEX MATCHALL "\n(cmake --install [^\n]*)" install "${readme}")
list(LENGTH install install_lines)
if(NOT quick_start OR NOT install_lines EQUAL 1)
  message(FATAL_ERROR "README.md should hold the driver's Quick start line and one install line")
endif()
list(GET quick_start 0 quick_start)
string(STRIP "${quick_start}" quick_start)
string(STRIP "${install}" install)
string(REGEX MATCH "--prefix +([^ ]+)" prefix "${install}")
set(prefix "${CMAKE_MATCH_1}")

# The fresh copy.
file(REMOVE_RECURSE ${OUTPUT})
set(copy ${OUTPUT}/vost)
execute_process(COMMAND git -C ${SOURCE} ls-files --cached --others --exclude-standard
                RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_QUIET)
if(status EQUAL 0)
  string(REPLACE "\n" ";" files "${listed}")  # no file name of the project holds ";" or a line end
else()  # not a git checkout: everything but build folders
  file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
  list(FILTER files EXCLUDE REGEX "^(build|\\.git)/")
endif()
foreach(f IN LISTS files)
  if(f AND EXISTS ${SOURCE}/${f} AND NOT IS_DIRECTORY ${SOURCE}/${f})
    get_filename_component(dir ${copy}/${f} DIRECTORY)
    file(COPY ${SOURCE}/${f} DESTINATION ${dir})
  endif()
endforeach()

foreach(line IN ITEMS "${quick_start}" "${install}")
  message(STATUS "running: ${line}")
  set(ENV{DESTDIR} ${OUTPUT}/root)
  execute_process(COMMAND sh -c "${line}" WORKING_DIRECTORY ${copy} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "'${line}' failed in a fresh copy (exit ${status}):\n${out}")
  endif()
endforeach()

set(root ${OUTPUT}/root${prefix})
foreach(installed include/vost/string.hpp include/vost/detail/standard.hpp share/cmake/vost/vostConfig.cmake
                  share/cmake/vost/vostConfigVersion.cmake share/pkgconfig/vost.pc share/doc/vost/LICENSE)
  if(NOT EXISTS ${root}/${installed})
    message(FATAL_ERROR "the install line left no ${prefix}/${installed}")
  endif()
endforeach()
message(STATUS "'${install}' installs into ${prefix} after '${quick_start}'")
