# The source is formatted as .clang-format says, and the shell scripts as
# .editorconfig says to shfmt, and pass shellcheck. shfmt's layout may differ
# between its versions: the check runs where tools.txt installs it, which
# says on which releases and why.
if(GREETER_LINT)
  find_program(CLANG_FORMAT_EXECUTABLE clang-format REQUIRED)
  find_program(SHELLCHECK_EXECUTABLE shellcheck REQUIRED)
  find_program(SHFMT_EXECUTABLE shfmt)
  add_test(NAME lint.format
    COMMAND ${CLANG_FORMAT_EXECUTABLE} --dry-run -Werror ${PROJECT_SOURCE_DIR}/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/plain.c)
  # Every script that git tracks, in any folder; in a tree without git (the
  # source tarball, say) every one of the tree outside its builds.
  find_package(Git QUIET)
  set(scripts "")
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} ls-files -- "*.sh" .ci/run
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE tracked
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" tracked "${tracked}")
    list(TRANSFORM tracked PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE scripts)
  else()
    file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/*.sh)
    foreach(script IN LISTS found)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${script} in_binary)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${script})
      if(NOT in_binary AND NOT relative MATCHES "^build/")
        list(APPEND scripts ${script})
      endif()
    endforeach()
    list(APPEND scripts ${PROJECT_SOURCE_DIR}/.ci/run)
  endif()
  add_test(NAME lint.shellcheck COMMAND ${SHELLCHECK_EXECUTABLE} --external-sources ${scripts})
  skip_when(shfmt "shfmt was not found: tools.txt installs it only where its layout of the tree is known" NOT SHFMT_EXECUTABLE)
  add_checked_test(lint.shfmt KEYS shfmt COMMAND ${SHFMT_EXECUTABLE} -d ${scripts}
                   PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endif()
