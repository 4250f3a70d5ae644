# Runs DRIVER with an argument it must ignore and compares its standard output with EXPECTED.
# EMULATOR, when set, is the command (words separated by |) that runs programs of a cross build.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${DRIVER} ignored-argument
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
