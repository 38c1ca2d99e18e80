# Hardening as Debian builds its own packages on amd64: PIE, the strong stack
# protector, _FORTIFY_SOURCE=2 where optimising, and full RELRO.
# -fcf-protection is left out: Debian 12's C start files lack the CET
# property, so the linked program would never be marked.
include(CheckPIESupported)

option(GREETER_HARDENING "Build with the hardening flags of a distribution's packages" ON)

function(greeter_harden target)
  if(NOT GREETER_HARDENING OR GREETER_SANITIZER)
    return()
  endif()
  if(WIN32)
    # -fstack-protector would import libssp-0.dll. The linker already marks
    # the program DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA; a test checks it.
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    message(WARNING "GREETER_HARDENING is only known for GCC and Clang; building without it")
    return()
  endif()

  check_pie_supported(LANGUAGES CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "the linker cannot make a position-independent executable; "
                        "configure with -DGREETER_HARDENING=OFF to build without hardening")
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
    -fstack-protector-strong
    # Some compilers define it already; set the level explicitly.
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
endfunction()
