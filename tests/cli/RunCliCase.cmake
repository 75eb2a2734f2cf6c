# Runs trelvane-cli on one case folder and compares what it printed.
#   cmake -DCLI=... -DCASE=<case folder> -DWORK=<scratch folder> [-DEMULATOR=a|b]
#         -P RunCliCase.cmake
# A case folder holds script.txt, expected.txt (standard output), and optionally
# folder/ (copied as the program's folder), expected-exit.txt, expected-stderr.txt and
# expected-files/ (files the program's folder must then hold, byte for byte). The
# program runs in the program's folder, so relative dialog paths land there.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(EXISTS "${CASE}/folder")
    file(COPY "${CASE}/folder/" DESTINATION "${WORK}")
endif()

string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
    COMMAND ${emulator} "${CLI}" --folder "${WORK}" "${CASE}/script.txt"
    WORKING_DIRECTORY "${WORK}"
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc
)

set(expectedExit 0)
if(EXISTS "${CASE}/expected-exit.txt")
    file(READ "${CASE}/expected-exit.txt" expectedExit)
    string(STRIP "${expectedExit}" expectedExit)
endif()
set(expectedErr "")
if(EXISTS "${CASE}/expected-stderr.txt")
    file(READ "${CASE}/expected-stderr.txt" expectedErr)
endif()
file(READ "${CASE}/expected.txt" expectedOut)

set(failed "")
if(NOT rc STREQUAL expectedExit)
    string(APPEND failed "exit status ${rc}, expected ${expectedExit}\n")
endif()
if(NOT out STREQUAL expectedOut)
    file(WRITE "${WORK}.actual.txt" "${out}")
    string(APPEND failed "standard output differs: diff ${CASE}/expected.txt ${WORK}.actual.txt\n")
endif()
if(NOT err STREQUAL expectedErr)
    string(APPEND failed "standard error was:\n${err}\n")
endif()
if(EXISTS "${CASE}/expected-files")
    file(GLOB_RECURSE wanted RELATIVE "${CASE}/expected-files" "${CASE}/expected-files/*")
    foreach(f IN LISTS wanted)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
            "${CASE}/expected-files/${f}" "${WORK}/${f}" RESULT_VARIABLE same)
        if(NOT same EQUAL 0)
            string(APPEND failed "${f} in the program's folder differs from expected-files/${f}\n")
        endif()
    endforeach()
endif()
if(failed)
    message(FATAL_ERROR "${failed}")
endif()
