# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Run by CPack to make the ZIP or a tarball from its staging tree. Entries
# are in byte order of their names, owned by root, with the modes the staging
# step set and the time of SOURCE_DATE_EPOCH, so that two builds of one
# commit give the same bytes on any machine.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

# The source tarball, under its top folder; the Windows ZIP; or a tarball of
# the program that unpacks into /usr/local, or into a folder of its own.
set(entries "${top}")
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  set(format tar.gz)
elseif(CPACK_GREETER_BINARY_FORMAT STREQUAL "tar.gz")
  set(format tar.gz)
  # Under its top folder (the WebAssembly build's), or into /usr/local.
  if(NOT CPACK_GREETER_TOP_FOLDER)
    file(GLOB entries RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
    set(parent "${CPACK_TEMPORARY_DIRECTORY}")
  endif()
else()
  set(format zip)
endif()
get_filename_component(archive "${CPACK_TEMPORARY_DIRECTORY}/../${top}.${format}" ABSOLUTE)
file(REMOVE "${archive}")

if(format STREQUAL "zip")
  # ZIP keeps local time: read the times in UTC. -X leaves out the owner.
  execute_process(COMMAND find "${top}" -exec touch -h -d @${epoch} {} + WORKING_DIRECTORY "${parent}"
                                                                                           COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find "${top}" COMMAND env LC_ALL=C sort COMMAND env TZ=UTC0 zip -X -9 -q -@ "${archive}"
                  WORKING_DIRECTORY "${parent}" COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
                          --directory "${parent}" ${entries} COMMAND gzip -9n OUTPUT_FILE "${archive}"
                                                                                          COMMAND_ERROR_IS_FATAL ANY)
endif()

set(CPACK_EXTERNAL_BUILT_PACKAGES "${archive}")

cmake_policy(POP)
