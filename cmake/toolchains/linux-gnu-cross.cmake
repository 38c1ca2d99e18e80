# Cross build for Linux on another processor with Debian's cross compilers,
# tested under qemu-user, or on the host itself where its kernel runs the
# program. The target is its GNU triplet, given as GREETER_TARGET_TRIPLET
# (aarch64-linux-gnu, i686-linux-gnu, m68k-linux-gnu and so on), and the
# compiler GREETER_TARGET_COMPILER: gcc (the default), the triplet's g++, or
# clang, Clang's --target on the GCC cross toolchain's libraries.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GREETER_TARGET_TRIPLET GREETER_TARGET_COMPILER)
if(NOT GREETER_TARGET_TRIPLET)
  message(FATAL_ERROR "set GREETER_TARGET_TRIPLET to the target's GNU triplet, e.g. aarch64-linux-gnu")
endif()
# The processor as the target's uname -m says it.
string(REGEX MATCH "^[^-]+" processor "${GREETER_TARGET_TRIPLET}")
if(processor STREQUAL "powerpc64le")
  set(processor ppc64le)
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
if(GREETER_TARGET_COMPILER STREQUAL "clang")
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER_TARGET ${GREETER_TARGET_TRIPLET})
  set(CMAKE_C_COMPILER_TARGET ${GREETER_TARGET_TRIPLET})
elseif(NOT GREETER_TARGET_COMPILER OR GREETER_TARGET_COMPILER STREQUAL "gcc")
  set(CMAKE_CXX_COMPILER ${GREETER_TARGET_TRIPLET}-g++)
  set(CMAKE_C_COMPILER ${GREETER_TARGET_TRIPLET}-gcc)
else()
  message(FATAL_ERROR "GREETER_TARGET_COMPILER must be gcc or clang, not '${GREETER_TARGET_COMPILER}'")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${GREETER_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/../emulator.cmake)
greeter_find_runner(${processor} ${GREETER_TARGET_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR ${GREETER_RUNNER})
