# The Windows ZIP: `cpack --config CPackConfig.cmake` in the windows build folder gives
# package/trelvane-VERSION-windows-x64.zip, one folder holding trelvane.exe,
# trelvane-cli.exe and README.txt: a portable program, unpacked anywhere.
set(trelvaneWindowsPackaging ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS trelvane trelvane-cli RUNTIME DESTINATION .)

# The read-me as Notepad of every Windows version shows it: CR LF line ends and a UTF-8
# byte-order mark (without one, Notepad before Windows 10 1903 reads the ANSI code page).
set(trelvaneReadme ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${trelvaneReadme})
# (file(READ) reads CR LF as LF.)
file(READ ${trelvaneReadme} readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
string(ASCII 239 187 191 byteOrderMark)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/README.txt "${byteOrderMark}${readme}")
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Trelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trelvane")
set(CPACK_PACKAGE_FILE_NAME "trelvane-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(TRELVANE_TESTS)
    add_test(NAME package.zip
        COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
                -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
                -DOUT=${CMAKE_BINARY_DIR}/package-test
                "-DNAME=trelvane-${PROJECT_VERSION}-windows-x64"
                -DREADME_SOURCE=${trelvaneReadme}
                -P ${trelvaneWindowsPackaging}/CheckZip.cmake)
    set_tests_properties(package.zip PROPERTIES TIMEOUT 300)
endif()
