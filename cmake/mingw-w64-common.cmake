# What both MinGW-w64 cross builds share; cmake/mingw-w64-x86_64.cmake and
# cmake/mingw-w64-i686.cmake set TARV_MINGW_TARGET (the compiler's target
# triple) and CMAKE_SYSTEM_PROCESSOR before they include this. The compilers
# are Debian's posix-threads ones (g++-mingw-w64-<arch>-posix).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TARV_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARV_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARV_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARV_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The oldest Windows the program runs on: Vista (6.0), the first with the
# calls that set a file's marks through its open handle and read a clock
# that does not wrap after 49 days. The headers then declare nothing newer,
# so a call that Vista lacks does not compile.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0600 -DWINVER=0x0600")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0600 -DWINVER=0x0600")

# The C and C++ run-time and the threads library linked in, not as DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian does not put the Wine loader on the PATH; the tests run through it,
# by way of cmake/wine-run (which takes the 32-bit loader for a 32-bit
# program), in a Wine prefix of the build's own.
find_program(TARV_WINE NAMES ${TARV_WINE_LOADER_NAME} PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(TARV_WINE NAMES ${TARV_WINE_LOADER_NAME} wine)
if(TARV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine-prefix ${TARV_WINE})
endif()
