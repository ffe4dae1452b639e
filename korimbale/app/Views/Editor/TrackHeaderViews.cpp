#include "TrackHeaderViews.h"

#include "../../Utils/ColorUtils.h"
#include "../../Utils/Reactive/NotificationCenter.h"
#include "EditorStyle.h"
#include "../../Layout/Editor/ArrangementLayout.h"
#include "../../Layout/Editor/HeaderReadouts.h"

#include <algorithm>
#include <map>

namespace korimbale
{

namespace
{
juce::Colour hexColour (const std::optional<std::string>& hex, juce::Colour fallback)
{
    if (hex)
        if (const auto argb = ColorUtils::argbFromColor (ColorUtils::normalizeHex (*hex)))
            return juce::Colour ((juce::uint32) *argb);
    return fallback;
}

void styleFlatButton (juce::TextButton& b, float fontSize = 10.0f)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    b.setColour (juce::TextButton::textColourOffId, editor::colours::primaryText);
    b.setColour (juce::TextButton::textColourOnId, editor::colours::primaryText);
    b.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    juce::ignoreUnused (fontSize);
}
} // namespace

//==============================================================================
class TrackControlButtons::Square final : public juce::Button
{
public:
    Square (const juce::String& id, const juce::String& title, juce::String letterText, juce::Colour onColour, const char* onText, const char* offText)
        : juce::Button (title),
          letter (std::move (letterText)),
          on (onColour),
          onValue (onText),
          offValue (offText)
    {
        setComponentID (id);
        setTitle (title);
        setClickingTogglesState (false);
        setWantsKeyboardFocus (editor::isUITesting());
        editor::setAccessibilityValue (*this, offValue);
    }

    void setOn (bool isOn)
    {
        setToggleState (isOn, juce::dontSendNotification);
        editor::setAccessibilityValue (*this, isOn ? onValue : offValue);
        repaint();
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const bool isOn = getToggleState();
        const auto area = getLocalBounds().toFloat();
        g.setColour (isOn ? on : editor::colours::controlBackground.brighter (highlighted ? 0.15f : 0.0f));
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (isOn ? juce::Colours::white : editor::colours::primaryText);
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
    buttons[0] = std::make_unique<Square> ("track.armButton" + suffix, "Arm", "", juce::Colours::red, "armed", "unarmed");
    buttons[1] = std::make_unique<Square> ("track.muteButton" + suffix, "Mute", "M", juce::Colours::orange, "muted", "unmuted");
    buttons[2] = std::make_unique<Square> ("track.soloButton" + suffix, "Solo", "S", juce::Colours::yellow, "soloed", "unsoloed");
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
    setInterceptsMouseClicks (false, false);
    if (mixer == nullptr)
        return;
    demand = std::make_unique<MeterDemand> (*this, *mixer);
    // The mixer polls and smooths the levels; the meter only shows them.
    connections += mixer->meterUpdateTriggerSubject.connect ([this, mixer, key = std::to_string (id)] (std::int64_t) {
        if (isMaster)
        {
            const auto s = mixer->meterStore.getSnapshot();
            showLevels ({ s.masterLeft, s.masterRight, s.masterLeftPeakHold, s.masterRightPeakHold });
            return;
        }
        const auto l = mixer->meterStore.levelsOf (key);
        showLevels ({ l[0], isMono ? l[0] : l[1], l[2], isMono ? l[2] : l[3] });
    });
}

TrackSidebarMeterView::~TrackSidebarMeterView() = default;

void TrackSidebarMeterView::showLevels (std::array<float, 4> shown)
{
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
        if (peak > 0.0f && peak > level)
            g.fillRect (column.getX(), column.getBottom() - column.getHeight() * peak, 6.0f, 1.0f);
    };
    bar (0.0f, left, leftPeak);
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
        vm.setTrackHeight (id, vm.getTrackHeight (id) <= 28.0 ? 100.0 : 28.0);
    };
    laneMode.onClick = [this] { showLaneModeMenu(); };
    laneMode.setConnectedEdges (0);
    nameField.setFont (theme::font (10.0f, theme::Weight::medium));
    nameField.setTextToShowWhenEmpty ("Track Name", juce::Colours::white.withAlpha (0.4f));
    nameField.addListener (this);
    addChildComponent (nameField);
    addAndMakeVisible (*collapseToggle);
    addAndMakeVisible (laneMode);
    const auto refreshOn = [this] (const auto&) { refresh(); };
    connections += header.onTrackChanged (trackIndex, [this] { refresh(); });
    connections += vm.trackHeights.onChange (refreshOn);
    connections += vm.liveTrackHeightOverrides.onChange (refreshOn);
    connections += vm.trackViewModes.onChange (refreshOn);
    connections += vm.trackPluginAutomation.onChange (refreshOn);
    connections += vm.automationChangeTrigger.onChange ([this] (const auto&) {
        if (lists != nullptr && ! lists->plugins.empty())
            lists->scanForParametersWithAutomation();
    });
    connections += header.onPluginsChanged ([this] (std::int64_t trigger) {
        juce::Component::SafePointer<TrackSidebarControlsView> self (this);
        juce::Timer::callAfterDelay (100, [self, trigger] {
            if (self == nullptr || self->lists == nullptr)
                return;
            self->lists->loadPlugins();
            if (self->lastScannedPluginTrigger != trigger)
            {
                self->lastScannedPluginTrigger = trigger;
                self->lists->scanForParametersWithAutomation();
            }
        });
    });
    refresh();
}

TrackSidebarControlsView::~TrackSidebarControlsView() { nameField.removeListener (this); }

const Track* TrackSidebarControlsView::track() const { return header.trackAt (trackIndex); }

bool TrackSidebarControlsView::isCollapsed() const { return vm.getTrackHeight (engineTrackId) <= 28.0; }

juce::String TrackSidebarControlsView::displayedModeName() const
{
    const auto* t = track();
    if (const auto target = vm.trackPluginAutomation->find (engineTrackId); target != vm.trackPluginAutomation->end() && target->second)
        return target->second->parameterName;
    if (const auto mode = vm.trackViewModes->find (engineTrackId); mode != vm.trackViewModes->end() && mode->second != TrackViewMode::waveform)
        return juce::String (std::string (toText (mode->second)));
    return t != nullptr && t->type == TrackType::midi ? "MIDI" : "Waveform";
}

void TrackSidebarControlsView::refresh()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    if (engineTrackId != t->engineTrackId)
    {
        engineTrackId = t->engineTrackId;
        const auto id = juce::String (engineTrackId);
        setComponentID ("track.sidebarControls." + id);
        collapseToggle->setComponentID ("track.collapseToggle." + id);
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
    }
    const auto flags = header.flags (engineTrackId);
    buttons->setFlags (flags ? flags->armed : t->isArmed, flags ? flags->muted : t->isMuted, flags ? flags->soloed : t->isSoloed);
    const bool collapsed = isCollapsed();
    collapseToggle->setToggleState (collapsed, juce::dontSendNotification);
    collapseToggle->setTooltip (collapsed ? "Expand track" : "Collapse track");
    collapseToggle->setTitle (collapsed ? "Expand Track" : "Collapse Track");
    editor::setAccessibilityValue (*collapseToggle, collapsed ? "collapsed" : "expanded");
    laneMode.setButtonText (displayedModeName());
    laneMode.setComponentID ("track.laneMode." + juce::String (engineTrackId));
    const bool rows = t->type != TrackType::master && ! collapsed;
    buttons->setVisible (rows);
    laneMode.setVisible (rows);
    resized();
    repaint();
}

void TrackSidebarControlsView::resized()
{
    auto area = getLocalBounds();
    auto strip = area.removeFromLeft (16);
    collapseToggle->setBounds (strip.getX(), 4, 16, 16);
    area.removeFromLeft (6);
    if (meter != nullptr)
    {
        const auto* t = track();
        const int width = t != nullptr && t->channelCount == 1 ? 6 : 13;
        meter->setBounds (area.removeFromRight (width + 2).withTrimmedRight (2));
    }
    area.removeFromRight (6);
    auto rows = area.reduced (0, 4);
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
    g.setColour (hexColour (t->color, editor::colours::accent));
    g.fillRect (0, 0, 16, getHeight());
    if (! renaming)
    {
        auto area = getLocalBounds().withTrimmedLeft (22).withTrimmedRight (22).reduced (0, 4);
        if (isCollapsed())
            area = area.withSizeKeepingCentre (area.getWidth(), 20);
        g.setColour (editor::colours::primaryText);
        g.setFont (theme::font (10.0f, theme::Weight::medium));
        g.drawText (t->name, area.removeFromTop (20), juce::Justification::centredLeft, true);
    }
}

void TrackSidebarControlsView::paintOverChildren (juce::Graphics& g)
{
    if (laneMode.isVisible())
        theme::drawSymbol (g, "chevron.down", laneMode.getBounds().removeFromRight (14).toFloat(), 10.0f, theme::colours::secondaryLabel);
}

void TrackSidebarControlsView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    if (e.x < 16)
        showPalette();
    else if (onContextMenu)
        onContextMenu();
}

void TrackSidebarControlsView::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() && e.getNumberOfClicks() == 1 && e.getDistanceFromDragStart() < 3 && onTap)
        onTap (e.mods);
}

void TrackSidebarControlsView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.x > 16 && e.y < 28)
        beginRename();
}

void TrackSidebarControlsView::beginRename()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    renaming = true;
    nameField.setText (t->name, false);
    nameField.setVisible (true);
    nameField.grabKeyboardFocus();
    nameField.selectAll();
    repaint();
}

void TrackSidebarControlsView::commitRename()
{
    if (! std::exchange (renaming, false))
        return;
    header.rename (engineTrackId, nameField.getText().toStdString());
    nameField.setVisible (false);
    repaint();
}

void TrackSidebarControlsView::showPalette()
{
    std::vector<juce::Colour> colours;
    for (const auto* hex : ColorUtils::neonPalette())
        colours.push_back (juce::Colour ((juce::uint32) ColorUtils::argbFromColor (hex).value_or (0xff808080u)));
    juce::Component::SafePointer<TrackSidebarControlsView> self (this);
    auto palette = std::make_unique<TrackColorPaletteView> (std::move (colours), 8, [self] (std::size_t index) {
        const auto& hexes = ColorUtils::neonPalette();
        if (self == nullptr || index >= hexes.size())
            return;
        if (const auto argb = ColorUtils::argbFromColor (hexes[index]))
            self->header.setColour (self->engineTrackId, *argb);
    });
    // Beside the strip, its arrow on the strip's trailing edge.
    const auto strip = localAreaToGlobal (juce::Rectangle<int> (0, 0, 16, getHeight()));
    juce::CallOutBox::launchAsynchronously (std::move (palette), strip, nullptr);
}

//==============================================================================
TrackColorPaletteView::TrackColorPaletteView (std::vector<juce::Colour> c, int n, std::function<void (std::size_t)> pick)
    : colours (std::move (c)),
      columns (std::max (1, n)),
      onPick (std::move (pick))
{
    setComponentID ("track.colorPalette");
    const int rows = ((int) colours.size() + columns - 1) / columns;
    setSize (2 * inset + columns * swatch + (columns - 1) * gap, 2 * inset + rows * swatch + std::max (0, rows - 1) * gap);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<int> TrackColorPaletteView::swatchBounds (std::size_t index) const
{
    const int column = (int) index % columns, row = (int) index / columns;
    return { inset + column * (swatch + gap), inset + row * (swatch + gap), swatch, swatch };
}

std::optional<std::size_t> TrackColorPaletteView::swatchAt (juce::Point<int> p) const
{
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (swatchBounds (i).contains (p))
            return i;
    return std::nullopt;
}

void TrackColorPaletteView::paint (juce::Graphics& g)
{
    for (std::size_t i = 0; i < colours.size(); ++i)
    {
        const auto r = swatchBounds (i).toFloat();
        g.setColour (colours[i]);
        g.fillRoundedRectangle (r, 3.0f);
        if (hovered == i)
        {
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle (r.reduced (0.5f), 3.0f, 1.5f);
        }
    }
}

void TrackColorPaletteView::mouseMove (const juce::MouseEvent& e)
{
    const auto now = swatchAt (e.getPosition());
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void TrackColorPaletteView::mouseExit (const juce::MouseEvent&)
{
    hovered.reset();
    repaint();
}

void TrackColorPaletteView::mouseUp (const juce::MouseEvent& e)
{
    const auto picked = swatchAt (e.getPosition());
    if (! picked || e.mods.isPopupMenu())
        return;
    if (onPick)
        onPick (*picked);
    // The palette closes once a colour is chosen.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

//==============================================================================
TrackPluginSlotsView::TrackPluginSlotsView (EditViewModel& e, TrackHeaderViewModel& h, std::int64_t index)
    : vm (e),
      header (h),
      trackIndex (index)
{
    styleFlatButton (addButton);
    addButton.setColour (juce::TextButton::textColourOffId, theme::colours::secondaryLabel);
    addButton.setTooltip ("Add plugin");
    addButton.onClick = [this] { showAddMenu(); };
    addAndMakeVisible (addButton);
    connections += header.onPluginsChanged ([this] { reload(); });
    connections += header.onTrackChanged (trackIndex, [this] {
        const auto* t = track();
        const auto now = t != nullptr ? t->engineTrackId : (std::int64_t) -2;
        if (now != shownTrack)
            reload();
    });
    reload();
}

const Track* TrackPluginSlotsView::track() const { return header.trackAt (trackIndex); }

void TrackPluginSlotsView::reload()
{
    const auto* t = track();
    shownTrack = t != nullptr ? t->engineTrackId : (std::int64_t) -2;
    slots = t != nullptr ? header.pluginChain (t->engineTrackId) : std::vector<TrackHeaderViewModel::ChainSlot> {};
    if (t != nullptr)
        setComponentID ("track.pluginSlots." + juce::String (t->engineTrackId));
    // The chain as shown, for the UI tests to read.
    juce::StringArray shown;
    for (const auto& slot : slots)
        shown.add (juce::String::fromUTF8 (slot.name.c_str()));
    editor::setAccessibilityValue (*this, shown.joinIntoString (", "));
    resized();
    repaint();
}

void TrackPluginSlotsView::setCollapsed (bool c)
{
    if (collapsed == c)
        return;
    collapsed = c;
    resized();
    repaint();
}

juce::Rectangle<int> TrackPluginSlotsView::slotBounds (std::size_t i) const
{
    return { 2, 6 + (int) i * (slotHeight + slotGap), getWidth() - 4, slotHeight };
}

std::optional<std::size_t> TrackPluginSlotsView::slotAt (juce::Point<int> p) const
{
    if (collapsed)
        return std::nullopt;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slotBounds (i).contains (p))
            return i;
    return std::nullopt;
}

void TrackPluginSlotsView::resized()
{
    addButton.setVisible (! collapsed);
    const auto below = slotBounds (slots.size());
    addButton.setBounds (below.getY() + slotHeight <= getHeight() ? below : juce::Rectangle<int> (2, std::max (0, getHeight() - slotHeight - 2), getWidth() - 4, slotHeight));
}

void TrackPluginSlotsView::paint (juce::Graphics& g)
{
    if (collapsed)
        return;
    g.setFont (theme::font (10.0f, theme::Weight::medium));
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const auto r = slotBounds (i);
        if (r.getBottom() > getHeight())
            break;
        const auto& slot = slots[i];
        g.setColour (slot.bypassed ? juce::Colour (0xff3a3a3c).withAlpha (0.5f) : juce::Colour (0xff3a3a3c));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
        auto content = r.reduced (6, 2);
        g.setColour (slot.bypassed ? theme::colours::secondaryLabel : editor::colours::accent);
        g.fillEllipse (content.removeFromLeft (6).withSizeKeepingCentre (6, 6).toFloat());
        content.removeFromLeft (4);
        g.setColour (editor::colours::primaryText);
        g.drawText (juce::String::fromUTF8 (slot.name.c_str()), content, juce::Justification::centredLeft, true);
    }
}

void TrackPluginSlotsView::mouseUp (const juce::MouseEvent& e)
{
    const auto* t = track();
    const auto hit = slotAt (e.getPosition());
    if (t == nullptr || ! hit || e.getDistanceFromDragStart() > 3)
        return;
    const auto id = t->engineTrackId;
    const auto slot = slots[*hit];
    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        juce::Component::SafePointer<TrackPluginSlotsView> self (this);
        menu.addItem (slot.bypassed ? "Enable Plugin" : "Bypass Plugin", [self, id, slot] {
            if (self != nullptr)
                self->header.togglePluginBypass (id, slot);
        });
        menu.addItem (juce::PopupMenu::Item ("Remove Plugin").setColour (editor::colours::destructive).setAction ([self, id, slot] {
            if (self != nullptr)
                self->header.removePlugin (id, slot);
        }));
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
        return;
    }
    if (e.mods.isCommandDown())
        header.togglePluginBypass (id, slot);
    else
        header.showPluginEditor (id, slot);
}

void TrackPluginSlotsView::showAddMenu()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    const auto id = t->engineTrackId;
    const auto catalogue = header.availablePlugins();
    juce::PopupMenu menu;
    if (catalogue.empty())
        menu.addItem ("No plug-ins found", false, false, [] {});
    std::map<std::string, juce::PopupMenu> byMaker;
    juce::Component::SafePointer<TrackPluginSlotsView> self (this);
    for (const auto& plugin : catalogue)
    {
        const auto item = PluginDragItem::of (plugin);
        byMaker[plugin.manufacturer.empty() ? std::string ("Other") : plugin.manufacturer].addItem (juce::String::fromUTF8 (plugin.name.c_str()), [self, id, item] {
            if (self != nullptr)
                self->header.addPlugin (id, item);
        });
    }
    for (auto& [maker, sub] : byMaker)
        menu.addSubMenu (juce::String::fromUTF8 (maker.c_str()), sub);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton));
}

void TrackSidebarControlsView::showLaneModeMenu()
{
    if (lists == nullptr)
        return;
    if (lists->plugins.empty())
    {
        lists->loadPlugins();
        lists->scanForParametersWithAutomation();
    }
    const auto* t = track();
    const bool hasTarget = vm.trackPluginAutomation->count (engineTrackId) > 0;
    const auto mode = vm.trackViewModes->count (engineTrackId) ? vm.trackViewModes->at (engineTrackId) : TrackViewMode::waveform;
    juce::PopupMenu menu;
    int itemId = 1;
    std::vector<std::function<void()>> actions;
    const auto add = [&] (juce::PopupMenu& into, const juce::String& text, bool ticked, std::function<void()> action) {
        into.addItem (itemId++, text, true, ticked);
        actions.push_back (std::move (action));
    };
    for (const auto m : { TrackViewMode::waveform, TrackViewMode::volume, TrackViewMode::pan })
    {
        const auto label = m == TrackViewMode::waveform ? (t != nullptr && t->type == TrackType::midi ? "MIDI" : "Waveform")
                                                        : juce::String (std::string (toText (m)));
        add (menu, label, m == mode && ! hasTarget, [this, m] {
            lists->selectTrackMode (m);
            header.loadAutomationData (engineTrackId, m);
        });
    }
    const auto target = vm.trackPluginAutomation->find (engineTrackId);
    for (const auto& entry : lists->parametersWithAutomation)
    {
        const bool ticked = target != vm.trackPluginAutomation->end() && target->second && target->second->pluginName == entry.pluginName
                            && target->second->paramId == entry.paramId;
        add (menu, entry.pluginName + ": " + entry.parameterName, ticked, [this, entry] {
            for (const auto& plugin : lists->plugins)
                if (plugin.name == entry.pluginName)
                    if (const auto list = lists->pluginParameters.find (plugin.name); list != lists->pluginParameters.end())
                        for (const auto& parameter : list->second)
                            if (parameter.paramId == entry.paramId)
                            {
                                lists->selectPluginParameter (plugin, parameter);
                                return;
                            }
        });
    }
    if (! lists->plugins.empty())
    {
        menu.addSeparator();
        for (const auto& plugin : lists->plugins)
        {
            juce::PopupMenu sub;
            const auto list = lists->pluginParameters.find (plugin.name);
            if (list == lists->pluginParameters.end() || list->second.empty())
                sub.addItem (-1, "Loading parameters...", false);
            else
                for (const auto& parameter : list->second)
                    add (sub, parameter.name, false, [this, plugin, parameter] {
                        if (lists->selectPluginParameter (plugin, parameter))
                        {
                            juce::Component::SafePointer<TrackSidebarControlsView> self (this);
                            juce::Timer::callAfterDelay (200, [self] {
                                if (self != nullptr && self->lists != nullptr)
                                    self->lists->scanForParametersWithAutomation();
                            });
                        }
                    });
            menu.addSubMenu (plugin.name, sub);
        }
    }
    juce::Component::SafePointer<TrackSidebarControlsView> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&laneMode), [self, actions] (int chosen) {
        if (self != nullptr && chosen >= 1 && chosen <= (int) actions.size())
            actions[(std::size_t) chosen - 1]();
    });
}

//==============================================================================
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
    if (std::exchange (collapsed, c) != c)
    {
        resized();
        repaint();
    }
}

void TrackSidebarIOView::loadIOData()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    setComponentID ("track.io." + juce::String (t->engineTrackId));
    inputMenu.setComponentID ("track.io.inputMenu." + juce::String (t->engineTrackId));
    outputMenu.setComponentID ("track.io.outputMenu." + juce::String (t->engineTrackId));
    currentInput = header.currentInput (t->engineTrackId);
    currentOutput = header.currentOutput (t->engineTrackId);
    inputMenu.setButtonText (currentInput.empty() ? "No Input" : juce::String (currentInput));
    outputMenu.setButtonText (currentOutput.empty() ? "No Output" : juce::String (currentOutput));
    editor::setAccessibilityValue (inputMenu, currentInput.empty() ? "No Input" : juce::String (currentInput));
    editor::setAccessibilityValue (outputMenu, currentOutput.empty() ? "No Output" : juce::String (currentOutput));
    // A chosen routing (a disconnected output included) in the primary colour, none in the secondary.
    for (auto [menu, empty] : { std::pair { &inputMenu, currentInput.empty() }, std::pair { &outputMenu, currentOutput.empty() } })
        menu->setColour (juce::TextButton::textColourOffId, empty ? theme::colours::secondaryLabel : editor::colours::primaryText);
}

juce::Rectangle<int> TrackSidebarIOView::volumeRow() const
{
    auto area = getLocalBounds().reduced (4, 6);
    if (! collapsed)
        area.removeFromTop (44);
    return area.removeFromTop (20);
}

juce::Rectangle<int> TrackSidebarIOView::panRow() const { return volumeRow().translated (0, 22); }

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
    const auto volume = juce::String (HeaderReadouts::volumeText (t->volume));
    const auto pan = juce::String::fromUTF8 (HeaderReadouts::panText (t->pan).c_str());
    row (volumeRow(), "vol", volume);
    if (! collapsed)
        row (panRow(), "pan", pan);
    // The readouts as shown, for the UI tests to read.
    setComponentID ("track.io." + juce::String (t->engineTrackId));
    editor::setAccessibilityValue (*this, volume + " | " + pan);
}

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
        dragStartValue = t->volume;
    }
    else if (! collapsed && panRow().contains (e.getPosition()))
    {
        drag = Drag::pan;
        dragStartValue = t->pan;
    }
}

void TrackSidebarIOView::mouseDrag (const juce::MouseEvent& e)
{
    const auto* t = track();
    if (t == nullptr || e.getDistanceFromDragStart() == 0)
        return;
    if (drag == Drag::volume)
        header.setVolume (t->engineTrackId, HeaderReadouts::draggedVolume (dragStartValue, e.getMouseDownY(), e.y));
    else if (drag == Drag::pan)
        header.setPan (t->engineTrackId, HeaderReadouts::draggedPan (dragStartValue, e.getMouseDownX(), e.x));
}

void TrackSidebarIOView::mouseUp (const juce::MouseEvent& e)
{
    const auto* t = track();
    const auto which = std::exchange (drag, Drag::none);
    if (t == nullptr || e.getDistanceFromDragStart() > 0 || ! e.mods.isAltDown())
        return;
    // Alt-click: the default level or the centre, written where every view reads it.
    if (which == Drag::volume)
        header.resetVolume (t->engineTrackId);
    else if (which == Drag::pan)
        header.resetPan (t->engineTrackId);
}

void TrackSidebarIOView::showInputMenu()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    loadIOData();
    const auto id = t->engineTrackId;
    const auto inputs = header.availableInputs (id);
    const auto buses = header.buses();
    std::vector<std::string> choices { "" };
    juce::PopupMenu menu;
    menu.addItem (1, "No Input", true, currentInput.empty());
    if (! buses.empty() && (t->type == TrackType::audio || t->type == TrackType::aux))
    {
        juce::PopupMenu sub;
        for (const auto& b : buses)
        {
            choices.push_back (b);
            sub.addItem ((int) choices.size(), b, true, currentInput == b);
        }
        menu.addSubMenu ("Bus", sub);
    }
    if (! inputs.empty())
    {
        juce::PopupMenu sub;
        for (const auto& o : inputs)
        {
            choices.push_back (o.selector);
            sub.addItem ((int) choices.size(), o.label, true, currentInput == o.label);
        }
        menu.addSubMenu ("Input", sub);
    }
    juce::Component::SafePointer<TrackSidebarIOView> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&inputMenu), [self, choices, id] (int chosen) {
        if (self == nullptr || chosen < 1 || chosen > (int) choices.size())
            return;
        self->header.setInput (id, choices[(std::size_t) chosen - 1]);
        self->loadIOData();
    });
}

void TrackSidebarIOView::showOutputMenu()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    loadIOData();
    const auto id = t->engineTrackId;
    const auto outputs = header.availableOutputs (id);
    const auto buses = header.buses();
    std::vector<std::string> choices { TrackHeaderViewModel::noOutput };
    juce::PopupMenu menu;
    menu.addItem (1, "No Output", true, currentOutput.empty() || currentOutput == TrackHeaderViewModel::noOutput);
    if (! buses.empty() && t->type != TrackType::aux)
    {
        juce::PopupMenu sub;
        for (const auto& b : buses)
        {
            choices.push_back (b);
            sub.addItem ((int) choices.size(), b, true, currentOutput == b);
        }
        menu.addSubMenu ("Bus", sub);
    }
    if (! outputs.empty())
    {
        juce::PopupMenu sub;
        for (const auto& o : outputs)
        {
            choices.push_back (o);
            sub.addItem ((int) choices.size(), o, true, currentOutput == o);
        }
        menu.addSubMenu ("Output", sub);
    }
    juce::Component::SafePointer<TrackSidebarIOView> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&outputMenu), [self, choices, id] (int chosen) {
        if (self == nullptr || chosen < 1 || chosen > (int) choices.size())
            return;
        self->header.setOutput (id, choices[(std::size_t) chosen - 1]);
        // What the engine now reports, not what was asked for.
        self->loadIOData();
    });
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
    addChildComponent (*resizeEdge);
    const auto refreshOn = [this] (const auto&) { refresh(); };
    connections += vm.selectedTrackIndices.onChange (refreshOn);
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
    pluginSlots.setVisible (vm.showPluginSlots.get() && track() != nullptr);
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
    resizeEdge->toFront (false);
}

void TrackSidebarItem::paint (juce::Graphics& g)
{
    // The pinned master row covers the rows scrolling under it.
    if (const auto* t = track(); t != nullptr && t->type == TrackType::master)
        g.fillAll (editor::colours::controlBackground);
    const auto background = juce::Colour::greyLevel (isSelected() ? 0.22f : 0.18f);
    g.setColour (background);
    g.fillRoundedRectangle (controls.getBounds().toFloat(), 2.0f);
    if (pluginSlots.isVisible())
        g.fillRoundedRectangle (pluginSlots.getBounds().toFloat(), 2.0f);
    if (io.isVisible())
        g.fillRoundedRectangle (io.getBounds().toFloat(), 2.0f);
}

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

void TrackSidebarItem::showContextMenu()
{
    const auto* t = track();
    // The master track has no menu.
    if (t == nullptr || t->type == TrackType::master)
        return;
    const auto id = t->engineTrackId;
    juce::PopupMenu menu;
    // The row may be rebuilt (the track list changed) before an entry is chosen.
    juce::Component::SafePointer<TrackSidebarItem> self (this);
    menu.addItem ("Duplicate track", [self, id] {
        Analytics::shared().track ("context_menu_action", { { "action", "duplicate_track" }, { "context", "track" } });
        if (self != nullptr)
            self->header.duplicate (id);
    });
    menu.addItem (juce::PopupMenu::Item ("Delete Track").setColour (editor::colours::destructive).setAction ([self, id] {
        Analytics::shared().track ("context_menu_action", { { "action", "delete_track" }, { "context", "track" } });
        if (self != nullptr)
            self->header.remove (id);
    }));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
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
        vm.setLiveTrackHeightOverride (id, height);
        return;
    }
    resizing = false;
    vm.setTrackHeight (id, height);
    vm.clearLiveTrackHeightOverride (id);
}

bool TrackSidebarItem::isInterestedInDragSource (const SourceDetails& details)
{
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
    const auto text = payload.isString() ? payload.toString() : juce::JSON::toString (payload, true);
    if (const auto item = PluginDragItem::decode (text.toStdString()))
        header.addPlugin (t->type == TrackType::master ? TrackHeaderViewModel::masterId : t->engineTrackId, *item);
}

} // namespace korimbale
