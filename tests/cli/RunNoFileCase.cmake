# trelvane-cli where default.cfg or key.cfg is no file that can be read: a folder, a loop of
# symbolic links, a link that leads nowhere. Start-up and "Reload/重载 key.cfg" say what stands
# there, and only what is missing is offered to be generated. The links are made here, from
# outside, because a Windows program under wine cannot make them.
#   cmake -DCLI=... -DWORK=<scratch folder> [-DEMULATOR=a|b] -P RunNoFileCase.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(box "message buttons=OK default=OK answer=OK text=")

function(read_error file english chinese out)
    set(${out} "${box}Cannot read the file FOLDER/${file}: ${english} Nothing was changed.\\r无法读取文件 FOLDER/${file}：${chinese}未做任何更改。" PARENT_SCOPE)
endfunction()
read_error(default.cfg "It is a folder, not a file." "它是文件夹，不是文件。" defaultFolder)
read_error(default.cfg "Too many levels of symbolic links." "符号链接层数过多。" defaultLoop)
read_error(key.cfg "It is a folder, not a file." "它是文件夹，不是文件。" keyFolder)
read_error(key.cfg "Too many levels of symbolic links." "符号链接层数过多。" keyLoop)
set(keyOffer "${box}key.cfg not found, do you want to generate one?")
set(keyOverwrite "message buttons=YesNo default=No answer=No text=Current key.cfg will be overwritten if exists, are you sure?\\r\\r现有key.cfg（若存在）将被覆盖，是否确定？")
set(keyNotFound "${box}key.cfg was not found: FOLDER/key.cfg. Nothing was changed<SC> Generate File/生成文件 makes one.\\r未找到 key.cfg：FOLDER/key.cfg，未做任何更改；可用“生成文件”生成。")

set(failed "")
# Runs one case: the folder `name` is made by `setup`, the script reloads key.cfg once, and
# the message boxes shown must be `expected` (a list), in order.
function(run_case name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXPECTED")
    set(folder "${WORK}/${name}")
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}")
    cmake_language(CALL setup_${name} "${folder}")
    file(WRITE "${WORK}/${name}.txt" "menu MenuReload\n")
    execute_process(
        COMMAND ${emulator} "${CLI}" --folder "${folder}" "${WORK}/${name}.txt"
        WORKING_DIRECTORY "${WORK}"
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err
        RESULT_VARIABLE rc
    )
    string(REPLACE "${folder}/" "FOLDER/" out "${out}")
    string(REPLACE "${folder}\\\\" "FOLDER/" out "${out}")
    # A list is separated by ";": one in a message stands as <SC>.
    string(REPLACE ";" "<SC>" out "${out}")
    string(REPLACE "\n" ";" lines "${out}")
    set(messages "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^message ")
            list(APPEND messages "${line}")
        endif()
    endforeach()
    if(NOT rc EQUAL 0)
        string(APPEND failed "${name}: exit status ${rc}: ${err}\n")
    endif()
    if(NOT messages STREQUAL arg_EXPECTED)
        string(REPLACE ";" "\n" shown "${messages}")
        string(REPLACE ";" "\n" wanted "${arg_EXPECTED}")
        string(APPEND failed "${name}: the message boxes were\n${shown}\nexpected\n${wanted}\n")
    endif()
    set(failed "${failed}" PARENT_SCOPE)
endfunction()

# default.cfg a folder, key.cfg a link to itself.
function(setup_folder_and_loop folder)
    file(MAKE_DIRECTORY "${folder}/default.cfg")
    file(CREATE_LINK key.cfg "${folder}/key.cfg" SYMBOLIC)
endfunction()
run_case(folder_and_loop EXPECTED "${defaultFolder}" "${keyLoop}" "${keyLoop}")

# default.cfg two links that name each other, key.cfg a link to a file that is not there.
function(setup_loop_and_nowhere folder)
    file(CREATE_LINK other.cfg "${folder}/default.cfg" SYMBOLIC)
    file(CREATE_LINK default.cfg "${folder}/other.cfg" SYMBOLIC)
    file(CREATE_LINK nowhere.cfg "${folder}/key.cfg" SYMBOLIC)
endfunction()
run_case(loop_and_nowhere EXPECTED "${defaultLoop}" "${keyOffer}" "${keyOverwrite}"
    "${keyNotFound}")

# A good default.cfg, key.cfg a folder.
function(setup_key_folder folder)
    file(WRITE "${folder}/default.cfg" "DEVID=0\r\n")
    file(MAKE_DIRECTORY "${folder}/key.cfg")
endfunction()
run_case(key_folder EXPECTED "${keyFolder}" "${keyFolder}")

if(failed)
    message(FATAL_ERROR "${failed}")
endif()
