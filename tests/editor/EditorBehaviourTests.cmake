# The window's timer and callbacks, the save dialog and the drag files, over a real processor. Files written are
# read back by midicsv.
find_program(MIDICSV_EXECUTABLE midicsv REQUIRED)

pulsewright_add_editor_test(pulsewright_editor_behaviour_tests
    EditorBehaviourTestSupport.h
    EditorTimerTest.cpp
    EditorExportTest.cpp)
target_compile_definitions(pulsewright_editor_behaviour_tests PRIVATE PULSEWRIGHT_MIDICSV="${MIDICSV_EXECUTABLE}")
target_include_directories(pulsewright_editor_behaviour_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)

# The standalone program under a mouse: generate, build a song, choose a genre and a song length, preview, lock the
# kicks and mutate by clicking, with screenshots.
add_executable(print_editor_layout PrintEditorLayout.cpp)
target_link_libraries(print_editor_layout PRIVATE Pulsewright)
target_include_directories(print_editor_layout PRIVATE $<TARGET_PROPERTY:Pulsewright,INCLUDE_DIRECTORIES>)
target_compile_definitions(print_editor_layout PRIVATE $<TARGET_PROPERTY:Pulsewright,COMPILE_DEFINITIONS>)

add_test(NAME standalone_generates_builds_and_previews_by_mouse
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/standalone_end_to_end.sh
            $<TARGET_FILE:Pulsewright_Standalone> $<TARGET_FILE:send_close_request>
            $<TARGET_FILE:print_editor_layout> ${CMAKE_CURRENT_BINARY_DIR}/artefacts/end-to-end)
set_tests_properties(standalone_generates_builds_and_previews_by_mouse PROPERTIES LABELS gui TIMEOUT 600)
