# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Linux with glibc, on Debian's cross compilers, tested under qemu-user or
# on the host itself where its kernel runs the program. Clang builds on the
# GCC cross toolchain's headers and libraries. Included by target.cmake.
set(gnu_triplet ${GREETER_TARGET_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
if(gnu_prefix)
  set(CMAKE_FIND_ROOT_PATH /usr/${GREETER_TARGET_TRIPLET})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
endif()
