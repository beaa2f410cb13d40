# Compresses the manual pages as Debian ships them: cmake -DPAGES=a.1|b.1 -DALIASES=vela|velb
#   -DTARGET=kestrova.1 -DGZIP=gzip -DDIR=<dir> -P man_pages.cmake
# Each page becomes <DIR>/<page>.gz, compressed by gzip.cmake as the changelog is; each alias
# a link <DIR>/<alias>.1.gz to TARGET's page.
string(REPLACE "|" ";" PAGES "${PAGES}")
string(REPLACE "|" ";" ALIASES "${ALIASES}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(page ${PAGES})
  get_filename_component(name "${page}" NAME)
  set(IN "${page}")
  set(OUT "${DIR}/${name}.gz")
  include("${CMAKE_CURRENT_LIST_DIR}/gzip.cmake")
endforeach()
foreach(alias ${ALIASES})
  file(CREATE_LINK "${TARGET}.gz" "${DIR}/${alias}.1.gz" SYMBOLIC)
endforeach()
