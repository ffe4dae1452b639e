#pragma once

#include "ArrangementViews.h"

namespace korimbale
{

/** The edit cursor's line over the lanes it concerns, inside the lane
    content (it scrolls with the lanes). Display only. */
class CursorView final : public juce::Component
{
public:
    explicit CursorView (ArrangementContext& context);
    void paint (juce::Graphics& g) override;
    /** Places the line from the current state (the parent is the lane content). */
    void update();

private:
    ArrangementContext& context;
    ConnectionBag connections;
};

/** The cursor's triangle in the ruler, which stays put while the lanes
    scroll: it follows the horizontal offset. Display only. */
class CursorMarkerView final : public juce::Component
{
public:
    explicit CursorMarkerView (ArrangementContext& context);
    void paint (juce::Graphics& g) override;

private:
    ArrangementContext& context;
    ConnectionBag connections;
};

} // namespace korimbale
