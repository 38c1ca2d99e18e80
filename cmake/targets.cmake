# The tables beside this folder: targets.txt, one row a target, and
# releases.txt, Debian's releases. Read by the toolchain file too, before
# the project has a source directory.
set(GREETER_TABLES_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

# greeter_table_rows(OUT FILE): the entries of FILE, one a list item, each
# its fields joined by "|".
function(greeter_table_rows out file)
  file(STRINGS ${GREETER_TABLES_DIR}/${file} lines REGEX "^[^#]")
  set(rows "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    if(fields)
      list(JOIN fields "|" row)
      list(APPEND rows "${row}")
    endif()
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# greeter_debian_release(OUT): the Debian release of this host as the tables
# name it: 12, 13, or sid where it names no version.
function(greeter_debian_release out)
  cmake_host_system_information(RESULT debian_release QUERY DISTRIB_VERSION_ID)
  string(REGEX REPLACE "\\..*" "" debian_release "${debian_release}")
  if(NOT debian_release)
    set(debian_release sid)
  endif()
  set(${out} ${debian_release} PARENT_SCOPE)
endfunction()

# greeter_releases(OUT LIST): the "+"- or ","-joined LIST of releases, with
# "stable" standing for every release that releases.txt marks stable.
function(greeter_releases out list)
  string(REGEX REPLACE "[+,]" ";" releases "${list}")
  if("stable" IN_LIST releases)
    greeter_table_rows(rows releases.txt)
    set(stable "")
    foreach(row IN LISTS rows)
      if(row MATCHES "^([^|]+)\\|[^|]+\\|yes$")
        list(APPEND stable ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(TRANSFORM releases REPLACE "^stable$" "${stable}")
  endif()
  set(${out} "${releases}" PARENT_SCOPE)
endfunction()

# greeter_read_target(TARGET): the row of targets.txt whose target is TARGET,
# as it holds on the Debian release of this host. Sets GREETER_TARGET_FOUND
# and, for each column, GREETER_TARGET_<COLUMN> (GREETER_TARGET_SHIPS,
# GREETER_TARGET_HARDENING and so on): a list, without the entries that hold
# on other releases alone, and BUILDS with "stable" spelt out.
function(greeter_read_target target)
  set(columns COMPILERS LIBC ARCH LIBRARIES PLATFORM MACHINES EMULATOR RUNS BUILDS SHIPS PACKAGES ARCHIVE HARDENING)
  greeter_debian_release(debian_release)
  greeter_table_rows(rows targets.txt)
  set(found FALSE)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(POP_FRONT fields name)
    if(NOT name STREQUAL target)
      continue()
    endif()
    set(found TRUE)
    list(LENGTH fields count)
    list(LENGTH columns expected)
    if(NOT count EQUAL expected)
      message(FATAL_ERROR "targets.txt: ${target} has ${count} fields after its name, not ${expected}")
    endif()
    foreach(column field IN ZIP_LISTS columns fields)
      set(value "")
      if(column STREQUAL "BUILDS")
        greeter_releases(value "${field}")
      elseif(NOT field STREQUAL "-")
        string(REPLACE "," ";" entries "${field}")
        foreach(entry IN LISTS entries)
          if(entry MATCHES "^([^@]+)@(.+)$")
            set(entry ${CMAKE_MATCH_1})
            greeter_releases(releases "${CMAKE_MATCH_2}")
            if(NOT debian_release IN_LIST releases)
              continue()
            endif()
          endif()
          list(APPEND value ${entry})
        endforeach()
      endif()
      set(GREETER_TARGET_${column} "${value}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(GREETER_TARGET_FOUND ${found} PARENT_SCOPE)
endfunction()

# greeter_target_of_processor(OUT PROCESSOR): for a build without a row (by
# another toolchain file), the first target whose own machine, or whose
# triplet's first word, is PROCESSOR; empty where none is.
function(greeter_target_of_processor out processor)
  greeter_table_rows(rows targets.txt)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 target)
    list(GET fields 6 machines)
    string(REGEX MATCH "^[^-]+" target_processor "${target}")
    string(REGEX MATCH "^[^,]+" own_machine "${machines}")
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
