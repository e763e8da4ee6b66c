# Run by the test that tests/CMakeLists.txt adds: cmake -D clang_format=<program> -D source_dir=<root> -P <this>.
# Fails when clang-format would change any C or C++ file of the project, names those files and gives the command
# that formats them. Folders named build* and hidden folders at the top are build output or tools, not sources.
cmake_minimum_required(VERSION 3.22)

if(NOT clang_format OR NOT EXISTS "${clang_format}")
    message(FATAL_ERROR "clang-format-14 was not found: install the Debian package clang-format-14 "
                        "(tools/setup.sh does) and configure again")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${source_dir}"
    "${source_dir}/*.c" "${source_dir}/*.cpp" "${source_dir}/*.h")
list(FILTER files EXCLUDE REGEX "^(build[^/]*|\\.[^/]*)/")
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no C or C++ file found under ${source_dir}")
endif()

# One report line per deviating file is enough to name it.
execute_process(COMMAND "${clang_format}" --dry-run --Werror --ferror-limit=1 ${files}
    WORKING_DIRECTORY "${source_dir}"
    RESULT_VARIABLE result
    OUTPUT_QUIET
    ERROR_VARIABLE report)

string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: code should be clang-formatted" violations "${report}")
set(deviating)
foreach(violation IN LISTS violations)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${violation}")
    list(APPEND deviating "${file}")
endforeach()
list(REMOVE_DUPLICATES deviating)

if(deviating)
    list(LENGTH deviating deviating_count)
    list(JOIN deviating " " deviating_text)
    message(FATAL_ERROR "${deviating_count} of ${count} files deviate from .clang-format. Format them with:\n"
                        "  cd ${source_dir} && ${clang_format} -i ${deviating_text}")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${clang_format} failed (${result}):\n${report}")
endif()
message(STATUS "${count} files follow .clang-format")
