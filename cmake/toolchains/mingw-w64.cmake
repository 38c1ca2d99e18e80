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
  set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
  # Clang does not take Debian's GCC directory for the target, named like
  # 12-posix, for a version: give it libstdc++'s headers and libgcc.
  file(GLOB mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${mingw_triplet}/*-posix)
  if(NOT mingw_gcc_dirs)
    message(FATAL_ERROR "no POSIX-thread-model MinGW-w64 GCC was found under /usr/lib/gcc/${mingw_triplet}")
  endif()
  list(SORT mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
  list(GET mingw_gcc_dirs 0 mingw_gcc_dir)
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${mingw_gcc_dir}/include/c++ ${mingw_gcc_dir}/include/c++/${mingw_triplet} ${mingw_gcc_dir}/include/c++/backward)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${mingw_gcc_dir}")
else()
  set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
endif()

# A 32-bit program needs the 32-bit Wine of wine32:i386; wine64 alone
# cannot load it.
if(mingw_processor STREQUAL "x86_64")
  find_program(WINE_EXECUTABLE NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
  set(wine_missing "wine64, from the package wine64, was not found")
else()
  find_program(WINE_EXECUTABLE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CACHE)
  set(wine_missing "the 32-bit Wine, /usr/lib/wine/wine of wine32:i386, was not found")
endif()
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
else()
  set(GREETER_NO_RUNNER "${wine_missing}")
endif()
