# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Hardening as Debian builds its own packages: PIE, the strong stack
# protector, stack-clash protection, _FORTIFY_SOURCE=2 where optimising, full
# RELRO, and the processor's control-flow protection: CET on x86, BTI and PAC
# on aarch64. A program is marked for the last only where the C start
# files it links are marked too; passing the flag costs nothing until then.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

option(GREETER_HARDENING "Build with the hardening flags of a distribution's packages" ON)

function(greeter_harden target)
  if(NOT GREETER_HARDENING OR GREETER_SANITIZER)
    return()
  endif()
  if(WIN32)
    # -fstack-protector would import libssp-0.dll, and Windows probes a large
    # stack frame by itself. The linker already marks the program
    # DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA; a test checks it.
    return()
  endif()
  if(EMSCRIPTEN)
    # WebAssembly has no loader to place the program at random or to make
    # relocations read-only, and keeps return addresses on a stack of its
    # own, out of reach of the memory that a canary or a stack probe guards.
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

  # Not every compiler has these for every processor (alpha has no stack
  # protector, and hppa's upward stack no clash protection), and some only
  # warn that they ignore them.
  # The stack protector must link, too: on i386, GCC's position-independent
  # code calls __stack_chk_fail_local, which Debian's musl-dev lacks.
  set(CMAKE_REQUIRED_FLAGS "-Werror -fstack-protector-strong")
  check_cxx_source_compiles([[
    static void fill(char *buffer) { buffer[0] = 0; }
    int main() { char buffer[64]; fill(buffer); return buffer[0]; }]] GREETER_HAVE_STACK_PROTECTOR)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  check_cxx_compiler_flag(-fstack-clash-protection GREETER_HAVE_STACK_CLASH_PROTECTION)
  unset(CMAKE_REQUIRED_FLAGS)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    set(control_flow -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(control_flow -mbranch-protection=standard)
  endif()
  target_compile_options(
    ${target}
    PRIVATE $<$<BOOL:${GREETER_HAVE_STACK_PROTECTOR}>:-fstack-protector-strong>
            $<$<BOOL:${GREETER_HAVE_STACK_CLASH_PROTECTION}>:-fstack-clash-protection> ${control_flow}
            # Some compilers define it already; set the level explicitly.
            $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  # A stack that no code runs from: Debian's MIPS start files would make the
  # linker ask for one otherwise.
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
endfunction()
