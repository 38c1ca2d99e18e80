# Cross build for 32-bit Windows with MinGW-w64's POSIX thread model, whose
# threads come from libwinpthread-1.dll. Tests run the program under the
# 32-bit Wine.
set(mingw_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
