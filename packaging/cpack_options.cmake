# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Read by CPack before it makes each package. Without SOURCE_DATE_EPOCH, the
# release date stands in, so that every file in a package has the same time
# in every build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_GREETER_RELEASE_EPOCH})
endif()

# The tarball of a git checkout holds what git tracks, so it needs git.
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME AND EXISTS "${CPACK_GREETER_SOURCE_DIR}/.git"
   AND NOT CPACK_GREETER_GIT)
  message(FATAL_ERROR "git was not found: the source tarball of a git checkout holds the files that git tracks")
endif()

# A Debian package's Depends comes from dpkg-shlibdeps: without the target's
# libraries installed as packages, it would be wrong or missing.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_GREETER_DEB_MISSING)
  message(FATAL_ERROR "no Debian package can be made: ${CPACK_GREETER_DEB_MISSING}")
endif()
