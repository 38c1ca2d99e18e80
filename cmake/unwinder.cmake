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
