# greeter_find_emulator(OUT PROCESSOR TRIPLET): the qemu-user command that
# runs a Linux program for PROCESSOR (as CMAKE_SYSTEM_PROCESSOR says it) whose
# libraries are those of the GNU TRIPLET, or nothing where qemu-user has no
# emulator for it. qemu needs no binfmt registration. Where the target's C
# library is installed as a package of its architecture, the host's loader
# cache lists it, so qemu takes the host's libraries whole: the cross
# toolchain's loader would load that C library, of another version, and hang.
# Otherwise qemu finds the cross toolchain's loader and libraries under -L.
function(greeter_find_emulator out processor triplet)
  if(processor STREQUAL "powerpc64le")
    set(processor ppc64le)
  elseif(processor MATCHES "^i[3-6]86$")
    set(processor i386)
  elseif(processor MATCHES "^arm")
    set(processor arm)
  endif()
  find_program(qemu NAMES qemu-${processor} NO_CACHE)
  if(NOT qemu)
    set(${out} "" PARENT_SCOPE)
  elseif(EXISTS /usr/lib/${triplet}/libc.so.6 OR NOT IS_DIRECTORY /usr/${triplet})
    set(${out} ${qemu} PARENT_SCOPE)
  else()
    set(${out} ${qemu} -L /usr/${triplet} PARENT_SCOPE)
  endif()
endfunction()
