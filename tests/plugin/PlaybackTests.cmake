# Tests of the audio block: playback, real-time behaviour and thread safety. Included from CMakeLists.txt here.

function(pulsewright_playback_test name)
    add_executable(${name} PluginTestMain.cpp PlaybackTestSupport.h ${ARGN})
    target_link_libraries(${name} PRIVATE pulsewright_shared_code GTest::gtest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

pulsewright_playback_test(playback_tests PlaybackBlockTests.cpp PlaybackRobustnessTest.cpp SongTimeIndexTest.cpp)

# Replaces the global allocation functions, so it gets an executable of its own.
pulsewright_playback_test(playback_allocation_tests PlaybackAllocationTest.cpp)

# Also built alone under ThreadSanitizer (preset "tsan").
pulsewright_playback_test(playback_stress_tests PlaybackStressTest.cpp)

# The golden run through the loaded bundle, in the VST3 host test program.
target_sources(vst3_host_tests PRIVATE Vst3PlaybackTest.cpp)
target_include_directories(vst3_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
target_link_libraries(vst3_host_tests PRIVATE pulsewright_engine)
