# Compile options for the framework's module sources alone, the files that JUCE's CMake support adds to every target
# that compiles the framework (the shared code, the format wrappers, the test host). The preset "asan" uses this to
# leave UndefinedBehaviorSanitizer out of the framework, whose undefined behaviour is not ours to fix and whose
# instrumented build takes twice as long; AddressSanitizer stays in, since a listener or timer that the project's
# code frees too early is first touched by the framework's code.

set(PULSEWRIGHT_FRAMEWORK_OPTIONS "" CACHE STRING "Compile options added to the framework's module sources only")

# Called once, after every folder is added. The module sources reach a target through the modules' interface, not
# its own source list, and source properties belong to the folder that defines the target: every folder gets them.
function(pulsewright_apply_framework_options)
    if(NOT PULSEWRIGHT_FRAMEWORK_OPTIONS)
        return()
    endif()
    get_target_property(juce_modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB module_sources LIST_DIRECTORIES false "${juce_modules}/*/*.cpp" "${juce_modules}/*/*.c")
    pulsewright_collect_directories("${PROJECT_SOURCE_DIR}" directories)
    set_property(SOURCE ${module_sources} DIRECTORY ${directories}
        APPEND PROPERTY COMPILE_OPTIONS ${PULSEWRIGHT_FRAMEWORK_OPTIONS})
endfunction()
