# Removes what the last real `cmake --install` of a build put in place:
#   cmake -P <build>/uninstall.cmake     (or the `uninstall` target, which runs it)
# <build>/uninstall.cmake names the record (RECORD) and CMake's manifest (MANIFEST); both can
# also be given with -D. The record's first line is the prefix, every other line a file or link
# installed under it, or a folder the install made (ending in /). Those files are removed, then
# the folders the install made and the folders of the guide's own (share/kestrova,
# libexec/kestrova, share/doc/kestrova), deepest first and each only once it is empty, then the
# record and the manifest of that install. Nothing is written into the build folder.
if(NOT EXISTS "${RECORD}")
  message(STATUS "Nothing to remove: ${RECORD} records no install (it is written by "
                 "cmake --install and removed by the uninstall that follows)")
  return()
endif()
file(STRINGS "${RECORD}" lines)
list(POP_FRONT lines prefix)
set(folders "")
foreach(path ${lines})
  string(FIND "${path}" "${prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${RECORD} lists ${path}, which is not under ${prefix}: nothing removed "
                        "after it")
  endif()
  if(path MATCHES "^(.*)/$")
    list(APPEND folders "${CMAKE_MATCH_1}")
    continue()
  endif()
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(name "${folder}" NAME)
  if(name STREQUAL "kestrova")
    list(APPEND folders "${folder}")
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first: a folder goes after the folders in it.
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  file(GLOB left "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND NOT left)
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed ${folder}/")
  endif()
endforeach()
file(REMOVE "${RECORD}" ${MANIFEST})
