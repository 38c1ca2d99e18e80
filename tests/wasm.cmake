# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The WebAssembly build's own tests, beside the table of runs under node:
# the build that cannot start its worker, and the table again under the other
# runtimes of tests/js_runtimes.txt. Included by tests/CMakeLists.txt.

# Under Emscripten a thread is a worker on the program's shared memory. This
# build of the same source runs main on the runtime's own thread, where no
# worker can be started, so that pthread_create fails with EAGAIN: before
# 3.1.29 a pool of none that may not grow, and from then on, when the runtime
# starts a worker whatever the pool, a runtime without shared memory. The
# shipped build cannot fail so: its main needs a worker itself, and with none
# it would never run.
add_executable(greeter_no_workers ${PROJECT_SOURCE_DIR}/main.cpp)
target_compile_features(greeter_no_workers PRIVATE cxx_std_17)
target_link_libraries(greeter_no_workers PRIVATE greeter_wasm)
if(EMSCRIPTEN_VERSION VERSION_LESS 3.1.29)
  target_link_options(greeter_no_workers PRIVATE -sPTHREAD_POOL_SIZE=0 -sPTHREAD_POOL_SIZE_STRICT=2)
else()
  set(no_shared_memory ${CMAKE_CURRENT_SOURCE_DIR}/no_shared_memory.js)
  target_link_options(greeter_no_workers PRIVATE "SHELL:--pre-js \"${no_shared_memory}\"")
  set_property(TARGET greeter_no_workers APPEND PROPERTY LINK_DEPENDS ${no_shared_memory})
endif()
greeter_map_build_paths(greeter_no_workers)
set(start_failure_command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:greeter_no_workers>)

# The other runtimes of tests/js_runtimes.txt, as npm ci installs
# setup/npm/package.json into GREETER_NPM_DIR. Never installed here: a
# runtime that is missing skips its cases.
greeter_read_table(GREETER_JAVASCRIPT tests/js_runtimes.txt)
foreach(name IN LISTS GREETER_JAVASCRIPT_KEYS)
  set(binary ${GREETER_JAVASCRIPT.${name}.binary})
  if(binary STREQUAL "-")
    continue()
  endif()
  set(options "")
  if(NOT GREETER_JAVASCRIPT.${name}.script STREQUAL "-")
    string(REPLACE "," ";" options "${GREETER_JAVASCRIPT.${name}.script}")
  endif()
  get_filename_component(directory ${GREETER_NPM_DIR}/node_modules/${binary} DIRECTORY)
  get_filename_component(file ${binary} NAME)
  string(TOUPPER ${name} variable)
  find_program(${variable}_EXECUTABLE ${file} PATHS ${directory} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(missing "${name} is not installed in ${GREETER_NPM_DIR} (npm ci of setup/npm/package.json there installs it)")
  skip_when(${name} "${missing}" NOT ${variable}_EXECUTABLE)
  foreach(case IN LISTS cases)
    set(program $<TARGET_FILE:greeter>)
    if(case STREQUAL "start_failure")
      set(program $<TARGET_FILE:greeter_no_workers>)
    endif()
    add_case(${name}.${case} ${case} KEY ${name} ${${variable}_EXECUTABLE} ${options} ${program})
    set_property(TEST ${name}.${case} PROPERTY LABELS table)
  endforeach()
endforeach()
