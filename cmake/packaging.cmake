# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Packages: a Debian package on Linux, a ZIP on Windows, a tarball on musl,
# and a source tarball.
# CPack makes the Debian package itself. The ZIP and the tarball come from
# packaging/archive.cmake, because CPack's own archives list files in the file
# system's order and record the builder as their owner, so that they differ
# between machines.

greeter_date_to_epoch(GREETER_RELEASE_EPOCH ${GREETER_RELEASE_DATE})

set(GREETER_DEB_MAINTAINER "The greeter authors <greeter@example.org>"
    CACHE STRING "The Debian package's Maintainer field: a distributor sets its own")

set(CPACK_PACKAGE_VENDOR "The greeter authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "have a second thread print a greeting")
set(CPACK_PACKAGE_DESCRIPTION
    [[
greeter is a minimal console program whose one job is to have a second
thread print a greeting. It starts one worker thread through the POSIX
threads interface and waits for it to end; the worker writes the line
"hello from thread" to standard output and ends itself, and the program
exits with status 0. It takes no options and reads no input.]])
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/prepare_staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalize_deb.cmake)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/archive.cmake)

# Read by the scripts above, which CPack runs.
set(CPACK_GREETER_RELEASE_EPOCH ${GREETER_RELEASE_EPOCH})
set(CPACK_GREETER_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_GREETER_PROGRAM ${CMAKE_INSTALL_BINDIR}/greeter${CMAKE_EXECUTABLE_SUFFIX})
set(CPACK_GREETER_STRIP ${CMAKE_STRIP})
set(CPACK_GREETER_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)

include(${CMAKE_CURRENT_LIST_DIR}/deb_libraries.cmake)

# greeter_find_foreign_libraries(ARCH): says why no package can be made for
# ARCH, if none can: in GREETER_DEB_UNAVAILABLE where targets.txt ships none
# of the build's target on this Debian release, whose mirror then has no C
# library for it, and in GREETER_DEB_MISSING where the libraries that
# its Depends come from are not installed (cmake/deb_libraries.cmake): the
# row's, or libc6 and libgcc-s1 without a row.
function(greeter_find_foreign_libraries arch)
  if(GREETER_TARGET_FOUND AND NOT "deb" IN_LIST GREETER_TARGET_SHIPS)
    set(GREETER_DEB_UNAVAILABLE "targets.txt ships no Debian package of ${GREETER_TARGET} on this Debian release"
        PARENT_SCOPE)
    return()
  endif()
  set(libraries libc6 libgcc-s1)
  if(GREETER_TARGET_FOUND)
    set(libraries ${GREETER_TARGET_LIBRARIES})
  endif()
  greeter_deb_libraries_missing(reason ${arch} ${libraries})
  if(reason)
    set(GREETER_DEB_MISSING "${reason}" PARENT_SCOPE)
  endif()
endfunction()

# The ZIP's and the tarball's name after greeter-VERSION-: the row's, or,
# without a row, the processor's for Windows. GREETER_PACKAGE_FILE is the
# file that CPack makes, in packages/.
set(file_suffix "${GREETER_TARGET_FILE_SUFFIX}")
if(WIN32)
  if(NOT file_suffix)
    set(file_suffix ${CMAKE_SYSTEM_PROCESSOR}-windows)
  endif()
  set(GREETER_ZIP_NAME greeter-${PROJECT_VERSION}-${file_suffix})
  set(GREETER_PACKAGE_FILE ${GREETER_ZIP_NAME}.zip)
  set(CPACK_PACKAGE_FILE_NAME ${GREETER_ZIP_NAME})
  set(CPACK_GENERATOR External)

  # The threads library's licence travels with its DLL.
  string(REPLACE "_" "-" mingw_package_processor "${CMAKE_SYSTEM_PROCESSOR}")
  set(GREETER_WINPTHREAD_COPYRIGHT /usr/share/doc/mingw-w64-${mingw_package_processor}-dev/copyright
      CACHE FILEPATH "The licence notice of libwinpthread-1.dll, shipped beside it")
  if(NOT EXISTS "${GREETER_WINPTHREAD_COPYRIGHT}")
    message(FATAL_ERROR "the licence notice of libwinpthread-1.dll was not found; "
                        "set GREETER_WINPTHREAD_COPYRIGHT to its path")
  endif()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME LICENSE.txt)
  install(FILES ${GREETER_WINPTHREAD_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME libwinpthread-1.dll-copyright.txt)
elseif(GREETER_MUSL)
  # A tarball that unpacks into /usr/local, named as musl names the machine
  # in its loader's name: x86_64, aarch64, armhf and so on.
  greeter_musl_loader(loader)
  if(NOT loader MATCHES "/ld-musl-(.+)\\.so\\.1$")
    message(
      FATAL_ERROR
        "musl's loader for ${CMAKE_LIBRARY_ARCHITECTURE} was not found: install musl of the target's architecture")
  endif()
  set(GREETER_LOADER ${loader})
  if(file_suffix)
    greeter_check_row(FILE_SUFFIX ${CMAKE_MATCH_1}-linux-musl)
  endif()
  set(GREETER_TARBALL_NAME greeter-${PROJECT_VERSION}-${CMAKE_MATCH_1}-linux-musl)
  set(GREETER_PACKAGE_FILE ${GREETER_TARBALL_NAME}.tar.gz)
  set(CPACK_PACKAGE_FILE_NAME ${GREETER_TARBALL_NAME})
  set(CPACK_GENERATOR External)
  set(CPACK_GREETER_BINARY_FORMAT tar.gz)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
elseif(EMSCRIPTEN)
  # A folder to serve or to run with node, unpacked as a folder of its own;
  # named as the target is, without its vendor.
  if(NOT file_suffix)
    set(file_suffix wasm32-emscripten)
  endif()
  set(GREETER_TARBALL_NAME greeter-${PROJECT_VERSION}-${file_suffix})
  set(GREETER_PACKAGE_FILE ${GREETER_TARBALL_NAME}.tar.gz)
  set(CPACK_PACKAGE_FILE_NAME ${GREETER_TARBALL_NAME})
  set(CPACK_GENERATOR External)
  set(CPACK_GREETER_BINARY_FORMAT tar.gz)
  set(CPACK_GREETER_TOP_FOLDER ON)
  # JavaScript and WebAssembly, which no strip of the host's reads.
  set(CPACK_GREETER_STRIP "")
  install(FILES LICENSE DESTINATION ${GREETER_PROGRAM_DESTINATION})

  # The notices of the parts of Emscripten that the link takes in, as its
  # --trace lists them (-Wl,--trace): its C library (musl), compiler-rt,
  # dlmalloc, and its own code and JavaScript runtime, which "*" covers.
  # libc++ and libc++abi are not linked: nothing of theirs is called. Read
  # from the copyright file of Debian's package; a distributor's Emscripten
  # names its own.
  set(GREETER_EMSCRIPTEN_PARTS "*" system/lib/libc/musl/* system/lib/compiler-rt/* system/lib/dlmalloc.c)
  set(GREETER_EMSCRIPTEN_COPYRIGHT /usr/share/doc/emscripten/copyright
      CACHE FILEPATH "The copyright file, in Debian's machine-readable format, of the Emscripten that links greeter")
  if(NOT EXISTS "${GREETER_EMSCRIPTEN_COPYRIGHT}")
    message(FATAL_ERROR "Emscripten's copyright file was not found; set GREETER_EMSCRIPTEN_COPYRIGHT to its path")
  endif()
  find_program(AWK_EXECUTABLE NAMES awk REQUIRED)
  set(notices ${PROJECT_SOURCE_DIR}/packaging/emscripten_notices.awk)
  list(JOIN GREETER_EMSCRIPTEN_PARTS " " parts)
  execute_process(COMMAND ${AWK_EXECUTABLE} -v "parts=${parts}" -f ${notices} ${GREETER_EMSCRIPTEN_COPYRIGHT}
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/emscripten-copyright.txt COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notices} ${GREETER_EMSCRIPTEN_COPYRIGHT})
  install(FILES ${PROJECT_BINARY_DIR}/emscripten-copyright.txt DESTINATION ${GREETER_PROGRAM_DESTINATION})
else()
  set(CPACK_GENERATOR DEB)
  # Found anew at each configure, never taken from the cache.
  set(GREETER_DEB_UNAVAILABLE "")
  set(GREETER_DEB_MISSING "")
  # Debian's name for the target's architecture, which may not be the host's.
  find_program(DPKG_ARCHITECTURE_EXECUTABLE dpkg-architecture)
  if(DPKG_ARCHITECTURE_EXECUTABLE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND ${DPKG_ARCHITECTURE_EXECUTABLE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT deb_architecture)
    set(deb_architecture unknown)
    set(GREETER_DEB_MISSING "the target's Debian architecture is not known without dpkg-architecture, from dpkg-dev")
  else()
    greeter_check_row(ARCH ${deb_architecture})
    if(CMAKE_CROSSCOMPILING)
      greeter_find_foreign_libraries(${deb_architecture})
    endif()
  endif()
  # Read by the package tests, by CPack (packaging/cpack_options.cmake) and
  # in the build's row.sh.
  set(GREETER_DEB_UNAVAILABLE "${GREETER_DEB_UNAVAILABLE}"
      CACHE INTERNAL "Why this Debian release has no Debian package of the target")
  set(GREETER_DEB_MISSING "${GREETER_DEB_MISSING}" CACHE INTERNAL
                                                         "What the Debian package of the target needs installed")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
  set(GREETER_DEB_FILE greeter_${PROJECT_VERSION}_${deb_architecture}.deb)
  set(GREETER_PACKAGE_FILE ${GREETER_DEB_FILE})
  set(GREETER_DEB_ARCH ${deb_architecture})
  set(CPACK_DEBIAN_FILE_NAME ${GREETER_DEB_FILE})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GREETER_DEB_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_GREETER_DEB_MISSING "${GREETER_DEB_UNAVAILABLE}${GREETER_DEB_MISSING}")

  # The changelog's date is the release date, in the form Debian reads.
  # Restore the variable as it was: Clang refuses a SOURCE_DATE_EPOCH that is
  # set but empty, in every later check that compiles.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    unset(saved_epoch)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${GREETER_RELEASE_EPOCH})
  string(TIMESTAMP GREETER_RELEASE_TIME_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
  if(DEFINED saved_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  configure_file(packaging/debian/changelog.in ${CPACK_GREETER_DEBIAN_DIR}/changelog @ONLY)
  # The licence's text after its copyright line, in the copyright file's form:
  # each line indented by one space, and a lone "." for a blank line.
  file(READ LICENSE licence)
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" licence "${licence}")
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " GREETER_LICENSE_PARAGRAPHS " ${licence}")
  # The copyright and licence are those that .reuse/dep5 gives the files
  # without a header of their own, which the headers say too; its header
  # paragraph is the copyright file's. Debian's name for SPDX's MIT is Expat.
  file(READ .reuse/dep5 dep5)
  string(REGEX MATCH "^[^\n]+(\n[^\n]+)*" dep5_header "${dep5}")
  string(REGEX MATCHALL "\nCopyright: [^\n]+" copyrights "${dep5}")
  string(REGEX MATCHALL "\nLicense: [^\n]+" licences "${dep5}")
  list(REMOVE_DUPLICATES copyrights)
  list(REMOVE_DUPLICATES licences)
  if(NOT copyrights MATCHES "^\nCopyright: [^;]+$" OR NOT licences STREQUAL "\nLicense: MIT")
    message(FATAL_ERROR ".reuse/dep5 gives other copyrights or licences than greeter's alone: "
                        "the Debian package's copyright file would need them")
  endif()
  file(WRITE ${CPACK_GREETER_DEBIAN_DIR}/copyright
       "${dep5_header}\n\nFiles: *${copyrights}\nLicense: Expat\n\nLicense: Expat\n${GREETER_LICENSE_PARAGRAPHS}\n")
endif()

# The source tarball holds what git tracks, or, from an unpacked tarball,
# what it held. The patterns match absolute paths, so they are anchored.
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_program(GIT_EXECUTABLE git)
  set(CPACK_GREETER_GIT ${GIT_EXECUTABLE})
endif()
set(CPACK_SOURCE_GENERATOR External)
set(GREETER_SOURCE_NAME greeter-${PROJECT_VERSION})
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${GREETER_SOURCE_NAME})
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" binary_pattern "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_pattern}/\\.git/" "^${source_pattern}/build/" "^${binary_pattern}/")

include(CPack)
