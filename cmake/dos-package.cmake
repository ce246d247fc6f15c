# The DOS build's install rules and zip (cpack in a DOS build directory):
# ZEZERA21.EXE, the README's SysOp text and the manual page as DOS text,
# the notice DJGPP's licence asks for, and the DPMI host the program loads,
# with its own notice. Every name is an 8.3 one in capitals, and the files lie at the
# zip's top, as DOS programs come, ready to be copied beside the BBS.
find_program(TARV_ICONV iconv REQUIRED)
find_program(TARV_GROFF groff REQUIRED)
# The DPMI host: the one the toolchain recipe builds beside its compiler
# (inst/HDPMI32.EXE beside inst/bin), unless another is named.
get_filename_component(dos_toolchain_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
get_filename_component(dos_toolchain_dir "${dos_toolchain_dir}" DIRECTORY)
set(dos_default_host "")
if(EXISTS "${dos_toolchain_dir}/HDPMI32.EXE")
  set(dos_default_host "${dos_toolchain_dir}/HDPMI32.EXE")
endif()
set(TARV_ZIP_DPMI_HOST "${dos_default_host}" CACHE FILEPATH "HDPMI32.EXE for the zip (empty: none in the zip)")

install(PROGRAMS $<TARGET_FILE:zezera21> DESTINATION . RENAME ZEZERA21.EXE)
# Stripped in the zip, as a DOS machine's memory and disks are small; strip
# keeps the stub, and the DPMI host it names.
install(CODE "
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/ZEZERA21.EXE\"
                  RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR \"could not strip ZEZERA21.EXE\")
  endif()")
# The README's SysOp text, plain, before it is taken into code page 437.
set(dos_readme ${CMAKE_BINARY_DIR}/dos-text/README.utf8)
tarv_zip_readme(dos ${dos_readme})
set(dos_texts)
foreach(entry "${dos_readme}|README.TXT|" "${CMAKE_CURRENT_SOURCE_DIR}/docs/zezera21.1|ZEZERA21.TXT|manual"
              "${CMAKE_CURRENT_SOURCE_DIR}/packaging/dos/DJGPP.TXT|DJGPP.TXT|"
              "${CMAKE_CURRENT_SOURCE_DIR}/packaging/dos/HDPMI32.TXT|HDPMI32.TXT|")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 name)
  list(GET entry 2 kind)
  if(name STREQUAL "HDPMI32.TXT" AND NOT TARV_ZIP_DPMI_HOST)
    continue()
  endif()
  set(groff_argument)
  if(kind STREQUAL "manual")
    set(groff_argument -DGROFF=${TARV_GROFF})
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dos-text/${name}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${CMAKE_BINARY_DIR}/dos-text/${name}
            -DICONV=${TARV_ICONV} ${groff_argument} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/dos-text.cmake
    DEPENDS ${source} cmake/dos-text.cmake
    COMMENT "${name} as DOS text for the zip")
  list(APPEND dos_texts ${CMAKE_BINARY_DIR}/dos-text/${name})
endforeach()
add_custom_target(dos_texts ALL DEPENDS ${dos_texts})
install(FILES ${dos_texts} DESTINATION .)
if(TARV_ZIP_DPMI_HOST)
  install(PROGRAMS ${TARV_ZIP_DPMI_HOST} DESTINATION . RENAME HDPMI32.EXE)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME dos)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
