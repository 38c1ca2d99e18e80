# Cross build for Linux on another processor with Debian's cross compilers,
# tested under qemu-user. The target is its GNU triplet, given as
# GREETER_TARGET_TRIPLET: aarch64-linux-gnu, arm-linux-gnueabihf,
# riscv64-linux-gnu.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GREETER_TARGET_TRIPLET)
if(NOT GREETER_TARGET_TRIPLET)
  message(FATAL_ERROR "set GREETER_TARGET_TRIPLET to the target's GNU triplet, e.g. aarch64-linux-gnu")
endif()
string(REGEX MATCH "^[^-]+" processor "${GREETER_TARGET_TRIPLET}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER ${GREETER_TARGET_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${GREETER_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# qemu-user finds the target's loader and libraries under -L, so the tests
# need no binfmt registration and no environment variable.
find_program(QEMU_EXECUTABLE NAMES qemu-${processor} NO_CACHE)
if(QEMU_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_EXECUTABLE} -L /usr/${GREETER_TARGET_TRIPLET})
endif()
