# Cross-building the 64-bit Windows console program with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix), statically linked so that zezera21.exe needs
# no DLL beyond Windows' own. CTest runs the cross-built tests under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARV_MINGW_TARGET x86_64-w64-mingw32)
set(TARV_WINE_LOADER_NAME wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
