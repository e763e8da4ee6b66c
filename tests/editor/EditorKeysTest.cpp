// Keys after a click: the window on the screen, in the standalone program's frame or a plug-in's, with clicks and
// key presses delivered through the window's peer as the system's events are. This needs the keyboard focus of the
// display, so the test takes it and waits until it has it before every click.

#include "EditorWindowTestSupport.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the clicks that reach a button, however they are made, while it lives. */
struct ClickCounter : juce::Button::Listener
{
    explicit ClickCounter (juce::Button& buttonToWatch)
        : button (buttonToWatch)
    {
        button.addListener (this);
    }

    ~ClickCounter() override { button.removeListener (this); }

    void buttonClicked (juce::Button*) override { ++clicks; }

    juce::Button& button;
    int clicks = 0;
};

/** What holds the window on the screen. */
enum class Frame
{
    standaloneWindow, ///< a desktop window that keeps the keys no control uses, as the standalone program's does
    pluginWrapper     ///< a plain component that takes no keys, as the plug-in wrapper puts it into a host's window
};

void PrintTo (Frame frame, std::ostream* os)
{
    *os << (frame == Frame::standaloneWindow ? "StandaloneWindow" : "PluginWrapper");
}

class EditorKeys : public EditorWindowFixture, public testing::WithParamInterface<Frame>
{
protected:
    void SetUp() override
    {
        open();

        if (GetParam() == Frame::standaloneWindow)
        {
            auto window = std::make_unique<juce::DocumentWindow> (
                "Pulsewright", PulsewrightAudioProcessorEditor::Theme::background, 0);
            window->setContentNonOwned (editor.get(), true);
            frame = std::move (window);
        }
        else
        {
            frame = std::make_unique<juce::Component>();
            frame->setSize (editor->getWidth(), editor->getHeight());
            frame->addAndMakeVisible (*editor);
            frame->addToDesktop (0);
        }

        frame->setTopLeftPosition (0, 0);
        frame->setVisible (true);
        ASSERT_NE (frame->getPeer(), nullptr);
    }

    void TearDown() override
    {
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (frame.get()))
            window->clearContentComponent();
        else
            frame->removeChildComponent (editor.get());

        frame.reset();
        EditorWindowFixture::TearDown();
    }

    /** Waits until the frame's window has the display's keyboard focus and the focus is inside the frame, taking it
        back for as long as another window holds it. */
    bool focusFrame()
    {
        return deliverMessagesUntil (
            [this]
            {
                if (!frame->getPeer()->isFocused())
                    frame->toFront (true);

                return frame->getPeer()->isFocused() && frame->hasKeyboardFocus (true);
            });
    }

    /** A press and release of the left button in the middle of `target`, through the peer as the system's events
        arrive. */
    void click (juce::Component& target)
    {
        auto& peer = *frame->getPeer();
        const auto centre = peer.getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();

        for (const auto buttons : {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, buttons,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
    }

    /** A key press through the peer; true when some component of the window used it. */
    bool press (const juce::KeyPress& key) { return frame->getPeer()->handleKeyPress (key); }

    std::unique_ptr<juce::Component> frame;
};

TEST_P (EditorKeys, ReturnAndSpaceAfterAClickOnAButtonChangeNothingAndAreLeftToTheHost)
{
    // Every button but the save button, whose click opens the save dialog, which keeps the keys: the actions, the
    // drag buttons, the lock toggles and the section buttons (all eight: the Classic structure).
    std::vector<juce::Button*> buttons;

    for (auto* b : childrenOfType<juce::Button> (*editor))
        if (b->getButtonText() != "SAVE SELECTED MIDI...")
            buttons.push_back (b);

    ASSERT_EQ (processor.getSongCopy().sections.size(), 8u);
    ASSERT_EQ (buttons.size(), 5u + 2u + 4u + 8u);

    for (auto* b : buttons)
    {
        const auto name = b->getButtonText();
        const ClickCounter counter (*b);

        ASSERT_TRUE (focusFrame()) << name;
        click (*b);
        ASSERT_TRUE (deliverMessagesPostedSoFar());
        ASSERT_EQ (counter.clicks, 1) << name << ": the click did not reach the button";

        const ProcessorState afterClick (processor);

        for (const auto& key :
             {juce::KeyPress (juce::KeyPress::returnKey, {}, '\r'), juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')})
        {
            EXPECT_FALSE (press (key)) << name << ": " << key.getTextDescription() << " was used by the window";
            ASSERT_TRUE (deliverMessagesPostedSoFar());
        }

        EXPECT_EQ (counter.clicks, 1) << name << ": a key repeated the click";
        {
            SCOPED_TRACE ((name + ": a key changed the processor").toStdString());
            expectSameState (ProcessorState (processor), afterClick);
        }

        if (processor.isTransportPlaying())
            processor.stopTransport();
    }
}

INSTANTIATE_TEST_SUITE_P (Frames, EditorKeys, testing::Values (Frame::standaloneWindow, Frame::pluginWrapper),
                          [] (const testing::TestParamInfo<Frame>& param)
                          { return param.param == Frame::standaloneWindow ? "StandaloneWindow" : "PluginWrapper"; });
} // namespace
