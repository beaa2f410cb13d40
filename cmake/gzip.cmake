# Compresses one file as Debian ships its documents: cmake -DIN=... -DOUT=... -DGZIP=gzip -P
# (gzip -9n: no name or time inside, so the same file gives the same bytes).
execute_process(COMMAND "${GZIP}" -9nc "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${IN}")
endif()
