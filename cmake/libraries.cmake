# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# glibc's pthread_exit unwinds the worker's stack with libgcc_s.so.1, which
# it would otherwise dlopen only at that call: where the library is missing,
# the program would abort after the greeting was written into the buffer and
# lose it. As a NEEDED entry it is loaded at start-up, so the loader refuses
# to start the program instead, packaging tools see the dependency, and the
# late load's cost is saved. --as-needed would drop it, since no symbol of
# it is referenced.
include(CheckCXXSymbolExists)
check_cxx_symbol_exists(__GLIBC__ stdlib.h GREETER_GLIBC)
# musl defines no macro of its own: on Linux, a C library that is not glibc
# is taken for musl, and the tests then expect musl's facts.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT GREETER_GLIBC)
  set(GREETER_MUSL TRUE)
else()
  set(GREETER_MUSL FALSE)
endif()

set(CMAKE_CXX_LINK_LIBRARY_USING_no_as_needed "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_CXX_LINK_LIBRARY_USING_no_as_needed_SUPPORTED TRUE)

function(greeter_link_unwinder target)
  if(GREETER_GLIBC)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:no_as_needed,gcc_s>")
  endif()
endfunction()

# greeter_soname(OUT LIBRARY): the name under which the target's libLIBRARY
# is loaded (libc.so.6, or libc.so.6.1 on alpha; libgcc_s.so.1, or
# libgcc_s.so.2 on m68k), as the toolchain's link-time file names it: a
# linker script or the library itself. musl's libc.so is the library itself:
# its SONAME, or, as Debian's has none, its file name.
function(greeter_soname out library)
  if(CMAKE_CXX_COMPILER_TARGET)
    set(target_option ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET})
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_option} -print-file-name=lib${library}.so OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The compiler asked alone would name glibc's: the first in the link's
  # own directories is the one that the linker takes.
  if(GREETER_MUSL)
    find_file(linked lib${library}.so PATHS ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES} NO_DEFAULT_PATH NO_CACHE)
    set(path "${linked}")
  endif()
  set(pattern "lib${library}\\.so\\.[0-9]+(\\.[0-9]+)*")
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    file(STRINGS "${path}" names REGEX "${pattern}" LIMIT_COUNT 1)
    if(GREETER_MUSL AND NOT names MATCHES "${pattern}" AND CMAKE_OBJDUMP)
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${path}" OUTPUT_VARIABLE headers ERROR_QUIET)
      set(pattern "lib${library}[^ \n]*")
      set(names lib${library}.so)
      if(headers MATCHES "SONAME +(${pattern})")
        set(names ${CMAKE_MATCH_1})
      endif()
    endif()
  endif()
  if(NOT names MATCHES "${pattern}")
    message(FATAL_ERROR "the toolchain's lib${library}.so (${path}) names no shared library")
  endif()
  set(${out} ${CMAKE_MATCH_0} PARENT_SCOPE)
endfunction()

# greeter_musl_loader(OUT): the path of musl's loader, /lib/ld-musl-ARCH.so.1,
# which is the C library that the link takes; empty where it is not installed.
function(greeter_musl_loader out)
  set(loader "")
  find_file(libc NAMES libc.so PATHS ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES} NO_DEFAULT_PATH NO_CACHE)
  if(libc)
    file(REAL_PATH ${libc} libc_file)
    file(GLOB candidates /lib/ld-musl-*.so.1)
    foreach(candidate IN LISTS candidates)
      file(REAL_PATH ${candidate} candidate_file)
      if(candidate_file STREQUAL libc_file)
        set(loader ${candidate})
      endif()
    endforeach()
  endif()
  set(${out} "${loader}" PARENT_SCOPE)
endfunction()
