#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <vector>

namespace juce
{
inline void PrintTo (const Colour& colour, std::ostream* os)
{
    *os << "0x" << colour.toDisplayString (true).toLowerCase();
}

template<typename ValueType> void PrintTo (const Rectangle<ValueType>& r, std::ostream* os)
{
    *os << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", " << r.getHeight() << ")";
}
} // namespace juce

//==============================================================================
/** One filled shape as it reached the renderer, with the colour it was filled in. */
struct DrawnShape
{
    enum class Kind
    {
        rect,
        path
    };

    Kind kind;
    juce::Colour colour;
    juce::Rectangle<float> bounds;
    juce::Path path; // empty for rectangles
};

/** One glyph as it reached the renderer: its number in its typeface, where its outline lies, the origin it was
    drawn at (on the baseline) and its colour. Spaces are never drawn, so they never appear. */
struct DrawnGlyph
{
    int glyph;
    juce::Colour colour;
    juce::Rectangle<float> bounds;
    juce::Point<float> origin;

    bool operator== (const DrawnGlyph& other) const
    {
        return glyph == other.glyph && colour == other.colour && bounds == other.bounds && origin == other.origin;
    }
};

/**
    A software renderer that also records every rectangle and path it fills, so that tests can check what a paint
    routine asked for (positions, sizes, colours) rather than guess it from anti-aliased pixels. Text arrives as
    glyphs, which are recorded apart from the shapes.
*/
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& target)
        : juce::LowLevelGraphicsSoftwareRenderer (target)
    {
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        record (DrawnShape::Kind::rect, r.toFloat(), {});
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        record (DrawnShape::Kind::rect, r, {});
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        auto transformed = path;
        transformed.applyTransform (transform);
        record (DrawnShape::Kind::path, transformed.getBounds(), transformed);
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        // Placed as the renderer places it: the outline at the font's size, then the glyph's and the context's
        // transforms.
        const auto& font = stack->font;
        const auto placement = stack->transform.getTransformWith (
            juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                .followedBy (transform));

        juce::Path outline;

        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph (glyphNumber, outline);

        outline.applyTransform (placement);
        glyphs.push_back ({glyphNumber, stack->fillType.colour, outline.getBounds(),
                           juce::Point<float>().transformedBy (stack->transform.getTransformWith (transform))});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<DrawnShape> shapes;
    std::vector<DrawnGlyph> glyphs;

private:
    void record (DrawnShape::Kind kind, juce::Rectangle<float> bounds, const juce::Path& path)
    {
        shapes.push_back ({kind, stack->fillType.colour, bounds, path});
    }
};

/** Paints `paintFunction` into a transparent ARGB image through a recording context, and gives back what the
    context recorded in `member`. */
template<typename Recorded, typename PaintFunction>
Recorded recordInto (int width, int height, PaintFunction&& paintFunction, Recorded RecordingContext::*member)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
    RecordingContext context (image);
    juce::Graphics g (context);
    paintFunction (g);
    return context.*member;
}

/** The shapes that `paintFunction` draws, in drawing order. */
template<typename PaintFunction>
std::vector<DrawnShape> recordPainting (int width, int height, PaintFunction&& paintFunction)
{
    return recordInto (width, height, std::forward<PaintFunction> (paintFunction), &RecordingContext::shapes);
}

/** The glyphs that `paintFunction` draws, in drawing order. */
template<typename PaintFunction>
std::vector<DrawnGlyph> recordGlyphs (int width, int height, PaintFunction&& paintFunction)
{
    return recordInto (width, height, std::forward<PaintFunction> (paintFunction), &RecordingContext::glyphs);
}

/** The glyph numbers that `font` draws for `text`, one per character, spaces left out as the renderer leaves them
    out. */
inline std::vector<int> glyphsOf (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    font.getGlyphPositions (text, numbers, offsets);

    std::vector<int> drawn;

    for (int i = 0; i < text.length(); ++i)
        if (!juce::CharacterFunctions::isWhitespace (text[i]))
            drawn.push_back (numbers[i]);

    return drawn;
}

inline std::vector<int> glyphNumbers (const std::vector<DrawnGlyph>& glyphs)
{
    std::vector<int> numbers;

    for (const auto& glyph : glyphs)
        numbers.push_back (glyph.glyph);

    return numbers;
}

//==============================================================================
// The framework's own message-queue step (its Linux plug-in message thread declares it the same way).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Delivers the message loop's messages, as the framework's loop would, until `condition` holds. Every timer posts
    messages, so each step returns soon. False when it still does not hold after `limit`: that bounds a failing
    test, and is no time that a passing one waits. */
template<typename Condition>
bool deliverMessagesUntil (Condition&& condition, juce::RelativeTime limit = juce::RelativeTime::seconds (120.0))
{
    const auto giveUp = juce::Time::getCurrentTime() + limit;

    while (!condition())
    {
        if (juce::Time::getCurrentTime() > giveUp)
            return false;

        juce::dispatchNextMessageOnSystemQueue (false);
    }

    return true;
}

/** Delivers every message posted before this call, and those that they post in turn only as far as the queue's
    order takes them. False when they are not through after `limit`. */
inline bool deliverMessagesPostedSoFar (juce::RelativeTime limit = juce::RelativeTime::seconds (120.0))
{
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { reached->store (true); });
    return deliverMessagesUntil ([&] { return reached->load(); }, limit);
}

//==============================================================================
/** A mouse event on `component` at `position`, for a press that started at `downPosition`. */
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> downPosition, int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             numberOfClicks, position != downPosition);
}

// Buttons keep their mouse handlers protected; the framework calls them through Component, and so do the tests.
inline void sendMouseDown (juce::Component& c, const juce::MouseEvent& e)
{
    c.mouseDown (e);
}
inline void sendMouseDrag (juce::Component& c, const juce::MouseEvent& e)
{
    c.mouseDrag (e);
}
inline void sendMouseUp (juce::Component& c, const juce::MouseEvent& e)
{
    c.mouseUp (e);
}
inline void sendDoubleClick (juce::Component& c, const juce::MouseEvent& e)
{
    c.mouseDoubleClick (e);
}

/** A press and release in the middle of a button, delivered synchronously as the framework would. */
inline void clickButton (juce::Button& button)
{
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    sendMouseDown (button, mouseEventOn (button, centre, centre));
    sendMouseUp (button, mouseEventOn (button, centre, centre));
}
