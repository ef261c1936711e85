# make package: a Debian package of the install (CPack), its dependencies computed from the
# binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvex")
set(CPACK_PACKAGE_CONTACT "Orvex developers <developers@orvex.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and librarian for JV-1080/JV-2080 synthesizer modules")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvex receives, sends, saves and converts the SysEx dumps of the JV-1080 and JV-2080\n"
    "synthesizer modules (and reads XP-50/XP-80 data). It comes with a virtual JV-2080, so it\n"
    "works at once without hardware, orvex-tool for scripts and orvex-sim, the virtual\n"
    "instrument on a MIDI port.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
