/*
 * Builds a track-header row from a controls column, a plug-in box and a routing section, and turns
 * clicks, drags and drops on it into calls on the two view models. Changes mostly travel in a
 * loop: a control fires a callback, a view model changes, and its notification makes the row or
 * the controls column read the track again, lay out and redraw. A row knows its track by list
 * index, so the lookup can give null or another track after the list changes. A height of 28 or
 * less counts as collapsed throughout.
 */
#include "TrackHeaderViews.h"

#include "../../Utils/ColorUtils.h"
#include "../../Utils/Reactive/NotificationCenter.h"
#include "ArrangementViews.h"
#include "EditorStyle.h"
#include "TrackHeaderStyle.h"
#include "../../Layout/Editor/ArrangementLayout.h"
#include "../../Layout/Editor/HeaderReadouts.h"

#include <algorithm>
#include <map>

namespace korimbale
{

namespace
{
// Normalises the text before parsing it as ARGB; a missing colour and one that can't be parsed
// both end in the fallback.
juce::Colour hexColour (const std::optional<std::string>& hex, juce::Colour fallback)
{
    if (hex)
        if (const auto argb = ColorUtils::argbFromColor (ColorUtils::normalizeHex (*hex)))
            return juce::Colour ((juce::uint32) *argb);
    return fallback;
}
} // namespace

//==============================================================================
class TrackControlButtons::Square final : public juce::Button
{
public:
    // Starts in the off state, with its accessibility value to match, until setOn() is told
    // otherwise.
    Square (const juce::String& id, const juce::String& title, juce::String letterText, juce::Colour onColour, const char* onText, const char* offText)
        : juce::Button (title),
          letter (std::move (letterText)),
          on (onColour),
          onValue (onText),
          offValue (offText)
    {
        setComponentID (id);
        setTitle (title);
        // A click must not flip the square by itself: it only asks for the change, and the state
        // shown follows when setFlags() brings the new flags.
        setClickingTogglesState (false);
        setWantsKeyboardFocus (editor::isUITesting());
        editor::setAccessibilityValue (*this, offValue);
    }

    void setOn (bool isOn)
    {
        // With a notification JUCE would treat this as a click and run onClick, so that merely
        // showing a flag would toggle the track again.
        setToggleState (isOn, juce::dontSendNotification);
        editor::setAccessibilityValue (*this, isOn ? onValue : offValue);
        repaint();
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const bool isOn = getToggleState();
        const auto area = getLocalBounds().toFloat();
        // Hovering brightens a square only while it is off; a lit one keeps its full colour.
        g.setColour (isOn ? on : editor::colours::controlBackground.brighter (highlighted ? 0.15f : 0.0f));
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (isOn ? juce::Colours::white : editor::colours::primaryText);
        // The arm square is built with an empty letter and gets a dot of 7 points in the centre
        // instead.
        if (letter.isEmpty())
            g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (area.getCentre()));
        else
        {
            g.setFont (theme::font (9.0f, theme::Weight::medium));
            g.drawText (letter, area, juce::Justification::centred, false);
        }
    }

private:
    juce::String letter;
    juce::Colour on;
    juce::String onValue, offValue;
};

TrackControlButtons::TrackControlButtons (std::int64_t id, Layout l, int size, int space) : layout (l),
                                                                                            frameSize (size),
                                                                                            spacing (space)
{
    const auto suffix = "." + juce::String (id);
    // The order arm, mute, solo is fixed: the accessors, setFlags() and the layout address the
    // squares by these indices.
    buttons[0] = std::make_unique<Square> ("track.armButton" + suffix, "Arm", "", juce::Colours::red, "armed", "unarmed");
    buttons[1] = std::make_unique<Square> ("track.muteButton" + suffix, "Mute", "M", juce::Colours::orange, "muted", "unmuted");
    buttons[2] = std::make_unique<Square> ("track.soloButton" + suffix, "Solo", "S", juce::Colours::yellow, "soloed", "unsoloed");
    // The callback is tested at click time, so an owner can set it after construction, and a click
    // without one does nothing.
    buttons[0]->onClick = [this] {
        if (onArmToggle)
            onArmToggle();
    };
    buttons[1]->onClick = [this] {
        if (onMuteToggle)
            onMuteToggle();
    };
    buttons[2]->onClick = [this] {
        if (onSoloToggle)
            onSoloToggle();
    };
    for (auto& b : buttons)
        addAndMakeVisible (*b);
}

// Defined here, where Square is a complete type, because the unique pointers to it can't be
// destroyed where it is only declared.
TrackControlButtons::~TrackControlButtons() = default;

juce::Button& TrackControlButtons::arm() noexcept { return *buttons[0]; }
juce::Button& TrackControlButtons::mute() noexcept { return *buttons[1]; }
juce::Button& TrackControlButtons::solo() noexcept { return *buttons[2]; }

void TrackControlButtons::setFlags (bool armed, bool muted, bool soloed)
{
    buttons[0]->setOn (armed);
    buttons[1]->setOn (muted);
    buttons[2]->setOn (soloed);
}

void TrackControlButtons::resized()
{
    for (int i = 0; i < 3; ++i)
    {
        // With the default size 16 and spacing 4 the squares start at 0, 20 and 40, so the row
        // needs 56 points. Across the other axis they are centred: in a row 20 high they sit at y
        // = 2.
        const auto offset = i * (frameSize + spacing);
        if (layout == Layout::horizontal)
            buttons[(std::size_t) i]->setBounds (offset, (getHeight() - frameSize) / 2, frameSize, frameSize);
        else
            buttons[(std::size_t) i]->setBounds ((getWidth() - frameSize) / 2, offset, frameSize, frameSize);
    }
}

//==============================================================================
TrackSidebarMeterView::TrackSidebarMeterView (EditViewModel&, std::int64_t id, bool master, bool mono, MixerViewModel* mixer)
    : engineTrackId (id),
      isMaster (master),
      isMono (mono)
{
    setComponentID ("track.meter." + juce::String (id));
    // Clicks pass through to the controls column behind, so a tap or right click on the meter
    // still works on the row.
    setInterceptsMouseClicks (false, false);
    // Without a mixer there is no subscription, and the levels stay at their initial zero.
    if (mixer == nullptr)
        return;
    demand = std::make_unique<MeterDemand> (*this, *mixer);
    // The mixer polls and smooths the levels; the meter only shows them.
    connections += mixer->meterUpdateTriggerSubject.connect ([this, mixer, key = std::to_string (id)] (std::int64_t) {
        // The master's levels come from the store's snapshot, the other tracks' from a lookup by
        // the engine id as text, which is made once when connecting.
        if (isMaster)
        {
            const auto s = mixer->meterStore.getSnapshot();
            showLevels ({ s.masterLeft, s.masterRight, s.masterLeftPeakHold, s.masterRightPeakHold });
            return;
        }
        const auto l = mixer->meterStore.levelsOf (key);
        // The order is left, right, left peak, right peak. A mono track repeats its left values:
        // 0.5, 0.1, 0.7, 0.2 becomes 0.5, 0.5, 0.7, 0.7, so a stray right level neither shows nor
        // causes a repaint.
        showLevels ({ l[0], isMono ? l[0] : l[1], l[2], isMono ? l[2] : l[3] });
    });
}

TrackSidebarMeterView::~TrackSidebarMeterView() = default;

void TrackSidebarMeterView::showLevels (std::array<float, 4> shown)
{
    // Clamping comes before the comparison, so a level that moves from 1.2 to 1.5 counts as
    // unchanged at 1.0 and costs no repaint. The mixer's updates can arrive often, and a silent
    // track should draw nothing.
    for (auto& v : shown)
        v = std::clamp (v, 0.0f, 1.0f);
    if (shown == levels())
        return;
    left = shown[0];
    right = shown[1];
    leftPeak = shown[2];
    rightPeak = shown[3];
    editor::setAccessibilityValue (*this, juce::String (left, 3) + " " + juce::String (right, 3));
    repaint();
}

void TrackSidebarMeterView::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.0f, 3.0f);
    const auto bar = [&] (float x, float level, float peak) {
        const auto column = juce::Rectangle<float> (x, area.getY(), 6.0f, area.getHeight());
        g.setColour (editor::colours::controlBackground);
        g.fillRoundedRectangle (column, 1.0f);
        g.setColour (editor::colours::meterGreen);
        const auto h = column.getHeight() * std::clamp (level, 0.0f, 1.0f);
        g.fillRoundedRectangle (column.withTop (column.getBottom() - h), 1.0f);
        // The peak line is left out at zero, and also where the bar already reaches it.
        if (peak > 0.0f && peak > level)
            g.fillRect (column.getX(), column.getBottom() - column.getHeight() * peak, 6.0f, 1.0f);
    };
    bar (0.0f, left, leftPeak);
    // The second bar starts at 7, after 6 points of bar and a gap of 1, which makes the 13 points
    // resized() reserves for two channels.
    if (! isMono)
        bar (7.0f, right, rightPeak);
}

//==============================================================================
class TrackSidebarControlsView::CollapseToggle final : public juce::Button
{
public:
    CollapseToggle() : juce::Button ("Collapse Track") {}
    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const auto area = getLocalBounds().toFloat().reduced (2.0f);
        g.setColour (juce::Colours::black.withAlpha (highlighted ? 0.9f : 0.7f));
        g.drawEllipse (area, 1.2f);
        juce::Path triangle;
        const auto c = area.getCentre();
        // The toggle state means collapsed: the triangle then points right, otherwise down.
        if (getToggleState())
            triangle.addTriangle (c.x - 2.0f, c.y - 3.0f, c.x - 2.0f, c.y + 3.0f, c.x + 3.0f, c.y);
        else
            triangle.addTriangle (c.x - 3.0f, c.y - 2.0f, c.x + 3.0f, c.y - 2.0f, c.x, c.y + 3.0f);
        g.fillPath (triangle);
    }
};

//==============================================================================
TrackSidebarControlsView::TrackSidebarControlsView (EditViewModel& e, TrackHeaderViewModel& h, std::int64_t index)
    : vm (e),
      header (h),
      trackIndex (index)
{
    collapseToggle = std::make_unique<CollapseToggle>();
    styleFlatButton (laneMode);
    collapseToggle->onClick = [this] {
        const auto id = engineTrackId;
        // Expanding goes to 100, not back to an earlier height: a track at 60 collapses to 28 and
        // opens again at 100. The limit of 28 is also tested in isCollapsed() and in
        // TrackSidebarItem::refresh(), so change them together.
        vm.setTrackHeight (id, vm.getTrackHeight (id) <= 28.0 ? 100.0 : 28.0);
    };
    laneMode.onClick = [this] { showLaneModeMenu(); };
    laneMode.setConnectedEdges (0);
    nameField.setFont (theme::font (10.0f, theme::Weight::medium));
    nameField.setTextToShowWhenEmpty ("Track Name", juce::Colours::white.withAlpha (0.4f));
    nameField.addListener (this);
    // A caret blinks on a timer of its own even while its field is hidden:
    // a session of thousands of tracks kept the message thread busy with them.
    nameField.setCaretVisible (false);
    // Added hidden: paint() draws the name, and the field appears only while renaming.
    addChildComponent (nameField);
    addAndMakeVisible (*collapseToggle);
    addAndMakeVisible (laneMode);
    const auto refreshOn = [this] (const auto&) { refresh(); };
    connections += header.onTrackChanged (trackIndex, [this] { refresh(); });
    connections += vm.trackHeights.onChange (refreshOn);
    connections += vm.liveTrackHeightOverrides.onChange (refreshOn);
    connections += vm.trackViewModes.onChange (refreshOn);
    connections += vm.trackPluginAutomation.onChange (refreshOn);
    // A scan is only worth making once the plug-in list has been loaded.
    connections += vm.automationChangeTrigger.onChange ([this] (const auto&) {
        if (lists != nullptr && ! lists->plugins.empty())
            lists->scanForParametersWithAutomation();
    });
    // The reload waits 100 ms, and by then the row may have been deleted, hence the safe pointer.
    // The lists are looked up when the delay ends, so the reload goes to those of the track shown
    // at that time.
    connections += header.onPluginsChanged ([this] (std::int64_t trigger) {
        juce::Component::SafePointer<TrackSidebarControlsView> self (this);
        juce::Timer::callAfterDelay (100, [self, trigger] {
            if (self == nullptr || self->lists == nullptr)
                return;
            self->lists->loadPlugins();
            // The list is loaded after each notice, but the parameter scan is skipped when the
            // last one was for the same trigger value.
            if (self->lastScannedPluginTrigger != trigger)
            {
                self->lastScannedPluginTrigger = trigger;
                self->lists->scanForParametersWithAutomation();
            }
        });
    });
    // Needed at construction: this first call creates the buttons, the meter and the lists once
    // the track is found.
    refresh();
}

TrackSidebarControlsView::~TrackSidebarControlsView() { nameField.removeListener (this); }

const Track* TrackSidebarControlsView::track() const { return header.trackAt (trackIndex); }

bool TrackSidebarControlsView::isCollapsed() const { return vm.getTrackHeight (engineTrackId) <= 28.0; }

// The first match wins: an automated plug-in parameter, then a view mode other than waveform, then
// the default for the track type. A MIDI track whose stored mode is waveform therefore reads
// "MIDI".
juce::String TrackSidebarControlsView::displayedModeName() const
{
    const auto* t = track();
    if (const auto target = vm.trackPluginAutomation->find (engineTrackId); target != vm.trackPluginAutomation->end() && target->second)
        return target->second->parameterName;
    if (const auto mode = vm.trackViewModes->find (engineTrackId); mode != vm.trackViewModes->end() && mode->second != TrackViewMode::waveform)
        return juce::String (std::string (toText (mode->second)));
    return t != nullptr && t->type == TrackType::midi ? "MIDI" : "Waveform";
}

// Runs on each change the column listens to, so the costly part, making the child views, is kept
// for when the index leads to another track. The rest only updates what is shown. Without a track
// the column stays as it was.
void TrackSidebarControlsView::refresh()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    // The buttons, meter and lists are bound to one engine id when they are made, so a new id at
    // this index means making them again rather than updating them.
    if (engineTrackId != t->engineTrackId)
    {
        engineTrackId = t->engineTrackId;
        const auto id = juce::String (engineTrackId);
        setComponentID ("track.sidebarControls." + id);
        collapseToggle->setComponentID ("track.collapseToggle." + id);
        nameField.setComponentID ("track.nameField." + id);
        buttons = std::make_unique<TrackControlButtons> (engineTrackId);
        addAndMakeVisible (*buttons);
        buttons->onArmToggle = [this] {
            // The toggle can republish the track list, which may rebuild this row.
            juce::Component::SafePointer<TrackSidebarControlsView> alive (this);
            header.toggleArm (engineTrackId);
            if (alive != nullptr)
                refresh();
        };
        buttons->onMuteToggle = [this] {
            // The toggle can republish the track list, which may rebuild this row.
            juce::Component::SafePointer<TrackSidebarControlsView> alive (this);
            header.toggleMute (engineTrackId);
            if (alive != nullptr)
                refresh();
        };
        buttons->onSoloToggle = [this] {
            // The toggle can republish the track list, which may rebuild this row.
            juce::Component::SafePointer<TrackSidebarControlsView> alive (this);
            header.toggleSolo (engineTrackId);
            if (alive != nullptr)
                refresh();
        };
        meter = std::make_unique<TrackSidebarMeterView> (vm, engineTrackId, t->type == TrackType::master, t->channelCount == 1, header.mixer());
        addAndMakeVisible (*meter);
        lists = std::make_unique<LaneModeLists> (vm, engineTrackId);
        // The flags, name and colour are the track's strip's: one state with the mixer.
        shownStrip.reset();
        // The old strip is dropped before this subscription, or the new track would show its
        // predecessor's name, colour and flags until its own state came in. The master is observed
        // under the mixer's id for it, not under its engine id.
        stripState = header.observeStrip (t->type == TrackType::master ? TrackHeaderViewModel::masterId : engineTrackId,
                                          [this] (const StripState& s) { showStrip (s); });
    }
    // The track's own flags fill in only until a strip state has arrived; from then on showStrip()
    // sets them, and an older track record must not override it.
    if (! shownStrip)
        buttons->setFlags (t->isArmed, t->isMuted, t->isSoloed);
    const bool collapsed = isCollapsed();
    // Sent silently, because a notification would run onClick and change the track height from
    // inside a refresh.
    collapseToggle->setToggleState (collapsed, juce::dontSendNotification);
    collapseToggle->setTooltip (collapsed ? "Expand track" : "Collapse track");
    collapseToggle->setTitle (collapsed ? "Expand Track" : "Collapse Track");
    editor::setAccessibilityValue (*collapseToggle, collapsed ? "collapsed" : "expanded");
    laneMode.setButtonText (displayedModeName());
    laneMode.setComponentID ("track.laneMode." + juce::String (engineTrackId));
    // The master has neither the arm, mute and solo row nor a lane mode, and a collapsed row has
    // room for the name alone.
    const bool rows = t->type != TrackType::master && ! collapsed;
    buttons->setVisible (rows);
    laneMode.setVisible (rows);
    // Called directly, as JUCE calls it only when the size changes, while collapsing or a newly
    // made meter needs a layout at the same size too.
    resized();
    repaint();
}

void TrackSidebarControlsView::showStrip (const StripState& s)
{
    // Must be worked out before the new state overwrites the old one. Flags are left out of the
    // test because the squares repaint themselves; only the name and the colour are drawn by this
    // view.
    const bool repaintNeeded = ! shownStrip || shownStrip->name != s.name || shownStrip->colour != s.colour;
    shownStrip = s;
    if (buttons != nullptr)
        buttons->setFlags (s.armed, s.muted, s.soloed);
    if (repaintNeeded)
        repaint();
}

// The strip's name goes first, as it is shared with the mixer; an empty one falls back to the
// track's, and no track gives an empty text.
juce::String TrackSidebarControlsView::shownName() const
{
    if (shownStrip && ! shownStrip->name.empty())
        return juce::String::fromUTF8 (shownStrip->name.c_str());
    const auto* t = track();
    return t != nullptr ? juce::String::fromUTF8 (t->name.c_str()) : juce::String();
}

// At 140 wide the strip takes 0 to 16 and the rows start at 22. A stereo meter takes 15 points on
// the right and a gap 6 more, so the rows end at 119; with a mono meter they end at 126. At a
// height of 100 the name lies at 4 to 24, the buttons at 26 to 46 and the lane mode at 48 to 68.
void TrackSidebarControlsView::resized()
{
    auto area = getLocalBounds();
    auto strip = area.removeFromLeft (16);
    collapseToggle->setBounds (strip.getX(), 4, 16, 16);
    area.removeFromLeft (6);
    if (meter != nullptr)
    {
        const auto* t = track();
        // One bar of 6, or two with a gap of 1; the 2 points added below are the margin at the
        // right edge.
        const int width = t != nullptr && t->channelCount == 1 ? 6 : 13;
        meter->setBounds (area.removeFromRight (width + 2).withTrimmedRight (2));
    }
    area.removeFromRight (6);
    auto rows = area.reduced (0, 4);
    // A collapsed row centres the single name line; at a height of 28 it lies at 4 to 24, as in an
    // expanded row.
    if (isCollapsed())
        rows = rows.withSizeKeepingCentre (rows.getWidth(), 20);
    const auto nameRow = rows.removeFromTop (20);
    nameField.setBounds (nameRow);
    rows.removeFromTop (2);
    const auto buttonRow = rows.removeFromTop (20);
    if (buttons != nullptr)
        buttons->setBounds (buttonRow);
    rows.removeFromTop (2);
    laneMode.setBounds (rows.removeFromTop (20));
}

void TrackSidebarControlsView::paint (juce::Graphics& g)
{
    const auto* t = track();
    if (t == nullptr)
        return;
    // The strip's colour goes before the track's own, in the same order as the name; with neither,
    // the accent colour is used.
    const auto colour = shownStrip && ! shownStrip->colour.empty() ? std::optional<std::string> (shownStrip->colour) : t->color;
    g.setColour (hexColour (colour, editor::colours::accent));
    g.fillRect (0, 0, 16, getHeight());
    // The text is left out while the name field is open, or it would be drawn beneath it. The
    // rectangle repeats the name row of resized(), so the text and the field start on the same
    // line; change both together.
    if (! renaming)
    {
        auto area = getLocalBounds().withTrimmedLeft (22).withTrimmedRight (22).reduced (0, 4);
        if (isCollapsed())
            area = area.withSizeKeepingCentre (area.getWidth(), 20);
        g.setColour (editor::colours::primaryText);
        g.setFont (theme::font (10.0f, theme::Weight::medium));
        g.drawText (shownName(), area.removeFromTop (20), juce::Justification::centredLeft, true);
    }
}

// The arrow lies on top of the lane-mode button, so it has to be drawn after the children; paint()
// would leave it underneath.
void TrackSidebarControlsView::paintOverChildren (juce::Graphics& g)
{
    if (laneMode.isVisible())
        theme::drawSymbol (g, "chevron.down", laneMode.getBounds().removeFromRight (14).toFloat(), 10.0f, theme::colours::secondaryLabel);
}

void TrackSidebarControlsView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    // The colour strip is 16 wide. The collapse toggle covers part of it and takes its own clicks.
    if (e.x < 16)
        showPalette();
    else if (onContextMenu)
        onContextMenu();
}

void TrackSidebarControlsView::mouseUp (const juce::MouseEvent& e)
{
    // A release counts as a tap only after a single click that moved less than 3 points, so
    // neither the end of a drag nor the second click of a double-click selects the row again.
    if (! e.mods.isPopupMenu() && e.getNumberOfClicks() == 1 && e.getDistanceFromDragStart() < 3 && onTap)
        onTap (e.mods);
}

void TrackSidebarControlsView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only the name line, right of the colour strip, starts a rename; double-clicks lower down do
    // nothing here.
    if (e.x > 16 && e.y < 28)
        beginRename();
}

void TrackSidebarControlsView::beginRename()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    // Set before the field appears, as it both stops paint() from drawing the name and lets
    // commitRename() act.
    renaming = true;
    nameField.setText (shownName(), false);
    nameField.setCaretVisible (true);
    nameField.setVisible (true);
    nameField.grabKeyboardFocus();
    nameField.selectAll();
    repaint();
}

void TrackSidebarControlsView::commitRename()
{
    // Return hides the field, which takes its focus away and calls this again. Clearing the flag
    // on the first call makes the second one return, so one edit renames once.
    if (! std::exchange (renaming, false))
        return;
    header.rename (engineTrackId, nameField.getText().toStdString());
    nameField.setVisible (false);
    nameField.setCaretVisible (false);
    repaint();
}

//==============================================================================
/** The strip along a row's bottom edge that resizes the lane: over the
    sections, so the drag reaches it wherever the controls lie. */
class TrackSidebarItem::ResizeEdge final : public juce::Component
{
public:
    explicit ResizeEdge (TrackSidebarItem& r) : row (r)
    {
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        setRepaintsOnMouseActivity (false);
    }
    static constexpr int height = 6;
    // Pressing already starts the resize with a distance of 0, which records the height that later
    // distances are added to.
    void mouseDown (const juce::MouseEvent&) override { row.resizeDragged (0.0, false); }
    void mouseDrag (const juce::MouseEvent& e) override { row.resizeDragged (e.getDistanceFromDragStartY(), false); }
    void mouseUp (const juce::MouseEvent& e) override { row.resizeDragged (e.getDistanceFromDragStartY(), true); }

private:
    TrackSidebarItem& row;
};

TrackSidebarItem::~TrackSidebarItem() = default;

TrackSidebarItem::TrackSidebarItem (EditViewModel& e, TrackHeaderViewModel& h, std::int64_t index)
    : vm (e),
      header (h),
      trackIndex (index),
      controls (e, h, index),
      pluginSlots (e, h, index),
      io (e, h, index)
{
    controls.onTap = [this] (const juce::ModifierKeys& mods) { handleTap (mods); };
    // The sections take their own clicks; a right click anywhere on the row
    // (but the colour strip) brings the row's menu.
    controls.onContextMenu = [this] { showContextMenu(); };
    io.onContextMenu = [this] { showContextMenu(); };
    addAndMakeVisible (controls);
    addAndMakeVisible (pluginSlots);
    addAndMakeVisible (io);
    resizeEdge = std::make_unique<ResizeEdge> (*this);
    // Stays hidden until refresh() finds a track other than the master.
    addChildComponent (*resizeEdge);
    // A scroll step drew every row's buttons, boxes and texts again: the row
    // keeps what it drew (only a part that changes, as the meter, is drawn
    // again), and being opaque its copy is a plain one and the column under
    // it is not filled first.
    setOpaque (true);
    setBufferedToImage (true);
    const auto refreshOn = [this] (const auto&) { refresh(); };
    // A selection change draws again only the rows whose own state it changed.
    connections += vm.selectedTrackIndices.onChange ([this] (const auto&) {
        if (isSelected() != shownSelected)
            refresh();
    });
    connections += vm.showTrackIO.onChange (refreshOn);
    connections += vm.showPluginSlots.onChange (refreshOn);
    connections += header.onTrackChanged (trackIndex, [this] { refresh(); });
    connections += vm.trackHeights.onChange (refreshOn);
    refresh();
}

const Track* TrackSidebarItem::track() const { return header.trackAt (trackIndex); }

bool TrackSidebarItem::isSelected() const { return vm.selectedTrackIndices->count (trackIndex) > 0; }

void TrackSidebarItem::refresh()
{
    // Recorded here for the selection listener's comparison; without it the listener would refresh
    // at the wrong times.
    shownSelected = isSelected();
    if (const auto* t = track())
    {
        setComponentID ("track.sidebar." + juce::String (t->engineTrackId));
        editor::setAccessibilityValue (*this, isSelected() ? "selected" : "unselected");
        io.setCollapsed (vm.getTrackHeight (t->engineTrackId) <= 28.0);
        pluginSlots.setCollapsed (vm.getTrackHeight (t->engineTrackId) <= 28.0);
        resizeEdge->setComponentID ("track.resizeHandle." + juce::String (t->engineTrackId));
        resizeEdge->setVisible (t->type != TrackType::master);
    }
    io.setVisible (vm.showTrackIO.get());
    // The plug-in box needs a track as well as its panel being switched on, while the routing
    // section follows its switch alone.
    pluginSlots.setVisible (vm.showPluginSlots.get() && track() != nullptr);
    // Must follow the visibility changes, since the layout places only the visible sections.
    resized();
    repaint();
}

void TrackSidebarItem::resized()
{
    auto area = getLocalBounds();
    controls.setBounds (area.removeFromLeft (140));
    area.removeFromLeft (2);
    // Under the column's captions: "Plugins" at 142, "I/O" at 244 whether
    // or not the plug-in box shows.
    if (pluginSlots.isVisible())
        pluginSlots.setBounds (area.withWidth (100));
    area.setLeft (244);
    if (io.isVisible())
        io.setBounds (area.withWidth (std::min (100, area.getWidth())));
    resizeEdge->setBounds (getLocalBounds().removeFromBottom (ResizeEdge::height));
    // The edge overlaps the bottom 6 points of the sections and gets the mouse there only while it
    // lies in front of them. The false keeps it from taking the keyboard focus.
    resizeEdge->toFront (false);
}

void TrackSidebarItem::alphaChanged()
{
    // The translucent copy of a dragged row shows the rows under it.
    setOpaque (getAlpha() >= 1.0f);
}

void TrackSidebarItem::paint (juce::Graphics& g)
{
    // The pinned master row covers the rows scrolling under it; any other
    // row shows the column's background.
    if (const auto* t = track(); t != nullptr && t->type == TrackType::master)
        g.fillAll (editor::colours::controlBackground);
    else if (isOpaque())
        g.fillAll (arrangementColours::background);
    // The selected row differs only by a slightly lighter grey behind its visible sections.
    const auto background = juce::Colour::greyLevel (isSelected() ? 0.22f : 0.18f);
    g.setColour (background);
    g.fillRoundedRectangle (controls.getBounds().toFloat(), 2.0f);
    if (pluginSlots.isVisible())
        g.fillRoundedRectangle (pluginSlots.getBounds().toFloat(), 2.0f);
    if (io.isVisible())
        g.fillRoundedRectangle (io.getBounds().toFloat(), 2.0f);
}

// The cursor time is passed on unchanged; a tap affects only the track part. Shift sets the last
// argument to true. A plain tap on the only selected row passes no track at all. With rows 1 and 2
// selected, a tap on 1 takes the last branch, because two are selected.
void TrackSidebarItem::handleTap (const juce::ModifierKeys& mods)
{
    const auto* t = track();
    if (t == nullptr)
        return;
    const auto time = vm.cursorTime.get();
    if (mods.isShiftDown())
        vm.setCursor (time, std::to_string (trackIndex), trackIndex, true);
    else if (isSelected() && vm.selectedTrackIndices->size() == 1)
        vm.setCursor (time, std::nullopt, std::nullopt, false);
    else
        vm.setCursor (time, std::to_string (trackIndex), trackIndex, false);
}

void TrackSidebarItem::mouseDown (const juce::MouseEvent& e)
{
    const auto* t = track();
    if (t == nullptr)
        return;
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }
}

// Shared by press, drag and release of the edge. The height is always the starting one plus the
// whole distance, then clamped: from 100, a drag of 30 down asks for 130. Adding to the current
// height instead would count earlier movement twice.
void TrackSidebarItem::resizeDragged (double dy, bool ended)
{
    const auto* t = track();
    if (t == nullptr || t->type == TrackType::master)
        return;
    const auto id = t->engineTrackId;
    if (! resizing)
    {
        resizing = true;
        resizeStartHeight = vm.getTrackHeight (id);
    }
    const auto height = arrangement::clampTrackHeight (resizeStartHeight + dy);
    if (! ended)
    {
        // During the drag only the live override changes; the stored height is set once, on
        // release.
        vm.setLiveTrackHeightOverride (id, height);
        return;
    }
    resizing = false;
    // Storing comes before clearing the override, so that the final height is in place when the
    // override goes. A plain click on the edge ends here too, with a distance of 0.
    vm.setTrackHeight (id, height);
    vm.clearLiveTrackHeightOverride (id);
}

bool TrackSidebarItem::isInterestedInDragSource (const SourceDetails& details)
{
    // A description without a type gives an empty text, which doesn't match, so other drags are
    // turned away.
    return details.description.getProperty ("type", {}).toString() == pluginDragType;
}

void TrackSidebarItem::itemDropped (const SourceDetails& details)
{
    const auto* t = track();
    if (t == nullptr)
        return;
    // Only the first plug-in of a drop counts.
    auto payload = details.description.getProperty ("payload", {});
    if (payload.isArray() && payload.size() > 0)
        payload = payload[0];
    // The payload may be text or an object; an object is written out as JSON so that one decoder
    // serves both.
    const auto text = payload.isString() ? payload.toString() : juce::JSON::toString (payload, true);
    // A payload that doesn't decode adds nothing. As with the strip state, the master is addressed
    // by the mixer's id for it.
    if (const auto item = PluginDragItem::decode (text.toStdString()))
        header.addPlugin (t->type == TrackType::master ? TrackHeaderViewModel::masterId : t->engineTrackId, *item);
}

} // namespace korimbale
