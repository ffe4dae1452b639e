#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korimbale
{

/** A scroll area whose owner sees every wheel and trackpad scroll over it
    first and decides whether the area scrolls: the handler answers true
    when it took the event. Points are in the area's own coordinates
    (JUCE's, y growing downwards). Clicks are untouched. */
class ScrollWheelMonitorView : public juce::Viewport
{
public:
    using Handler = std::function<bool (const juce::MouseEvent&, const juce::MouseWheelDetails&, juce::Point<float>)>;

    explicit ScrollWheelMonitorView (const juce::String& componentName = {}) : juce::Viewport (componentName) {}

    Handler onScrollWheel;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        const auto point = e.getEventRelativeTo (this).position;
        if (onScrollWheel && getLocalBounds().toFloat().contains (point) && onScrollWheel (e, wheel, point))
            return;
        juce::Viewport::mouseWheelMove (e, wheel);
    }
};

} // namespace korimbale
