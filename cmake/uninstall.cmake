# Removes what the last real `cmake --install` of a build put in place:
#   cmake -DRECORD=<build>/kestrova_installed.txt -P uninstall.cmake
# (the `uninstall` target). The record's first line is the prefix, every other line a file or
# link installed under it. Only those are removed, then the folders of the guide's own
# (share/kestrova, libexec/kestrova, share/doc/kestrova) once they are empty, then the record.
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
foreach(folder ${folders})
  file(GLOB left "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed ${folder}/")
  endif()
endforeach()
file(REMOVE "${RECORD}")
