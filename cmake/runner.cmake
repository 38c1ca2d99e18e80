# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# greeter_find_runner(PROCESSOR TRIPLET): how this host runs a Linux program
# for PROCESSOR (as CMAKE_SYSTEM_PROCESSOR says it) whose libraries are those
# of the GNU TRIPLET, as the build's row of targets.txt says: its machines
# and its emulator. A build without a row (by another toolchain file) takes
# them from the row of the same processor, or else tries qemu-PROCESSOR. Sets, in the caller's scope:
#   GREETER_RUNS_ON_HOST  true where the host's kernel runs it without an
#                         emulator: the host's uname -m is among the machines
#   GREETER_RUNNER        what runs it, where it needs something: the
#                         emulator, or the cross toolchain's loader where the
#                         host runs it and its C library is not installed as
#                         a package
#   GREETER_NO_RUNNER     why nothing can run it, where that is so
# qemu needs no binfmt registration. Where the target's C library is
# installed as a package of its architecture, the host's loader cache lists
# it, so qemu takes the host's libraries whole: the cross toolchain's loader
# would load that C library, of another version, and hang. Otherwise qemu
# finds the cross toolchain's loader and libraries under -L.
function(greeter_find_runner processor triplet)
  if(NOT GREETER_TARGET_FOUND)
    set(GREETER_TARGET_MACHINES "")
    set(GREETER_TARGET_EMULATOR "")
    greeter_target_of_processor(row ${processor})
    if(row)
      greeter_read_target(${row})
    else()
      set(GREETER_TARGET_EMULATOR qemu-${processor})
    endif()
  endif()
  set(runner "")
  set(no_runner "")
  set(on_host FALSE)
  set(packaged FALSE)
  # Debian's multiarch name: i386-linux-gnu for every i?86 triplet.
  string(REGEX REPLACE "^i[3-6]86-" "i386-" multiarch "${triplet}")
  if(EXISTS /usr/lib/${multiarch}/libc.so.6 OR NOT IS_DIRECTORY /usr/${triplet})
    set(packaged TRUE)
  endif()
  greeter_host_identity()
  if(GREETER_HOST_MACHINE IN_LIST GREETER_TARGET_MACHINES)
    # Not the emulator, where the kernel runs it: qemu-i386 hangs on these
    # programs.
    set(on_host TRUE)
    if(NOT packaged)
      file(GLOB loader /usr/${triplet}/lib/ld-*.so.*)
      set(runner ${loader} --library-path /usr/${triplet}/lib)
    endif()
  elseif(NOT GREETER_TARGET_EMULATOR)
    set(no_runner "targets.txt names no emulator for it (see docs/platforms.md)")
  else()
    find_program(qemu NAMES ${GREETER_TARGET_EMULATOR} NO_CACHE)
    if(NOT qemu)
      set(no_runner "${GREETER_TARGET_EMULATOR}, from qemu-user, was not found")
    elseif(packaged)
      set(runner ${qemu})
    else()
      set(runner ${qemu} -L /usr/${triplet})
    endif()
  endif()
  set(GREETER_RUNS_ON_HOST ${on_host} PARENT_SCOPE)
  set(GREETER_RUNNER ${runner} PARENT_SCOPE)
  set(GREETER_NO_RUNNER "${no_runner}" PARENT_SCOPE)
endfunction()
