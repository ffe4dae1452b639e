#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** Scrolls its content vertically, laid out at its own width (never
    sideways), with a thin scroller over the trailing edge that stays
    invisible until the pointer comes over the view in the focused window:
    it fades in over 0.2 s and out over 0.3 s when the pointer leaves. The
    content's own height is the scrolled height. */
class MinimalScrollView final : public juce::Component, private juce::ScrollBar::Listener
{
public:
    explicit MinimalScrollView (juce::Component& content);
    ~MinimalScrollView() override;

    /** The content's height changed: the scroll range follows (the offset is kept where it can be). */
    void contentHeightChanged();
    int scrollOffset() const noexcept { return offset; }
    void scrollTo (int y);
    juce::ScrollBar& scroller() noexcept { return bar; }

    static constexpr int fadeInMs = 200, fadeOutMs = 300;

    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void fadeTo (float alpha, int milliseconds);
    bool inFocusedWindow() const;

    juce::Component& content;
    juce::ScrollBar bar { true };
    int offset = 0;
    float shownAlpha = 0.0f;
};

} // namespace korimbale
