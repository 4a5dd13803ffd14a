# Installation and packages: on Linux the Debian package (programs, udev rule, desktop entries,
# the MIME type of .eraw files with its icon, manual pages), made by CPack with dpkg-shlibdeps;
# in the Windows cross build a zip of the programs with a short README. `cmake --build BUILD
# --target package` makes either; scripts/check-package.sh checks the .deb.
set(_korvalin_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")

if(WIN32)
    # The Windows programs: bin/korvalin-cli.exe, bin/korvalin-image.exe, bin/korvalin.exe and
    # bin/korvalin-station.exe (installed by their folders) and README.txt. The vendor's FTD2XX.DLL comes with the bridge's driver, not here.
    install(FILES ${_korvalin_packaging}/windows/README.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME korvalin-${PROJECT_VERSION}-windows-x64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_STRIP_FILES OFF)  # a bound image would go with the strip; Release has no symbols
    include(CPack)
    return()
endif()
if(NOT TARGET korvalin)
    return()
endif()

set(KORVALIN_UDEV_RULES_DIR "lib/udev/rules.d"
    CACHE STRING "Where the udev rule is installed, relative to the install prefix")
set(KORVALIN_MAINTAINER "Korvalin developers <korvalin@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(_korvalin_linux ${_korvalin_packaging}/linux)
install(TARGETS korvalin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_korvalin_linux}/70-korvalin.rules DESTINATION ${KORVALIN_UDEV_RULES_DIR})
install(FILES ${_korvalin_linux}/korvalin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_korvalin_linux}/korvalin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# .eraw files: their type (by name: the container has no magic number), its icon; the window's
# desktop entry opens them.
install(FILES ${_korvalin_linux}/korvalin-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME korvalin.xml)
install(FILES ${_korvalin_linux}/application-x-korvalin-image.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
# The station window, once it is built, gets its own entry.
if(TARGET korvalin-station)
    install(TARGETS korvalin-station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${_korvalin_linux}/korvalin-station.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The line's dashboard: the program, its pages with the chart library, a systemd unit that is
# installed but not enabled, its system user and its settings file.
if(TARGET korvalin-line)
    install(TARGETS korvalin-line RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(DIRECTORY ${CMAKE_BINARY_DIR}/line/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/korvalin/line)
    install(FILES ${_korvalin_linux}/line/korvalin-line.service DESTINATION lib/systemd/system)
    install(FILES ${_korvalin_linux}/line/korvalin-line.sysusers DESTINATION lib/sysusers.d
            RENAME korvalin-line.conf)
    install(FILES ${_korvalin_linux}/line/korvalin-line.default
            DESTINATION /etc/default RENAME korvalin-line)
endif()

# Documents of the package: copyright and changelog (gzipped without a time stamp), and the
# manual pages: the window's written by hand, the command-line programs' made by help2man.
set(_korvalin_docs ${CMAKE_BINARY_DIR}/package-docs)
set(_korvalin_man ${_korvalin_docs}/man1)
set(_korvalin_changelog ${_korvalin_docs}/changelog.gz)
set(_korvalin_pages ${_korvalin_man}/korvalin.1.gz)
add_custom_command(
    OUTPUT ${_korvalin_changelog} ${_korvalin_man}/korvalin.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_korvalin_man}
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${_korvalin_linux}/changelog ${_korvalin_changelog}
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${_korvalin_linux}/korvalin.1 ${_korvalin_man}/korvalin.1.gz
    DEPENDS ${_korvalin_linux}/changelog ${_korvalin_linux}/korvalin.1
    COMMENT "Compressing the changelog and the window's manual page"
    VERBATIM)
find_program(KORVALIN_HELP2MAN help2man)
if(KORVALIN_HELP2MAN)
    set(_korvalin_tools korvalin-cli korvalin-image)
    if(TARGET korvalin-line)
        list(APPEND _korvalin_tools korvalin-line)
    endif()
    foreach(_korvalin_tool ${_korvalin_tools})
        set(_korvalin_page ${_korvalin_man}/${_korvalin_tool}.1.gz)
        if(_korvalin_tool STREQUAL korvalin-cli)
            set(_korvalin_summary "write firmware into Velmorant devices without a window")
        elseif(_korvalin_tool STREQUAL korvalin-line)
            set(_korvalin_summary "the production line's dashboard in a browser")
        else()
            set(_korvalin_summary "inspect, pack and bind Korvalin firmware images")
        endif()
        add_custom_command(
            OUTPUT ${_korvalin_page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${_korvalin_man}
            COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${KORVALIN_HELP2MAN}
                    -DPROGRAM=$<TARGET_FILE:${_korvalin_tool}> -DSUMMARY=${_korvalin_summary}
                    -DINCLUDE=${_korvalin_linux}/${_korvalin_tool}.h2m
                    -DVERSION=${PROJECT_VERSION} -DOUT=${_korvalin_page}
                    -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
            DEPENDS ${_korvalin_tool} ${_korvalin_linux}/${_korvalin_tool}.h2m
                    ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
            COMMENT "Manual page of ${_korvalin_tool} (help2man)"
            VERBATIM)
        list(APPEND _korvalin_pages ${_korvalin_page})
    endforeach()
else()
    message(STATUS "help2man not found: the package gets no manual pages for korvalin-cli and korvalin-image")
endif()
add_custom_target(package_docs ALL DEPENDS ${_korvalin_changelog} ${_korvalin_pages})
install(FILES ${_korvalin_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_korvalin_linux}/copyright ${_korvalin_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Strip removes an image bound after the link: a build that binds one ships the program as bound.
if(KORVALIN_EMBEDDED_IMAGE)
    set(CPACK_STRIP_FILES OFF)
else()
    set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVALIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The summary above is the first line; CPack indents these for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Korvalin writes firmware images into the flash of Velmorant devices attached
through an FTDI USB serial bridge (the kernel's ftdi_sio driver). It finds a
plugged-in device by itself, identifies it, checks that the image fits it and
writes it, showing progress and a log. korvalin-cli does the same without a
window, for production benches; korvalin-image inspects and builds image files
and binds an image into the programs. A udev rule gives the bridge to the user
at the local seat and to the dialout group; .eraw image files open in the
window from the desktop. korvalin-line serves the production line's dashboard
(the stations live, the yield) from the central database to a browser.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries the program links (dpkg-dev)
# qt6-translations-l10n: the buttons of message boxes and file dialogs in Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_korvalin_linux}/debian/postinst)
if(TARGET korvalin-line)
    # /etc/default/korvalin-line is the administrator's: an upgrade keeps their settings.
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_korvalin_linux}/debian/conffiles)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
