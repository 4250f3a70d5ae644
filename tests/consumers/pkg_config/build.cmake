# Builds app.cpp as a project without CMake support would: the compiler, with only the flags that
# `pkg-config --cflags vost` gives for the staged install. Run with -P and
# -DPKG_CONFIG=... -DCXX=... -DSTAGE=... -DSOURCE=... -DOUTPUT=... and, for a cross build, the
# target's own flags in -DTARGET_FLAGS=... (such as -m32).
set(ENV{PKG_CONFIG_PATH} "${STAGE}/share/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "${STAGE}/share/pkgconfig")  # this copy of vost, not a system one
execute_process(COMMAND ${PKG_CONFIG} --cflags vost OUTPUT_VARIABLE cflags RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know vost under ${STAGE}/share/pkgconfig")
endif()
if(NOT cflags MATCHES "-I")
  message(FATAL_ERROR "pkg-config --cflags vost gives no include folder: '${cflags}'")
endif()
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(target_flags UNIX_COMMAND "${TARGET_FLAGS}")
execute_process(COMMAND ${CXX} ${target_flags} -std=c++17 ${cflags} ${SOURCE} -o ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compiling with '${cflags}' failed")
endif()
