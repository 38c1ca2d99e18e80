# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The packages, made as the package step makes them, but into the test tree:
# what they hold, that lintian accepts the Debian package, and that the
# program runs from each.

set(packages ${CMAKE_CURRENT_BINARY_DIR}/packages)
set(check_contents ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_contents.sh)

skip_when(packages "a sanitizer build is not for shipping" GREETER_SANITIZER)

# add_package_test(NAME FIXTURE [KEY...] COMMAND...): a test of the package
# that FIXTURE makes, or a skip that gives the reason of "packages" or of a
# KEY.
function(add_package_test name fixture)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "KEYS;COMMAND")
  add_checked_test(${name} KEYS packages ${arg_KEYS} COMMAND ${arg_COMMAND} PROPERTIES FIXTURES_REQUIRED ${fixture}
                                                                                       TIMEOUT 120)
endfunction()

function(add_cpack_fixture name config)
  skip_reason(reason packages)
  if(NOT reason)
    add_test(NAME package.${name} COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/${config} -C $<CONFIG> -B
                                          ${packages})
    set_tests_properties(package.${name} PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 120 RESOURCE_LOCK packages)
  endif()
endfunction()

# add_tarball_unpack(TARBALL): the fixture "unpacked", TARBALL unpacked into
# an empty ${unpacked}.
set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/unpacked)
function(add_tarball_unpack tarball)
  skip_reason(reason packages)
  if(NOT reason)
    add_test(NAME package.unpack COMMAND ${BASH_EXECUTABLE} -c [[rm -rf "$2" && mkdir "$2" && tar -xzf "$1" -C "$2"]]
                                         unpack ${tarball} ${unpacked})
    set_tests_properties(package.unpack PROPERTIES FIXTURES_REQUIRED binary FIXTURES_SETUP unpacked)
  endif()
endfunction()

# The source tarball holds what git tracks. Without git, a checkout's
# tarball cannot be made.
skip_when(tracked "git was not found to list the files that this checkout tracks" EXISTS ${PROJECT_SOURCE_DIR}/.git AND
          NOT GIT_EXECUTABLE)
if(skip_tracked)
  add_package_test(package.source none KEYS tracked)
else()
  add_cpack_fixture(source CPackSourceConfig.cmake)
endif()
skip_when(tracked "the source is not a git checkout" NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
set(tarball ${packages}/${GREETER_SOURCE_NAME}.tar.gz)
add_package_test(package.source.contents source KEYS tracked
                 COMMAND ${check_contents} ${tarball} --tracked=${PROJECT_SOURCE_DIR} ${GREETER_SOURCE_NAME})

# The ZIP is made with zip and read back with unzip.
if(WIN32)
  find_program(ZIP_EXECUTABLE zip)
  find_program(UNZIP_EXECUTABLE unzip)
  skip_when(packages "the ZIP needs zip and unzip" NOT ZIP_EXECUTABLE OR NOT UNZIP_EXECUTABLE)
endif()

# The Debian package takes its Depends from dpkg-shlibdeps, which reads the
# packages of the target's architecture that dpkg has installed.
if(NOT WIN32 AND NOT GREETER_MUSL AND NOT EMSCRIPTEN)
  find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  skip_when(packages "the Debian package needs dpkg-shlibdeps, from dpkg-dev" NOT DPKG_SHLIBDEPS_EXECUTABLE)
  skip_when(packages "${GREETER_DEB_UNAVAILABLE}${GREETER_DEB_MISSING}" GREETER_DEB_UNAVAILABLE OR GREETER_DEB_MISSING)
endif()

add_cpack_fixture(binary CPackConfig.cmake)
if(WIN32)
  set(zip ${packages}/${GREETER_ZIP_NAME}.zip)
  set(top ${GREETER_ZIP_NAME})
  add_package_test(
    package.zip.contents binary
    COMMAND ${check_contents} ${zip} ${top}/bin/greeter.exe ${top}/bin/libwinpthread-1.dll
            ${top}/share/doc/greeter/LICENSE.txt ${top}/share/doc/greeter/libwinpthread-1.dll-copyright.txt)

  # Unzipped into an empty folder, the program runs with what the ZIP holds.
  set(unzipped ${CMAKE_CURRENT_BINARY_DIR}/unzipped)
  skip_reason(reason packages)
  if(NOT reason)
    add_test(NAME package.unzip COMMAND ${BASH_EXECUTABLE} -c [[rm -rf "$3" && mkdir "$3" && "$1" -q "$2" -d "$3"]]
                                        unzip ${UNZIP_EXECUTABLE} ${zip} ${unzipped})
    set_tests_properties(package.unzip PROPERTIES FIXTURES_REQUIRED binary FIXTURES_SETUP unzipped)
  endif()
  add_case(package.zip.no_arguments no_arguments KEY packages ${CMAKE_CROSSCOMPILING_EMULATOR}
                                                              ${unzipped}/${top}/bin/greeter.exe)
  set_property(TEST package.zip.no_arguments APPEND PROPERTY FIXTURES_REQUIRED unzipped)
elseif(GREETER_MUSL)
  set(program_tarball ${packages}/${GREETER_TARBALL_NAME}.tar.gz)
  add_package_test(package.tarball.contents binary COMMAND ${check_contents} ${program_tarball} bin/greeter
                                                           share/man/man1/greeter.1 share/doc/greeter/LICENSE)
  add_tarball_unpack(${program_tarball})
  add_package_test(package.tarball.hardening unpacked KEYS unhardened elf_hardening
                   COMMAND ${check_hardening} ${unpacked}/bin/greeter ${hardened})
  # Unpacked as into /usr/local, in a root that holds only musl's loader.
  add_package_test(package.tarball.loader_root binary KEYS all
                   COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/loader_root.sh ${program_tarball}
                           ${CMAKE_CROSSCOMPILING_EMULATOR})
elseif(EMSCRIPTEN)
  set(program_tarball ${packages}/${GREETER_TARBALL_NAME}.tar.gz)
  set(top ${GREETER_TARBALL_NAME})
  set(files ${GREETER_WASM_FILES})
  list(TRANSFORM files PREPEND ${top}/)
  add_package_test(package.tarball.contents binary
                   COMMAND ${check_contents} ${program_tarball} ${files} ${top}/greeter.html ${top}/README.txt
                           ${top}/LICENSE ${top}/emscripten-copyright.txt)
  # The notice names each part of Emscripten that is linked in, with the
  # text of each of their licences.
  add_package_test(package.tarball.notices binary
                   COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_notices.sh ${program_tarball}
                           ${top}/emscripten-copyright.txt ${GREETER_EMSCRIPTEN_PARTS})
  # Unpacked anywhere, the folder runs under node as it is.
  add_tarball_unpack(${program_tarball})
  add_case(package.tarball.no_arguments no_arguments KEY packages ${CMAKE_CROSSCOMPILING_EMULATOR}
                                                                  ${unpacked}/${top}/greeter.js)
  set_property(TEST package.tarball.no_arguments APPEND PROPERTY FIXTURES_REQUIRED unpacked)
  skip_when(deb "the WebAssembly build ships as a tarball, not as a Debian package" EMSCRIPTEN)
  add_checked_test(package.deb.contents KEYS deb)
else()
  set(deb ${packages}/${GREETER_DEB_FILE})
  add_package_test(package.deb.contents binary
                   COMMAND ${check_contents} ${deb} usr/bin/greeter usr/share/man/man1/greeter.1.gz
                           usr/share/doc/greeter/copyright usr/share/doc/greeter/changelog.gz)

  # Depends, as dpkg-shlibdeps found it from the libraries the program names:
  # those of the row, where there is one.
  set(expected_depends libc6)
  if(GREETER_TARGET_FOUND)
    set(expected_depends ${GREETER_TARGET_LIBRARIES})
  elseif(GREETER_GLIBC)
    list(APPEND expected_depends libgcc-s1)
  endif()
  add_package_test(
    package.deb.depends binary
    COMMAND ${BASH_EXECUTABLE} -c
            [=[got=$(dpkg-deb -f "$1" Depends | sed 's/ ([^)]*)//g'); expected=$(IFS=,; echo "${*:2}" | sed 's/,/, /g')
      [[ $got == "$expected" ]] || { echo "FAIL: Depends is '$got', expected '$expected'" >&2; exit 1; }
      echo "passed: Depends: $got"]=] depends ${deb} ${expected_depends})

  # The program as the package installs it: stripped, still printing the
  # greeting, and as hardened as the build's.
  skip_reason(reason packages)
  if(NOT reason)
    add_test(NAME package.unpack COMMAND ${BASH_EXECUTABLE} -c [[rm -rf "$2" && dpkg-deb -x "$1" "$2"]] unpack ${deb}
                                         ${unpacked})
    set_tests_properties(package.unpack PROPERTIES FIXTURES_REQUIRED binary FIXTURES_SETUP unpacked)
  endif()
  add_case(package.deb.no_arguments no_arguments KEY packages ${CMAKE_CROSSCOMPILING_EMULATOR}
                                                              ${unpacked}/usr/bin/greeter)
  set_property(TEST package.deb.no_arguments APPEND PROPERTY FIXTURES_REQUIRED unpacked)
  add_package_test(package.deb.hardening unpacked KEYS unhardened elf_hardening
                   COMMAND ${check_hardening} ${unpacked}/usr/bin/greeter ${hardened})

  set(lintian_options "")
  if("fortify" IN_LIST not_hardened)
    set(lintian_options --suppress-tags hardening-no-fortify-functions)
  endif()
  find_program(LINTIAN_EXECUTABLE lintian)
  skip_when(lintian "lintian was not found" NOT LINTIAN_EXECUTABLE)
  # lintian leaves its temporary files behind: keep them in the build tree.
  set(lintian_tmp ${CMAKE_CURRENT_BINARY_DIR}/lintian-tmp)
  file(MAKE_DIRECTORY ${lintian_tmp})
  add_package_test(package.deb.lintian binary KEYS unhardened lintian
                   COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${lintian_tmp} ${LINTIAN_EXECUTABLE} -I -E --pedantic
                           --fail-on error,warning,info,pedantic ${lintian_options} ${deb})
endif()
