# The Debian package: cpack -G DEB in the build folder makes
# hopward_VERSION_ARCH.deb, which installs under /usr, with the service
# files where Debian keeps them. Those files (the units, /etc, /var) go into
# the package only, never into a plain "cmake --install", which must not
# write over a sysop's /etc/default/hopward.
set(HPW_MAINTAINER "the hopward developers <developers@hopward.org>"
    CACHE STRING "The package's Maintainer field, the project's contact")

set(CPACK_PACKAGE_NAME hopward)
set(CPACK_PACKAGE_VENDOR "the hopward developers")
set(CPACK_PACKAGE_CONTACT "${HPW_MAINTAINER}")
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
# The shared libraries the programs link (the C library) become the
# package's dependencies, beside logrotate, which the scheduled run calls.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "logrotate")
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
# The files of /etc are the sysop's: dpkg keeps their changes on upgrade.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The tree that goes into the package as it stands, from the root.
set(HPW_PACKAGE_ROOT ${CMAKE_BINARY_DIR}/package-root)
file(REMOVE_RECURSE ${HPW_PACKAGE_ROOT})
foreach(pair "hopward.env:etc/default/hopward" "hopward.logrotate:etc/hopward/logrotate.conf"
             "hopward.service:lib/systemd/system/hopward.service"
             "hopward.timer:lib/systemd/system/hopward.timer")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  configure_file(${PROJECT_SOURCE_DIR}/contrib/${from} ${HPW_PACKAGE_ROOT}/${to} COPYONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
               ${HPW_PACKAGE_ROOT}/usr/share/lintian/overrides/hopward COPYONLY)
# The log's and the database's folders: the service hands them to its user.
file(MAKE_DIRECTORY ${HPW_PACKAGE_ROOT}/var/log/hopward ${HPW_PACKAGE_ROOT}/var/lib/hopward)
set(CPACK_INSTALLED_DIRECTORIES "${HPW_PACKAGE_ROOT};/")

include(CPack)
