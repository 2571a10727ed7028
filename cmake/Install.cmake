# What `cmake --install` puts where: the programs, the desktop entry with its icons, the AppStream
# data, the man pages, the documentation and an example of the administrator's settings.
# Included by the top-level CMakeLists.txt after every subdirectory, so that if(TARGET ...) sees
# each program that this tree builds.
include(GNUInstallDirs)

set(QMX_APP_ID org.qmx920.qmx920)
set(QMX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Programs. The simulator serves a pseudo-terminal and exists only where there are those; the
# command line program is there once it is part of the tree.
foreach(program qmx920 qmx920-sim qmx920-cli)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

# Man pages: help2man runs the built program for its --help and --version and adds the sections
# of packaging/man/<program>.h2m when that file exists. A new program needs one line below (and,
# for more than its options, its .h2m file).
find_program(QMX_HELP2MAN help2man)
find_program(QMX_GZIP gzip)
function(qmx_man_page program description)
    if(NOT TARGET ${program})
        return()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    set(include ${QMX_PACKAGING_DIR}/man/${program}.h2m)
    set(include_args)
    set(include_deps)
    if(EXISTS ${include})
        set(include_args --include=${include})
        set(include_deps ${include})
    endif()
    # Run by name from PATH so that the usage line reads "qmx920 [options]", not a build path;
    # offscreen because a window program builds its QApplication before it reads its options;
    # in the C locale because a program's help follows the locale's language.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}"
                QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 LC_ALL=C.UTF-8
                ${QMX_HELP2MAN} --no-info --section=1 --name=${description} ${include_args}
                "--version-string=${program} ${PROJECT_VERSION}"
                --output=${page} ${program}
        COMMAND ${QMX_GZIP} -9nf ${page}
        DEPENDS ${program} ${include_deps}
        COMMENT "Man page ${program}(1)"
        VERBATIM)
    add_custom_target(${program}-man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(UNIX AND NOT APPLE)
    if(QMX_HELP2MAN AND QMX_GZIP)
        qmx_man_page(qmx920 "test and set-up tool of the QMX920 dual-source ATS controller")
        qmx_man_page(qmx920-sim "QMX920 controller simulator on a pseudo-terminal")
        qmx_man_page(qmx920-cli "command line access to the QMX920 dual-source ATS controller")
    else()
        message(WARNING "help2man or gzip not found: no man pages will be installed.")
    endif()

    # Desktop integration.
    install(FILES ${QMX_PACKAGING_DIR}/${QMX_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    install(FILES ${QMX_PACKAGING_DIR}/icons/qmx920.svg
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
    install(FILES ${QMX_PACKAGING_DIR}/icons/qmx920-256.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/256x256/apps
            RENAME qmx920.png)
    install(FILES ${QMX_PACKAGING_DIR}/${QMX_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

    # Documentation: the README with the pages and pictures it links to, the package's copyright
    # and change log, and the administrator's settings example.
    install(FILES README.md ${QMX_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES docs/simulator.md docs/windows.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
    install(DIRECTORY docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
            FILES_MATCHING PATTERN "*.png")
    install(FILES ${QMX_PACKAGING_DIR}/qmx920.ini.example
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples RENAME qmx920.ini)
    if(QMX_GZIP)
        set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
        add_custom_command(OUTPUT ${changelog}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
            COMMAND ${QMX_GZIP} -9nc ${QMX_PACKAGING_DIR}/changelog > ${changelog}
            DEPENDS ${QMX_PACKAGING_DIR}/changelog
            COMMENT "Compressed change log")
        add_custom_target(qmx920-changelog ALL DEPENDS ${changelog})
        install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    endif()
endif()

# On Windows the Qt libraries and plugins go beside the programs: windeployqt, run by the install
# step (and so by CPack).
if(WIN32)
    if(NOT COMMAND qt_generate_deploy_app_script)
        message(WARNING "Qt ${Qt6_VERSION} has no deployment script (Qt 6.3 or later has): run "
                        "windeployqt on the installed programs by hand.")
    endif()
    foreach(program qmx920 qmx920-cli)
        if(TARGET ${program} AND COMMAND qt_generate_deploy_app_script)
            qt_generate_deploy_app_script(TARGET ${program} OUTPUT_SCRIPT deploy_script
                                          NO_UNSUPPORTED_PLATFORM_ERROR)
            install(SCRIPT ${deploy_script})
        endif()
    endforeach()
endif()
