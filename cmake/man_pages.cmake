# Compresses the manual pages as Debian ships them: cmake -DPAGES=a.1|b.1 -DALIASES=vela|velb
#   -DTARGET=kestrova.1 -DGZIP=gzip -DOUT=<dir> -P man_pages.cmake
# Each page becomes <OUT>/<page>.gz (gzip -9n: no name or time inside, so the same page gives
# the same bytes); a page that is only a `.so man1/<other>` request becomes a link to
# <other>.gz instead, and each alias without a page of its own a link to TARGET's page.
string(REPLACE "|" ";" PAGES "${PAGES}")
string(REPLACE "|" ";" ALIASES "${ALIASES}")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
foreach(page ${PAGES})
  get_filename_component(name "${page}" NAME)
  file(READ "${page}" text)
  if(text MATCHES "^\\.so man1/([^ \n]+)\n?$")
    file(CREATE_LINK "${CMAKE_MATCH_1}.gz" "${OUT}/${name}.gz" SYMBOLIC)
  else()
    execute_process(COMMAND "${GZIP}" -9nc "${page}" OUTPUT_FILE "${OUT}/${name}.gz"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${page}")
    endif()
  endif()
endforeach()
foreach(alias ${ALIASES})
  if(NOT EXISTS "${OUT}/${alias}.1.gz" AND NOT IS_SYMLINK "${OUT}/${alias}.1.gz")
    file(CREATE_LINK "${TARGET}.gz" "${OUT}/${alias}.1.gz" SYMBOLIC)
  endif()
endforeach()
