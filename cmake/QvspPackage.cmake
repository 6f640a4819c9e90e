# What a system installation holds besides the program, its tools and its desktop entries: the
# icon, the manual pages and the default machine-wide settings; and, with QVSP_PACKAGE, the
# Debian package made of all of it (`cpack -G DEB` in a tree configured for the prefix /usr with
# CMAKE_INSTALL_SYSCONFDIR=/etc, as scripts/package.sh does).
include(GNUInstallDirs)

option(QVSP_PACKAGE "Make the Debian package (requires rsvg-convert, help2man and gzip)" OFF)
set(qvsp_tool_mode)
if(QVSP_PACKAGE)
    set(qvsp_tool_mode REQUIRED)
endif()
find_program(QVSP_RSVG_CONVERT rsvg-convert ${qvsp_tool_mode})
find_program(QVSP_HELP2MAN help2man ${qvsp_tool_mode})
find_program(QVSP_GZIP gzip ${qvsp_tool_mode})

# The icon, in the hicolor theme: the drawing itself, and the bitmap sizes made from it.
set(icon_svg ${PROJECT_SOURCE_DIR}/share/icons/qvscreenpop.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(QVSP_RSVG_CONVERT)
    set(icon_pngs)
    foreach(size 16 22 24 32 48 64 128 256)
        set(png_dir ${CMAKE_BINARY_DIR}/icons/${size}x${size})
        add_custom_command(OUTPUT ${png_dir}/qvscreenpop.png
            COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
            COMMAND ${QVSP_RSVG_CONVERT} -w ${size} -h ${size} -o ${png_dir}/qvscreenpop.png
                    ${icon_svg}
            DEPENDS ${icon_svg}
            COMMENT "Icon ${size}x${size}")
        list(APPEND icon_pngs ${png_dir}/qvscreenpop.png)
        install(FILES ${png_dir}/qvscreenpop.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(qvsp_icons ALL DEPENDS ${icon_pngs})
else()
    message(STATUS "rsvg-convert not found: the icon is installed as SVG only")
endif()

# The manual pages, made by help2man from each program's --help and --version (so that the two
# never differ) and the sections of share/man/PROGRAM.h2m; compressed as Debian wants them.
if(QVSP_HELP2MAN AND QVSP_GZIP)
    set(man_dir ${CMAKE_BINARY_DIR}/man)
    set(man_pages)
    foreach(program qvscreenpop qvpop qvreg qvscript)
        set(include ${PROJECT_SOURCE_DIR}/share/man/${program}.h2m)
        add_custom_command(OUTPUT ${man_dir}/${program}.1.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
            COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${QVSP_HELP2MAN} --no-info
                    --section=1 --include=${include} --output=${man_dir}/${program}.1
                    $<TARGET_FILE:${program}>
            COMMAND ${QVSP_GZIP} -9nf ${man_dir}/${program}.1
            DEPENDS ${program} ${include}
            COMMENT "Manual page of ${program}")
        list(APPEND man_pages ${man_dir}/${program}.1.gz)
    endforeach()
    add_custom_target(qvsp_man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man or gzip not found: no manual pages")
endif()

# The default machine-wide settings: port 1135 and the sample rule for every user, until the
# administrator changes them. The Debian package marks the file a conffile, so an upgrade never
# replaces the administrator's version.
set(QVSP_SAMPLE_RULE ${CMAKE_INSTALL_FULL_DATADIR}/qvscreenpop/samples/ScreenPop.vbs)
configure_file(${PROJECT_SOURCE_DIR}/share/config/machine.reg.in
               ${CMAKE_BINARY_DIR}/config/machine.reg @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/config/machine.reg
        DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/QVScreenPop)

if(NOT QVSP_PACKAGE)
    return()
endif()

# The Debian package. CPack lays it out from the same install rules as `cmake --install`, so the
# two never differ; dpkg-shlibdeps computes the libraries it depends on from the binaries.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE qvsp_deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvscreenpop)
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${qvsp_deb_arch})
set(CPACK_DEBIAN_FILE_NAME qvscreenpop_${PROJECT_VERSION}_${qvsp_deb_arch}.deb)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "QVScreenPop maintainers <qvscreenpop@quorvel.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "screen pop helper for contact-centre agents
QVScreenPop sits in the notification area of the agent's desktop, takes
screen pop requests from the agent's web client on a loopback HTTP port (or
through vorlaovexagentpop: URIs), checks them and runs the site's rule script,
VBScript or JScript, with the contact's data.
.
The package starts the helper at each user's login, with port 1135 and a sample
rule. It also holds the command-line tools qvpop (send a pop), qvreg (read and
write the settings) and qvscript (run a rule script).")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads the window system's plugin at run time, which no binary links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Rule scripts open web pages and programs through the desktop's handlers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

# The package's own files: what marks the files under /etc as conffiles, the copyright, the
# changelog and the explained lintian overrides.
set(deb_dir ${CMAKE_BINARY_DIR}/deb)
file(WRITE ${deb_dir}/conffiles
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/QVScreenPop/machine.reg\n"
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart/qvscreenpop.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_dir}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/changelog.in ${deb_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${deb_dir}/changelog.gz
    COMMAND ${QVSP_GZIP} -9nc ${deb_dir}/changelog > ${deb_dir}/changelog.gz
    DEPENDS ${deb_dir}/changelog)
add_custom_target(qvsp_deb_changelog ALL DEPENDS ${deb_dir}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${deb_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qvscreenpop)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qvscreenpop)
include(CPack)
