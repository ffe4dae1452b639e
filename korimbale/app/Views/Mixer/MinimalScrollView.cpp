#include "MinimalScrollView.h"

namespace korimbale
{

MinimalScrollView::MinimalScrollView (juce::Component& c) : content (c)
{
    addAndMakeVisible (content);
    bar.setAutoHide (false);
    bar.setAlpha (0.0f);
    bar.addListener (this);
    addAndMakeVisible (bar);
    // Over the content's children too: entering a slot is entering the view.
    content.addMouseListener (this, true);
}

MinimalScrollView::~MinimalScrollView()
{
    content.removeMouseListener (this);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&bar, false);
    bar.removeListener (this);
}

void MinimalScrollView::resized()
{
    content.setBounds (0, -offset, getWidth(), content.getHeight());
    bar.setBounds (getWidth() - 6, 0, 6, getHeight());
    contentHeightChanged();
}

void MinimalScrollView::contentHeightChanged()
{
    const int total = content.getHeight();
    // Nothing to scroll, no scroller.
    bar.setVisible (total > getHeight());
    bar.setRangeLimits (0.0, (double) std::max (total, getHeight()), juce::dontSendNotification);
    bar.setCurrentRange ((double) offset, (double) getHeight(), juce::dontSendNotification);
    scrollTo (offset);
}

void MinimalScrollView::scrollTo (int y)
{
    offset = juce::jlimit (0, std::max (0, content.getHeight() - getHeight()), y);
    content.setTopLeftPosition (0, -offset);
    bar.setCurrentRangeStart ((double) offset, juce::dontSendNotification);
}

void MinimalScrollView::scrollBarMoved (juce::ScrollBar*, double start) { scrollTo (juce::roundToInt (start)); }

void MinimalScrollView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Once: the content's listener hears the wheel as well as this view, to which it is passed on.
    if (e.eventComponent != this)
        return;
    if (content.getHeight() <= getHeight())
    {
        // Nothing to scroll here: the wheel is the page's.
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
        return;
    }
    scrollTo (offset - juce::roundToInt (wheel.deltaY * 60.0f));
}

bool MinimalScrollView::inFocusedWindow() const
{
    auto* peer = getPeer();
    return peer != nullptr && peer->isFocused();
}

void MinimalScrollView::fadeTo (float alpha, int milliseconds)
{
    if (alpha == shownAlpha)
        return;
    shownAlpha = alpha;
    juce::Desktop::getInstance().getAnimator().animateComponent (&bar, bar.getBounds(), alpha, milliseconds, false, 1.0, 1.0);
}

void MinimalScrollView::mouseEnter (const juce::MouseEvent&)
{
    if (inFocusedWindow())
        fadeTo (1.0f, fadeInMs);
}

void MinimalScrollView::mouseExit (const juce::MouseEvent&)
{
    // Leaving a slot for the gap beside it is not leaving the view.
    if (! isMouseOver (true))
        fadeTo (0.0f, fadeOutMs);
}

} // namespace korimbale
