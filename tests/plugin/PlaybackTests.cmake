# Tests of the audio block: playback, real-time behaviour and thread safety. Included from CMakeLists.txt here.

# The golden run through the loaded bundle, in the VST3 host test program.
target_sources(vst3_host_tests PRIVATE Vst3PlaybackTest.cpp)
target_include_directories(vst3_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
target_link_libraries(vst3_host_tests PRIVATE pulsewright_engine)
