# 64-bit big-endian s390x with Debian's cross g++, run under qemu-user. The test libraries come
# from Debian's s390x packages unpacked into a sysroot (.ci/s390x-sysroot.sh makes it); pass its
# folder as VOST_S390X_SYSROOT (default: build/s390x-sysroot in the source tree).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc-12)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++-12)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

if(NOT VOST_S390X_SYSROOT)
  if(DEFINED ENV{VOST_S390X_SYSROOT})
    set(VOST_S390X_SYSROOT $ENV{VOST_S390X_SYSROOT})
  else()
    get_filename_component(VOST_S390X_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../../build/s390x-sysroot ABSOLUTE)
  endif()
endif()
set(VOST_S390X_SYSROOT ${VOST_S390X_SYSROOT} CACHE PATH "Unpacked s390x packages for the tests")
# Projects configured from this one (the consumer tests) see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOST_S390X_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu ${VOST_S390X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(vost_s390x_libs ${VOST_S390X_SYSROOT}/usr/lib/s390x-linux-gnu:${VOST_S390X_SYSROOT}/lib/s390x-linux-gnu)
# Arch-specific headers (OpenSSL's configuration) live beside the arch-independent ones.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${VOST_S390X_SYSROOT}/usr/include/s390x-linux-gnu")
set(CMAKE_C_FLAGS_INIT "-isystem ${VOST_S390X_SYSROOT}/usr/include/s390x-linux-gnu")
# Shared libraries of the sysroot find their own dependencies there when linking and running.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${vost_s390x_libs}")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x;-L;/usr/s390x-linux-gnu;-E;LD_LIBRARY_PATH=${vost_s390x_libs})
