#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korimbale
{

/** A button drawn by a function, titled for the probe. A click does not
    leave the keyboard with it, so Return afterwards does not press it again. */
class PaintedButton final : public juce::Button
{
public:
    using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>, bool highlighted, bool down)>;

    PaintedButton (const juce::String& id, const juce::String& title, Painter p) : juce::Button (title),
                                                                                   painter (std::move (p))
    {
        setComponentID (id);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override { painter (g, getLocalBounds().toFloat(), highlighted, down); }

private:
    Painter painter;
};

} // namespace korimbale
