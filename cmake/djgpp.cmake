# Cross-building the DOS program with DJGPP (GCC for i586-pc-msdosdjgpp): a
# 32-bit protected-mode program whose stub loads a DPMI host when none is
# running. The toolchain's prefix (the directory holding
# bin/i586-pc-msdosdjgpp-g++) comes from TARV_DJGPP_PREFIX, as a cache
# variable or from the environment; without it the compiler is looked for
# on the PATH, then in the cache that .ci/run fills with the repository's
# recipe, third_party/dos-toolchain/build.sh
# (a finished one in ${XDG_CACHE_HOME:-~/.cache}/tarv-pro/dos-toolchain-*,
# its inst directory). CTest runs the cross-built tests in DOSBox through
# cmake/dosbox-run.
set(CMAKE_SYSTEM_NAME DOS)
set(CMAKE_SYSTEM_PROCESSOR i586)
set(TARV_DJGPP_TARGET i586-pc-msdosdjgpp)

if(NOT TARV_DJGPP_PREFIX AND DEFINED ENV{TARV_DJGPP_PREFIX})
  set(TARV_DJGPP_PREFIX "$ENV{TARV_DJGPP_PREFIX}")
endif()
if(NOT TARV_DJGPP_PREFIX)
  find_program(tarv_djgpp_gxx ${TARV_DJGPP_TARGET}-g++)
  if(tarv_djgpp_gxx)
    get_filename_component(tarv_djgpp_bin "${tarv_djgpp_gxx}" DIRECTORY)
    get_filename_component(TARV_DJGPP_PREFIX "${tarv_djgpp_bin}" DIRECTORY)
  else()
    # Only a finished build: .ci/run stamps it at its success.
    set(tarv_djgpp_cache "$ENV{HOME}/.cache")
    if(DEFINED ENV{XDG_CACHE_HOME})
      set(tarv_djgpp_cache "$ENV{XDG_CACHE_HOME}")
    endif()
    file(GLOB tarv_djgpp_stamps "${tarv_djgpp_cache}/tarv-pro/dos-toolchain-*/built.stamp")
    if(tarv_djgpp_stamps)
      list(GET tarv_djgpp_stamps 0 tarv_djgpp_stamp)
      get_filename_component(tarv_djgpp_dir "${tarv_djgpp_stamp}" DIRECTORY)
      set(TARV_DJGPP_PREFIX "${tarv_djgpp_dir}/inst")
    endif()
  endif()
endif()
set(TARV_DJGPP_PREFIX "${TARV_DJGPP_PREFIX}" CACHE PATH "The DJGPP toolchain's prefix (holds bin/${TARV_DJGPP_TARGET}-g++)")
if(NOT EXISTS "${TARV_DJGPP_PREFIX}/bin/${TARV_DJGPP_TARGET}-g++")
  message(FATAL_ERROR "No DJGPP compiler at TARV_DJGPP_PREFIX=${TARV_DJGPP_PREFIX}: build the toolchain "
                      "(third_party/dos-toolchain/build.sh PREFIX) and name its PREFIX")
endif()

set(CMAKE_C_COMPILER ${TARV_DJGPP_PREFIX}/bin/${TARV_DJGPP_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${TARV_DJGPP_PREFIX}/bin/${TARV_DJGPP_TARGET}-g++)
set(CMAKE_AR ${TARV_DJGPP_PREFIX}/bin/${TARV_DJGPP_TARGET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARV_DJGPP_PREFIX}/bin/${TARV_DJGPP_TARGET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${TARV_DJGPP_PREFIX}/bin/${TARV_DJGPP_TARGET}-strip CACHE FILEPATH "")
set(TARV_STUBEDIT ${TARV_DJGPP_PREFIX}/bin/${TARV_DJGPP_TARGET}-stubedit)

set(CMAKE_FIND_ROOT_PATH ${TARV_DJGPP_PREFIX}/${TARV_DJGPP_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DOS platform file names static libraries *.lib; GNU ar and ld take
# them by their full paths all the same.

# The DPMI host put beside each test program, which its stub loads.
set(TARV_DPMI_HOST "${TARV_DJGPP_PREFIX}/HDPMI32.EXE" CACHE FILEPATH "The DPMI host the DOS programs' stubs load")
find_program(TARV_DOSBOX dosbox)
if(TARV_DOSBOX)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/dosbox-run -d ${TARV_DPMI_HOST})
endif()
