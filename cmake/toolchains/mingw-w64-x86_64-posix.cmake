# Cross build for 64-bit Windows with MinGW-w64's POSIX thread model, whose
# threads come from libwinpthread-1.dll. Tests run the program under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
