# The program run in other ways than the table's: in a bare root, many at
# once, under valgrind's checkers, and under strace with each system call
# failed in turn.

# musl's program needs nothing of the machine but musl's loader, which is its
# C library: it runs in a root that holds only the two.
if(GREETER_MUSL)
  add_checked_test(greeter.loader_root KEYS all COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/loader_root.sh
                                                        $<TARGET_FILE:greeter> ${CMAKE_CROSSCOMPILING_EMULATOR}
                   PROPERTIES TIMEOUT 60)
  set_property(TEST greeter.loader_root PROPERTY LABELS table)
endif()

# Many runs at once, into one shared pipe and into files of their own. Fewer
# under an emulator or a sanitizer, where each run costs far more.
if(CMAKE_CROSSCOMPILING_EMULATOR OR GREETER_SANITIZER)
  set(stress_runs 100)
else()
  set(stress_runs 400)
endif()
add_checked_test(greeter.stress KEYS all COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/stress.sh ${stress_runs}
                                                 16 ${runtime} ${greeter_command} PROPERTIES TIMEOUT 600)
set_run_environment(greeter.stress)

# The hand-off between the two threads under valgrind's memory and thread
# checkers, as tests/valgrind.txt gives them: any error they find fails the
# run. They check greeter alone, not a library that the caller preloads into
# every process (faketime, say).
if((run_by_direct OR run_by_node) AND NOT GREETER_SANITIZER)
  find_program(VALGRIND_EXECUTABLE valgrind)
  skip_when(valgrind "valgrind would check node, and sees nothing of the WebAssembly code that it runs" run_by_node)
  skip_when(valgrind "valgrind was not found" NOT VALGRIND_EXECUTABLE)
  if(GREETER_MUSL)
    set(libc musl)
  else()
    set(libc glibc)
  endif()
  greeter_read_table(GREETER_VALGRIND tests/valgrind.txt)
  foreach(tool IN LISTS GREETER_VALGRIND_KEYS)
    greeter_valgrind_options(options ${tool} ${libc})
    if(options STREQUAL "NONE")
      continue()
    endif()
    list(TRANSFORM options REPLACE "^--suppressions=" "--suppressions=${CMAKE_CURRENT_SOURCE_DIR}/")
    add_case(valgrind.${tool} no_arguments KEY valgrind ${VALGRIND_EXECUTABLE} -q --error-exitcode=99 --tool=${tool}
                                                        ${options} $<TARGET_FILE:greeter>)
    set_property(TEST valgrind.${tool} APPEND PROPERTY ENVIRONMENT_MODIFICATION "LD_PRELOAD=unset:")
  endforeach()
endif()

# Each system call of a run failed in turn: greeter must end in one of its
# documented outcomes, or exactly as the plain-C form of the same calls does.
# With standard output a file, main writes the greeting at exit; on a
# terminal the worker writes it itself, and that write is failed.
skip_when(faults "strace would fail the system calls of ${CMAKE_CROSSCOMPILING_EMULATOR}, not the program's" NOT
          (run_by_direct OR run_by_compatible))
skip_when(faults "a sanitizer's runtime makes system calls and reports of its own" GREETER_SANITIZER)
skip_when(faults "the outcomes it knows are those of glibc and musl, natively, and their loaders" NOT GREETER_GLIBC AND
          NOT (GREETER_MUSL AND run_by_direct))
skip_reason(reason all faults)
if(NOT reason)
  enable_language(C)
  add_executable(plain_greeter fixtures/plain.c)
  target_link_libraries(plain_greeter PRIVATE Threads::Threads)
endif()
foreach(stdout IN ITEMS file terminal)
  set(name greeter.faults)
  set(options "")
  if(stdout STREQUAL "terminal")
    set(name greeter.faults_terminal)
    set(options --terminal)
  endif()
  add_checked_test(${name} KEYS all faults COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/faults.sh ${options}
                                                   $<TARGET_FILE:greeter> $<TARGET_FILE:plain_greeter>
                   PROPERTIES TIMEOUT 600 ENVIRONMENT_MODIFICATION "LD_PRELOAD=unset:")
endforeach()

# A pids limit of 1, as a container's: the kernel refuses the worker, and
# greeter says so.
skip_when(pids_limit "a pids limit of 1 stops the emulator's own threads, or node's, before the program's" NOT
          (run_by_direct OR run_by_compatible OR run_by_loader))
skip_when(pids_limit "the sanitizer's runtime starts threads of its own" GREETER_SANITIZER)
add_checked_test(greeter.pids_limit KEYS all pids_limit
                 COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pids_limit.sh ${greeter_command}
                 PROPERTIES TIMEOUT 60)
