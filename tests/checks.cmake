# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# What the program is made of, known without running it, and the tables and
# presets that the builds are made from.

# The program ships alone, or with the threads library where that is a DLL.
# On glibc it names the unwinder that pthread_exit loads.
if(WIN32)
  set(expected_libraries KERNEL32.dll msvcrt.dll libwinpthread-1.dll)
elseif(GREETER_GLIBC)
  # The names differ by machine: ask the toolchain.
  greeter_soname(libc_name c)
  greeter_soname(unwinder_name gcc_s)
  set(expected_libraries ${libc_name} ${unwinder_name})
  if(NOT CMAKE_HAVE_LIBC_PTHREAD)
    list(APPEND expected_libraries libpthread.so.0)
  endif()
elseif(GREETER_MUSL)
  # musl's threads are its C library's, and its pthread_exit does not unwind.
  greeter_soname(libc_name c)
  set(expected_libraries ${libc_name})
endif()
# A cross linker may record the dynamic loader, which libgcc_s.so.1 uses.
set(allowed_libraries "")
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(allowed_libraries "--allow=ld*.so.[0-9]*")
endif()
skip_when(libraries "the WebAssembly build links no shared library, and names only the runtime's imports in greeter.js"
          EMSCRIPTEN)
skip_when(libraries "a sanitizer build links the sanitizer's runtime" GREETER_SANITIZER)
skip_when(libraries "no objdump was found" NOT CMAKE_OBJDUMP)
# What the program is made of is known where nothing here runs it, too.
add_checked_test(greeter.libraries KEYS libraries
                 COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.sh ${CMAKE_OBJDUMP}
                         $<TARGET_FILE:greeter> ${allowed_libraries} ${expected_libraries})
set_property(TEST greeter.libraries PROPERTY LABELS table)

# Made for the target's machine, as its own C library is.
if(NOT WIN32 AND (GREETER_GLIBC OR GREETER_MUSL))
  find_program(READELF_EXECUTABLE readelf)
  # Under the cross toolchain's root where there is one. Not the compiler's
  # -print-file-name: Clang, for a 32-bit target, looks in the host's lib32
  # first and finds the host's 32-bit C library.
  find_file(target_libc NAMES ${libc_name} NO_DEFAULT_PATH NO_CACHE
            PATHS /lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /lib /lib64)
  # musl's C library is its loader: the one that the link takes.
  set(musl_loader "")
  if(GREETER_MUSL)
    greeter_musl_loader(musl_loader)
    set(target_libc ${musl_loader})
  endif()
  skip_when(elf "readelf, from binutils, was not found" NOT READELF_EXECUTABLE)
  skip_when(
    elf "no /lib/ld-musl-*.so.1 is the libc.so that the link takes: musl of the target's architecture is not installed"
    GREETER_MUSL AND NOT musl_loader)
  skip_when(elf "the target's ${libc_name} was not found" NOT target_libc)
  add_checked_test(greeter.elf KEYS elf
                   COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_elf.sh ${READELF_EXECUTABLE}
                           $<TARGET_FILE:greeter> ${target_libc} ${musl_loader})
  set_property(TEST greeter.elf PROPERTY LABELS table)
endif()

# The WebAssembly build makes no ELF file: the same case holds its module to
# what its threads need instead, a shared memory and what a worker starts.
if(EMSCRIPTEN)
  find_program(WASM_OBJDUMP_EXECUTABLE wasm-objdump NO_CMAKE_FIND_ROOT_PATH)
  skip_when(elf "wasm-objdump, from wabt, was not found" NOT WASM_OBJDUMP_EXECUTABLE)
  add_checked_test(greeter.elf KEYS elf
                   COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_wasm.sh ${WASM_OBJDUMP_EXECUTABLE}
                           $<TARGET_FILE_DIR:greeter>/greeter.wasm $<TARGET_FILE:greeter>)
  set_property(TEST greeter.elf PROPERTY LABELS table)
endif()

# Windows lays the program out at random addresses and keeps data from running.
if(WIN32)
  skip_when(pe_flags "no objdump was found" NOT CMAKE_OBJDUMP)
  add_checked_test(greeter.pe_flags KEYS pe_flags
                   COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_flags.sh ${CMAKE_OBJDUMP}
                           $<TARGET_FILE:greeter>)
  set_property(TEST greeter.pe_flags PROPERTY LABELS table)
endif()

# The installed program is hardened as a distribution's packages are, but
# for the checks that its row of targets.txt says do not apply to the
# target and compiler, each left out where this hardening-check makes it.
if(NOT WIN32)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(compiler clang)
  else()
    set(compiler gcc)
  endif()
  set(not_hardened "")
  foreach(exception IN LISTS GREETER_TARGET_HARDENING)
    string(REPLACE ":" ";" exception "${exception}")
    list(GET exception 0 check)
    list(LENGTH exception parts)
    if(parts EQUAL 1 OR exception MATCHES ";${compiler}$")
      list(APPEND not_hardened ${check})
    endif()
  endforeach()
  find_program(HARDENING_CHECK_EXECUTABLE hardening-check)
  set(hardening_check_options "")
  if(HARDENING_CHECK_EXECUTABLE)
    execute_process(COMMAND ${HARDENING_CHECK_EXECUTABLE} --help OUTPUT_VARIABLE hardening_check_help ERROR_QUIET)
    foreach(check IN LISTS not_hardened)
      # Its branch protection is read from the same mark.
      if(check STREQUAL "bti")
        set(check branchprotection)
      endif()
      if(hardening_check_help MATCHES "--no${check}")
        list(APPEND hardening_check_options --no${check})
      endif()
    endforeach()
  endif()
  # Where targets.txt says that none of them applies (WebAssembly's row).
  set(none_applies TRUE)
  foreach(check IN ITEMS pie stackprotector fortify relro bindnow)
    if(NOT check IN_LIST not_hardened)
      set(none_applies FALSE)
    endif()
  endforeach()
  skip_when(unhardened "no check of hardening-check applies to ${GREETER_TARGET}, as targets.txt says" none_applies)
  skip_when(unhardened "built without hardening" NOT GREETER_HARDENING)
  skip_when(unhardened "a sanitizer build is not hardened" GREETER_SANITIZER)
  skip_when(hardening "hardening-check, from devscripts, was not found" NOT HARDENING_CHECK_EXECUTABLE)
  add_checked_test(installed.hardening KEYS unhardened hardening
                   COMMAND ${HARDENING_CHECK_EXECUTABLE} ${hardening_check_options}
                           ${staged}/${CMAKE_INSTALL_BINDIR}/greeter PROPERTIES FIXTURES_REQUIRED staged)
endif()

# The same, read from the file by one reader of every property: all but
# those of the row, where "branchprotection" is AArch64's BTI mark and its
# signed return addresses (PAC), and "bti" the mark alone.
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_program(READELF_EXECUTABLE readelf)
  set(hardened "")
  foreach(property IN ITEMS pie relro bindnow nx stackprotector fortify cfprotection bti pac)
    set(exception ${property})
    if(property MATCHES "^(bti|pac)$" AND "branchprotection" IN_LIST not_hardened)
      set(exception branchprotection)
    endif()
    if(NOT exception IN_LIST not_hardened)
      list(APPEND hardened ${property})
    endif()
  endforeach()
  skip_when(elf_hardening "readelf, from binutils, was not found" NOT READELF_EXECUTABLE)
  skip_when(elf_hardening "no objdump was found to read the code's signed return addresses" "pac" IN_LIST hardened AND
            NOT CMAKE_OBJDUMP)
  set(check_hardening ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_hardening.sh ${READELF_EXECUTABLE}
                      ${CMAKE_OBJDUMP})
  add_checked_test(greeter.hardening KEYS unhardened elf_hardening COMMAND ${check_hardening} $<TARGET_FILE:greeter>
                                                                           ${hardened})
  set_property(TEST greeter.hardening PROPERTY LABELS table)

  # Built as greeter is but for one flag undone, each must be refused for
  # the property that the flag gives: NAME, the compile option, the link
  # option and the property. Without its BTI mark where the release gives one,
  # an aarch64 build is refused for its unsigned return addresses.
  set(broken_builds "execstack - LINKER:-z,execstack nx")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    foreach(property IN ITEMS bti pac)
      if(property IN_LIST hardened)
        list(APPEND broken_builds "no_branch_protection -mbranch-protection=none - ${property}")
        break()
      endif()
    endforeach()
  endif()
  skip_reason(reason unhardened elf_hardening)
  foreach(build IN LISTS broken_builds)
    separate_arguments(build UNIX_COMMAND "${build}")
    list(GET build 0 name)
    list(GET build 1 compile_option)
    list(GET build 2 link_option)
    list(GET build 3 refused)
    if(NOT reason)
      add_executable(greeter_${name} ${PROJECT_SOURCE_DIR}/main.cpp)
      target_compile_features(greeter_${name} PRIVATE cxx_std_17)
      target_link_libraries(greeter_${name} PRIVATE Threads::Threads)
      greeter_link_unwinder(greeter_${name})
      greeter_harden(greeter_${name})
      list(REMOVE_ITEM compile_option -)
      list(REMOVE_ITEM link_option -)
      target_compile_options(greeter_${name} PRIVATE ${compile_option})
      target_link_options(greeter_${name} PRIVATE ${link_option})
    endif()
    add_checked_test(hardening.${name} KEYS unhardened elf_hardening COMMAND ${check_hardening}
                                                                             $<TARGET_FILE:greeter_${name}> ${hardened}
                     PROPERTIES PASS_REGULAR_EXPRESSION "FAIL: [^\n]* lacks ([a-z]+ )*${refused}( |\n)")
    set_property(TEST hardening.${name} PROPERTY LABELS table)
  endforeach()
endif()

# The installed manual page renders without a single warning.
find_program(GROFF_EXECUTABLE groff)
skip_when(manual_page "no manual page is installed on Windows" WIN32)
skip_when(manual_page "the WebAssembly build installs no manual page: its README.txt says how to run it" EMSCRIPTEN)
skip_when(manual_page "groff was not found" NOT GROFF_EXECUTABLE)
add_checked_test(installed.manual_page KEYS manual_page COMMAND ${GROFF_EXECUTABLE} -man -ww -z
                                                                ${staged}/${CMAKE_INSTALL_MANDIR}/man1/greeter.1
                 PROPERTIES FIXTURES_REQUIRED staged FAIL_REGULAR_EXPRESSION ".")

# The tables, the checks' report and the presets, checked in a plain build of
# the host's own: the one reader of the tables gives a fixture's answers, the
# whole-machine checks' TAP tells their verdict, the target preset without a compiler stops at
# once rather than build in a misnamed directory, and so does one with a
# compiler that the row does not name, and a compiler of glibc held to
# musl's row stops at the configure.
if(NOT CMAKE_CROSSCOMPILING AND NOT GREETER_SANITIZER)
  add_test(NAME tables.agree COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tables_agree.sh ${CMAKE_COMMAND})
  add_test(NAME tap.report COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tap_report.sh)
  # A relay that waits for a daemon never ends: the time-out fails it.
  set_tests_properties(tap.report PROPERTIES TIMEOUT 120)
  # The same reports, read by two readers that are not the project's: npm's
  # tap-parser, pinned in setup/npm/package.json, and perl's prove.
  find_program(NODE_EXECUTABLE node)
  find_program(PROVE_EXECUTABLE prove)
  set(tap_parser ${GREETER_NPM_DIR}/node_modules/tap-parser)
  skip_when(tap_readers "node was not found" NOT NODE_EXECUTABLE)
  skip_when(tap_readers
            "tap-parser is not installed in ${GREETER_NPM_DIR} (npm ci of setup/npm/package.json there installs it)"
            NOT EXISTS ${tap_parser}/package.json)
  skip_when(tap_readers "prove, of perl, was not found" NOT PROVE_EXECUTABLE)
  add_checked_test(tap.readers KEYS tap_readers COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tap_report.sh
                                                        ${NODE_EXECUTABLE} ${tap_parser} ${PROVE_EXECUTABLE}
                   PROPERTIES TIMEOUT 120)
  add_test(NAME presets.target_without_compiler
           COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_CURRENT_BINARY_DIR}/target_without_compiler
                   --preset target)
  set_tests_properties(presets.target_without_compiler
                       PROPERTIES ENVIRONMENT GREETER_TARGET_TRIPLET=aarch64-linux-gnu
                                  ENVIRONMENT_MODIFICATION GREETER_TARGET_COMPILER=unset:
                                  PASS_REGULAR_EXPRESSION "GREETER_TARGET_COMPILER is set but empty")
  add_test(NAME presets.target_compiler_not_in_row
           COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_CURRENT_BINARY_DIR}/target_compiler_not_in_row
                   --preset target)
  set_tests_properties(
    presets.target_compiler_not_in_row
    PROPERTIES ENVIRONMENT "GREETER_TARGET_TRIPLET=sh4-linux-gnu;GREETER_TARGET_COMPILER=clang"
               PASS_REGULAR_EXPRESSION "the row of sh4-linux-gnu in targets.txt names gcc, not 'clang'")
  if(GREETER_GLIBC)
    add_test(
      NAME tables.row_mismatch
      COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_CURRENT_BINARY_DIR}/row_mismatch -G
              ${CMAKE_GENERATOR} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DGREETER_TARGET_TRIPLET=x86_64-linux-musl)
    set_tests_properties(
      tables.row_mismatch
      PROPERTIES PASS_REGULAR_EXPRESSION "the build's libc is 'glibc', but the row of x86_64-linux-musl")
  endif()
endif()
