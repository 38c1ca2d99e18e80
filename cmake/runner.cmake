# greeter_find_runner(PROCESSOR TRIPLET): how this host runs a Linux program
# for PROCESSOR (as CMAKE_SYSTEM_PROCESSOR says it) whose libraries are those
# of the GNU TRIPLET. Sets, in the caller's scope:
#   GREETER_RUNS_ON_HOST  true where the host's kernel runs it without an
#                         emulator: an x86 program on an x86_64 host
#   GREETER_RUNNER        what runs it, where it needs something: qemu-user,
#                         or the cross toolchain's loader for an x86 program
#                         whose C library is not installed as a package
#   GREETER_NO_RUNNER     why nothing can run it, where that is so
# qemu needs no binfmt registration. Where the target's C library is
# installed as a package of its architecture, the host's loader cache lists
# it, so qemu takes the host's libraries whole: the cross toolchain's loader
# would load that C library, of another version, and hang. Otherwise qemu
# finds the cross toolchain's loader and libraries under -L.
function(greeter_find_runner processor triplet)
  set(runner "")
  set(no_runner "")
  set(on_host FALSE)
  set(packaged FALSE)
  # Debian's multiarch name: i386-linux-gnu for every i?86 triplet.
  string(REGEX REPLACE "^i[3-6]86-" "i386-" multiarch "${triplet}")
  if(EXISTS /usr/lib/${multiarch}/libc.so.6 OR NOT IS_DIRECTORY /usr/${triplet})
    set(packaged TRUE)
  endif()
  if(CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64" AND processor MATCHES "^(i[3-6]86|x86_64)$")
    # qemu-i386 hangs on these programs, and the kernel runs them anyway.
    set(on_host TRUE)
    if(NOT packaged)
      file(GLOB loader /usr/${triplet}/lib/ld-linux*.so.*)
      set(runner ${loader} --library-path /usr/${triplet}/lib)
    endif()
  else()
    # The processor as qemu's program names it.
    set(name ${processor})
    if(processor MATCHES "^(powerpc64le|ppc64le)$")
      set(name ppc64le)
    elseif(processor STREQUAL "powerpc64")
      set(name ppc64)
    elseif(processor STREQUAL "powerpc")
      set(name ppc)
    elseif(processor MATCHES "^arm")
      set(name arm)
    elseif(processor STREQUAL "mipsisa64r6el")
      set(name mips64el)
    endif()
    find_program(qemu NAMES qemu-${name} NO_CACHE)
    if(NOT qemu)
      set(no_runner "qemu-${name}, from qemu-user, was not found")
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
