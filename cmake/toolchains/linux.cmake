# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# What the Linux toolchain files share. The including file sets gnu_triplet,
# the GNU toolchain of the target's machine and ABI; this sets the system,
# the compiler and what runs the program here. A target of the host's own
# machine and C library is no cross build: its compilers are the host's.
# The processor as the target's uname -m says it: the row's first machine.
list(GET GREETER_TARGET_MACHINES 0 processor)
greeter_host_identity()
if(GREETER_HOST_UNKNOWN)
  message(FATAL_ERROR "${GREETER_HOST_UNKNOWN}: a target's build needs it to know whether it is the host's own")
endif()
if(GREETER_TARGET_TRIPLET STREQUAL GREETER_HOST_TARGET)
  set(gnu_prefix "")
else()
  set(gnu_prefix ${gnu_triplet}-)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
endif()
if(GREETER_TARGET_COMPILER STREQUAL "clang")
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER clang)
  if(gnu_prefix)
    set(CMAKE_CXX_COMPILER_TARGET ${GREETER_TARGET_TRIPLET})
    set(CMAKE_C_COMPILER_TARGET ${GREETER_TARGET_TRIPLET})
  endif()
else()
  set(CMAKE_CXX_COMPILER ${gnu_prefix}g++)
  set(CMAKE_C_COMPILER ${gnu_prefix}gcc)
endif()
if(gnu_prefix)
  # The GNU cross toolchain's objdump, whatever the compiler: for Clang,
  # CMake takes LLVM's where it is installed and else the host's, which
  # cannot disassemble another machine's code.
  find_program(CMAKE_OBJDUMP ${gnu_prefix}objdump)
  include(${CMAKE_CURRENT_LIST_DIR}/../runner.cmake)
  greeter_find_runner(${processor} ${GREETER_TARGET_TRIPLET})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GREETER_RUNNER})
endif()
