// The fade handles of a selected clip and the menu of fade curve types that
// a right click on one opens.
#include "AudioClipView.h"

#include "../../../Utils/Log.h"
#include "../EditorStyle.h"

#include <cmath>

namespace korimbale
{

namespace
{
const TypeLog fadeLog ("FadeHandle: ");

// The pointer leads into the given vector and is good only until that changes. Null means no clip
// has the id, as when the clip is removed while its menu is open.
const AudioClip* clipWithId (const std::vector<AudioClip>& clips, const std::string& id)
{
    for (const auto& c : clips)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

FadeHandle::FadeHandle (AudioClipView& o, bool out) : owner (o),
                                                      fadeOut (out)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (fadeOut ? "Fade Out Handle" : "Fade In Handle");
    describe();
    // Keyboard focus only for UI tests, as the accessibility of the handles asks.
    setWantsKeyboardFocus (editor::isUITesting());
}

// Reads the fade stored in the clip, not the owner's temporary drag value, so a running drag does
// not show in the accessibility value.
void FadeHandle::describe()
{
    const auto& clip = owner.getClip();
    setComponentID ((fadeOut ? "clip.fadeOutHandle." : "clip.fadeInHandle.") + juce::String (clip.id));
    editor::setAccessibilityValue (*this, juce::String::formatted ("%.6f", fadeOut ? clip.fadeOut : clip.fadeIn));
}

// The place for the stored fade; the temporary value of a running drag plays no part.
double FadeHandle::restingX() const
{
    const auto& clip = owner.getClip();
    return clipview::fadeHandleX (fadeOut, fadeOut ? clip.fadeOut : clip.fadeIn, owner.bodyWidth(), (double) clip.duration);
}

// The diagonal falls for a fade out and rises for a fade in, y growing downwards. Its ends are
// fixed at 2 and 8, so it is centred only in a 10 x 10 handle.
void FadeHandle::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat();
    // A drag keeps the highlight even when the pointer leaves the handle.
    const bool highlighted = hovering || dragging;
    g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.9f : 0.7f));
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (box.reduced (0.5f), 2.0f, 1.0f);
    if (fadeOut)
        g.drawLine (2.0f, 2.0f, 8.0f, 8.0f, 1.5f);
    else
        g.drawLine (2.0f, 8.0f, 8.0f, 2.0f, 1.5f);
}

void FadeHandle::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void FadeHandle::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

// The translation is the whole distance since the press and belongs with initialFade, taken at
// that same moment. Passing only the latest step would lose the rest of the drag.
double FadeHandle::valueFor (double translation) const
{
    const auto& clip = owner.getClip();
    return clipview::fadeDragValue (fadeOut, initialFade, translation, owner.bodyWidth(), (double) clip.duration, fadeOut ? clip.fadeIn : clip.fadeOut);
}

// A popup click opens the curve menu; any other press starts a drag, unless the owner is already
// being moved or trimmed, so that two gestures do not edit the clip at once.
void FadeHandle::mouseDown (const juce::MouseEvent& e)
{
    const auto& clip = owner.getClip();
    if (e.mods.isPopupMenu())
    {
        // The curve types, and not the clip's own menu.
        auto menu = std::make_unique<FadeTypeMenu> (owner.editViewModel(), clip.id, fadeOut, getTopLevelComponent());
        // The call-out takes over the menu and deletes it. Without a parent component it expects
        // screen coordinates.
        juce::CallOutBox::launchAsynchronously (std::move (menu), getScreenBounds(), nullptr);
        return;
    }
    if (owner.isMovingByHeader() || owner.isTrimming())
        return;
    initialFade = fadeOut ? clip.fadeOut : clip.fadeIn;
    startX = restingX();
    dragOffset = 0.0;
    dragging = true;
    // A first step of distance zero, so the owner has a temporary fade from the press on, before
    // any movement.
    mouseDrag (e);
}

void FadeHandle::mouseDrag (const juce::MouseEvent& e)
{
    // A press that mouseDown() turned away never set dragging, so the moves after it are ignored
    // too.
    if (! dragging || e.mods.isPopupMenu())
        return;
    // JUCE gives both points relative to the handle where it is now, so their difference holds
    // even as the handle moves along.
    dragOffset = (double) (e.position.x - e.mouseDownPosition.x);
    const auto value = valueFor (dragOffset);
    (fadeOut ? owner.tempFadeOut : owner.tempFadeIn) = value;
    fadeLog (juce::String ("DRAG [") + (fadeOut ? "FADE OUT" : "FADE IN") + "] dragDelta=" + juce::String (dragOffset)
             + ", newFadeValue=" + juce::String (value));
    owner.fadeChanged();
}

// Ends the drag in a fixed order: work out the final value, drop the temporary one, then store the
// result in the view model.
void FadeHandle::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging || e.mods.isPopupMenu())
        return;
    dragging = false;
    const auto value = valueFor ((double) (e.position.x - e.mouseDownPosition.x));
    // A copy, because the owner's clip may be replaced while the setter below is still using the
    // id.
    const auto id = owner.getClip().id;
    auto& vm = owner.editViewModel();
    (fadeOut ? owner.tempFadeOut : owner.tempFadeIn).reset();
    owner.fadeChanged();
    // Last: the edit view model republishes the clip at once.
    if (fadeOut)
        vm.setClipFadeOut (id, value);
    else
        vm.setClipFadeIn (id, value);
}

//==============================================================================
FadeTypeMenu::FadeTypeMenu (EditViewModel& e, std::string id, bool out, juce::Component* w) : vm (e),
                                                                                              clipId (std::move (id)),
                                                                                              fadeOut (out),
                                                                                              window (w)
{
    setComponentID ("clip.fadeTypeMenu");
    setWantsKeyboardFocus (true);
    // 33 for the title, 1 for the separator and 56 for the buttons, which are 40 high with 8 above
    // and below.
    setSize (200, 33 + 1 + 56);
    connections += vm.clips.onChange ([this] (const auto&) { repaint(); });
}

// Looked up afresh on each call, so a changed type shows at the next repaint. The 0 for a missing
// clip matches none of the types 1 to 4, and no button is marked.
std::int64_t FadeTypeMenu::storedType() const
{
    if (const auto* c = clipWithId (vm.clips.get(), clipId))
        return fadeOut ? c->fadeOutType : c->fadeInType;
    return 0;
}

// Types count from 1. Type 1 spans x 8 to 48 and type 4 spans 140 to 180, with gaps of 4 between
// buttons. Painting, hovering and clicking all use this, so they agree.
juce::Rectangle<float> FadeTypeMenu::buttonArea (int type) const
{
    return { 8.0f + (float) (type - 1) * 44.0f, 34.0f + 8.0f, 40.0f, 40.0f };
}

// Draws 21 points, both ends included, inside a margin of 8. In a 40-pixel box the curve has 24
// pixels each way: a gain of 1 lies 8 below the top, a gain of 0 lies 32 below, and 0.25 lies 26
// below, for either direction.
juce::Path FadeTypeMenu::previewCurve (std::int64_t curveType, bool out, juce::Rectangle<float> box)
{
    juce::Path p;
    const auto w = box.getWidth(), h = box.getHeight();
    for (int j = 0; j <= 20; ++j)
    {
        const auto t = j / 20.0;
        const auto gain = (float) clipview::fadeGain (curveType, out, t);
        const auto x = box.getX() + 8.0f + (w - 16.0f) * (float) t;
        const auto y = box.getY() + (out ? 8.0f + (h - 16.0f) * (1.0f - gain) : (h - 8.0f) - (h - 16.0f) * gain);
        if (j == 0)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }
    return p;
}

void FadeTypeMenu::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::windowBackground);
    g.setColour (theme::colours::secondaryLabel);
    g.setFont (theme::font (13.0f));
    g.drawText ("Volume fade", juce::Rectangle<float> (12.0f, 8.0f, 176.0f, 17.0f), juce::Justification::centredLeft, false);
    g.setColour (theme::colours::separator);
    g.fillRect (0.0f, 33.0f, 200.0f, 1.0f);
    const auto stored = storedType();
    for (int type = 1; type <= 4; ++type)
    {
        const auto box = buttonArea (type);
        // The stored type wins over hovering, in the fill and in the frame.
        const bool selected = stored == type;
        if (selected)
            g.setColour (theme::colours::accent.withAlpha (0.3f));
        else
            g.setColour (hovered == type ? juce::Colours::grey.withAlpha (0.2f) : juce::Colours::transparentBlack);
        g.fillRoundedRectangle (box, 4.0f);
        if (selected || hovered == type)
        {
            g.setColour (selected ? theme::colours::accent : juce::Colours::grey.withAlpha (0.5f));
            g.drawRoundedRectangle (box.reduced (1.0f), 4.0f, 2.0f);
        }
        g.setColour (editor::colours::primaryText);
        g.strokePath (previewCurve (type, fadeOut, box), juce::PathStrokeType (2.0f));
    }
}

void FadeTypeMenu::mouseMove (const juce::MouseEvent& e)
{
    // 0 stands for no button, as in the gap at x = 50. The cursor and painting are touched only
    // when the button under the pointer changes, not on each move.
    int now = 0;
    for (int type = 1; type <= 4; ++type)
        if (buttonArea (type).contains (e.position))
            now = type;
    if (now != hovered)
    {
        hovered = now;
        setMouseCursor (now != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void FadeTypeMenu::mouseExit (const juce::MouseEvent&)
{
    hovered = 0;
    repaint();
}

// The place of the release decides, so a press dragged off the buttons chooses nothing.
void FadeTypeMenu::mouseUp (const juce::MouseEvent& e)
{
    for (int type = 1; type <= 4; ++type)
        if (buttonArea (type).contains (e.position))
        {
            // A choice made, the popover has done its work and closes, as a menu does.
            if (fadeOut)
                vm.setClipFadeOutType (clipId, type);
            else
                vm.setClipFadeInType (clipId, type);
            close();
            return;
        }
}

// When the menu is put into its call-out it may not be on screen yet and could not take the focus,
// so the grab waits for a later message. The safe pointer covers a menu closed before then.
void FadeTypeMenu::parentHierarchyChanged()
{
    // The keys come here first, so those it does not use can go on to the window.
    juce::Component::SafePointer<FadeTypeMenu> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr && self->isShowing())
            self->grabKeyboardFocus();
    });
}

// Dismissing only posts a message, so the menu still exists when this returns and callers may go
// on using its members.
void FadeTypeMenu::close()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

bool FadeTypeMenu::keyPressed (const juce::KeyPress& key)
{
    // Escape is the popover's own: it closes it.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        close();
        return true;
    }
    // Any other key closes it and reaches the window, once the popover no
    // longer holds the keyboard.
    close();
    // Captures copies and not the menu, which may be gone when this runs.
    juce::MessageManager::callAsync ([w = window, key] {
        if (w == nullptr)
            return;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // A focus already somewhere inside the window is kept, so the key reaches the component
        // that had it.
        if (focused == nullptr || ! w->isParentOf (focused))
            w->grabKeyboardFocus();
        if (auto* peer = w->getPeer())
            peer->handleKeyPress (key);
    });
    // Counts the key as used, or it would travel on from the menu as well as being sent again by
    // the queued call.
    return true;
}

} // namespace korimbale
