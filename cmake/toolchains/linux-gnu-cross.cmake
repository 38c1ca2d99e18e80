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

# qemu-user runs the program with no binfmt registration. Where the target's
# C library is installed as a package of its architecture, the host's loader
# cache lists it, so qemu takes the host's libraries whole: the cross
# toolchain's loader would load that C library, of another version, and hang.
# Otherwise qemu finds the cross toolchain's loader and libraries under -L.
find_program(QEMU_EXECUTABLE NAMES qemu-${processor} NO_CACHE)
if(QEMU_EXECUTABLE)
  if(EXISTS /usr/lib/${GREETER_TARGET_TRIPLET}/libc.so.6)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_EXECUTABLE})
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_EXECUTABLE} -L /usr/${GREETER_TARGET_TRIPLET})
  endif()
endif()
