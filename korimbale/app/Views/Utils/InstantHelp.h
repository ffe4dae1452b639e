#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** Where a tooltip of `size` goes for an anchor (both in screen
    coordinates, y down): centred 6 points below the anchor, above it when
    it would leave the visible area at the bottom, and kept 6 points inside
    the visible area at the sides (the right edge wins when it is too wide). */
juce::Point<int> instantTooltipPosition (juce::Rectangle<int> anchor, juce::Point<int> size, juce::Rectangle<int> visibleArea);

/** The one tooltip window of the program: shown next to an anchor, hidden
    by any click, key press or wheel anywhere, when a popup menu opens (it
    never lies over one), when a modal component comes over the component it
    tells of, and when the program goes to the background. */
class InstantTooltipPanelController final : private juce::MouseListener,
                                            private juce::KeyListener,
                                            private juce::Timer
{
public:
    static InstantTooltipPanelController& shared();
    ~InstantTooltipPanelController() override;

    /** `of`: the component the text tells of, when there is one; the tooltip
        goes once a modal component (a menu, an alert) comes over it. */
    void show (const juce::String& text, juce::Rectangle<int> anchorOnScreen, juce::Component* keyWindow, juce::Component* of = nullptr);
    void hide();
    bool isShowing() const;
    juce::String shownText() const;

private:
    InstantTooltipPanelController() = default;
    void mouseDown (const juce::MouseEvent&) override { hide(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { hide(); }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void timerCallback() override;

    class Bubble;
    std::unique_ptr<Bubble> bubble;
    juce::Component::SafePointer<juce::Component> watchedWindow, subject;
    bool listening = false;
};

/** Gives a component a help text that shows after a short hover
    (0.05 s by default). A press ends the hover: the text shows again only
    once the pointer has left and come back, and never while a modal
    component (a menu the press opened) is over the component. Lives as
    long as the component it decorates. */
class InstantHelp final : private juce::MouseListener,
                          private juce::ComponentListener
{
public:
    InstantHelp (juce::Component& decorated, juce::String text, double showDelaySeconds = 0.05);
    ~InstantHelp() override;

    void setText (juce::String newText) { text = std::move (newText); }
    const juce::String& getText() const noexcept { return text; }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void stopHover();
    void showNow();

    juce::Component& component;
    juce::String text;
    double delay;
    bool hovering = false;
    bool shown = false;
    std::shared_ptr<bool> pending;
};

} // namespace korimbale
