# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Whether the libraries that a Debian package of another architecture takes
# its Depends from are installed: dpkg-shlibdeps reads them from the packages
# of the target's architecture that dpkg has, the row's libraries (the C
# library and the unwinder). They are Multi-Arch: same, so they are to be at
# the host's versions, as setup/provision.sh installs them. The
# configure's packaging asks it, and so does shell/tables.sh's
# release_targets, as
#   cmake -DTARGETS=TARGET[;TARGET...] -P cmake/deb_libraries.cmake
# which prints "missing: TARGET WHY" for each whose package cannot be made.

# greeter_deb_libraries_missing(OUT ARCH LIBRARY...): why no Debian package of
# ARCH can be made here, or empty where it can. cmake/targets.cmake is to be
# included before it is called.
function(greeter_deb_libraries_missing out arch)
  greeter_host_identity()
  set(missing "")
  set(install "")
  foreach(package IN LISTS ARGN)
    execute_process(COMMAND dpkg-query -W -f=\${Status} ${package}:${arch} OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT status STREQUAL "install ok installed")
      list(APPEND missing ${package}:${arch})
    endif()
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}:${GREETER_HOST_ARCH} OUTPUT_VARIABLE version
                    ERROR_QUIET)
    string(APPEND install " ${package}:${arch}=${version}")
  endforeach()
  set(reason "")
  if(missing)
    list(JOIN missing " and " missing)
    string(CONCAT reason "dpkg-shlibdeps needs ${missing} installed; install them with "
                  "'sudo dpkg --add-architecture ${arch} && sudo apt-get update && sudo apt-get install${install}'")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25...3.31)
  include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
  greeter_debian_release(release)
  foreach(target IN LISTS TARGETS)
    if(NOT target IN_LIST GREETER_TARGETS_KEYS)
      message(FATAL_ERROR "'${target}' is not a target of targets.txt")
    endif()
    greeter_resolve_target(row ${target} ${release})
    greeter_deb_libraries_missing(reason ${row_ARCH} ${row_LIBRARIES})
    if(reason)
      message(NOTICE "missing: ${target} ${reason}")
    endif()
  endforeach()
endif()
