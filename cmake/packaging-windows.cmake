# The Windows build's install rules and zip (cpack in build-win or
# build-win32): the program, the README's SysOp text as README.txt and the
# manual as zezera21.txt, side by side. Both texts have Windows line ends
# (CR LF), which Notepad before Windows 10 1809 needs, and the README a
# UTF-8 byte order mark, by which Notepad on Vista and 7 reads its accented
# letters right. The manual's text is the page's Windows sections, made with
# groff on the build machine; without groff the zip goes without it.
install(TARGETS zezera21 RUNTIME DESTINATION .)
set(zip_readme ${CMAKE_BINARY_DIR}/zip/README.txt)
tarv_zip_readme(windows ${zip_readme} --windows-text)
add_custom_target(zip_readme ALL DEPENDS ${zip_readme})
install(FILES ${zip_readme} DESTINATION .)
find_program(TARV_GROFF groff)
if(TARV_GROFF)
  set(manual_text ${CMAKE_BINARY_DIR}/zezera21.txt)
  add_custom_command(OUTPUT ${manual_text}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/docs/zezera21.1 -DOUT=${manual_text}
            -DGROFF=${TARV_GROFF} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manual-text.cmake
    DEPENDS docs/zezera21.1 cmake/manual-text.cmake
    COMMENT "The manual page as text for the zip")
  add_custom_target(manual_text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION .)
else()
  message(STATUS "groff not found: the zip holds no manual text")
endif()

set(CPACK_GENERATOR ZIP)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_SYSTEM_NAME windows-x86)
else()
  set(CPACK_SYSTEM_NAME windows-x86_64)
endif()
