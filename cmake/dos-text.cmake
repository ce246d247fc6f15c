# cmake -DIN=<file> -DOUT=<file.TXT> -DICONV=<iconv> [-DGROFF=<groff>] -P dos-text.cmake
# A text for the DOS zip as DOS shows it: in code page 437 (characters the
# code page lacks written as their nearest look-alike), lines ended by CR LF,
# and neither backspaces nor escapes, which a DOS screen would show as
# glyphs. With GROFF the input is a manual page, its DOS sections (register
# D set to 1), formatted for an ASCII terminal without overstriking, bold or
# underlining.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -rD1 -P-o -P-c -P-b -P-u ${IN}
                  OUTPUT_FILE ${OUT}.utf8 RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff could not format ${IN}: ${errors}")
  endif()
else()
  configure_file(${IN} ${OUT}.utf8 COPYONLY)
endif()
execute_process(COMMAND ${ICONV} -f UTF-8 -t CP437//TRANSLIT ${OUT}.utf8
                OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
file(REMOVE ${OUT}.utf8)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "iconv could not take ${IN} into code page 437: ${errors}")
endif()
string(ASCII 8 backspace_char)
string(ASCII 27 escape)
string(FIND "${text}" "${backspace_char}" backspace)
string(FIND "${text}" "${escape}" escaped)
if(NOT backspace EQUAL -1 OR NOT escaped EQUAL -1)
  message(FATAL_ERROR "${IN} still holds backspaces or escapes as text for DOS")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
