# The install rules, the same for `cmake --install` and the Debian package (cmake/package.cmake).
#
#   bin/kestrova, bin/velcheck           the launcher and the data checker
#   libexec/kestrova/vela, velb          the guide's two programs
#   share/kestrova/                      the data files, with links to vela and velb: the
#                                        guide's folder, where the programs run and find each
#                                        other and their data, as in build/guide/
#   share/man/man1/                      the manual pages, compressed; vela(1), velb(1) and
#                                        velcheck(1) link to kestrova(1)
#   share/bash-completion/completions/   a completion per doc/<command>.bash-completion
#   share/doc/kestrova/                  copyright and changelog
#
# Every real install (not one staged under DESTDIR, as cpack's is) writes the files it put in
# place, and the folders it had to make for them, to <build>/kestrova_installed.txt; the
# uninstall (`cmake -P <build>/uninstall.cmake`, or the `uninstall` target) removes them again,
# and writes nothing into the build folder. An install may follow a step of another user (root
# through sudo) in the same build folder: the files such a step left there that an install
# writes (the record, CMake's install_manifest.txt) are removed before they are written again,
# as the owner of the folder may.

set(KESTROVA_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kestrova)
set(KESTROVA_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrova)
set(KESTROVA_INSTALL_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(KESTROVA_STAGED ${CMAKE_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${KESTROVA_STAGED})
find_program(KESTROVA_GZIP gzip REQUIRED)
set(KESTROVA_INSTALLED_RECORD ${CMAKE_BINARY_DIR}/kestrova_installed.txt)
set(KESTROVA_INSTALL_MANIFEST ${CMAKE_BINARY_DIR}/install_manifest.txt)

# The first rule: which of the install's folders, and of the folders above them up to the
# prefix, are there before a real install. Those that are not, the install made.
set(KESTROVA_INSTALL_FOLDERS "")
foreach(folder ${CMAKE_INSTALL_BINDIR} ${KESTROVA_INSTALL_PROGRAM_DIR} ${KESTROVA_INSTALL_GUIDE_DIR}
               ${KESTROVA_INSTALL_MAN_DIR} ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
               ${KESTROVA_INSTALL_DOC_DIR})
  while(folder AND NOT IS_ABSOLUTE "${folder}")
    list(APPEND KESTROVA_INSTALL_FOLDERS ${folder})
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES KESTROVA_INSTALL_FOLDERS)
install(CODE "set(KESTROVA_INSTALL_FOLDERS \"${KESTROVA_INSTALL_FOLDERS}\")")
install(CODE [[
  set(KESTROVA_FOLDERS_ABSENT "")
  if("$ENV{DESTDIR}" STREQUAL "")
    foreach(folder "" ${KESTROVA_INSTALL_FOLDERS})
      string(REGEX REPLACE "/$" "" path "${CMAKE_INSTALL_PREFIX}/${folder}")
      if(NOT IS_DIRECTORY "${path}")
        list(APPEND KESTROVA_FOLDERS_ABSENT "${path}")
      endif()
    endforeach()
  endif()
]])

# The programs, and their links in the guide's folder, relative so that the tree can move.
install(TARGETS vela velb DESTINATION ${KESTROVA_INSTALL_PROGRAM_DIR})
file(RELATIVE_PATH KESTROVA_GUIDE_TO_PROGRAMS
     /prefix/${KESTROVA_INSTALL_GUIDE_DIR} /prefix/${KESTROVA_INSTALL_PROGRAM_DIR})
file(MAKE_DIRECTORY ${KESTROVA_STAGED}/guide)
foreach(program vela velb)
  file(CREATE_LINK ${KESTROVA_GUIDE_TO_PROGRAMS}/${program} ${KESTROVA_STAGED}/guide/${program}
       SYMBOLIC)
  install(FILES ${KESTROVA_STAGED}/guide/${program} DESTINATION ${KESTROVA_INSTALL_GUIDE_DIR})
endforeach()
install(FILES ${KESTROVA_DATA_FILES} DESTINATION ${KESTROVA_INSTALL_GUIDE_DIR})

# The launcher, and the checker: a link to the launcher, which tells the two apart by the name
# it was started under.
install(TARGETS kestrova DESTINATION ${CMAKE_INSTALL_BINDIR})
file(MAKE_DIRECTORY ${KESTROVA_STAGED}/bin)
file(CREATE_LINK kestrova ${KESTROVA_STAGED}/bin/velcheck SYMBOLIC)
install(FILES ${KESTROVA_STAGED}/bin/velcheck DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripped program (cpack, cmake --install --strip) also loses the .comment section that
# names the compiler, as dh_strip removes it from every Debian package.
if(CMAKE_OBJCOPY)
  foreach(program ${KESTROVA_INSTALL_PROGRAM_DIR}/vela ${KESTROVA_INSTALL_PROGRAM_DIR}/velb
                  ${CMAKE_INSTALL_BINDIR}/kestrova)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"objcopy could not remove .comment from ${program}\")
        endif()
      endif()")
  endforeach()
endif()

# The manual pages, compressed as Debian ships them (gzip -9n: no name, no time, so the same
# page gives the same bytes). The names vela, velb and velcheck become links to kestrova's page.
configure_file(${CMAKE_SOURCE_DIR}/doc/kestrova.1.in ${CMAKE_BINARY_DIR}/doc/kestrova.1 @ONLY)
set(KESTROVA_MAN_PAGES ${CMAKE_BINARY_DIR}/doc/kestrova.1)
set(KESTROVA_MAN_ALIASES vela velb velcheck)
set(KESTROVA_MAN_STAMP ${KESTROVA_STAGED}/man1.stamp)
string(REPLACE ";" "|" KESTROVA_MAN_PAGE_ARG "${KESTROVA_MAN_PAGES}")
string(REPLACE ";" "|" KESTROVA_MAN_ALIAS_ARG "${KESTROVA_MAN_ALIASES}")
add_custom_command(OUTPUT ${KESTROVA_MAN_STAMP}
  COMMAND ${CMAKE_COMMAND} -DPAGES=${KESTROVA_MAN_PAGE_ARG} -DALIASES=${KESTROVA_MAN_ALIAS_ARG}
          -DTARGET=kestrova.1 -DGZIP=${KESTROVA_GZIP} -DDIR=${KESTROVA_STAGED}/man1
          -P ${CMAKE_SOURCE_DIR}/cmake/man_pages.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${KESTROVA_MAN_STAMP}
  DEPENDS ${KESTROVA_MAN_PAGES} ${CMAKE_SOURCE_DIR}/cmake/man_pages.cmake
          ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  COMMENT "Compressing the manual pages" VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${KESTROVA_MAN_STAMP})
install(DIRECTORY ${KESTROVA_STAGED}/man1/ DESTINATION ${KESTROVA_INSTALL_MAN_DIR})

# The bash completions, each under the name of its command.
file(GLOB KESTROVA_COMPLETIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/*.bash-completion)
foreach(completion ${KESTROVA_COMPLETIONS})
  get_filename_component(command ${completion} NAME_WE)
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${command})
endforeach()

# The copyright (the licence of the programs and of what they are built from) and the changelog,
# where Debian keeps them for every package.
set(KESTROVA_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${KESTROVA_CHANGELOG} KESTROVA_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KESTROVA_CHANGELOG_TOP MATCHES "^kestrova \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with \"${KESTROVA_CHANGELOG_TOP}\": "
                      "its first entry must be the version ${PROJECT_VERSION}")
endif()
add_custom_command(OUTPUT ${KESTROVA_STAGED}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${KESTROVA_CHANGELOG} -DOUT=${KESTROVA_STAGED}/changelog.gz
          -DGZIP=${KESTROVA_GZIP} -P ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${KESTROVA_CHANGELOG} ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  COMMENT "Compressing the changelog" VERBATIM)
add_custom_target(changelog ALL DEPENDS ${KESTROVA_STAGED}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${KESTROVA_STAGED}/changelog.gz
        DESTINATION ${KESTROVA_INSTALL_DOC_DIR})

# The last rule: what a real install put in place, for the uninstall (the files, then the
# folders it made, each ending in /); and room for the manifest CMake writes next, whoever
# wrote the last one.
install(CODE "set(KESTROVA_INSTALLED_RECORD \"${KESTROVA_INSTALLED_RECORD}\")
  set(KESTROVA_INSTALL_MANIFEST \"${KESTROVA_INSTALL_MANIFEST}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(record "${CMAKE_INSTALL_PREFIX}\n")
    foreach(path ${CMAKE_INSTALL_MANIFEST_FILES})
      string(APPEND record "${path}\n")
    endforeach()
    # The folders an earlier install into the same prefix made are still this one's to remove.
    set(made "")
    if(EXISTS "${KESTROVA_INSTALLED_RECORD}")
      file(STRINGS "${KESTROVA_INSTALLED_RECORD}" earlier)
      list(POP_FRONT earlier earlier_prefix)
      if(earlier_prefix STREQUAL CMAKE_INSTALL_PREFIX)
        list(FILTER earlier INCLUDE REGEX "/$")
        list(TRANSFORM earlier REPLACE "/$" "")
        set(made ${earlier})
      endif()
    endif()
    list(APPEND made ${KESTROVA_FOLDERS_ABSENT})
    list(REMOVE_DUPLICATES made)
    foreach(path ${made})
      if(IS_DIRECTORY "${path}")
        string(APPEND record "${path}/\n")
      endif()
    endforeach()
    file(REMOVE "${KESTROVA_INSTALLED_RECORD}")
    file(WRITE "${KESTROVA_INSTALLED_RECORD}" "${record}")
  endif()
  file(REMOVE "${KESTROVA_INSTALL_MANIFEST}")
]])
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/uninstall.cmake CONTENT [[
# Removes what the last real install of this build put in place: cmake -P uninstall.cmake
set(RECORD "@KESTROVA_INSTALLED_RECORD@")
set(MANIFEST "@KESTROVA_INSTALL_MANIFEST@")
include("@CMAKE_SOURCE_DIR@/cmake/uninstall.cmake")
]] @ONLY)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/uninstall.cmake
  COMMENT "Removing what the last cmake --install of this build put in place" VERBATIM)
