# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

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

# The worker ends itself with pthread_exit(NULL), and main does not call it:
# tests/fixtures/exit_record.c, built for the target, records each call,
# loaded ahead of the threads library (preloaded, or on Windows in place of
# libwinpthread-1.dll, forwarding the rest of it to the real one).
skip_when(worker_exit "a sanitizer's runtime, linked into the program, takes pthread_exit ahead of a preloaded library"
          GREETER_SANITIZER)
skip_when(
  worker_exit
  "Emscripten's pthread_exit is code inside greeter.wasm, and the runtime tells a page or a JavaScript runtime nothing of how a worker ended: only its own glue code, which each Emscripten release changes, sees it"
  EMSCRIPTEN)
skip_when(worker_exit "no objdump was found" NOT CMAKE_OBJDUMP)
skip_reason(reason all worker_exit)
if(NOT reason)
  enable_language(C)
  if(WIN32)
    # Every function of the real DLL but pthread_exit, forwarded to it.
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${GREETER_WINPTHREAD_DLL} OUTPUT_VARIABLE headers
                                                                                          COMMAND_ERROR_IS_FATAL ANY)
    # The names of its export table, as GNU's or LLVM's objdump lists them;
    # newer binutils (Debian 13's) head its columns on a line of their own.
    string(REGEX MATCH "(\\[Ordinal/Name Pointer\\] Table[^\n]*| Ordinal +RVA +Name)\n(([^\n]+\n)+)" table "${headers}")
    string(REGEX REPLACE "^[ \t]+Ordinal[^\n]*\n" "" table "${CMAKE_MATCH_2}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\n" names "${table}")
    list(TRANSFORM names STRIP)
    if(NOT names)
      message(FATAL_ERROR "${CMAKE_OBJDUMP} -p ${GREETER_WINPTHREAD_DLL} lists no exported names")
    endif()
    set(definitions "LIBRARY libwinpthread-1.dll\nEXPORTS\n  pthread_exit\n")
    foreach(name IN LISTS names)
      if(NOT name STREQUAL "pthread_exit")
        string(APPEND definitions "  ${name} = winpthread-real.${name}\n")
      endif()
    endforeach()
    file(CONFIGURE OUTPUT exit_record.def CONTENT "${definitions}")
    add_library(exit_record MODULE fixtures/exit_record.c ${CMAKE_CURRENT_BINARY_DIR}/exit_record.def)
    target_link_options(exit_record PRIVATE -static-libgcc)
    set(how dll:${GREETER_WINPTHREAD_DLL})
  else()
    add_library(exit_record MODULE fixtures/exit_record.c)
    target_link_libraries(exit_record PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
    # So that glibc's pthread_exit unwinds through the recorder to the
    # worker's frames, as it does without it.
    target_compile_options(exit_record PRIVATE -funwind-tables)
    set(how preload)
    if(run_by_qemu)
      set(how qemu)
    endif()
  endif()
  set_target_properties(exit_record PROPERTIES PREFIX "")
endif()
add_checked_test(greeter.worker_exit KEYS all worker_exit
                 COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/worker_exit.sh ${CMAKE_OBJDUMP} ${how}
                         $<TARGET_FILE:exit_record> ${runtime} ${greeter_command} PROPERTIES TIMEOUT 300)
set_run_environment(greeter.worker_exit)
# The recorder alone is preloaded: a library that the caller preloads
# (faketime's, say) would reach qemu-user itself.
set_property(TEST greeter.worker_exit APPEND PROPERTY ENVIRONMENT_MODIFICATION "LD_PRELOAD=unset:")
set_property(TEST greeter.worker_exit PROPERTY LABELS table)
