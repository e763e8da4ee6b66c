#pragma once

// The built Pulsewright.vst3 as a host finds and loads it, through the framework's own VST3 hosting.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#ifndef PULSEWRIGHT_VST3_PATH
#error "PULSEWRIGHT_VST3_PATH must name the built bundle"
#endif

/** Scans the bundle once per test suite; each test loads fresh instances from what the scan found. */
class Vst3TestHost : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        format = std::make_unique<juce::VST3PluginFormat>();
        descriptions = std::make_unique<juce::OwnedArray<juce::PluginDescription>>();
        format->findAllTypesForFile (*descriptions, PULSEWRIGHT_VST3_PATH);
    }

    static void TearDownTestSuite()
    {
        descriptions.reset();
        format.reset();
        initialiser.reset();
    }

    /** A new instance of the plug-in the scan found, or null when it found none or loading failed. */
    static std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 44100.0, int blockSize = 512)
    {
        if (descriptions->isEmpty())
            return {};

        juce::String error;
        auto instance = format->createInstanceFromDescription (*descriptions->getFirst(), sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    static inline std::unique_ptr<juce::VST3PluginFormat> format;
    static inline std::unique_ptr<juce::OwnedArray<juce::PluginDescription>> descriptions;
};
