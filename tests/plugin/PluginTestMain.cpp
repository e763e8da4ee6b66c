#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The parameter tree runs a timer, so a message manager must exist for the whole run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
