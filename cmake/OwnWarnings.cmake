# Warnings for the project's own sources only. The plug-in and host targets also compile the framework's module
# sources, whose warnings are not ours to fix, so the flags go on each source file rather than on the targets.

option(PULSEWRIGHT_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own sources" OFF)

set(pulsewright_own_warning_flags -Wall -Wextra -Wshadow)
if(PULSEWRIGHT_WARNINGS_AS_ERRORS)
    list(APPEND pulsewright_own_warning_flags -Werror)
endif()

function(pulsewright_collect_targets directory out_var)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        pulsewright_collect_targets("${subdirectory}" nested)
        list(APPEND targets ${nested})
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
