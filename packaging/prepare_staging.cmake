# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Run by CPack in its staging tree before it makes each package: leaves in a
# source package only what git tracks; strips the program as Debian's tools
# do; gives the Debian package its compressed manual page, copyright and
# changelog; and sets every mode as a umask of 022 would, whatever the
# builder's umask.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(staging "${CPACK_TEMPORARY_DIRECTORY}")

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  if(EXISTS "${CPACK_GREETER_SOURCE_DIR}/.git")
    execute_process(COMMAND "${CPACK_GREETER_GIT}" -c core.quotePath=off ls-files
                    WORKING_DIRECTORY "${CPACK_GREETER_SOURCE_DIR}" OUTPUT_VARIABLE tracked COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" tracked "${tracked}")
    file(GLOB_RECURSE staged RELATIVE "${staging}" "${staging}/*")
    foreach(file IN LISTS staged)
      if(NOT file IN_LIST tracked)
        file(REMOVE "${staging}/${file}")
      endif()
    endforeach()
    run(find "${staging}" -mindepth 1 -type d -empty -delete)
  endif()
else()
  set(prefix "${staging}${CPACK_PACKAGING_INSTALL_PREFIX}")
  # Keeps the build-id and the ABI note; drops the compilers' names. Not
  # for a program that is no object file (the WebAssembly build's).
  if(CPACK_GREETER_STRIP)
    run("${CPACK_GREETER_STRIP}" --remove-section=.comment --remove-section=.note "${prefix}/${CPACK_GREETER_PROGRAM}")
  endif()

  if(CPACK_GENERATOR STREQUAL "DEB")
    set(doc "${prefix}/share/doc/greeter")
    file(MAKE_DIRECTORY "${doc}")
    file(COPY_FILE "${CPACK_GREETER_DEBIAN_DIR}/copyright" "${doc}/copyright")
    file(COPY_FILE "${CPACK_GREETER_DEBIAN_DIR}/changelog" "${doc}/changelog")
    run(gzip -9n "${doc}/changelog" "${prefix}/share/man/man1/greeter.1")
  endif()
endif()

run(chmod -R u+rwX,go+rX,go-w "${staging}")

cmake_policy(POP)
