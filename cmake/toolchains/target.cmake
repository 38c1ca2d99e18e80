# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The toolchain file of every target of targets.txt. GREETER_TARGET_TRIPLET
# names the target's row (aarch64-linux-gnu, x86_64-linux-musl,
# x86_64-w64-mingw32, wasm32-unknown-emscripten and so on) and
# GREETER_TARGET_COMPILER one of its compilers: where it is not given, the
# row's first, which greeter's own packages are built with.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GREETER_TARGET_TRIPLET GREETER_TARGET_COMPILER)
include(${CMAKE_CURRENT_LIST_DIR}/../targets.cmake)

# greeter_stop_misnamed(WHY...): stops the configure with WHY, where the
# target preset lacks a variable. The preset names its build directory
# build/TARGET-COMPILER from the environment, so a missing one makes build/-
# or build/TARGET-: a directory of that name that this configure made (no
# cache in it yet) is removed as cmake exits, as cmake writes its cache there
# even when it stops. A lock that this cmake holds until it exits lets
# another cmake, in the background, remove it at that moment.
function(greeter_stop_misnamed)
  string(CONCAT why ${ARGN})
  get_filename_component(name "${CMAKE_BINARY_DIR}" NAME)
  # Only a directory that holds nothing but what this configure has begun
  # in it: never one with a user's files.
  file(GLOB entries LIST_DIRECTORIES true "${CMAKE_BINARY_DIR}/*" "${CMAKE_BINARY_DIR}/.*")
  list(REMOVE_ITEM entries "${CMAKE_BINARY_DIR}/CMakeFiles")
  if(name MATCHES "(^-|-$)" AND NOT EXISTS "${CMAKE_BINARY_DIR}/CMakeCache.txt" AND NOT entries)
    set(lock "${CMAKE_BINARY_DIR}/CMakeFiles/greeter-misnamed.lock")
    set(remove "${CMAKE_BINARY_DIR}/CMakeFiles/greeter-misnamed.cmake")
    file(LOCK "${lock}" GUARD PROCESS)
    file(WRITE "${remove}" "file(LOCK [[${lock}]])\nfile(REMOVE_RECURSE [[${CMAKE_BINARY_DIR}]])\n")
    execute_process(COMMAND sh -c [[("$0" -P "$1") </dev/null >/dev/null 2>&1 &]] "${CMAKE_COMMAND}" "${remove}")
  endif()
  # What cmake looks for once the toolchain file is read: set, the configure
  # stops with WHY alone.
  set(CMAKE_MAKE_PROGRAM "${CMAKE_COMMAND}" PARENT_SCOPE)
  set(CMAKE_CXX_COMPILER "${CMAKE_COMMAND}" PARENT_SCOPE)
  message(FATAL_ERROR "${why}")
endfunction()

if(NOT GREETER_TARGET_TRIPLET)
  greeter_stop_misnamed("GREETER_TARGET_TRIPLET is not set: the target preset builds the row of targets.txt that it "
                        "names, with GREETER_TARGET_COMPILER, in build/TARGET-COMPILER, as in "
                        "GREETER_TARGET_TRIPLET=aarch64-linux-gnu GREETER_TARGET_COMPILER=gcc "
                        "cmake --workflow --preset target")
endif()
greeter_read_target("${GREETER_TARGET_TRIPLET}")
if(NOT GREETER_TARGET_FOUND)
  message(FATAL_ERROR "set GREETER_TARGET_TRIPLET to a target of targets.txt, e.g. aarch64-linux-gnu, "
                      "not '${GREETER_TARGET_TRIPLET}'")
endif()
# The target preset passes the compiler from the environment, and names its
# build directory after it: without one, that directory would be misnamed.
if(DEFINED GREETER_TARGET_COMPILER AND GREETER_TARGET_COMPILER STREQUAL "")
  list(JOIN GREETER_TARGET_COMPILERS " or " compilers)
  greeter_stop_misnamed("GREETER_TARGET_COMPILER is set but empty: the target preset builds in "
                        "build/TARGET-COMPILER, so name one of ${GREETER_TARGET_TRIPLET}'s compilers: "
                        "${compilers} (greeter's packages take the first)")
endif()
if(NOT GREETER_TARGET_COMPILER)
  set(GREETER_TARGET_COMPILER ${GREETER_TARGET_PACKAGE_COMPILER})
endif()
# Only a compiler that the row names: another may configure and build what
# the row leaves out for a reason (clang has no sh4 backend, and its m68k
# unwind tables are broken).
if(NOT GREETER_TARGET_COMPILER IN_LIST GREETER_TARGET_COMPILERS)
  list(JOIN GREETER_TARGET_COMPILERS " or " compilers)
  message(FATAL_ERROR "the row of ${GREETER_TARGET_TRIPLET} in targets.txt names ${compilers}, "
                      "not '${GREETER_TARGET_COMPILER}': set GREETER_TARGET_COMPILER to one of them")
endif()
if(GREETER_TARGET_LIBC STREQUAL "mingw-w64")
  include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
elseif(GREETER_TARGET_LIBC STREQUAL "musl")
  include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
elseif(GREETER_TARGET_LIBC STREQUAL "glibc")
  include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/emscripten.cmake)
endif()
