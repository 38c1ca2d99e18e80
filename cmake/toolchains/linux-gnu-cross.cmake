# Cross build for Linux on another processor with Debian's cross compilers,
# tested under qemu-user. The target is its GNU triplet, given as
# GREETER_TARGET_TRIPLET: aarch64-linux-gnu, arm-linux-gnueabi,
# arm-linux-gnueabihf, powerpc64le-linux-gnu, riscv64-linux-gnu,
# s390x-linux-gnu.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GREETER_TARGET_TRIPLET)
if(NOT GREETER_TARGET_TRIPLET)
  message(FATAL_ERROR "set GREETER_TARGET_TRIPLET to the target's GNU triplet, e.g. aarch64-linux-gnu")
endif()
# The processor as the target's uname -m and qemu's program name say it.
string(REGEX MATCH "^[^-]+" processor "${GREETER_TARGET_TRIPLET}")
if(processor STREQUAL "powerpc64le")
  set(processor ppc64le)
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER ${GREETER_TARGET_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${GREETER_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/../emulator.cmake)
greeter_find_emulator(CMAKE_CROSSCOMPILING_EMULATOR ${processor} ${GREETER_TARGET_TRIPLET})
