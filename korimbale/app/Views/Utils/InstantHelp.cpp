/*
 * Shows a small text bubble beside a component while the pointer rests on it. Each InstantHelp
 * follows the hover over one component and, after its delay, hands its text to the shared
 * controller, which owns the one bubble. While the bubble shows, the controller listens to the
 * mouse everywhere, to the keys of the component's top-level window and to a timer, and hide()
 * takes all of that down again.
 */
#include "InstantHelp.h"

#include "Theme.h"

namespace korimbale
{

// With a visible area of 1920 x 1080 from the origin and a size of 80 x 30, an anchor at (100, 50)
// of 40 x 20 gives x = 120 - 40 = 80 and y = 70 + 6 = 76. The same anchor at y = 1050 would end at
// 1106, past 1080, so the tooltip goes above, at 1050 - 6 - 30 = 1014.
juce::Point<int> instantTooltipPosition (juce::Rectangle<int> anchor, juce::Point<int> size, juce::Rectangle<int> visible)
{
    int x = anchor.getCentreX() - size.x / 2;
    int y = anchor.getBottom() + 6;
    if (y + size.y > visible.getBottom())
        y = anchor.getY() - 6 - size.y;
    x = std::max (x, visible.getX() + 6);
    // Comes after the left limit so that the right one wins: a tooltip 2000 wide in an area from 0
    // to 1920 starts at -86.
    x = std::min (x, visible.getRight() - size.x - 6);
    return { x, y };
}

class InstantTooltipPanelController::Bubble final : public juce::Component
{
public:
    Bubble()
    {
        setComponentID ("instantHelp.tooltip");
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
        setAlwaysOnTop (true);
    }

    void setText (const juce::String& t)
    {
        text = t;
        setTitle (t);
        // Must be the font paint() uses, or the measured width does not fit the drawn text. A text
        // 50.3 wide gives 51 + 32 = 83; paint() takes 6 and then 10 off each side, which leaves 51
        // for the text.
        const auto font = theme::font (11.0f);
        // The bubble is padded 10 x 6 inside and sits 6 points inside its window.
        setSize ((int) std::ceil (font.getStringWidthFloat (text)) + 20 + 12, (int) std::ceil (font.getHeight()) + 12 + 12);
        // A new text of the same size would not cause a repaint through setSize().
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        const auto bubble = getLocalBounds().toFloat().reduced (6.0f);
        g.setColour (theme::colours::controlBackground);
        g.fillRoundedRectangle (bubble, 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawRoundedRectangle (bubble.reduced (0.5f), 8.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (theme::font (11.0f));
        g.drawText (text, bubble.reduced (10.0f, 6.0f), juce::Justification::centred, false);
    }

    juce::String text;
};

InstantTooltipPanelController& InstantTooltipPanelController::shared()
{
    static InstantTooltipPanelController controller;
    return controller;
}

InstantTooltipPanelController::~InstantTooltipPanelController()
{
    hide();
}

void InstantTooltipPanelController::show (const juce::String& text, juce::Rectangle<int> anchor, juce::Component* keyWindow, juce::Component* of)
{
    subject = of;
    if (bubble == nullptr)
        bubble = std::make_unique<Bubble>();
    bubble->setText (text);
    // Stands in when no display is found for the anchor: large enough that the limits seldom
    // matter.
    auto visible = juce::Rectangle<int> (0, 0, 1 << 16, 1 << 16);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (anchor))
        visible = display->userArea;
    // Needs the size that setText() has just computed.
    bubble->setTopLeftPosition (instantTooltipPosition (anchor, { bubble->getWidth(), bubble->getHeight() }, visible));
    if (! bubble->isOnDesktop())
        bubble->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                              | juce::ComponentPeer::windowIgnoresKeyPresses);
    bubble->setVisible (true);
    bubble->toFront (false);

    // show() can run again with no hide() in between, so the flag keeps one registration to one
    // removal.
    if (! listening)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        listening = true;
    }
    // Let go of the former window first: the new anchor may be in another one, and hide() only
    // knows the latest.
    if (watchedWindow != nullptr)
        watchedWindow->removeKeyListener (this);
    watchedWindow = keyWindow;
    if (watchedWindow != nullptr)
        watchedWindow->addKeyListener (this);
    startTimer (100);
}

// May be called at any time and repeatedly, as each step checks whether there is something to
// undo. The bubble is only made invisible and is kept for the next show().
void InstantTooltipPanelController::hide()
{
    stopTimer();
    subject = nullptr;
    if (bubble != nullptr)
        bubble->setVisible (false);
    if (listening)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        listening = false;
    }
    if (watchedWindow != nullptr)
        watchedWindow->removeKeyListener (this);
    watchedWindow = nullptr;
}

bool InstantTooltipPanelController::isShowing() const
{
    return bubble != nullptr && bubble->isVisible();
}

juce::String InstantTooltipPanelController::shownText() const
{
    return isShowing() ? bubble->text : juce::String();
}

bool InstantTooltipPanelController::keyPressed (const juce::KeyPress&, juce::Component*)
{
    hide();
    // Not consumed, so the key still does what it would have done without a tooltip.
    return false;
}

void InstantTooltipPanelController::timerCallback()
{
    // Another program took the foreground: no tooltip lingers over it; nor
    // over a menu or an alert that came over what it tells of.
    if (! juce::Process::isForegroundProcess() || (subject != nullptr && subject->isCurrentlyBlockedByAnotherModalComponent()))
        hide();
}

InstantHelp::InstantHelp (juce::Component& decorated, juce::String helpText, double showDelaySeconds)
    : component (decorated),
      text (std::move (helpText)),
      delay (showDelaySeconds)
{
    // `true` also brings the events of nested children, which is why entering and leaving are
    // checked below.
    component.addMouseListener (this, true);
    component.addComponentListener (this);
}

InstantHelp::~InstantHelp()
{
    component.removeMouseListener (this);
    component.removeComponentListener (this);
    stopHover();
}

void InstantHelp::mouseEnter (const juce::MouseEvent&)
{
    // Passing from one child to another must not start the delay again.
    if (hovering)
        return;
    hovering = true;
    // `pending` is the only lasting owner of the token, so resetting it calls off the delayed
    // show. The destructor does so through stopHover(), and the lambda therefore never uses `this`
    // after the object is gone. The default delay of 0.05 s becomes 50 ms, and a delay of zero
    // still waits 1 ms.
    pending = std::make_shared<bool> (true);
    std::weak_ptr<bool> token = pending;
    juce::Timer::callAfterDelay (juce::jmax (1, juce::roundToInt (delay * 1000.0)), [this, token] {
        if (auto alive = token.lock(); alive != nullptr && *alive)
            showNow();
    });
}

void InstantHelp::mouseExit (const juce::MouseEvent& e)
{
    // Moving between the decorated component's own children is no leaving.
    if (component.getLocalBounds().contains (e.getEventRelativeTo (&component).getPosition()))
        return;
    stopHover();
}

void InstantHelp::mouseDown (const juce::MouseEvent&)
{
    // The press is what the hover led to: a show still on its way (the
    // pointer came and pressed at once) would come over what it opens.
    pending.reset();
    // `hovering` stays true, so mouseEnter() starts nothing new until the hover has really ended.
    shown = false;
    InstantTooltipPanelController::shared().hide();
}

// Only a hover has anything to stop; asking whether the component shows
// costs a round trip to the X server, and a large session's headers join
// the window by the hundred.
void InstantHelp::componentParentHierarchyChanged (juce::Component&)
{
    if (hovering && ! component.isShowing())
        stopHover();
}

void InstantHelp::componentVisibilityChanged (juce::Component&)
{
    if (hovering && ! component.isShowing())
        stopHover();
}

void InstantHelp::stopHover()
{
    hovering = false;
    pending.reset();
    // A hover that never got as far as showing its text leaves the shared bubble alone.
    if (shown)
        InstantTooltipPanelController::shared().hide();
    shown = false;
}

void InstantHelp::showNow()
{
    pending.reset();
    // Asked only now because the text, the hover and the windows may all have changed during the
    // delay.
    if (! hovering || text.isEmpty() || ! component.isShowing() || component.isCurrentlyBlockedByAnotherModalComponent())
        return;
    shown = true;
    InstantTooltipPanelController::shared().show (text, component.getScreenBounds(), component.getTopLevelComponent(), &component);
}

} // namespace korimbale
