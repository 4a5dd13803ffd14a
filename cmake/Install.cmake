# Installation (program, udev rule, desktop entry, icon) and the Debian package built by CPack.
if(NOT TARGET korvalin)
    return()
endif()

set(KORVALIN_UDEV_RULES_DIR "lib/udev/rules.d"
    CACHE STRING "Where the udev rule is installed, relative to the install prefix")
set(KORVALIN_MAINTAINER "Korvalin developers <korvalin@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(_korvalin_packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
install(TARGETS korvalin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_korvalin_packaging}/70-korvalin.rules DESTINATION ${KORVALIN_UDEV_RULES_DIR})
install(FILES ${_korvalin_packaging}/korvalin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_korvalin_packaging}/korvalin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVALIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The summary above is the first line; CPack indents these for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Korvalin writes firmware images into the flash of Velmorant devices attached
through an FTDI USB serial bridge (the kernel's ftdi_sio driver). It finds a
plugged-in device by itself, identifies it, checks that the image fits it and
writes it, showing progress and a log. A udev rule gives the bridge to the
user at the local seat and to the dialout group.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries the program links (dpkg-dev)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS udev)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_korvalin_packaging}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
