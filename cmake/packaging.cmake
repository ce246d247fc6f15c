# What `cpack` makes in a build directory: a Debian package of the Linux
# build, or a zip of the Windows or the DOS build. Each system's install
# rules and package settings are in a module of its own; what every package
# says of itself is here. Included from CMakeLists.txt once the program's
# target exists.
set(CPACK_PACKAGE_NAME tarv-pro)
set(CPACK_PACKAGE_VENDOR "Lantern Hill Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Prompt-file editor for Wildcat! BBS 3.90 (zezera21)")
set(CPACK_PACKAGE_CONTACT "Lantern Hill BBS SysOp <sysop@lanternhill.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

# The zips carry the README's SysOp parts as text their system reads, made
# by tools/readme_text.py from README.md, the one source of that text.
function(tarv_zip_readme system out)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/readme_text.py
            --system ${system} ${ARGN} ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${out}
    DEPENDS README.md tools/readme_text.py
    COMMENT "The README's SysOp text for the ${system} zip")
endfunction()

if(WIN32)
  include(cmake/packaging-windows.cmake)
elseif(TARV_DOS)
  include(cmake/dos-package.cmake)
else()
  include(cmake/packaging-deb.cmake)
endif()
include(CPack)
