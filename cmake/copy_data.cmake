# Copies the shipped data files (data/*.DAT) next to the programs: cmake -DSRC=... -DDST=... -P
file(GLOB files "${SRC}/*.DAT")
file(MAKE_DIRECTORY "${DST}")
if(files)
  file(COPY ${files} DESTINATION "${DST}")
endif()
