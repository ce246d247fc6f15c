# Cross-building the 32-bit Windows console program with MinGW-w64 (Debian's
# g++-mingw-w64-i686-posix), statically linked so that zezera21.exe needs no
# DLL beyond Windows' own. This is the build for the 32-bit Windows that
# still runs DOS programs, and so the BBS itself, beside it. CTest runs the
# cross-built tests under 32-bit Wine (wine32).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TARV_MINGW_TARGET i686-w64-mingw32)
set(TARV_WINE_LOADER_NAME wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
