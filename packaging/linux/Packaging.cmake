# The Debian package: `cpack --config CPackConfig.cmake` in a build folder, or
# ./scripts/package, which builds the release preset first.
set(trelvanePackaging ${CMAKE_CURRENT_LIST_DIR})

# The window program comes from app/ when Qt is there; trelvane-cli always.
if(TARGET trelvane)
    install(TARGETS trelvane RUNTIME DESTINATION bin)
endif()
install(TARGETS trelvane-cli RUNTIME DESTINATION bin)
install(FILES ${trelvanePackaging}/trelvane.desktop DESTINATION share/applications)
install(FILES ${trelvanePackaging}/trelvane.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${trelvanePackaging}/60-trelvane-uinput.rules DESTINATION lib/udev/rules.d)
install(FILES ${trelvanePackaging}/trelvane-uinput.conf DESTINATION lib/modules-load.d)

# The Debian revision of this packaging; a package with one has a changelog.Debian.
set(TRELVANE_DEBIAN_REVISION 1)
set(TRELVANE_DEBIAN_VERSION ${PROJECT_VERSION}-${TRELVANE_DEBIAN_REVISION})

# The manual pages and the changelog, compressed as Debian wants them: gzip -9n, so that
# the same sources give the same bytes.
find_program(TRELVANE_GZIP gzip REQUIRED)
set(trelvaneDoc ${CMAKE_BINARY_DIR}/packaging)
function(trelvane_gzip source name)
    configure_file(${source} ${trelvaneDoc}/${name} @ONLY)
    execute_process(COMMAND ${TRELVANE_GZIP} -9n -c ${trelvaneDoc}/${name}
        OUTPUT_FILE ${trelvaneDoc}/${name}.gz RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip ${trelvaneDoc}/${name} failed")
    endif()
endfunction()
trelvane_gzip(${trelvanePackaging}/changelog.in changelog.Debian)
install(FILES ${trelvanePackaging}/copyright ${trelvaneDoc}/changelog.Debian.gz
    DESTINATION share/doc/trelvane)
if(TARGET trelvane)
    trelvane_gzip(${trelvanePackaging}/trelvane.1.in trelvane.1)
    install(FILES ${trelvaneDoc}/trelvane.1.gz DESTINATION share/man/man1)
endif()
trelvane_gzip(${trelvanePackaging}/trelvane-cli.1.in trelvane-cli.1)
install(FILES ${trelvaneDoc}/trelvane-cli.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trelvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "joystick as an H-pattern gear shifter for driving games")
# The long description in lines of at most 80 characters, as dpkg shows it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Trelvane samples an analog joystick every millisecond, finds which of eight\n"
    "gear zones (neutral, gears 1 to 6, reverse) the stick is in and sends the gear\n"
    "keys to the game: by scan code for DirectX games, by virtual-key code for LFS.\n"
    "Zones are drawn to scale and edited with the stick itself; options and zones\n"
    "are kept in plain-text profiles, one per game.\n"
    "Keys go out through a uinput virtual keyboard; the package's udev rule lets the\n"
    "user at the computer use it. trelvane-cli runs the shifter without a window,\n"
    "driven by a script.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TRELVANE_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trelvane developers <trelvane@example.invalid>")
# A tool for games rather than a game: Debian's games section is for programs in
# /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open opens the program folder, the settings files and the help page; Qt needs its
# Wayland plugin to run as a Wayland client; the Chinese captions need a CJK font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${trelvanePackaging}/postinst ${trelvanePackaging}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(TRELVANE_TESTS)
    set(windowProgram OFF)
    if(TARGET trelvane)
        set(windowProgram ON)
    endif()
    add_test(NAME package.deb
        COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
                -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
                -DOUT=${CMAKE_BINARY_DIR}/package-test -DWINDOW_PROGRAM=${windowProgram}
                -P ${trelvanePackaging}/CheckPackage.cmake)
    set_tests_properties(package.deb PROPERTIES TIMEOUT 300)
endif()
