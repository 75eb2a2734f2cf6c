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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trelvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "joystick as an H-pattern gear shifter for driving games")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Trelvane samples an analog joystick every millisecond, finds which of eight gear zones "
    "(neutral, gears 1 to 6, reverse) the stick is in and sends the gear keys to the game: by "
    "scan code for DirectX games, by virtual-key code for LFS. Keys go out through a uinput "
    "virtual keyboard; the package's udev rule lets the user at the computer use it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trelvane developers <trelvane@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${trelvanePackaging}/postinst)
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
