# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The one reader of the tables: targets.txt, releases.txt, tools.txt,
# machine-checks/kernels.txt, machine-checks/runtimes.txt,
# machine-checks/oci_runtimes.txt, tests/js_runtimes.txt, tests/mutants.txt,
# tests/valgrind.txt, tests/faults/errors.txt and .ci/stages.txt. The build
# reads them here, the toolchain file too (before the project has a source
# directory), and the scripts load what cmake/resolve_tables.cmake writes
# from them (shell/tables.sh).
#
# Every table is one entry a line, its fields split by blanks, "#" starting
# a comment. The comment line right above the first entry is the head: the
# names of the columns, which are found by those names alone, so that a
# column can be added anywhere with its value in every row. A last name
# written NAME... takes the rest of each entry, blanks and all (a sentence).
# GREETER_TABLES_DIR, where set before, names another folder of tables (the
# reader's own test).
if(NOT GREETER_TABLES_DIR)
  set(GREETER_TABLES_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

# greeter_read_table(PREFIX FILE [NUMBERED]): reads FILE (a path under the
# tables' folder, or absolute) once. Sets PREFIX_COLUMNS to the head's names,
# PREFIX_KEYS to the first field of each entry in order, and
# PREFIX.KEY.COLUMN to each field as written. A NUMBERED table's keys are
# its entries' numbers, from 1, its first column a field like the others, so
# that several entries may start alike; PREFIX_NUMBERED says which it is.
function(greeter_read_table prefix file)
  if(NOT IS_ABSOLUTE "${file}")
    set(file ${GREETER_TABLES_DIR}/${file})
  endif()
  if(DEFINED ${prefix}_READ_FROM AND "${${prefix}_READ_FROM}" STREQUAL "${file}")
    return()
  endif()
  set(numbered FALSE)
  if("${ARGN}" STREQUAL "NUMBERED")
    set(numbered TRUE)
  endif()
  file(STRINGS ${file} lines)
  set(head "")
  set(columns "")
  set(keys "")
  set(number 0)
  set(rest FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#")
      set(head "${line}")
      continue()
    endif()
    string(REGEX REPLACE "#.*" "" line "${line}")
    if(line MATCHES ";")
      message(FATAL_ERROR "${file}: '${line}' holds a ';', which no field may")
    endif()
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    if(NOT fields)
      continue()
    endif()
    if(NOT columns)
      string(REGEX REPLACE "^[ \t]*#" "" head "${head}")
      string(REGEX MATCHALL "[^ \t]+" columns "${head}")
      list(POP_BACK columns last)
      if(last MATCHES "^(.+)\\.\\.\\.$")
        set(rest TRUE)
        set(last ${CMAKE_MATCH_1})
      endif()
      list(APPEND columns ${last})
      foreach(column IN LISTS columns)
        if(NOT column MATCHES "^[a-z][a-z0-9_]*$")
          message(FATAL_ERROR "${file}: the head above the first entry names a column '${column}': "
                              "a column's name is one word of a-z, 0-9 and _")
        endif()
      endforeach()
    endif()
    list(LENGTH fields count)
    list(LENGTH columns expected)
    if(rest AND count GREATER expected)
      math(EXPR last "${expected} - 1")
      list(SUBLIST fields ${last} -1 sentence)
      list(SUBLIST fields 0 ${last} fields)
      list(JOIN sentence " " sentence)
      list(APPEND fields "${sentence}")
      set(count ${expected})
    endif()
    list(GET fields 0 key)
    set(entry ${key})
    if(numbered)
      math(EXPR number "${number} + 1")
      set(key ${number})
      set(entry "entry ${number}")
    endif()
    if(NOT count EQUAL expected)
      message(FATAL_ERROR "${file}: ${entry} has ${count} fields, and the head names ${expected} columns")
    endif()
    if(key IN_LIST keys)
      message(FATAL_ERROR "${file}: ${key} has two entries")
    endif()
    list(APPEND keys ${key})
    foreach(column field IN ZIP_LISTS columns fields)
      set(${prefix}.${key}.${column} "${field}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(${prefix}_COLUMNS "${columns}" PARENT_SCOPE)
  set(${prefix}_KEYS "${keys}" PARENT_SCOPE)
  set(${prefix}_NUMBERED ${numbered} PARENT_SCOPE)
  set(${prefix}_READ_FROM "${file}" PARENT_SCOPE)
endfunction()

# Read once, where this is included: the functions below, and their callers,
# see them.
greeter_read_table(GREETER_RELEASES releases.txt)
greeter_read_table(GREETER_TARGETS targets.txt)

# greeter_need_columns(PREFIX FILE COLUMN...): stops unless the head of the
# table read as PREFIX names each COLUMN.
function(greeter_need_columns prefix file)
  foreach(column IN LISTS ARGN)
    if(NOT column IN_LIST ${prefix}_COLUMNS)
      message(FATAL_ERROR "${file}: its head names no column '${column}'")
    endif()
  endforeach()
endfunction()

# greeter_debian_release(OUT): the Debian release of this host as the tables
# name it: 12, 13, or sid where it names no version. GREETER_DEBIAN_RELEASE,
# where set, says it instead (the reader's own test).
function(greeter_debian_release out)
  if(GREETER_DEBIAN_RELEASE)
    set(${out} ${GREETER_DEBIAN_RELEASE} PARENT_SCOPE)
    return()
  endif()
  cmake_host_system_information(RESULT debian_release QUERY DISTRIB_VERSION_ID)
  string(REGEX REPLACE "\\..*" "" debian_release "${debian_release}")
  if(NOT debian_release)
    set(debian_release sid)
  endif()
  set(${out} ${debian_release} PARENT_SCOPE)
endfunction()

# greeter_host_identity(): the host's identity, the one answer for the build
# and, through the tables that cmake/resolve_tables.cmake writes, for the
# scripts (shell/tables.sh's host_machine, host_arch and host_target):
# GREETER_HOST_MACHINE, its kernel's machine as uname -m names it (as
# targets.txt's machines do); GREETER_HOST_ARCH, Debian's architecture of its
# packages; and GREETER_HOST_TARGET, its GNU triplet, which is the row of its
# own build. Where dpkg cannot say the last two, they are empty and
# GREETER_HOST_UNKNOWN says why: the machine alone does not tell them
# (armv7l is arm-linux-gnueabihf or arm-linux-gnueabi, ppc64le
# powerpc64le-linux-gnu).
macro(greeter_host_identity)
  cmake_host_system_information(RESULT GREETER_HOST_MACHINE QUERY OS_PLATFORM)
  set(GREETER_HOST_ARCH "")
  set(GREETER_HOST_TARGET "")
  set(GREETER_HOST_UNKNOWN "")
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE GREETER_HOST_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                                                                                      ERROR_QUIET)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_GNU_TYPE OUTPUT_VARIABLE GREETER_HOST_TARGET
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT GREETER_HOST_ARCH OR NOT GREETER_HOST_TARGET)
    set(GREETER_HOST_ARCH "")
    set(GREETER_HOST_TARGET "")
    string(CONCAT GREETER_HOST_UNKNOWN "this machine's Debian architecture and GNU triplet are unknown: "
                  "dpkg and dpkg-architecture (of dpkg-dev, one of the README's packages) gave no answer")
  endif()
endmacro()

# greeter_releases(OUT LIST): the "+"- or ","-joined LIST of releases, with
# "stable" standing for every release that releases.txt marks stable.
function(greeter_releases out list)
  greeter_read_table(GREETER_RELEASES releases.txt)
  greeter_need_columns(GREETER_RELEASES releases.txt release stable)
  string(REGEX REPLACE "[+,]" ";" words "${list}")
  set(releases "")
  foreach(word IN LISTS words)
    if(word STREQUAL "stable")
      foreach(release IN LISTS GREETER_RELEASES_KEYS)
        if(GREETER_RELEASES.${release}.stable STREQUAL "yes")
          list(APPEND releases ${release})
        endif()
      endforeach()
    elseif(word IN_LIST GREETER_RELEASES_KEYS)
      list(APPEND releases ${word})
    else()
      message(FATAL_ERROR "'${word}' is no release of releases.txt, nor stable")
    endif()
  endforeach()
  set(${out} "${releases}" PARENT_SCOPE)
endfunction()

# greeter_entries_on(OUT FIELD RELEASE): the entries of the comma-joined FIELD
# ("-" for none) that hold on RELEASE: those without an @, and those whose
# releases after the @ name RELEASE, without their @.
function(greeter_entries_on out field release)
  set(value "")
  if(NOT field STREQUAL "-")
    string(REPLACE "," ";" entries "${field}")
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^([^@]+)@(.+)$")
        set(entry ${CMAKE_MATCH_1})
        greeter_releases(releases "${CMAKE_MATCH_2}")
        if(NOT release IN_LIST releases)
          continue()
        endif()
      endif()
      list(APPEND value ${entry})
    endforeach()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# greeter_resolve_target(PREFIX TARGET RELEASE): for each column of TARGET's
# row of targets.txt but the first, sets PREFIX_<COLUMN> (upper case) to its
# field as it holds on RELEASE: a list, without the entries that hold on
# other releases alone, and for builds the releases that it names, stable
# spelt out. PREFIX_PACKAGE_COMPILER is the compiler that greeter's own
# packages are built with, the row's first.
function(greeter_resolve_target prefix target release)
  greeter_read_table(GREETER_TARGETS targets.txt)
  list(SUBLIST GREETER_TARGETS_COLUMNS 1 -1 columns)
  foreach(column IN LISTS columns)
    set(field "${GREETER_TARGETS.${target}.${column}}")
    if(column STREQUAL "builds")
      greeter_releases(value "${field}")
    else()
      greeter_entries_on(value "${field}" ${release})
    endif()
    string(TOUPPER ${column} name)
    set(${prefix}_${name} "${value}" PARENT_SCOPE)
    if(column STREQUAL "compilers")
      list(GET value 0 package_compiler)
      set(${prefix}_PACKAGE_COMPILER ${package_compiler} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# greeter_read_target(TARGET): the row of targets.txt whose target is TARGET,
# as it holds on the Debian release of this host. Sets GREETER_TARGET_FOUND
# and, for each column, GREETER_TARGET_<COLUMN> (GREETER_TARGET_SHIPS,
# GREETER_TARGET_HARDENING and so on) and GREETER_TARGET_PACKAGE_COMPILER,
# as greeter_resolve_target says.
function(greeter_read_target target)
  greeter_debian_release(debian_release)
  greeter_read_table(GREETER_TARGETS targets.txt)
  greeter_need_columns(GREETER_TARGETS targets.txt compilers libc arch libraries machines emulator builds ships
                       file_suffix)
  list(SUBLIST GREETER_TARGETS_COLUMNS 1 -1 columns)
  set(found FALSE)
  if("${target}" IN_LIST GREETER_TARGETS_KEYS)
    set(found TRUE)
    greeter_resolve_target(row ${target} ${debian_release})
  endif()
  foreach(name IN LISTS columns ITEMS package_compiler)
    string(TOUPPER ${name} name)
    set(GREETER_TARGET_${name} "${row_${name}}" PARENT_SCOPE)
  endforeach()
  set(GREETER_TARGET_FOUND ${found} PARENT_SCOPE)
endfunction()

# greeter_target_of_processor(OUT PROCESSOR): for a build without a row (by
# another toolchain file), the first target whose own machine, or whose
# triplet's first word, is PROCESSOR; empty where none is.
function(greeter_target_of_processor out processor)
  greeter_read_table(GREETER_TARGETS targets.txt)
  foreach(target IN LISTS GREETER_TARGETS_KEYS)
    string(REGEX MATCH "^[^-]+" target_processor "${target}")
    string(REGEX MATCH "^[^,]+" own_machine "${GREETER_TARGETS.${target}.machines}")
    if(processor STREQUAL target_processor OR processor STREQUAL own_machine)
      set(${out} ${target} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# greeter_check_row(COLUMN FOUND): stops where the build's row of targets.txt
# says other than FOUND, what the build found out itself (the C library, the
# Debian architecture). A build without a row is not checked.
function(greeter_check_row column found)
  if(GREETER_TARGET_FOUND AND NOT found STREQUAL "${GREETER_TARGET_${column}}")
    string(TOLOWER ${column} name)
    message(FATAL_ERROR "the build's ${name} is '${found}', but the row of ${GREETER_TARGET} in targets.txt "
                        "says '${GREETER_TARGET_${column}}': the toolchain builds for another target than its row")
  endif()
endfunction()

# greeter_valgrind_options(OUT TOOL LIBC): the options of tests/valgrind.txt
# for TOOL on the C library LIBC, or "NONE" where the tool does not run
# there. An option written LIBC:OPTION is one C library's alone.
function(greeter_valgrind_options out tool libc)
  greeter_read_table(GREETER_VALGRIND tests/valgrind.txt)
  greeter_need_columns(GREETER_VALGRIND tests/valgrind.txt libc options)
  string(REPLACE "," ";" libcs "${GREETER_VALGRIND.${tool}.libc}")
  if(NOT libc IN_LIST libcs)
    set(${out} NONE PARENT_SCOPE)
    return()
  endif()
  set(options "")
  string(REPLACE "," ";" entries "${GREETER_VALGRIND.${tool}.options}")
  list(REMOVE_ITEM entries -)
  foreach(option IN LISTS entries)
    if(option MATCHES "^([a-z0-9-]+):(.+)$")
      if(NOT CMAKE_MATCH_1 STREQUAL libc)
        continue()
      endif()
      set(option ${CMAKE_MATCH_2})
    endif()
    list(APPEND options ${option})
  endforeach()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# greeter_shell_quote(OUT VALUE): VALUE as one word of shell, a list joined
# by spaces.
function(greeter_shell_quote out value)
  list(JOIN value " " value)
  string(REPLACE "'" "'\\''" value "${value}")
  set(${out} "'${value}'" PARENT_SCOPE)
endfunction()
