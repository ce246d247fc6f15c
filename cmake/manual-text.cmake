# cmake -DIN=<page.1> -DOUT=<page.txt> -DGROFF=<groff> -P manual-text.cmake
# The manual page as plain text for the Windows zip: the page's Windows
# sections (register W set to 1), formatted for an ASCII terminal without
# overstriking (-P-o: no letter, backspace, letter for bold, no bullets of
# "+", backspace, "o"), escapes, bold or underlining, with Windows line ends
# so that every editor there shows it as it is.
execute_process(COMMAND ${GROFF} -man -Tascii -rW1 -P-c -P-b -P-u -P-o ${IN}
                OUTPUT_VARIABLE text RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff could not format ${IN}: ${errors}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
