# Runs DRIVER with an argument it must ignore and compares its standard output with EXPECTED.
execute_process(COMMAND ${DRIVER} ignored-argument
                RESULT_VARIABLE status OUTPUT_VARIABLE actual ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "driver exited with ${status}: ${errors}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "driver wrote to standard error: ${errors}")
endif()
file(READ ${EXPECTED} expected HEX)
string(HEX "${actual}" actual_hex)
if(NOT actual_hex STREQUAL expected)
  message(FATAL_ERROR "driver output differs.\nexpected (hex): ${expected}\nactual (hex):   ${actual_hex}\nactual:\n${actual}")
endif()
