# The packages, made as the package step makes them, but into the test tree:
# what they hold, that lintian accepts the Debian package, and that the
# program runs from each.

set(packages ${CMAKE_CURRENT_BINARY_DIR}/packages)
set(check_contents ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_contents.sh)

if(GREETER_SANITIZER)
  set(skip_packages "a sanitizer build is not for shipping")
endif()

# add_package_test(NAME FIXTURE [SKIP reason] COMMAND...): a test of the
# package that FIXTURE makes, or a skip that gives its reason.
function(add_package_test name fixture)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SKIP" "COMMAND")
  if(skip_packages)
    add_skipped_test(${name} "${skip_packages}")
  elseif(arg_SKIP)
    add_skipped_test(${name} "${arg_SKIP}")
  else()
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture} TIMEOUT 120)
  endif()
endfunction()

function(add_cpack_fixture name config)
  if(NOT skip_packages)
    add_test(NAME package.${name}
      COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/${config} -C $<CONFIG> -B ${packages})
    set_tests_properties(package.${name} PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 120
                                         RESOURCE_LOCK packages)
  endif()
endfunction()

# The source tarball holds what git tracks. Without git, a checkout's
# tarball cannot be made.
if(EXISTS ${PROJECT_SOURCE_DIR}/.git AND NOT GIT_EXECUTABLE)
  set(skip_tracked "git was not found to list the files that this checkout tracks")
  add_package_test(package.source none SKIP "${skip_tracked}")
else()
  add_cpack_fixture(source CPackSourceConfig.cmake)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
    set(skip_tracked "the source is not a git checkout")
  endif()
endif()
set(tarball ${packages}/${GREETER_SOURCE_NAME}.tar.gz)
add_package_test(package.source.contents source SKIP "${skip_tracked}"
  COMMAND ${check_contents} ${tarball} --tracked=${PROJECT_SOURCE_DIR} ${GREETER_SOURCE_NAME})

# The ZIP is made with zip and read back with unzip.
if(WIN32 AND NOT skip_packages)
  find_program(ZIP_EXECUTABLE zip)
  find_program(UNZIP_EXECUTABLE unzip)
  if(NOT ZIP_EXECUTABLE OR NOT UNZIP_EXECUTABLE)
    set(skip_packages "the ZIP needs zip and unzip")
  endif()
endif()

# The Debian package takes its Depends from dpkg-shlibdeps, which reads the
# packages of the target's architecture that dpkg has installed.
if(NOT WIN32 AND NOT GREETER_MUSL AND NOT skip_packages)
  find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  if(NOT DPKG_SHLIBDEPS_EXECUTABLE)
    set(skip_packages "the Debian package needs dpkg-shlibdeps, from dpkg-dev")
  elseif(GREETER_DEB_UNAVAILABLE OR GREETER_DEB_MISSING)
    set(skip_packages "${GREETER_DEB_UNAVAILABLE}${GREETER_DEB_MISSING}")
  endif()
endif()

add_cpack_fixture(binary CPackConfig.cmake)
if(WIN32)
  set(zip ${packages}/${GREETER_ZIP_NAME}.zip)
  set(top ${GREETER_ZIP_NAME})
  add_package_test(package.zip.contents binary COMMAND ${check_contents} ${zip}
    ${top}/bin/greeter.exe ${top}/bin/libwinpthread-1.dll
    ${top}/share/doc/greeter/LICENSE.txt ${top}/share/doc/greeter/libwinpthread-1.dll-copyright.txt)

  # Unzipped into an empty folder, the program runs with what the ZIP holds.
  set(unzipped ${CMAKE_CURRENT_BINARY_DIR}/unzipped)
  if(NOT skip_packages)
    add_test(NAME package.unzip COMMAND ${BASH_EXECUTABLE} -c [[rm -rf "$3" && mkdir "$3" && "$1" -q "$2" -d "$3"]]
                                        unzip ${UNZIP_EXECUTABLE} ${zip} ${unzipped})
    set_tests_properties(package.unzip PROPERTIES FIXTURES_REQUIRED binary FIXTURES_SETUP unzipped)
  endif()
  if(skip_packages)
    add_skipped_test(package.zip.no_arguments "${skip_packages}")
  else()
    add_case(package.zip.no_arguments no_arguments
      ${CMAKE_CROSSCOMPILING_EMULATOR} ${unzipped}/${top}/bin/greeter.exe)
    set_property(TEST package.zip.no_arguments APPEND PROPERTY FIXTURES_REQUIRED unzipped)
  endif()
elseif(GREETER_MUSL)
  set(program_tarball ${packages}/${GREETER_TARBALL_NAME}.tar.gz)
  add_package_test(package.tarball.contents binary COMMAND ${check_contents} ${program_tarball}
    bin/greeter share/man/man1/greeter.1 share/doc/greeter/LICENSE)
  # Unpacked as into /usr/local, in a root that holds only musl's loader.
  add_package_test(package.tarball.loader_root binary SKIP "${skip_all}"
    COMMAND ${BASH_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/loader_root.sh ${program_tarball} ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(NOT skip_packages AND NOT skip_all)
    set_tests_properties(package.tarball.loader_root PROPERTIES SKIP_RETURN_CODE 77)
  endif()
elseif(EMSCRIPTEN)
  set(program_tarball ${packages}/${GREETER_TARBALL_NAME}.tar.gz)
  set(top ${GREETER_TARBALL_NAME})
  add_package_test(package.tarball.contents binary COMMAND ${check_contents} ${program_tarball}
    ${top}/greeter.js ${top}/greeter.wasm ${top}/greeter.worker.js ${top}/greeter.html ${top}/README.txt ${top}/LICENSE)
  # Unpacked anywhere, the folder runs under node as it is.
  set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/unpacked)
  if(NOT skip_packages)
    add_test(NAME package.unpack COMMAND ${BASH_EXECUTABLE} -c [[rm -rf "$2" && mkdir "$2" && tar -xzf "$1" -C "$2"]]
                                         unpack ${program_tarball} ${unpacked})
    set_tests_properties(package.unpack PROPERTIES FIXTURES_REQUIRED binary FIXTURES_SETUP unpacked)
  endif()
  if(skip_packages)
    add_skipped_test(package.tarball.no_arguments "${skip_packages}")
  else()
    add_case(package.tarball.no_arguments no_arguments ${CMAKE_CROSSCOMPILING_EMULATOR} ${unpacked}/${top}/greeter.js)
    set_property(TEST package.tarball.no_arguments APPEND PROPERTY FIXTURES_REQUIRED unpacked)
  endif()
  add_skipped_test(package.deb.contents "the WebAssembly build ships as a tarball, not as a Debian package")
else()
  set(deb ${packages}/${GREETER_DEB_FILE})
  add_package_test(package.deb.contents binary COMMAND ${check_contents} ${deb}
    usr/bin/greeter usr/share/man/man1/greeter.1.gz
    usr/share/doc/greeter/copyright usr/share/doc/greeter/changelog.gz)

  # Depends, as dpkg-shlibdeps found it from the libraries the program names.
  set(expected_depends libc6)
  if(GREETER_GLIBC)
    list(APPEND expected_depends libgcc-s1)
  endif()
  add_package_test(package.deb.depends binary COMMAND ${BASH_EXECUTABLE} -c
    [=[got=$(dpkg-deb -f "$1" Depends | sed 's/ ([^)]*)//g'); expected=$(IFS=,; echo "${*:2}" | sed 's/,/, /g')
      [[ $got == "$expected" ]] || { echo "FAIL: Depends is '$got', expected '$expected'" >&2; exit 1; }
      echo "passed: Depends: $got"]=] depends ${deb} ${expected_depends})

  # The program as the package installs it: stripped, and still printing the
  # greeting.
  set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/unpacked)
  if(NOT skip_packages)
    add_test(NAME package.unpack COMMAND ${BASH_EXECUTABLE} -c [[rm -rf "$2" && dpkg-deb -x "$1" "$2"]]
                                         unpack ${deb} ${unpacked})
    set_tests_properties(package.unpack PROPERTIES FIXTURES_REQUIRED binary FIXTURES_SETUP unpacked)
  endif()
  if(skip_packages OR skip_all)
    add_skipped_test(package.deb.no_arguments "${skip_packages}${skip_all}")
  else()
    add_case(package.deb.no_arguments no_arguments ${CMAKE_CROSSCOMPILING_EMULATOR} ${unpacked}/usr/bin/greeter)
    set_property(TEST package.deb.no_arguments APPEND PROPERTY FIXTURES_REQUIRED unpacked)
  endif()

  set(lintian_options "")
  if(unfortified_printf)
    set(lintian_options --suppress-tags hardening-no-fortify-functions)
  endif()
  find_program(LINTIAN_EXECUTABLE lintian)
  if(NOT LINTIAN_EXECUTABLE)
    set(skip_lintian "lintian was not found")
  endif()
  add_package_test(package.deb.lintian binary SKIP "${skip_unhardened}${skip_lintian}"
    COMMAND ${LINTIAN_EXECUTABLE} -I -E --pedantic --fail-on error,warning,info,pedantic ${lintian_options} ${deb})
  # lintian leaves its temporary files behind: keep them in the build tree.
  if(TEST package.deb.lintian AND NOT skip_unhardened AND NOT skip_lintian AND NOT skip_packages)
    set(lintian_tmp ${CMAKE_CURRENT_BINARY_DIR}/lintian-tmp)
    file(MAKE_DIRECTORY ${lintian_tmp})
    set_property(TEST package.deb.lintian PROPERTY ENVIRONMENT TMPDIR=${lintian_tmp})
  endif()
endif()
