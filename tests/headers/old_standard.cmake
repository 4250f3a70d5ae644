# Compiles every public header alone as C++14 and requires the one line that says what to do: the
# compilation fails, its output names C++17, and it holds no other error. vost/version.hpp holds
# only macros and is meant to be read in any standard, so it must compile cleanly instead.
# Run with -P and -DCXX=... -DINCLUDE=<the include folder> -DOUTPUT=<a scratch folder>.
file(GLOB_RECURSE headers RELATIVE ${INCLUDE} ${INCLUDE}/vost/*.hpp)
set(message "vost needs C++17 or later: compile with -std=c++17")
file(MAKE_DIRECTORY ${OUTPUT})
set(failures "")
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} unit)
  file(WRITE ${OUTPUT}/${unit}.cpp "#include <${header}>\n")
  execute_process(COMMAND ${CXX} -std=c++14 -fsyntax-only -I ${INCLUDE} ${OUTPUT}/${unit}.cpp
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL "error:" errors "${out}")
  list(LENGTH errors error_count)
  string(FIND "${out}" "${message}" message_at)
  if(header STREQUAL "vost/version.hpp")
    if(NOT status EQUAL 0)
      string(APPEND failures "${header} does not compile as C++14:\n${out}\n")
    endif()
  elseif(status EQUAL 0 OR NOT error_count EQUAL 1 OR message_at EQUAL -1)
    string(APPEND failures "${header} (exit ${status}, ${error_count} errors):\n${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Headers that do not stop C++14 with the one line:\n${failures}")
endif()
list(LENGTH headers count)
message(STATUS "${count} headers checked")
