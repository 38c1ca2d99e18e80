# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Linux with musl, Debian's musl-dev of the target's architecture
# (multiarch), with the GNU cross compiler of the same machine: run on the
# host where its kernel runs the program, or under qemu-user. The target is
# musl's multiarch name, as musl-dev installs it (x86_64-linux-musl,
# arm-linux-musleabihf and so on). Included by target.cmake.
#
# The program includes only C headers, which musl has; Debian's libstdc++ is
# built for glibc and is neither included nor linked.
set(musl_lib /usr/lib/${GREETER_TARGET_TRIPLET})
set(musl_include /usr/include/${GREETER_TARGET_TRIPLET})
# musl-dev's wrapper names the GNU compiler of the same machine and ABI.
set(wrapper /usr/bin/${GREETER_TARGET_TRIPLET}-gcc)
if(EXISTS ${wrapper})
  file(STRINGS ${wrapper} gnu_gcc REGEX "REALGCC:-")
  string(REGEX REPLACE "^.*REALGCC:-([^}]+)}.*$" "\\1" gnu_gcc "${gnu_gcc}")
endif()
if(NOT EXISTS ${musl_lib}/musl-gcc.specs OR NOT gnu_gcc MATCHES "^(.+)-gcc$")
  message(FATAL_ERROR "musl for ${GREETER_TARGET_TRIPLET} is not installed: "
                      "${musl_lib}/musl-gcc.specs or ${wrapper}, from musl-dev, was not found")
endif()
set(gnu_triplet ${CMAKE_MATCH_1})
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
set(CMAKE_LIBRARY_ARCHITECTURE ${GREETER_TARGET_TRIPLET})

if(GREETER_TARGET_COMPILER STREQUAL "clang")
  # Clang would take glibc's headers, start files and libraries, the GNU
  # toolchain of another ABI (gnueabi for musleabihf), and the host's ld:
  # musl's come first, the GNU toolchain of this ABI gives only crtbegin and
  # libgcc, and its own linker links. The link line carries the compile
  # flags too, which it does not use.
  execute_process(COMMAND ${gnu_triplet}-gcc -print-libgcc-file-name OUTPUT_VARIABLE libgcc
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(gcc_lib ${libgcc} DIRECTORY)
  set(flags "-nostdinc -isystem ${musl_include} -B${musl_lib}")
  set(link_flags "-B${gcc_lib} -L${musl_lib} -L${gcc_lib} --ld-path=/usr/bin/${gnu_triplet}-ld")
  string(APPEND link_flags " --rtlib=libgcc -static-libgcc -nostdlib++ -Qunused-arguments")
else()
  # The GCC driver file that musl-dev ships: musl's headers, start files, library and loader.
  set(flags "-specs=${musl_lib}/musl-gcc.specs")
  set(link_flags "")
endif()
foreach(language C CXX)
  set(CMAKE_${language}_FLAGS_INIT "${flags}")
endforeach()
# The GNU C++ driver asks for libstdc++, which --as-needed drops, as no
# symbol of it is used; the libraries test checks that it stays out.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags} -Wl,--as-needed")
# The tests' preloaded library links with the same tools.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")
