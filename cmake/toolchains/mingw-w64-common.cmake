# What the Windows cross builds share: the MinGW-w64 headers and libraries
# of Debian's packages, and Wine to run the tests. The including file sets
# mingw_processor: x86_64 (the default) or i686.
if(NOT mingw_processor)
  set(mingw_processor x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${mingw_processor})
set(mingw_triplet ${mingw_processor}-w64-mingw32)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# A 32-bit program needs the 32-bit Wine of wine32:i386; wine64 alone
# cannot load it.
if(mingw_processor STREQUAL "x86_64")
  find_program(WINE_EXECUTABLE NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
  set(wine_missing "wine64, from the package wine64, was not found")
else()
  find_program(WINE_EXECUTABLE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CACHE)
  set(wine_missing "the 32-bit Wine, /usr/lib/wine/wine of wine32:i386, was not found")
endif()
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
else()
  set(GREETER_NO_RUNNER "${wine_missing}")
endif()
