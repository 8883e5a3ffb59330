# The Debian package: cpack -G DEB in the build folder makes
# hopward_VERSION_ARCH.deb, which installs under /usr.
set(CPACK_PACKAGE_NAME hopward)
set(CPACK_PACKAGE_VENDOR "the hopward developers")
set(CPACK_PACKAGE_CONTACT "the hopward developers <hopward@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Keeps the Route lines of outbound bulletin-board mail up to date.\n\
hopward opens every outbound zip or ARC bundle of a BBS mail system that\n\
changed since its last run, continues the Route line of each message with\n\
the own address and the bundle's destination, and packs the messages back.\n\
It brings its own command interpreter and archivers (in /usr/libexec/hopward).")
# The shared libraries the programs link (the C library, the C++ runtime)
# become the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)

include(CPack)
