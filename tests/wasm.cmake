# The WebAssembly build's own tests, beside the table of runs under node:
# the build that cannot start its worker, and the table again under Bun and
# Deno. Included by tests/CMakeLists.txt.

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

# Bun and Deno, as npm ci installs setup/npm/package.json into GREETER_NPM_DIR: the
# runtimes' own binaries, not the launchers of node_modules/.bin, which may
# be scripts for node. Never installed here: a runtime that is missing skips
# its cases. Each runtime is its binary and the options that run a script.
set(npm_directory /opt/greeter-npm)
if(DEFINED ENV{GREETER_NPM_DIR})
  set(npm_directory $ENV{GREETER_NPM_DIR})
endif()
set(GREETER_NPM_DIR ${npm_directory} CACHE PATH "Where npm ci has installed setup/npm/package.json")
set(bun_binary bun/bin/bun)
set(bun_options "")
set(deno_binary deno/deno)
# Deno reads greeter.wasm, and asks for nothing else.
set(deno_options run --allow-read)

# add_runtime_case(RUNTIME NAME CASE COMMAND...): add_case, where RUNTIME
# runs the program and run_case.sh holds it to that runtime's answers: the
# parameter stands for the tests' runtime inside add_case.
function(add_runtime_case runtime)
  add_case(${ARGN} KEY ${runtime})
endfunction()

foreach(runtime IN ITEMS bun deno)
  get_filename_component(directory ${GREETER_NPM_DIR}/node_modules/${${runtime}_binary} DIRECTORY)
  get_filename_component(name ${${runtime}_binary} NAME)
  string(TOUPPER ${runtime} variable)
  find_program(${variable}_EXECUTABLE ${name} PATHS ${directory} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(missing "${runtime} is not installed in ${GREETER_NPM_DIR} (npm ci of setup/npm/package.json there installs it)")
  skip_when(${runtime} "${missing}" NOT ${variable}_EXECUTABLE)
  foreach(case IN LISTS cases)
    set(program $<TARGET_FILE:greeter>)
    if(case STREQUAL "start_failure")
      set(program $<TARGET_FILE:greeter_no_workers>)
    endif()
    add_runtime_case(${runtime} ${runtime}.${case} ${case} ${${variable}_EXECUTABLE} ${${runtime}_options} ${program})
    set_property(TEST ${runtime}.${case} PROPERTY LABELS table)
  endforeach()
endforeach()
