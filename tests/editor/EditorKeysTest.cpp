// Keys after a click: the window on the screen, in the standalone program's frame or a plug-in's, with clicks and
// key presses delivered through the window's peer as the system's events are, or sent as real input to the X server.
// This needs the keyboard focus of the display, so the test takes it and waits until it has it before every click.

#include "EditorBehaviourTestSupport.h"
#include "EditorWindowTestSupport.h"
#include "InputFromOutside.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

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

/** The key codes of the keys that reach a frame: what no component of the window used goes on to the frame, as it
    goes on to a host. */
using KeyLog = std::vector<int>;

class StandaloneFrame : public juce::DocumentWindow
{
public:
    explicit StandaloneFrame (KeyLog& logToWrite)
        : juce::DocumentWindow ("Pulsewright", PulsewrightAudioProcessorEditor::Theme::background, 0)
        , log (logToWrite)
    {
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        log.push_back (key.getKeyCode());
        return juce::DocumentWindow::keyPressed (key);
    }

private:
    KeyLog& log;
};

class PluginFrame : public juce::Component
{
public:
    explicit PluginFrame (KeyLog& logToWrite)
        : log (logToWrite)
    {
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        log.push_back (key.getKeyCode());
        return false;
    }

private:
    KeyLog& log;
};

/** Counts the mouse button releases that the framework has handled, on any of its windows, and remembers the
    component that the last one went to. */
struct ReleaseCounter : juce::MouseListener
{
    ReleaseCounter() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~ReleaseCounter() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    void mouseUp (const juce::MouseEvent& e) override
    {
        ++releases;
        lastReleased = e.eventComponent;
    }

    int releases = 0;
    juce::Component::SafePointer<juce::Component> lastReleased;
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
            auto window = std::make_unique<StandaloneFrame> (keysReachingFrame);
            window->setContentNonOwned (editor.get(), true);
            frame = std::move (window);
        }
        else
        {
            frame = std::make_unique<PluginFrame> (keysReachingFrame);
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

    /** Waits until the frame's window has the display's keyboard focus, taking it back for as long as another window
        holds it. Inside the frame nothing of the window takes the focus: keys go to the frame's window, and from it to
        the frame unless some component of the window uses them. */
    bool focusFrame()
    {
        return deliverMessagesUntil (
            [this]
            {
                if (!frame->getPeer()->isFocused())
                    frame->toFront (true);

                return frame->getPeer()->isFocused();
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

    KeyLog keysReachingFrame;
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

//==============================================================================
/** The keys of a host's or the standalone program's window that a control of ours must not take: the arrows, Page
    Up/Down, Home and End move a slider or a box that holds the focus; Return opens a box's list; space and Return
    click a focused button; Tab walks the focus through the controls. */
const struct
{
    const char* name;
    unsigned long keySym;
    int keyCode;
} hostKeys[] = {
    {"Up", XK_Up, juce::KeyPress::upKey},
    {"Down", XK_Down, juce::KeyPress::downKey},
    {"Left", XK_Left, juce::KeyPress::leftKey},
    {"Right", XK_Right, juce::KeyPress::rightKey},
    {"Page Up", XK_Page_Up, juce::KeyPress::pageUpKey},
    {"Page Down", XK_Page_Down, juce::KeyPress::pageDownKey},
    {"Home", XK_Home, juce::KeyPress::homeKey},
    {"End", XK_End, juce::KeyPress::endKey},
    {"Return", XK_Return, juce::KeyPress::returnKey},
    {"space", XK_space, juce::KeyPress::spaceKey},
    {"Tab", XK_Tab, juce::KeyPress::tabKey},
};

/** The window in its frame under a user's hand: clicks, drags and keys arrive as input to the X server, so they take
    the same road as the user's, through the framework's event loop, its key translation and its focus. The window runs
    on the test's clock and ticks when the test says so, so that a knob change shows as the regeneration it causes. */
class EditorKeysFromOutside : public EditorKeys
{
protected:
    using Access = EditorTestAccess;

    void SetUp() override
    {
        EditorKeys::SetUp();
        ASSERT_TRUE (input.isOpen()) << "no X display with the XTEST extension";
        Access::stopTimer (*editor);
        Access::setClock (*editor, [this] { return nowMs; });
    }

    /** Long enough for any regeneration that a knob change has asked for. */
    void letTheWindowSettle()
    {
        nowMs += 1000.0;
        Access::tick (*editor);
    }

    static juce::Point<int> pointIn (juce::Component& c, float proportionX = 0.5f)
    {
        const auto area = c.getScreenBounds();
        return {area.getX() + juce::roundToInt ((float)area.getWidth() * proportionX), area.getCentreY()};
    }

    /** A press and release of the left button at `where`, once the framework has handled the release. */
    bool clickAt (juce::Point<int> where)
    {
        const auto before = releases.releases;
        input.moveTo (where.x, where.y);
        input.pressButton();
        input.releaseButton();
        return deliverMessagesUntil ([&] { return releases.releases > before; });
    }

    /** A press at `from`, a move in small steps to `to` and a release there. */
    bool dragBetween (juce::Point<int> from, juce::Point<int> to)
    {
        const auto before = releases.releases;
        input.moveTo (from.x, from.y);
        input.pressButton();

        for (int step = 1; step <= 8; ++step)
        {
            const auto at = from + (to - from) * step / 8;
            input.moveTo (at.x, at.y);
        }

        input.releaseButton();
        return deliverMessagesUntil ([&] { return releases.releases > before; });
    }

    static juce::Component* openList() { return juce::Component::getCurrentlyModalComponent(); }

    /** Clicks `box` and waits for its list. */
    bool openListOf (juce::ComboBox& box)
    {
        return clickAt (pointIn (box)) &&
               deliverMessagesUntil ([] { return openList() != nullptr && openList()->isShowing(); });
    }

    /** Opens the list of `box` and clicks its item `index`. A list ignores a release that comes too soon after it
        opens, as the end of the click that opened it, so the item is clicked until the list takes it. */
    bool chooseWithTheMouse (juce::ComboBox& box, int index)
    {
        if (!openListOf (box))
            return false;

        return deliverMessagesUntil (
                   [&]
                   {
                       if (openList() == nullptr)
                           return true;

                       const auto items = openList()->getChildren();

                       if (items.size() == box.getNumItems())
                           clickAt (pointIn (*items[index]));

                       return false;
                   }) &&
               box.getSelectedItemIndex() == index;
    }

    /** Sends each host key for real and expects every one to go on to the frame with nothing of the window
        focused, and the processor to be as it was, pattern, song, revision, locks and parameters, also once a knob's
        regeneration would have run. A key that nothing uses arrives after each, so that the test knows the key under
        test has been handled, whatever took it. */
    void expectHostKeysGoOnToTheFrame (const juce::String& what)
    {
        letTheWindowSettle();
        const ProcessorState before (processor);
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << what << ": the mouse left the focus in the window";

        for (const auto& key : hostKeys)
        {
            ASSERT_TRUE (focusFrame()) << what;
            keysReachingFrame.clear();
            ASSERT_TRUE (input.tapKey (key.keySym)) << key.name;
            ASSERT_TRUE (input.tapKey (XK_F12));
            ASSERT_TRUE (deliverMessagesUntil (
                [&]
                { return std::count (keysReachingFrame.begin(), keysReachingFrame.end(), +juce::KeyPress::F12Key); }));

            EXPECT_EQ (keysReachingFrame.front(), key.keyCode)
                << what << ": " << key.name << " was used by the window instead of going on";
            EXPECT_FALSE (editor->hasKeyboardFocus (true)) << what << ": " << key.name << " focused the window";
        }

        letTheWindowSettle();
        SCOPED_TRACE ((what + ": a key changed the processor").toStdString());
        expectSameState (ProcessorState (processor), before);
    }

    InputFromOutside input;
    ReleaseCounter releases;
    double nowMs = 1.0e6;
};

TEST_P (EditorKeysFromOutside, AfterTheMouseOnAKnobABarOrABoxTheHostKeysChangeNothingAndGoOn)
{
    enum class Gesture
    {
        click, ///< press and release without moving, as a knob clicked but not turned
        drag,  ///< a bar's value dragged (a click on a bar opens its text for typing, tested below), or a press on a
               ///< knob's text that moves off before the release, which opens nothing
        chooseItem ///< the list opened and an item clicked
    };

    struct Row
    {
        juce::String name;
        juce::Component* control;
        Gesture gesture;
        int item = -1;
    };

    std::vector<Row> rows;
    const auto knobList = knobs();
    const auto barList = probabilityBars();
    const auto boxList = boxes();
    ASSERT_EQ (knobList.size(), 8u);
    ASSERT_EQ (barList.size(), 4u);
    ASSERT_EQ (boxList.size(), 6u);

    for (size_t k = 0; k < knobList.size(); ++k)
        rows.push_back ({shapingControlRow (k).identifier, knobList[k], Gesture::click});

    for (size_t lane = 0; lane < barList.size(); ++lane)
        rows.push_back ({laneProbabilityRow (lane).identifier, barList[lane], Gesture::drag});

    rows.push_back ({"syncopation text", sliderTextBox (*knobList[2]), Gesture::drag});

    // An item other than the current one of each box: House for the genre, and so on.
    const int items[] = {3, 1, 3, 2, 3, 2};

    for (size_t b = 0; b < boxList.size(); ++b)
        rows.push_back ({"box " + juce::String ((int)b), boxList[b], Gesture::chooseItem, items[b]});

    for (const auto& row : rows)
    {
        ASSERT_TRUE (focusFrame()) << row.name;

        switch (row.gesture)
        {
            case Gesture::click:
                ASSERT_TRUE (clickAt (pointIn (*row.control))) << row.name;
                break;
            case Gesture::drag:
                ASSERT_TRUE (dragBetween (pointIn (*row.control, 0.3f), pointIn (*row.control, 0.9f))) << row.name;
                break;
            case Gesture::chooseItem:
                ASSERT_TRUE (chooseWithTheMouse (*dynamic_cast<juce::ComboBox*> (row.control), row.item)) << row.name;
                break;
        }

        ASSERT_TRUE (deliverMessagesPostedSoFar());

        if (row.gesture != Gesture::chooseItem)
        {
            ASSERT_TRUE (releases.lastReleased == row.control || row.control->isParentOf (releases.lastReleased))
                << row.name << ": the mouse missed the control";
        }

        expectHostKeysGoOnToTheFrame (row.name);
    }
}

TEST_P (EditorKeysFromOutside, ATypedValueGoesIntoAKnobOrABarAndTheKeysGoOnOnceItIsIn)
{
    // A knob's text box lies under it; a bar is its text box, and a click on it opens the text for typing.
    const struct
    {
        const char* parameter;
        juce::Slider* slider;
        juce::Component* clicked;
    } rows[] = {
        {ParameterIds::syncopation, knobs()[2], sliderTextBox (*knobs()[2])},
        {ParameterIds::kickProbability, probabilityBars()[0], probabilityBars()[0]},
    };

    for (const auto& row : rows)
    {
        auto& textBox = *sliderTextBox (*row.slider);
        ASSERT_TRUE (focusFrame()) << row.parameter;
        ASSERT_TRUE (clickAt (pointIn (*row.clicked))) << row.parameter;
        ASSERT_TRUE (deliverMessagesUntil (
            [&] {
                return textBox.getCurrentTextEditor() != nullptr &&
                       textBox.getCurrentTextEditor()->hasKeyboardFocus (false);
            }))
            << row.parameter << ": no text to type into";

        const unsigned long typed[] = {XK_3, XK_5, XK_Return};

        for (const auto keySym : typed)
            ASSERT_TRUE (input.tapKey (keySym));

        ASSERT_TRUE (deliverMessagesUntil ([&] { return textBox.getCurrentTextEditor() == nullptr; })) << row.parameter;
        EXPECT_FLOAT_EQ (parameterValue (row.parameter), 0.35f) << row.parameter;
        EXPECT_EQ (textBox.getText(), "35%") << row.parameter;

        expectHostKeysGoOnToTheFrame (juce::String (row.parameter) + " after typing");
    }
}

TEST_P (EditorKeysFromOutside, AnOpenListMovesWithTheArrowsAndChoosesWithReturn)
{
    const auto boxList = boxes();
    ASSERT_EQ (boxList.size(), 6u);

    for (size_t b = 0; b < boxList.size(); ++b)
    {
        auto& box = *boxList[b];
        const auto name = "box " + juce::String ((int)b);
        const auto current = box.getSelectedItemIndex();
        ASSERT_LT (current + 1, box.getNumItems()) << name;

        ASSERT_TRUE (focusFrame()) << name;
        ASSERT_TRUE (openListOf (box)) << name;

        // Off the list, so that the item under the pointer does not take the highlight back from the keys.
        const auto aside = editor->getScreenBounds().getBottomRight() - juce::Point<int> (10, 10);
        input.moveTo (aside.x, aside.y);

        // The play mode list has two items only.
        const auto keys = box.getNumItems() > 2 ? std::vector<unsigned long>{XK_Down, XK_Down, XK_Up, XK_Return}
                                                : std::vector<unsigned long>{XK_Down, XK_Return};

        for (const auto keySym : keys)
            ASSERT_TRUE (input.tapKey (keySym));

        ASSERT_TRUE (deliverMessagesUntil ([] { return openList() == nullptr; })) << name << ": Return chose nothing";
        ASSERT_TRUE (deliverMessagesPostedSoFar());
        EXPECT_EQ (box.getSelectedItemIndex(), current + 1) << name;

        expectHostKeysGoOnToTheFrame (name + " after its list closed");
    }
}

INSTANTIATE_TEST_SUITE_P (Frames, EditorKeysFromOutside,
                          testing::Values (Frame::standaloneWindow, Frame::pluginWrapper),
                          [] (const testing::TestParamInfo<Frame>& param)
                          { return param.param == Frame::standaloneWindow ? "StandaloneWindow" : "PluginWrapper"; });

INSTANTIATE_TEST_SUITE_P (Frames, EditorKeys, testing::Values (Frame::standaloneWindow, Frame::pluginWrapper),
                          [] (const testing::TestParamInfo<Frame>& param)
                          { return param.param == Frame::standaloneWindow ? "StandaloneWindow" : "PluginWrapper"; });
} // namespace
