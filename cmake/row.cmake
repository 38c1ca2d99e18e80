# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The build's row: what the configure resolved of the build's row of
# targets.txt, and what it derived from it, written into the build
# directory as row.sh, one NAME='VALUE' line a name (row_runner an array),
# for the scripts that take a build further (shell/tables.sh's load_row):
#   row_target            the row's target, or the one that the build found
#                         itself where it has no row (by another toolchain file)
#   row_found             yes where targets.txt has the row, no where not
#   row_COLUMN            each column of targets.txt but the first, as it
#                         holds on this Debian release (row_arch, row_ships,
#                         row_platform and so on), a list joined by spaces;
#                         without a row, row_libc is the C library that the
#                         build found
#   row_package_compiler  the compiler that greeter's own packages are built
#                         with, the row's first
#   row_compiler          the build's compiler: gcc or clang
#   row_deb_arch          Debian's architecture of the build's Debian package
#   row_deb_missing       why no Debian package can be made here, if so
#   row_loader            the loader that the build links against, where the
#                         configure knows it (musl's)
#   row_runner            what runs the built program here (an emulator, or
#                         the cross toolchain's loader), empty for nothing
#   row_no_runner         why nothing here runs it, where nothing does
#   row_runs_on_host      yes where this host's kernel runs it itself
#   row_package_file      the file that CPack makes of it, in packages/
#   row_version           greeter's version
#   row_build_dir         the build directory, row_source_dir the source
# The columns come from the table's head, so that a new column is carried
# as well.
function(greeter_write_row file)
  set(names target found)
  set(row_target ${GREETER_TARGET})
  set(row_found no)
  if(GREETER_TARGET_FOUND)
    set(row_found yes)
  endif()
  list(SUBLIST GREETER_TARGETS_COLUMNS 1 -1 columns)
  foreach(column IN LISTS columns ITEMS package_compiler)
    string(TOUPPER ${column} name)
    set(row_${column} "${GREETER_TARGET_${name}}")
    list(APPEND names ${column})
  endforeach()
  if(GREETER_TARGET_COMPILER)
    set(row_compiler ${GREETER_TARGET_COMPILER})
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(row_compiler gcc)
  else()
    string(TOLOWER "${CMAKE_CXX_COMPILER_ID}" row_compiler)
  endif()
  # Without a row, the C library is the one that the build found.
  if(NOT GREETER_TARGET_FOUND)
    if(GREETER_GLIBC)
      set(row_libc glibc)
    elseif(GREETER_MUSL)
      set(row_libc musl)
    elseif(MINGW)
      set(row_libc mingw-w64)
    elseif(EMSCRIPTEN)
      set(row_libc emscripten)
    endif()
  endif()
  set(row_deb_arch "${GREETER_DEB_ARCH}")
  set(row_deb_missing "${GREETER_DEB_UNAVAILABLE}${GREETER_DEB_MISSING}")
  set(row_loader "${GREETER_LOADER}")
  set(row_no_runner "${GREETER_NO_RUNNER}")
  set(row_runs_on_host no)
  if(NOT CMAKE_CROSSCOMPILING OR GREETER_RUNS_ON_HOST)
    set(row_runs_on_host yes)
  endif()
  set(row_package_file "${GREETER_PACKAGE_FILE}")
  set(row_version ${PROJECT_VERSION})
  set(row_build_dir ${PROJECT_BINARY_DIR})
  set(row_source_dir ${PROJECT_SOURCE_DIR})
  list(APPEND names compiler deb_arch deb_missing loader no_runner runs_on_host package_file version build_dir
       source_dir)
  set(text "# The build's row of targets.txt, and what the configure derived from it (cmake/row.cmake).\n")
  foreach(name IN LISTS names)
    greeter_shell_quote(value "${row_${name}}")
    string(APPEND text "row_${name}=${value}\n")
  endforeach()
  set(text "${text}row_runner=(")
  foreach(word IN LISTS GREETER_RUN_COMMAND)
    greeter_shell_quote(value "${word}")
    string(APPEND text " ${value}")
  endforeach()
  file(WRITE ${file} "${text} )\n")
endfunction()
