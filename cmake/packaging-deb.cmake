# The Linux build's install rules and Debian package (cpack in build):
# zezera21, its manual page with a tarv-pro(1) link to it, and the copyright
# file and changelog in share/doc/tarv-pro, as lintian wants them.
install(TARGETS zezera21 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page and the changelog compressed as Debian wants them
# (gzip -9n), the copyright file beside the changelog.
find_program(TARV_GZIP gzip REQUIRED)
set(tarv_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarv-pro)
set(tarv_compressed)
foreach(pair "docs/zezera21.1|zezera21.1.gz" "packaging/deb/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${compressed}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${source} -DOUT=${CMAKE_BINARY_DIR}/${compressed}
            -DGZIP=${TARV_GZIP} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip-file.cmake
    DEPENDS ${source} cmake/gzip-file.cmake)
  list(APPEND tarv_compressed ${CMAKE_BINARY_DIR}/${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${tarv_compressed})
# The package is tarv-pro, the program zezera21: `man tarv-pro` finds the
# same page through a link beside it.
file(CREATE_LINK zezera21.1.gz ${CMAKE_BINARY_DIR}/tarv-pro.1.gz SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/zezera21.1.gz ${CMAKE_BINARY_DIR}/tarv-pro.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz packaging/deb/copyright DESTINATION ${tarv_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The control files with the modes Debian's tools give them (0644), not
# the build machine's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description; cpack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TARV PRO is a SysOp utility for Wildcat! BBS 3.90. It changes one prompt
item into another throughout a prompt file (WCTEXT.DAT, TCTEXT.DAT,
WCFTEXT.DAT and their R variants), record by record, without changing any
prompt's length: a whole board's colours are changed in one run, for
example every yellow highlight (@0E@) into light grey (@07@).
.
The file is rewritten into a synced temporary file that takes its place by
an atomic rename, so a prompt file is never lost or left half written. The
program shows the PC screen it was made for in any terminal (xterm, tmux,
the Linux console, SSH, BBS terminals) and runs headless too; every run is
recorded in an activity log.")
