# Cross build for Windows with Debian's MinGW-w64, for the architecture
# (i686 or x86_64) that the toolchain file including this one sets as
# CMAKE_SYSTEM_PROCESSOR: cmake/mingw-w64-i686.cmake, cmake/mingw-w64-x86_64.cmake.
set(CMAKE_SYSTEM_NAME Windows)

set(QELT_MINGW_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
# The posix thread model gives the standard library its threads and mutexes
# (GoogleTest uses them); its winpthreads is linked in statically.
set(CMAKE_C_COMPILER ${QELT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QELT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QELT_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QELT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine when it is there; Debian's `wine` starts
# 64-bit programs too when the wine64 package is installed.
find_program(QELT_WINE wine)
if(QELT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QELT_WINE})
endif()
