# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Writes the tables, as they hold on this host's Debian release, as shell for
# shell/tables.sh to load: bash arrays, one a column, named after the head,
# with nothing left for the shell to parse. Run as
#   cmake -DOUTPUT=FILE [-DTABLES_KEY=KEY] -P cmake/resolve_tables.cmake
# KEY is what the loader compares to know that FILE is of the tables as they
# are now.
cmake_minimum_required(VERSION 3.25...3.31)
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
if(NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DOUTPUT=FILE [-DTABLES_KEY=KEY] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
greeter_read_table(GREETER_TOOLS tools.txt)
greeter_read_table(GREETER_KERNELS machine-checks/kernels.txt)
greeter_read_table(GREETER_ANSWERS machine-checks/runtimes.txt NUMBERED)
greeter_read_table(GREETER_RUNTIMES machine-checks/oci_runtimes.txt)
greeter_read_table(GREETER_JAVASCRIPT tests/js_runtimes.txt)
greeter_read_table(GREETER_VALGRIND tests/valgrind.txt)
greeter_read_table(GREETER_CALLS tests/faults/errors.txt)
greeter_read_table(GREETER_STAGES .ci/stages.txt)
greeter_read_table(GREETER_MUTANTS tests/mutants.txt)
greeter_need_columns(GREETER_TOOLS tools.txt releases)
greeter_need_columns(GREETER_MUTANTS tests/mutants.txt find replace)
greeter_debian_release(release)

# A function, not a macro: a macro's body would read a backslash of the
# value as an escape.
function(quoted out value)
  greeter_shell_quote(text "${value}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# shell_list(OUT NAME LIST): NAME=(...) of LIST.
function(shell_list out name list)
  set(text "${name}=(")
  foreach(item IN LISTS list)
    quoted(item "${item}")
    string(APPEND text " ${item}")
  endforeach()
  set(${out} "${text} )\n" PARENT_SCOPE)
endfunction()
# shell_map(OUT NAME KEY VALUE...): declare -A NAME=([KEY]=VALUE ...), its
# values given as the names of the variables that hold them.
function(shell_map out name)
  set(text "declare -gA ${name}=(")
  while(ARGN)
    list(POP_FRONT ARGN key variable)
    quoted(key "${key}")
    quoted(value "${${variable}}")
    string(APPEND text " [${key}]=${value}")
  endwhile()
  set(${out} "${text} )\n" PARENT_SCOPE)
endfunction()
# raw_columns(OUT TABLE PREFIX): PREFIX_COLUMN for each column of the table
# read as TABLE but the first (a numbered table's first too), each field as
# written, and PREFIX_order.
function(raw_columns out table prefix)
  set(columns ${${table}_COLUMNS})
  if(NOT ${table}_NUMBERED)
    list(POP_FRONT columns)
  endif()
  shell_list(text ${prefix}_order "${${table}_KEYS}")
  shell_list(line ${prefix}_columns "${columns}")
  string(APPEND text "${line}")
  foreach(column IN LISTS columns)
    set(pairs "")
    foreach(key IN LISTS ${table}_KEYS)
      list(APPEND pairs ${key} ${table}.${key}.${column})
    endforeach()
    shell_map(line ${prefix}_${column} ${pairs})
    string(APPEND text "${line}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

quoted(key "${TABLES_KEY}")
quoted(this "${release}")
# The key first, where the loader reads it alone.
set(text "tables_key=${key}\n# The tables as they hold on Debian ${release}, from cmake/resolve_tables.cmake.\n")
string(APPEND text "tables_release=${this}\n")
# The host's identity, as the build finds it (shell/tables.sh's host_*).
greeter_host_identity()
foreach(name IN ITEMS machine arch target unknown)
  string(TOUPPER ${name} upper)
  quoted(value "${GREETER_HOST_${upper}}")
  string(APPEND text "tables_host_${name}=${value}\n")
endforeach()

# releases.txt: release_COLUMN by release, and releases_named, the releases
# that each word of a list of releases names.
raw_columns(part GREETER_RELEASES release)
string(APPEND text "${part}")
set(pairs "")
foreach(word IN LISTS GREETER_RELEASES_KEYS ITEMS stable)
  greeter_releases(named_${word} ${word})
  list(APPEND pairs ${word} named_${word})
endforeach()
shell_map(part releases_named ${pairs})
string(APPEND text "${part}")

# targets.txt, as it holds on this release, and target_package_compiler,
# the compiler that greeter's own packages are built with.
list(SUBLIST GREETER_TARGETS_COLUMNS 1 -1 columns)
shell_list(part target_order "${GREETER_TARGETS_KEYS}")
string(APPEND text "${part}")
shell_list(part target_columns "${columns}")
string(APPEND text "${part}")
foreach(target IN LISTS GREETER_TARGETS_KEYS)
  greeter_resolve_target(${target} ${target} ${release})
endforeach()
foreach(column IN LISTS columns ITEMS package_compiler)
  string(TOUPPER ${column} name)
  set(pairs "")
  foreach(target IN LISTS GREETER_TARGETS_KEYS)
    list(APPEND pairs ${target} ${target}_${name})
  endforeach()
  shell_map(part target_${column} ${pairs})
  string(APPEND text "${part}")
endforeach()

# tools.txt: tool_COLUMN as written, and tool_on, the releases that each
# tool is installed on ("-" and host are every release; tool_releases says
# which of the two).
raw_columns(part GREETER_TOOLS tool)
string(APPEND text "${part}")
set(pairs "")
foreach(tool IN LISTS GREETER_TOOLS_KEYS)
  set(field "${GREETER_TOOLS.${tool}.releases}")
  if(field STREQUAL "-" OR field STREQUAL "host")
    set(field "${GREETER_RELEASES_KEYS}")
  endif()
  greeter_releases(on_${tool} "${field}")
  list(APPEND pairs ${tool} on_${tool})
endforeach()
shell_map(part tool_on ${pairs})
string(APPEND text "${part}")

# machine-checks/kernels.txt: kernel_COLUMN by architecture, as written.
raw_columns(part GREETER_KERNELS kernel)
string(APPEND text "${part}")

# machine-checks/runtimes.txt: answer_COLUMN by the number of its entry.
raw_columns(part GREETER_ANSWERS answer)
string(APPEND text "${part}")

# machine-checks/oci_runtimes.txt: runtime_COLUMN by runtime, as written.
raw_columns(part GREETER_RUNTIMES runtime)
string(APPEND text "${part}")

# tests/js_runtimes.txt: javascript_COLUMN by runtime, as written.
raw_columns(part GREETER_JAVASCRIPT javascript)
string(APPEND text "${part}")

# tests/faults/errors.txt: call_errors by system call, as written.
raw_columns(part GREETER_CALLS call)
string(APPEND text "${part}")

# .ci/stages.txt: stage_COLUMN by stage, as written.
raw_columns(part GREETER_STAGES stage)
string(APPEND text "${part}")

# tests/valgrind.txt: valgrind_COLUMN by tool, as written, and
# valgrind_options_on, by TOOL/LIBC, the options on each C library that the
# tool runs on.
raw_columns(part GREETER_VALGRIND valgrind)
string(APPEND text "${part}")
set(pairs "")
foreach(tool IN LISTS GREETER_VALGRIND_KEYS)
  string(REPLACE "," ";" libcs "${GREETER_VALGRIND.${tool}.libc}")
  foreach(libc IN LISTS libcs)
    greeter_valgrind_options(options_${tool}_${libc} ${tool} ${libc})
    list(APPEND pairs ${tool}/${libc} options_${tool}_${libc})
  endforeach()
endforeach()
shell_map(part valgrind_options_on ${pairs})
string(APPEND text "${part}")

# tests/mutants.txt: mutant_COLUMN by mutant, as written.
raw_columns(part GREETER_MUTANTS mutant)
string(APPEND text "${part}")

file(WRITE ${OUTPUT} "${text}")
