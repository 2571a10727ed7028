# Packages made by CPack from the install rules: `cpack -G DEB` in the build folder makes the
# Debian package; on Windows `cpack -G ZIP` makes a folder to unpack, Qt included.
set(QMX_PACKAGE_MAINTAINER "QMX920 tool developers <qmx920-tool@example.com>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME qmx920)
set(CPACK_PACKAGE_VENDOR "QMX920 tool developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test and set-up tool of the QMX920 ATS controller")
# Debian shows the description as it stands: lines of at most 79 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool for test and commissioning engineers who work with the QMX920
dual-source automatic transfer switch controller over a serial port, in
Simplified Chinese or English: it shows both sources live, reads, edits and
writes the controller's parameters, writes the voltage corrections behind a
password, and saves and loads parameter sets. A bus monitor decodes every
frame on the line, the voltages can be followed as trends and logged to CSV,
and a commissioning report is written as PDF.
.
The command line qmx920-cli does the same on several controllers at once, for
production benches and test scripts; the controller simulator qmx920-sim comes
with it, for training and demonstrations without hardware.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY qmx920)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git")

# Debian: the libraries' packages come from the binaries themselves (dpkg-shlibdeps); the Chinese
# texts need a CJK font, and the English ones look as designed with a condensed Latin face; the
# commissioning report's Chinese text layer is right with Droid Sans Fallback. The
# desktop, icon and man-page caches are refreshed by their own packages' triggers, so the
# package needs no maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QMX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt SQL's SQLite driver is a plugin, which the shared-library scan does not see: without it no
# record can be kept.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-zenhei, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-extra, fonts-droid-fallback")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()

include(CPack)
