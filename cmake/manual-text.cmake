# cmake -DIN=<page.1> -DOUT=<page.txt> -DGROFF=<groff> -P manual-text.cmake
# The manual page as plain text for the Windows zip: formatted for an ASCII
# terminal without overstriking or escapes, with Windows line ends so that
# every editor there shows it as it is.
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${IN}
                OUTPUT_VARIABLE text RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff could not format ${IN}: ${errors}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
