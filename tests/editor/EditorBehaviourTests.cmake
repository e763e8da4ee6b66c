# The window's timer and callbacks, the save dialog and the drag files, over a real processor. Files written are
# read back by midicsv.
find_program(MIDICSV_EXECUTABLE midicsv REQUIRED)

pulsewright_add_editor_test(pulsewright_editor_behaviour_tests
    EditorBehaviourTestSupport.h
    EditorTimerTest.cpp
    EditorExportTest.cpp)
target_compile_definitions(pulsewright_editor_behaviour_tests PRIVATE PULSEWRIGHT_MIDICSV="${MIDICSV_EXECUTABLE}")
