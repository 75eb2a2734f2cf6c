# Builds the Debian package and checks its files, modes, control fields and maintainer
# scripts, then runs lintian on it: no error may be reported.
# -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DOUT=folder -DWINDOW_PROGRAM=ON|OFF
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${OUT}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB debs ${OUT}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${OUT}, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c failed")
endif()
message(STATUS "${listing}")

function(expect_file mode path)
    string(REGEX MATCH "\n?${mode} root/root +[0-9]+ [-0-9]+ [:0-9]+ \\.${path}\n" found
           "${listing}")
    if(NOT found)
        message(FATAL_ERROR "the package lacks ${path} with mode ${mode}")
    endif()
endfunction()

expect_file(-rwxr-xr-x /usr/bin/trelvane-cli)
expect_file(-rw-r--r-- /usr/share/applications/trelvane.desktop)
expect_file(-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/trelvane.svg)
expect_file(-rw-r--r-- /usr/lib/udev/rules.d/60-trelvane-uinput.rules)
expect_file(-rw-r--r-- /usr/lib/modules-load.d/trelvane-uinput.conf)
expect_file(-rw-r--r-- /usr/share/doc/trelvane/copyright)
expect_file(-rw-r--r-- /usr/share/doc/trelvane/changelog.Debian.gz)
expect_file(-rw-r--r-- /usr/share/man/man1/trelvane-cli.1.gz)
if(WINDOW_PROGRAM)
    expect_file(-rwxr-xr-x /usr/bin/trelvane)
    expect_file(-rw-r--r-- /usr/share/man/man1/trelvane.1.gz)
endif()
# Nothing beyond those: no headers, libraries or test programs.
string(REGEX MATCHALL "\\./usr/[^\n]*[^/\n]\n" files "${listing}")
list(TRANSFORM files STRIP)
list(LENGTH files fileCount)
set(expectedCount 8)
if(WINDOW_PROGRAM)
    set(expectedCount 10)
endif()
if(NOT fileCount EQUAL expectedCount)
    message(FATAL_ERROR "expected ${expectedCount} files, found ${fileCount}: ${files}")
endif()

execute_process(COMMAND dpkg-deb -f ${debs} Package Version Maintainer Depends Recommends
    Section OUTPUT_VARIABLE fields)
message(STATUS "${fields}")
foreach(want "Package: trelvane\n" "Maintainer: Trelvane developers <"
        "Recommends: xdg-utils, qt6-wayland, fonts-noto-cjk | fonts-wqy-microhei\n"
        "Section: utils\n")
    string(FIND "${fields}" "${want}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "control field missing: ${want}")
    endif()
endforeach()
# dpkg-shlibdeps found the libraries the programs link.
set(libraries libc6 libstdc\\+\\+6)
if(WINDOW_PROGRAM)
    list(APPEND libraries libsdl2-2\\.0-0 libxtst6 libxi6 libqt6)
endif()
foreach(library IN LISTS libraries)
    if(NOT fields MATCHES "Depends: [^\n]*${library}")
        message(FATAL_ERROR "Depends lacks ${library}: ${fields}")
    endif()
endforeach()

foreach(script postinst postrm)
    execute_process(COMMAND dpkg-deb -I ${debs} ${script} OUTPUT_VARIABLE text
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT text MATCHES "udevadm trigger")
        message(FATAL_ERROR "the package lacks its ${script} script")
    endif()
endforeach()

# The changelog names the package's version; the manual pages are compressed as Debian
# wants them (gzip -9, no name or time stamp) and read without a warning.
string(REGEX MATCH "Version: ([^\n]*)" _ "${fields}")
set(version ${CMAKE_MATCH_1})
set(unpacked ${OUT}/unpacked)
file(REMOVE_RECURSE ${unpacked})
execute_process(COMMAND dpkg-deb -x ${debs} ${unpacked} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed")
endif()
execute_process(COMMAND gzip -dc ${unpacked}/usr/share/doc/trelvane/changelog.Debian.gz
    OUTPUT_VARIABLE changelog)
if(NOT changelog MATCHES "^trelvane \\(${version}\\) ")
    message(FATAL_ERROR "the changelog does not start with version ${version}:\n${changelog}")
endif()
file(GLOB pages ${unpacked}/usr/share/man/man1/*.gz)
foreach(page IN LISTS pages)
    file(READ ${page} header HEX LIMIT 10)
    # Bytes 4 to 7 are the time stamp, byte 8 says "best compression" (2), flag bit 3 a name.
    string(SUBSTRING "${header}" 6 2 flags)
    string(SUBSTRING "${header}" 8 8 stamp)
    string(SUBSTRING "${header}" 16 2 extra)
    if(NOT flags STREQUAL "00" OR NOT stamp STREQUAL "00000000" OR NOT extra STREQUAL "02")
        message(FATAL_ERROR "${page} is not compressed with gzip -9n: ${header}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80
            man --warnings -E UTF-8 -l -Tutf8 -Z ${page}
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "man ${page}: ${warnings}")
    endif()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${here}/trelvane.desktop
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate: ${output}")
    endif()
endif()

# lintian, as Debian checks its packages: errors fail, warnings are shown.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is missing: install it (./scripts/test does)")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error --display-info --tag-display-limit 0
        ${debs}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "lintian:\n${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian reports errors:\n${output}")
endif()
