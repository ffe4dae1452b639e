// The routing box of a track header: input, output, volume and pan.
#include "TrackHeaderViews.h"

#include "EditorStyle.h"
#include "TrackHeaderStyle.h"
#include "../../Layout/Editor/HeaderReadouts.h"

#include <algorithm>

namespace korimbale
{

// The handlers are connected before the first load, which fills in the ids, the button texts and
// the strip subscription.
TrackSidebarIOView::TrackSidebarIOView (EditViewModel& e, TrackHeaderViewModel& h, std::int64_t index) : vm (e),
                                                                                                         header (h),
                                                                                                         trackIndex (index)
{
    styleFlatButton (inputMenu);
    styleFlatButton (outputMenu);
    inputMenu.onClick = [this] { showInputMenu(); };
    outputMenu.onClick = [this] { showOutputMenu(); };
    addAndMakeVisible (inputMenu);
    addAndMakeVisible (outputMenu);
    connections += header.onTrackChanged (trackIndex, [this] {
        const auto* t = track();
        // The button's component id records which track was loaded last. A mismatch means that
        // another track now sits at this index and everything must be loaded again; otherwise a
        // repaint is enough.
        if (t != nullptr && inputMenu.getComponentID() != "track.io.inputMenu." + juce::String (t->engineTrackId))
            loadIOData();
        repaint();
    });
    deviceChanges = NotificationCenter::shared().addObserver ("audioDeviceChanged", [this] (const Notification&) { loadIOData(); });
    loadIOData();
}

const Track* TrackSidebarIOView::track() const { return header.trackAt (trackIndex); }

void TrackSidebarIOView::setCollapsed (bool c)
{
    // Stores the new state and compares the old one in a single step, so layout and painting
    // follow only a real change.
    if (std::exchange (collapsed, c) != c)
    {
        resized();
        repaint();
    }
}

// Brings the view in line with the track at its index, and may be called repeatedly: the strip
// subscription is replaced only when the strip differs, while the routing is read each time.
void TrackSidebarIOView::loadIOData()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    setComponentID ("track.io." + juce::String (t->engineTrackId));
    inputMenu.setComponentID ("track.io.inputMenu." + juce::String (t->engineTrackId));
    outputMenu.setComponentID ("track.io.outputMenu." + juce::String (t->engineTrackId));
    // The master's strip is observed under its own fixed id instead of the track's engine id.
    const auto id = t->type == TrackType::master ? TrackHeaderViewModel::masterId : t->engineTrackId;
    if (id != observedId)
    {
        // The levels and the routing are the track's strip's: one state with the mixer.
        observedId = id;
        // Drops the levels of the previous strip. With nothing held, the first report from the new
        // one counts as a routing change.
        shownStrip.reset();
        stripState = header.observeStrip (id, [this] (const StripState& s) {
            // Level changes arrive here as well, for instance during a drag. They need just a
            // repaint, so the routing is read again only when input or output differ.
            const bool routingChanged = ! shownStrip || shownStrip->input != s.input || shownStrip->output != s.output;
            shownStrip = s;
            if (routingChanged)
                showRouting();
            repaint();
        });
    }
    showRouting();
}

// The names come from the header, not from the strip state. The master shows no routing of its
// own, so both names stay empty for it.
void TrackSidebarIOView::showRouting()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    currentInput = t->type == TrackType::master ? std::string() : header.currentInput (t->engineTrackId);
    currentOutput = t->type == TrackType::master ? std::string() : header.currentOutput (t->engineTrackId);
    inputMenu.setButtonText (currentInput.empty() ? "No Input" : juce::String (currentInput));
    outputMenu.setButtonText (currentOutput.empty() ? "No Output" : juce::String (currentOutput));
    editor::setAccessibilityValue (inputMenu, currentInput.empty() ? "No Input" : juce::String (currentInput));
    editor::setAccessibilityValue (outputMenu, currentOutput.empty() ? "No Output" : juce::String (currentOutput));
    // A chosen routing (a disconnected output included) in the primary colour, none in the secondary.
    for (auto [menu, empty] : { std::pair { &inputMenu, currentInput.empty() }, std::pair { &outputMenu, currentOutput.empty() } })
        menu->setColour (juce::TextButton::textColourOffId, empty ? theme::colours::secondaryLabel : editor::colours::primaryText);
}

// Expanded, the row sits below the two menus: 20 + 2 + 20 plus a gap of 2 makes the 44. Its top is
// then at y = 50, or at y = 6 when collapsed, where it takes the place of the hidden menus.
juce::Rectangle<int> TrackSidebarIOView::volumeRow() const
{
    auto area = getLocalBounds().reduced (4, 6);
    if (! collapsed)
        area.removeFromTop (44);
    return area.removeFromTop (20);
}

// One row height of 20 and a gap of 2 below the volume. It is computed even when collapsed, so
// callers must check that state themselves.
juce::Rectangle<int> TrackSidebarIOView::panRow() const { return volumeRow().translated (0, 22); }

// Matches the areas in which mouseDown starts a drag; keep the two in step.
bool TrackSidebarIOView::takesDragAt (juce::Point<int> local) const
{
    return track() != nullptr && (volumeRow().contains (local) || (! collapsed && panRow().contains (local)));
}

void TrackSidebarIOView::resized()
{
    auto area = getLocalBounds().reduced (4, 6);
    inputMenu.setVisible (! collapsed);
    outputMenu.setVisible (! collapsed);
    inputMenu.setBounds (area.removeFromTop (20));
    area.removeFromTop (2);
    outputMenu.setBounds (area.removeFromTop (20));
}

void TrackSidebarIOView::paint (juce::Graphics& g)
{
    const auto* t = track();
    if (t == nullptr)
        return;
    g.setFont (theme::font (10.0f, theme::Weight::medium));
    const auto row = [&] (juce::Rectangle<int> r, const char* name, const juce::String& value) {
        r = r.reduced (3, 2);
        g.setColour (theme::colours::secondaryLabel);
        g.drawText (name, r, juce::Justification::centredLeft);
        g.setColour (editor::colours::meterGreen);
        g.drawText (value, r, juce::Justification::centredRight);
    };
    const auto volume = juce::String (HeaderReadouts::volumeText (shownVolume()));
    const auto pan = juce::String::fromUTF8 (HeaderReadouts::panText (shownPan()).c_str());
    row (volumeRow(), "vol", volume);
    if (! collapsed)
        row (panRow(), "pan", pan);
    // The readouts as shown, for the UI tests to read.
    setComponentID ("track.io." + juce::String (t->engineTrackId));
    editor::setAccessibilityValue (*this, volume + " | " + pan);
}

// Starts a volume or pan drag that mouseUp ends. Dropping any earlier drag first means that a
// context-menu click, or a press outside the rows, leaves mouseUp nothing to end.
void TrackSidebarIOView::mouseDown (const juce::MouseEvent& e)
{
    const auto* t = track();
    drag = Drag::none;
    if (t == nullptr)
        return;
    if (e.mods.isPopupMenu())
    {
        if (onContextMenu)
            onContextMenu();
        return;
    }
    if (volumeRow().contains (e.getPosition()))
    {
        drag = Drag::volume;
        // Drags are worked out from this value and the whole distance since the press, so rounding
        // does not add up from event to event.
        dragStartValue = shownVolume();
        header.beginVolumeDrag (observedId);
    }
    else if (! collapsed && panRow().contains (e.getPosition()))
    {
        drag = Drag::pan;
        dragStartValue = shownPan();
        header.beginPanDrag (observedId);
    }
}

// The observed strip comes first, then the track's own value until a strip state has arrived, and
// the default position if there is no track.
float TrackSidebarIOView::shownVolume() const
{
    if (shownStrip)
        return shownStrip->volume;
    const auto* t = track();
    return t != nullptr ? t->volume : defaultFaderPosition;
}

float TrackSidebarIOView::shownPan() const
{
    if (shownStrip)
        return shownStrip->pan;
    const auto* t = track();
    return t != nullptr ? t->pan : 0.0f;
}

void TrackSidebarIOView::mouseDrag (const juce::MouseEvent& e)
{
    // A press without movement sets nothing, which leaves the value alone for a plain click or an
    // Alt-click.
    const auto* t = track();
    if (t == nullptr || e.getDistanceFromDragStart() == 0)
        return;
    if (drag == Drag::volume)
        header.setVolume (observedId, HeaderReadouts::draggedVolume (dragStartValue, e.getMouseDownY(), e.y));
    else if (drag == Drag::pan)
        header.setPan (observedId, HeaderReadouts::draggedPan (dragStartValue, e.getMouseDownX(), e.x));
}

void TrackSidebarIOView::mouseUp (const juce::MouseEvent& e)
{
    const auto* t = track();
    // Takes the drag and clears it at once, so it cannot be ended twice.
    const auto which = std::exchange (drag, Drag::none);
    if (t != nullptr && e.getDistanceFromDragStart() == 0 && e.mods.isAltDown())
    {
        // Alt-click: the default level or the centre, on the track's strip.
        if (which == Drag::volume)
            header.resetVolume (observedId);
        else if (which == Drag::pan)
            header.resetPan (observedId);
    }
    // Reached after a reset too, which therefore falls between the begin and end of the drag. The
    // drag is ended even if the track has gone since the press.
    if (which == Drag::volume)
        header.endVolumeDrag (observedId);
    else if (which == Drag::pan)
        header.endPanDrag (observedId);
}

} // namespace korimbale
