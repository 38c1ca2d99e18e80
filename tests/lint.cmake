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
  file(GLOB scripts ${CMAKE_CURRENT_SOURCE_DIR}/*.sh ${PROJECT_SOURCE_DIR}/machine-checks/*.sh ${PROJECT_SOURCE_DIR}/packaging/*.sh)
  list(APPEND scripts ${PROJECT_SOURCE_DIR}/.ci/run)
  add_test(NAME lint.shellcheck COMMAND ${SHELLCHECK_EXECUTABLE} --external-sources ${scripts})
  skip_when(shfmt "shfmt was not found: tools.txt installs it only where its layout of the tree is known" NOT SHFMT_EXECUTABLE)
  add_checked_test(lint.shfmt KEYS shfmt COMMAND ${SHFMT_EXECUTABLE} -d ${scripts}
                   PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endif()
