# Cross build for 64-bit Windows with Clang and lld, on the MinGW-w64 headers
# and libraries and the POSIX-thread-model libstdc++ of Debian's mingw
# packages. Threads come from libwinpthread-1.dll. Tests run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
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
