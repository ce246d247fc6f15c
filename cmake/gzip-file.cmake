# cmake -DIN=<file> -DOUT=<file.gz> -DGZIP=<gzip> -P gzip-file.cmake
# Compresses as Debian wants its manual pages and changelogs: best
# compression, and no file name or time stamp in the header (-n), so the
# same input always gives the same bytes.
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip of ${IN} failed: ${result}")
endif()
