# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Run by CPack after it makes each package, before it copies it out. CPack
# gives the three members of a Debian package the modes that the builder's
# umask leaves; set them to 0644, as dpkg-deb does, so that the package is
# the same bytes under any umask.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(mode_field "${CPACK_TOPLEVEL_DIRECTORY}/ar-mode")
file(WRITE "${mode_field}" "100644  ")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  file(SIZE "${package}" package_size)
  # Each member has a 60-byte header: name 16, time 12, owner 6, group 6,
  # mode 8, size 10 and a 2-byte end; its data is padded to an even size.
  set(offset 8)
  while(offset LESS package_size)
    math(EXPR mode_offset "${offset} + 40")
    math(EXPR size_offset "${offset} + 48")
    file(READ "${package}" member_size OFFSET ${size_offset} LIMIT 10)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package} has a malformed member header at byte ${offset}")
    endif()
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_offset} conv=notrunc status=none
                    INPUT_FILE "${mode_field}" COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()

cmake_policy(POP)
