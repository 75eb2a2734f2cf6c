# Makes the Windows ZIP and checks what it holds: one folder with the two programs and the
# read-me, nothing else.
#   cmake -DCPACK=... -DCONFIG=<CPackConfig.cmake> -DOUT=<folder> -DNAME=<package name>
#         -P CheckZip.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUT}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
set(zip "${OUT}/${NAME}.zip")
if(NOT EXISTS "${zip}")
    message(FATAL_ERROR "no ${zip}:\n${out}")
endif()
file(MAKE_DIRECTORY "${OUT}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}"
    WORKING_DIRECTORY "${OUT}/unpacked" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${zip}")
endif()
file(GLOB_RECURSE held RELATIVE "${OUT}/unpacked" "${OUT}/unpacked/*")
list(SORT held)
set(expected "${NAME}/README.txt;${NAME}/trelvane-cli.exe;${NAME}/trelvane.exe")
if(NOT held STREQUAL expected)
    message(FATAL_ERROR "the ZIP holds:\n${held}\nexpected:\n${expected}")
endif()
