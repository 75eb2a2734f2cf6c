# Builds the Debian package and checks its files, modes and control fields.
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
if(WINDOW_PROGRAM)
    expect_file(-rwxr-xr-x /usr/bin/trelvane)
endif()
# Nothing beyond those: no headers, libraries or test programs.
string(REGEX MATCHALL "\\./usr/[^\n]*[^/\n]\n" files "${listing}")
list(TRANSFORM files STRIP)
list(LENGTH files fileCount)
set(expectedCount 5)
if(WINDOW_PROGRAM)
    set(expectedCount 6)
endif()
if(NOT fileCount EQUAL expectedCount)
    message(FATAL_ERROR "expected ${expectedCount} files, found ${fileCount}: ${files}")
endif()

execute_process(COMMAND dpkg-deb -f ${debs} Package Depends Recommends Section
    OUTPUT_VARIABLE fields)
message(STATUS "${fields}")
foreach(want "Package: trelvane\n" "Recommends: fonts-noto-cjk | fonts-wqy-microhei\n"
        "Section: games\n")
    string(FIND "${fields}" "${want}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "control field missing: ${want}")
    endif()
endforeach()
# dpkg-shlibdeps found the libraries the programs link.
set(libraries libc6 libstdc\\+\\+6)
if(WINDOW_PROGRAM)
    list(APPEND libraries libsdl2-2\\.0-0 libxtst6 libqt6)
endif()
foreach(library IN LISTS libraries)
    if(NOT fields MATCHES "Depends: [^\n]*${library}")
        message(FATAL_ERROR "Depends lacks ${library}: ${fields}")
    endif()
endforeach()

execute_process(COMMAND dpkg-deb -I ${debs} postinst OUTPUT_VARIABLE postinst
    RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT postinst MATCHES "udevadm trigger")
    message(FATAL_ERROR "the package lacks its postinst script")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${here}/trelvane.desktop
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate: ${output}")
    endif()
endif()
