#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korimbale
{

/** A viewport that tells whether the user is scrolling it and where its
    content moved. X11 reports no scroll phases: a user movement begins a
    scroll, and 0.2 s without one ends it. Moves made from code
    (`scrollFromCode`) report their offset but never begin a scroll. */
class TrackedViewport final : public juce::Viewport,
                              private juce::Timer
{
public:
    TrackedViewport()
    {
        // The arrangement's keys (the arrow nudges among them) belong to the
        // editor around it: a click on a lane or a clip header must not hand
        // them to the viewport, which would scroll with the arrows instead.
        setWantsKeyboardFocus (false);
    }

    std::function<void (bool scrolling)> onScrollPhase;
    std::function<void (juce::Point<int> previous, juce::Point<int> now)> onOffsetChanged;
    /** Each change of the shown area, its size too, in the content's coordinates. */
    std::function<void (juce::Rectangle<int> area)> onVisibleAreaChanged;
    /** Sees each wheel event first; true consumes it. */
    std::function<bool (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onWheel;

    void scrollFromCode (int x, int y)
    {
        const juce::ScopedValueSetter<bool> fromCode (movingFromCode, true);
        setViewPosition (x, y);
    }

    bool isUserScrolling() const noexcept { return scrolling; }

    void visibleAreaChanged (const juce::Rectangle<int>& area) override
    {
        if (onVisibleAreaChanged)
            onVisibleAreaChanged (area);
        const auto now = area.getPosition();
        if (now == last)
            return;
        const auto previous = std::exchange (last, now);
        if (! movingFromCode)
        {
            if (! scrolling)
            {
                scrolling = true;
                if (onScrollPhase)
                    onScrollPhase (true);
            }
            startTimer (200);
        }
        if (onOffsetChanged)
            onOffsetChanged (previous, now);
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        if (onWheel && onWheel (e, wheel))
            return;
        juce::Viewport::mouseWheelMove (e, wheel);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        scrolling = false;
        if (onScrollPhase)
            onScrollPhase (false);
    }

    juce::Point<int> last;
    bool movingFromCode = false, scrolling = false;
};

} // namespace korimbale
