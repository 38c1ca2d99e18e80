# The toolchain file of every target of targets.txt. GREETER_TARGET_TRIPLET
# names the target's row (aarch64-linux-gnu, x86_64-linux-musl,
# x86_64-w64-mingw32, wasm32-unknown-emscripten and so on) and
# GREETER_TARGET_COMPILER one of its compilers: gcc, where it is not given,
# or clang.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GREETER_TARGET_TRIPLET GREETER_TARGET_COMPILER)
if(NOT GREETER_TARGET_COMPILER)
  set(GREETER_TARGET_COMPILER gcc)
endif()
if(NOT GREETER_TARGET_COMPILER MATCHES "^(gcc|clang)$")
  message(FATAL_ERROR "GREETER_TARGET_COMPILER must be gcc or clang, not '${GREETER_TARGET_COMPILER}'")
endif()
if(GREETER_TARGET_TRIPLET MATCHES "-w64-mingw32$")
  include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
elseif(GREETER_TARGET_TRIPLET MATCHES "-linux-musl")
  include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
elseif(GREETER_TARGET_TRIPLET MATCHES "-linux-gnu")
  include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
elseif(GREETER_TARGET_TRIPLET MATCHES "-emscripten$")
  include(${CMAKE_CURRENT_LIST_DIR}/emscripten.cmake)
else()
  message(FATAL_ERROR "set GREETER_TARGET_TRIPLET to a target of targets.txt, e.g. aarch64-linux-gnu, "
                      "not '${GREETER_TARGET_TRIPLET}'")
endif()
