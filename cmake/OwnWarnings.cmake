# The one warning policy: every C and C++ source of the project (engine, MIDI writer, synth, processor, editor,
# tests, benchmarks) compiles with the same set. The plug-in and host targets also compile the framework's module
# sources, whose warnings are not ours to fix, so the flags go on each of our source files rather than on the
# targets, and no target links the framework's own warning set: a clean build prints no warning at all.

option(PULSEWRIGHT_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own sources" OFF)

# The framework's recommended set for each compiler, with -Wextra and -Wshadow for clang as well.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(pulsewright_own_warning_flags
        -Wall -Wextra -Wshadow -Wshadow-all -Wshorten-64-to-32 -Wstrict-aliasing -Wuninitialized -Wunused-parameter
        -Wconversion -Wsign-compare -Wint-conversion -Wconditional-uninitialized -Wconstant-conversion
        -Wsign-conversion -Wbool-conversion -Wextra-semi -Wunreachable-code -Wcast-align -Wshift-sign-overflow
        -Wmissing-prototypes -Wnullable-to-nonnull-conversion -Wno-ignored-qualifiers -Wswitch-enum -Wpedantic
        -Wdeprecated
        $<$<COMPILE_LANGUAGE:CXX>:-Wzero-as-null-pointer-constant -Wunused-private-field -Woverloaded-virtual
                                  -Wreorder -Winconsistent-missing-destructor-override>)
else()
    set(pulsewright_own_warning_flags
        -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized -Wunused-parameter -Wsign-compare
        -Wsign-conversion -Wunreachable-code -Wcast-align -Wno-implicit-fallthrough -Wno-maybe-uninitialized
        -Wno-ignored-qualifiers -Wswitch-enum -Wredundant-decls -Wno-strict-overflow -Wshadow
        $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant>)
endif()
if(PULSEWRIGHT_WARNINGS_AS_ERRORS)
    list(APPEND pulsewright_own_warning_flags -Werror)
endif()

# A folder and every folder below it.
function(pulsewright_collect_directories directory out_var)
    set(directories "${directory}")
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        pulsewright_collect_directories("${subdirectory}" nested)
        list(APPEND directories ${nested})
    endforeach()
    set(${out_var} ${directories} PARENT_SCOPE)
endfunction()

function(pulsewright_collect_targets directory out_var)
    pulsewright_collect_directories("${directory}" directories)
    set(targets "")
    foreach(folder IN LISTS directories)
        get_property(folder_targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND targets ${folder_targets})
    endforeach()
    set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# Called once, after every folder is added, so that no target can be missed.
function(pulsewright_apply_own_warnings)
    pulsewright_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(c|cc|cpp)$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_project)
            cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
            if(NOT in_project OR generated)
                continue()
            endif()
            # A file shared by several targets of one folder gets the flags once.
            get_property(options SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
            if(NOT "-Wshadow" IN_LIST options)
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target}
                    APPEND PROPERTY COMPILE_OPTIONS ${pulsewright_own_warning_flags})
            endif()
        endforeach()
    endforeach()
endfunction()
