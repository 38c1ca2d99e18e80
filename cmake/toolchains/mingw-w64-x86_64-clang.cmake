# Cross build for 64-bit Windows with Clang and lld, on the MinGW-w64 headers
# and libraries and the POSIX-thread-model libstdc++ of Debian's mingw
# packages. Threads come from libwinpthread-1.dll. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${mingw_triplet})
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)

# Clang does not take Debian's GCC directory for the target, named like
# 12-posix, for a version: give it libstdc++'s headers and libgcc.
file(GLOB mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${mingw_triplet}/*-posix)
list(SORT mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET mingw_gcc_dirs 0 mingw_gcc_dir)
if(NOT IS_DIRECTORY "${mingw_gcc_dir}/include/c++")
  message(FATAL_ERROR "no POSIX-thread-model MinGW-w64 GCC was found under /usr/lib/gcc/${mingw_triplet}")
endif()
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  ${mingw_gcc_dir}/include/c++ ${mingw_gcc_dir}/include/c++/${mingw_triplet} ${mingw_gcc_dir}/include/c++/backward)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${mingw_gcc_dir}")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(WINE_EXECUTABLE NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
endif()
