# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The source is formatted as .clang-format says, the shell scripts as
# .editorconfig says to shfmt, and the CMake code as .cmake-format.yaml says
# to cmake-format; the scripts pass shellcheck and the JavaScript eslint
# (.eslintrc.json). Layouts may differ between the formatters' versions:
# shfmt, cmake-format and eslint run where tools.txt installs them, which
# says on which releases. The C fixture goes through the C++ code's
# clang-tidy too.
if(GREETER_LINT)
  find_program(CLANG_FORMAT_EXECUTABLE clang-format REQUIRED)
  find_program(SHELLCHECK_EXECUTABLE shellcheck REQUIRED)
  find_program(SHFMT_EXECUTABLE shfmt)
  find_program(CMAKE_FORMAT_EXECUTABLE cmake-format)
  find_program(ESLINT_EXECUTABLE eslint)
  add_test(NAME lint.format COMMAND ${CLANG_FORMAT_EXECUTABLE} --dry-run -Werror ${PROJECT_SOURCE_DIR}/main.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/plain.c)

  # tracked_files(OUT PATTERN...): the files of the tree that git tracks and
  # that match a PATTERN (git's pathspecs: *.sh is any such file, in any
  # folder); in a tree without git (the source tarball, say) every such file
  # of the tree outside its builds.
  find_package(Git QUIET)
  function(tracked_files out)
    set(files "")
    if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
      execute_process(COMMAND ${GIT_EXECUTABLE} ls-files -- ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE tracked OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      string(REPLACE "\n" ";" tracked "${tracked}")
      list(TRANSFORM tracked PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
    else()
      foreach(pattern IN LISTS ARGN)
        if(pattern MATCHES "[*]")
          file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/${pattern})
        else()
          set(found ${PROJECT_SOURCE_DIR}/${pattern})
        endif()
        foreach(file IN LISTS found)
          cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${file} in_binary)
          file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
          if(EXISTS ${file} AND NOT in_binary AND NOT relative MATCHES "^build/")
            list(APPEND files ${file})
          endif()
        endforeach()
      endforeach()
    endif()
    set(${out} ${files} PARENT_SCOPE)
  endfunction()

  tracked_files(scripts "*.sh" .ci/run)
  add_test(NAME lint.shellcheck COMMAND ${SHELLCHECK_EXECUTABLE} --external-sources ${scripts})
  set(layout_note "tools.txt installs it only where its layout of the tree is known")
  skip_when(shfmt "shfmt was not found: ${layout_note}" NOT SHFMT_EXECUTABLE)
  add_checked_test(lint.shfmt KEYS shfmt COMMAND ${SHFMT_EXECUTABLE} -d ${scripts}
                   PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

  # Each file that it would lay out otherwise is named: cmake-format -i FILE
  # lays it out.
  tracked_files(cmake_files "*.cmake" "*CMakeLists.txt")
  skip_when(cmake_format "cmake-format was not found: ${layout_note}" NOT CMAKE_FORMAT_EXECUTABLE)
  add_checked_test(lint.cmake_format KEYS cmake_format COMMAND ${CMAKE_FORMAT_EXECUTABLE} --check ${cmake_files}
                   PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

  # Debian's eslint finds its modules where Debian's Node.js looks, which
  # another Node.js does not: NODE_PATH names those folders. Its default
  # report needs chalk, which Debian's eslint only recommends and tools.txt
  # leaves out.
  tracked_files(scripts_js "*.js")
  skip_when(eslint "eslint was not found: tools.txt installs it only where it is known to run" NOT ESLINT_EXECUTABLE)
  add_checked_test(lint.eslint KEYS eslint COMMAND ${ESLINT_EXECUTABLE} --format unix ${scripts_js}
                   PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                              ENVIRONMENT NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs)

  # Every relative link and #anchor of README.md and docs/ resolves, and each
  # "Worked around in" names files that hold what it cites; on the fixture,
  # exactly its two broken links and its stale item are found.
  add_test(NAME lint.links COMMAND ${BASH_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_links.sh)
  add_test(NAME lint.links_found COMMAND ${BASH_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_links.sh
                                         ${PROJECT_SOURCE_DIR}/tests/fixtures/links.md)
  set_tests_properties(
    lint.links_found
    PROPERTIES
      PASS_REGULAR_EXPRESSION
        "^[^\n]*/links.md:15: missing.md: no such file\n[^\n]*/links.md:15: #missing-heading: no such heading\n[^\n]*/links.md:19: tests/fixtures/gone.c: no such file\n[^\n]*/links.md:19: pthread_detach: in none of the files it names\n$"
  )

  # Each script is executable, its usage names it, and its --help needs
  # nothing; on the fixtures, exactly their three faults are found.
  add_test(NAME lint.scripts COMMAND ${BASH_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_scripts.sh)
  file(GLOB script_fixtures RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/fixtures/scripts/*.sh)
  list(SORT script_fixtures)
  add_test(NAME lint.scripts_found COMMAND ${BASH_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_scripts.sh
                                           ${script_fixtures})
  set_tests_properties(
    lint.scripts_found
    PROPERTIES
      PASS_REGULAR_EXPRESSION
        "^tests/fixtures/scripts/misnamed.sh: its usage names another file: [^\n]*\ntests/fixtures/scripts/needs_git.sh: --help exits 1,[^\n]*\ntests/fixtures/scripts/not_executable.sh: it starts with #!, and is not executable[^\n]*\n$"
  )

  # Every file says its copyright and licence, as REUSE's rules
  # ask (tests/check_reuse.sh).
  add_test(NAME lint.reuse COMMAND ${BASH_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_reuse.sh)
  set_tests_properties(lint.reuse PROPERTIES SKIP_RETURN_CODE 77)

  # The fixture, which the cost and the fault test build where they run,
  # with the checks of the C++ code.
  if(TARGET plain_greeter AND CMAKE_CXX_CLANG_TIDY AND NOT CMAKE_C_CLANG_TIDY)
    set_property(TARGET plain_greeter PROPERTY C_CLANG_TIDY ${CMAKE_CXX_CLANG_TIDY})
  endif()
endif()
