# The Debian package: `cpack` in the build folder makes kestrova_<version>_<arch>.deb from the
# install rules (cmake/install.cmake) under /usr. Build the package from a Release build
# (-DCMAKE_BUILD_TYPE=Release); its programs are stripped whatever the build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "the Kestrova authors")
set(CPACK_PACKAGE_CONTACT "Kestrova developers <dev@kestrova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode visitor's guide to New York City")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova is a guide to New York City for an 80-column, 25-row colour terminal.
From a numbered main menu the user picks a category (theatres, restaurants,
museums, parks and beaches, hotels, nightclubs, sightseeing tours, stores,
neighborhoods, transportation, sports arenas, landmarks, zoos and aquariums)
and the guide shows its places page by page: name, address and phone number,
some with a one-line note.

The launcher kestrova also prints any listing as text, CSV or JSON and
searches the whole guide from the shell; velcheck checks the guide's plain
text data files, which anyone can edit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
