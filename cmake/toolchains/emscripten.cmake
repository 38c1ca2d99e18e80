# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# WebAssembly with Emscripten (Debian's emscripten package, or any em++ on
# the PATH), whose compiler is Clang, run by Node.js or a web browser.
# Included by target.cmake.
if(NOT GREETER_TARGET_TRIPLET STREQUAL "wasm32-unknown-emscripten" OR NOT GREETER_TARGET_COMPILER STREQUAL "clang")
  message(FATAL_ERROR "Emscripten builds wasm32-unknown-emscripten with clang, not "
                      "'${GREETER_TARGET_TRIPLET}' with '${GREETER_TARGET_COMPILER}'")
endif()

# Emscripten's own toolchain file lies beside its compiler driver.
find_program(GREETER_EMXX em++)
if(GREETER_EMXX)
  file(REAL_PATH ${GREETER_EMXX} emxx)
  get_filename_component(emscripten_root ${emxx} DIRECTORY)
endif()
set(emscripten_toolchain ${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
if(NOT GREETER_EMXX OR NOT EXISTS ${emscripten_toolchain})
  message(FATAL_ERROR "Emscripten was not found: install Debian's emscripten, or put em++ on the PATH")
endif()

# Emscripten calls the processor x86 for projects that only ask for the size
# of a pointer; this one keys its x86 flags on it.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(${emscripten_toolchain})

# The link runs Emscripten's JavaScript tools under node, and they need
# acorn. Debian installs it as node-acorn, in a folder that only Debian's own
# node searches: a node of another packager (NodeSource's, say) needs
# NODE_PATH. It is set for the configure step here, and for each compile and
# link of the build through the launchers.
find_path(GREETER_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs NO_CMAKE_FIND_ROOT_PATH)
if(GREETER_NODE_MODULES)
  # CMake reads this file more than once in one process.
  set(node_path "$ENV{NODE_PATH}")
  string(REPLACE ":" ";" node_path_list "${node_path}")
  if(node_path STREQUAL "")
    set(node_path ${GREETER_NODE_MODULES})
  elseif(NOT GREETER_NODE_MODULES IN_LIST node_path_list)
    set(node_path "${GREETER_NODE_MODULES}:${node_path}")
  endif()
  set(ENV{NODE_PATH} "${node_path}")
  foreach(language C CXX)
    set(CMAKE_${language}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${node_path})
    set(CMAKE_${language}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${node_path})
  endforeach()
endif()
