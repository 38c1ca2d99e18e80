# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The installed page in each browser engine, served on 127.0.0.1 with the
# headers of cross-origin isolation and without them: Chromium (V8), Firefox
# (SpiderMonkey) and WebKitGTK's MiniBrowser (JavaScriptCore), which also
# runs without its shared memory. Included by tests/CMakeLists.txt.
find_program(CHROMIUM_EXECUTABLE NAMES chromium chromium-browser NO_CMAKE_FIND_ROOT_PATH)
find_program(FIREFOX_EXECUTABLE NAMES firefox-esr firefox NO_CMAKE_FIND_ROOT_PATH)
# MiniBrowser is not on the PATH: libwebkit2gtk-4.1-0 keeps it in its folder
# of the host's multiarch libraries.
file(GLOB webkit_directories /usr/lib/*/webkit2gtk-4.1)
find_program(WEBKIT_EXECUTABLE MiniBrowser PATHS ${webkit_directories} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 node)

set(chromium_package chromium)
set(firefox_package firefox-esr)
set(webkit_package libwebkit2gtk-4.1-0)
set(chromium_cases isolated not_isolated)
set(firefox_cases isolated not_isolated)
set(webkit_cases isolated not_isolated no_shared_memory)
foreach(browser IN ITEMS chromium firefox webkit)
  string(TOUPPER ${browser} variable)
  skip_when(${browser} "${browser} is not installed (Debian's ${${browser}_package} has it)" NOT ${variable}_EXECUTABLE)
  foreach(case IN LISTS ${browser}_cases)
    add_checked_test(browser.${browser}.${case} KEYS ${browser}
                     COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/browser.sh ${browser} ${case} ${staged}
                             ${node} ${${variable}_EXECUTABLE} PROPERTIES FIXTURES_REQUIRED staged TIMEOUT 300)
  endforeach()
endforeach()
