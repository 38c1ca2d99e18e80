# Prints each row of targets.txt as greeter_read_target reads it on this
# release: "TARGET COLUMN VALUE...", one column a line. Run by
# tables_agree.sh with cmake -P.
cmake_minimum_required(VERSION 3.25...3.31)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
greeter_table_rows(rows targets.txt)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^[^|]+" target "${row}")
  greeter_read_target(${target})
  foreach(column IN ITEMS COMPILERS LIBC ARCH LIBRARIES PLATFORM MACHINES EMULATOR RUNS BUILDS SHIPS PACKAGES ARCHIVE
                          HARDENING)
    string(TOLOWER ${column} name)
    list(JOIN GREETER_TARGET_${column} " " value)
    message(NOTICE "${target} ${name} ${value}")
  endforeach()
endforeach()
