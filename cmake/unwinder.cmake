# glibc's pthread_exit unwinds the worker's stack with libgcc_s.so.1, which
# it would otherwise dlopen only at that call: where the library is missing,
# the program would abort after the greeting was written into the buffer and
# lose it. As a NEEDED entry it is loaded at start-up, so the loader refuses
# to start the program instead, packaging tools see the dependency, and the
# late load's cost is saved. --as-needed would drop it, since no symbol of
# it is referenced.
include(CheckCXXSymbolExists)
check_cxx_symbol_exists(__GLIBC__ cstdlib GREETER_GLIBC)

set(CMAKE_CXX_LINK_LIBRARY_USING_no_as_needed
  "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_CXX_LINK_LIBRARY_USING_no_as_needed_SUPPORTED TRUE)

function(greeter_link_unwinder target)
  if(GREETER_GLIBC)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:no_as_needed,gcc_s>")
  endif()
endfunction()

# greeter_soname(OUT LIBRARY): the name under which the target's libLIBRARY
# is loaded (libc.so.6, or libc.so.6.1 on alpha; libgcc_s.so.1, or
# libgcc_s.so.2 on m68k), as the toolchain's link-time file names it: a
# linker script or the library itself.
function(greeter_soname out library)
  if(CMAKE_CXX_COMPILER_TARGET)
    set(target_option ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET})
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_option} -print-file-name=lib${library}.so
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(pattern "lib${library}\\.so\\.[0-9]+(\\.[0-9]+)*")
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    file(STRINGS "${path}" names REGEX "${pattern}" LIMIT_COUNT 1)
  endif()
  if(NOT names MATCHES "${pattern}")
    message(FATAL_ERROR "the toolchain's lib${library}.so (${path}) names no shared library")
  endif()
  set(${out} ${CMAKE_MATCH_0} PARENT_SCOPE)
endfunction()
