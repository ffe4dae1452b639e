// The plug-in box of a track header.
#include "TrackHeaderViews.h"

#include "EditorStyle.h"
#include "TrackHeaderStyle.h"

#include <algorithm>
#include <map>

namespace korimbale
{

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

} // namespace korimbale
