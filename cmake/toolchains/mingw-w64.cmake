# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Windows with MinGW-w64's POSIX thread model, whose threads come from
# libwinpthread-1.dll: GCC, or Clang and lld on the headers, libraries and
# libstdc++ of Debian's MinGW-w64 GCC. Tests run the program under Wine.
# Included by target.cmake.
string(REGEX MATCH "^[^-]+" mingw_processor "${GREETER_TARGET_TRIPLET}")
set(mingw_triplet ${GREETER_TARGET_TRIPLET})
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${mingw_processor})
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

if(GREETER_TARGET_COMPILER STREQUAL "clang")
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_CXX_COMPILER_TARGET ${mingw_triplet})
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_C_COMPILER_TARGET ${mingw_triplet})
  set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
  # Clang does not take Debian's GCC directory for the target, named like
  # 12-posix, for a version: give it libstdc++'s headers and libgcc.
  file(GLOB mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${mingw_triplet}/*-posix)
  if(NOT mingw_gcc_dirs)
    message(FATAL_ERROR "no POSIX-thread-model MinGW-w64 GCC was found under /usr/lib/gcc/${mingw_triplet}")
  endif()
  list(SORT mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
  list(GET mingw_gcc_dirs 0 mingw_gcc_dir)
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${mingw_gcc_dir}/include/c++ ${mingw_gcc_dir}/include/c++/${mingw_triplet}
                                             ${mingw_gcc_dir}/include/c++/backward)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${mingw_gcc_dir}")
  # The tests' DLL links as the program does.
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
else()
  set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
  set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
endif()

# The row's Wine: a 32-bit program needs the 32-bit Wine of wine32:i386,
# which wine64 alone cannot load.
find_program(WINE_EXECUTABLE NAMES ${GREETER_TARGET_EMULATOR} PATHS /usr/lib/wine NO_CACHE)
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
else()
  set(GREETER_NO_RUNNER "${GREETER_TARGET_EMULATOR}, the Wine that targets.txt names, was not found")
endif()
