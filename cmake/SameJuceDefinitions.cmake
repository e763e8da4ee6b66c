# Every translation unit that includes JUCE headers must see the framework configured as the code it links: a class
# whose members depend on a JUCE_* or JucePlugin_* macro has one layout only where both sides agree, and a mismatch
# compiles and links without a word. This file adds a test that runs CheckJuceDefinitions.cmake over the compile
# commands the build really uses:
# - the shared code compiles all its files with one set of definitions;
# - every program that links the shared code has that whole set, and adds no JUCE definition of its own;
# - every other program that compiles JUCE has the project's JUCE options.
# JUCE's format wrappers are left out: juce_add_plugin builds each of them for its own format alone.

# The targets that target links, directly or through other targets, itself included.
function(pulsewright_link_closure target out_var)
    set(seen)
    set(queue ${target})
    list(LENGTH queue left)
    while(left GREATER 0)
        list(POP_FRONT queue current)
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        if(NOT current IN_LIST seen)
            list(APPEND seen ${current})
            get_target_property(type ${current} TYPE)
            set(links)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(links ${current} LINK_LIBRARIES)
            endif()
            get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
            foreach(link IN LISTS links interface_links)
                # $<LINK_ONLY:name> and the like name one target each.
                string(REGEX REPLACE "^\\$<[A-Z_]+:([^$<>]+)>$" "\\1" link "${link}")
                if(TARGET "${link}")
                    list(APPEND queue "${link}")
                endif()
            endforeach()
        endif()
        list(LENGTH queue left)
    endwhile()
    set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Called once, after every folder is added, so that every program is known. Uses pulsewright_collect_targets from
# OwnWarnings.cmake.
function(pulsewright_add_juce_definitions_test shared_code options_target)
    pulsewright_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    set(consumers)
    set(wrappers)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(imported ${target} IMPORTED)
        if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR target STREQUAL shared_code)
            continue()
        endif()
        get_target_property(kind ${target} JUCE_TARGET_KIND_STRING)
        if(kind)
            list(APPEND wrappers ${target})
            continue()
        endif()
        pulsewright_link_closure(${target} closure)
        if(shared_code IN_LIST closure)
            list(APPEND consumers ${target})
        endif()
    endforeach()

    get_target_property(options ${options_target} INTERFACE_COMPILE_DEFINITIONS)
    list(TRANSFORM options PREPEND "-D")
    get_target_property(juce_modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)

    set(inputs "${PROJECT_BINARY_DIR}/SameJuceDefinitionsInputs.cmake")
    file(WRITE "${inputs}"
        "set(shared_code [[${shared_code}]])\n"
        "set(consumers [[${consumers}]])\n"
        "set(wrappers [[${wrappers}]])\n"
        "set(options [[${options}]])\n"
        "set(juce_modules [[${juce_modules}]])\n"
        "set(compile_commands [[${PROJECT_BINARY_DIR}/compile_commands.json]])\n")
    add_test(NAME juce_code_compiles_with_the_definitions_of_the_code_it_links
        COMMAND ${CMAKE_COMMAND} -D "inputs=${inputs}"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckJuceDefinitions.cmake")
endfunction()
