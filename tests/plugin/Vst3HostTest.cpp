// Loads the built Pulsewright.vst3 through the framework's own VST3 hosting, as a DAW does, and checks what a
// host sees of it.

#include "ExpectedParameters.h"
#include "Vst3TestHost.h"

namespace
{
// Fixture for the host-side checks: it takes the suite-wide scan and load() from Vst3TestHost and
// adds a filter that cuts a loaded instance's parameter list down to the ones the expected table
// describes.
class Vst3Host : public Vst3TestHost
{
protected:
    /** The plug-in's own parameters. The VST3 wrapper adds a bypass switch and, so that hosts can deliver MIDI
        controllers, one hidden parameter per channel and controller that hosts cannot automate. */
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;

        // The loop keeps the host's order, so the result lines up index for index with
        // expectedParameters only once every wrapper-added parameter is skipped.
        for (auto* parameter : instance.getParameters())
        {
            if (parameter == instance.getBypassParameter())
                continue;

            // Any non-automatable parameter must be a controller parameter, so the name check
            // fails the test on any other hidden one. It is dropped either way, which keeps the
            // later index comparisons aligned.
            if (!parameter->isAutomatable())
            {
                EXPECT_TRUE (parameter->getName (100).startsWith ("MIDI CC ")) << parameter->getName (100);
                continue;
            }

            result.add (parameter);
        }

        return result;
    }
};
} // namespace

TEST_F (Vst3Host, FindsOneInstrumentFromNolkInTheBundle)
{
    // The scan in SetUpTestSuite must report exactly one description, and the bundle path is
    // streamed so a failure shows what was scanned.
    ASSERT_EQ (descriptions->size(), 1) << PULSEWRIGHT_VST3_PATH;
    const auto& description = *descriptions->getFirst();
    EXPECT_EQ (description.name, "Pulsewright");
    EXPECT_EQ (description.descriptiveName, "Pulsewright");
    EXPECT_EQ (description.manufacturerName, "Nolk");
    EXPECT_EQ (description.version, "0.3.3");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3Host, LoadsAsAStereoInstrumentWithMidiInAndOut)
{
    // load() returns null when the scan found nothing or creation failed, so the ASSERT stops the
    // test before any dereference.
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Pulsewright");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    // getBusCount(true) counts input buses and false counts output buses: an instrument with no
    // audio input and one output.
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getTailLengthSeconds(), 1.0);
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (Vst3Host, AcceptsMonoAndRefusesFivePointOneOutput)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Copies the instance's current layout and replaces only the first output bus, so each query
    // differs from the live layout in that bus alone.
    auto layoutWith = [&] (const juce::AudioChannelSet& output)
    {
        auto layout = instance->getBusesLayout();
        layout.outputBuses.getReference (0) = output;
        return layout;
    };

    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
}

TEST_F (Vst3Host, ShowsTheEighteenParametersInOrderWithNamesDefaultsAndTexts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto parameters = ownParameters (*instance);
    // The sizes must match before the loop, because the loop indexes expectedParameters by the
    // instance's parameter index.
    ASSERT_EQ (parameters.size(), static_cast<int> (expectedParameters.size()));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[static_cast<size_t> (index)];
        auto* parameter = parameters[index];
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (parameter->getName (100), expected.name);
        // Host values are normalised. For a choice, defaultNormalised divides the item index by
        // items minus one: Pattern Length's index 1 of 7 items gives 1/6, about 0.1667.
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultNormalised(), 1.0e-6f);
        // Nothing has been automated yet, so the current value must still equal the default.
        EXPECT_NEAR (parameter->getValue(), expected.defaultNormalised(), 1.0e-6f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (parameter->getLabel(), expected.label());
    }
}

TEST_F (Vst3Host, RendersABlockOfSilenceWithoutATransport)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // No play head is set, so the block runs without transport; with no MIDI in and a cleared
    // buffer, the output must stay at zero.
    instance->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    // getMagnitude returns the largest absolute sample over all channels in the range.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    instance->releaseResources();
}

//==============================================================================
namespace
{
/** Sets parameters the way a host automates them; the processor side takes them with the next block. */
void automate (juce::AudioPluginInstance& instance, const std::vector<std::pair<int, float>>& changes)
{
    // Indices address the full list the host sees, wrapper parameters included, not the filtered
    // list from ownParameters.
    auto parameters = instance.getParameters();

    for (const auto& [index, normalised] : changes)
        parameters[index]->setValueNotifyingHost (normalised);

    // One processed block lets the processor take up the changes, so a following
    // getStateInformation reflects them.
    instance.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

// Fetches the state a host would save, which the tests compare byte for byte.
juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

/** A host state block whose component part, the part the plug-in itself reads, holds the given bytes. */
juce::MemoryBlock hostBlockAround (const juce::MemoryBlock& componentState)
{
    // Puts the component bytes as base64 text under an IComponent child, and copyXmlToBinary turns
    // the XML into the binary form that setStateInformation reads.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}
} // namespace

TEST_F (Vst3Host, StateSavedFromOneInstanceRestoresIntoAnother)
{
    auto first = load();
    auto second = load();
    auto third = load();
    ASSERT_TRUE (first != nullptr && second != nullptr && third != nullptr);

    // genre Dub, density 0.7, pattern length 5 bars, song structure Club, hats probability 0.25
    automate (*first, {{0, 2.0f / 6.0f}, {1, 0.7f}, {10, 4.0f / 6.0f}, {12, 2.0f / 3.0f}, {16, 0.25f}});
    // Genre's 2/6 is index 2 of 7 items, Dub; likewise 4/6 on Pattern Length is index 4, "5 bars",
    // and 2/3 on Song Structure is index 2 of 4, Club.
    EXPECT_EQ (first->getParameters()[0]->getCurrentValueAsText(), "Dub");

    // The first instance's save goes into the second, a fresh instance still at defaults.
    const auto saved = stateOf (*first);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    const auto firstParameters = ownParameters (*first);
    const auto secondParameters = ownParameters (*second);
    ASSERT_EQ (secondParameters.size(), 18);

    // Each of the 18 own parameters is compared by normalised value and by displayed text.
    for (int index = 0; index < 18; ++index)
    {
        EXPECT_NEAR (secondParameters[index]->getValue(), firstParameters[index]->getValue(), 1.0e-6f)
            << expectedParameters[static_cast<size_t> (index)].name;
        EXPECT_EQ (secondParameters[index]->getCurrentValueAsText(), firstParameters[index]->getCurrentValueAsText())
            << expectedParameters[static_cast<size_t> (index)].name;
    }

    // Restoring the second instance's save into a third must give the same bytes back, so save,
    // load and save again is stable.
    const auto secondSave = stateOf (*second);
    third->setStateInformation (secondSave.getData(), static_cast<int> (secondSave.getSize()));
    EXPECT_EQ (stateOf (*third), secondSave);
}

TEST_F (Vst3Host, AGarbageStateChangesNothing)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // Genre 1/6 is index 1, Trap; parameter 5, Variation, goes to 0.9.
    automate (*instance, {{0, 1.0f / 6.0f}, {5, 0.9f}});
    const auto before = stateOf (*instance);

    // The fixed seed makes the 777 noise bytes the same on every run.
    juce::Random random (20261213);
    juce::MemoryBlock noise (777);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char> (random.nextInt (256));

    // Starts like a component state, a four-byte tag and a length, but claims 1000 bytes and ends
    // in XML cut off mid-element.
    juce::MemoryOutputStream lookalike;
    lookalike.write ("VC2!", 4);
    lookalike.writeInt (1000);
    lookalike.writeString ("<PulsewrightState seedCounter=\"77\" lock0=\"1\"><PARAM id=\"genre\" value=\"4\"/");

    // Three malformed component parts: random noise, the truncated lookalike and a bare four-byte
    // block.
    for (const auto& component : {noise, lookalike.getMemoryBlock(), juce::MemoryBlock (4)})
    {
        const auto block = hostBlockAround (component);
        instance->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // Each rejected block must leave the state byte-identical and the genre still at Trap.
        EXPECT_EQ (stateOf (*instance), before);
        EXPECT_EQ (instance->getParameters()[0]->getCurrentValueAsText(), "Trap");
    }

    // Raw noise passed without the host wrapper must also leave the state unchanged.
    instance->setStateInformation (noise.getData(), static_cast<int> (noise.getSize()));
    EXPECT_EQ (stateOf (*instance), before);

    // The same road with a readable block does reach the plug-in.
    const juce::String text ("<PulsewrightState seedCounter=\"77\"/>");
    juce::MemoryOutputStream readable;
    readable.write ("VC2!", 4);
    // The length field holds the UTF-8 byte count of the text, unlike the lookalike's claimed
    // 1000.
    readable.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    readable.writeString (text);
    const auto block = hostBlockAround (readable.getMemoryBlock());
    instance->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // A changed state shows this path reaches the plug-in's own reader, so the unchanged states
    // above come from rejection, not from the wrapper ignoring the block.
    EXPECT_NE (stateOf (*instance), before);
}
