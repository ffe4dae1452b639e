#include "PluginSlotsView.h"

#include "../../../ViewModels/LibraryBrowserModel.h"
#include "../../Editor/EditorStyle.h"
#include "../../Utils/Theme.h"

#include <algorithm>
#include <map>

namespace korimbale
{

namespace
{
juce::String utf (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

bool before (const std::string& a, const std::string& b) { return utf (a).compareIgnoreCase (utf (b)) < 0; }

/** Groups by a key in first-seen order, then orders the groups by their titles (stable). */
template <typename Key>
std::vector<std::pair<std::string, std::vector<AvailablePluginInfo>>> groupBy (const std::vector<AvailablePluginInfo>& plugins, Key key)
{
    std::vector<std::pair<std::string, std::vector<AvailablePluginInfo>>> groups;
    for (const auto& p : plugins)
    {
        const auto k = key (p);
        auto it = std::find_if (groups.begin(), groups.end(), [&k] (const auto& g) { return g.first == k; });
        if (it == groups.end())
            it = groups.insert (groups.end(), { k, {} });
        it->second.push_back (p);
    }
    std::stable_sort (groups.begin(), groups.end(), [] (const auto& a, const auto& b) { return before (a.first, b.first); });
    return groups;
}
} // namespace

std::vector<PluginSlotsView::Group> PluginSlotsView::groupCatalogue (const std::vector<AvailablePluginInfo>& catalogue)
{
    std::vector<Group> types;
    for (auto& [type, ofType] : groupBy (catalogue, [] (const AvailablePluginInfo& p) { return p.type.empty() ? std::string ("Unknown") : p.type; }))
    {
        Group t { type, {}, {} };
        for (auto& [category, ofCategory] :
             groupBy (ofType, [] (const AvailablePluginInfo& p) { return p.category.empty() ? std::string ("Other") : p.category; }))
        {
            Group c { category, {}, {} };
            for (auto& [maker, plugins] :
                 groupBy (ofCategory, [] (const AvailablePluginInfo& p) { return p.manufacturer.empty() ? std::string ("Unknown") : p.manufacturer; }))
            {
                std::stable_sort (plugins.begin(), plugins.end(), [] (const auto& a, const auto& b) { return before (a.name, b.name); });
                c.children.push_back ({ maker, {}, std::move (plugins) });
            }
            t.children.push_back (std::move (c));
        }
        types.push_back (std::move (t));
    }
    return types;
}

PluginSlotsView::PluginSlotsView (TrackHeaderViewModel& c, std::int64_t id) : chains (c),
                                                                              engineTrackId (id)
{
    if (auto icon = theme::symbolDrawable ("plus", 12.0f, theme::colours::secondaryLabel))
        plus.setImages (icon.get());
    plus.setEdgeIndent (4);
    plus.setTooltip ("Add plugin");
    plus.onClick = [this] { showAddMenu(); };
    addAndMakeVisible (plus);
    setEngineTrackId (id);
}

void PluginSlotsView::setEngineTrackId (std::int64_t id)
{
    engineTrackId = id;
    const auto text = id == TrackHeaderViewModel::masterId ? juce::String ("master") : juce::String (id);
    setComponentID ("mixer.pluginSlots." + text);
    plus.setComponentID ("mixer.addPlugin." + text);
    reload();
}

void PluginSlotsView::followChains()
{
    if (! pluginChanges.isConnected())
        reload();
}

void PluginSlotsView::reload()
{
    // The window's engine may come after the strip: the chains are followed once it is there.
    if (! pluginChanges.isConnected())
        pluginChanges = chains.onPluginsChanged ([this] { reload(); });
    slots = chains.pluginChain (engineTrackId);
    juce::StringArray shown;
    for (const auto& slot : slots)
        shown.add (utf (slot.name) + (slot.bypassed ? " (bypassed)" : ""));
    editor::setAccessibilityValue (*this, shown.joinIntoString (", "));
    resized();
    repaint();
}

juce::Rectangle<int> PluginSlotsView::slotBounds (std::size_t i) const { return { 4, 4 + (int) i * (slotHeight + slotGap), getWidth() - 8, slotHeight }; }

std::optional<std::size_t> PluginSlotsView::slotAt (juce::Point<int> p) const
{
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slotBounds (i).contains (p))
            return i;
    return std::nullopt;
}

void PluginSlotsView::resized()
{
    // The add button sits under the last slot, or at the bottom once the slots fill the box.
    auto below = slotBounds (slots.size()).withHeight (20);
    if (below.getBottom() > getHeight())
        below = below.withY (std::max (0, getHeight() - 20));
    plus.setBounds (below);
}

void PluginSlotsView::paint (juce::Graphics& g)
{
    g.setFont (theme::font (10.0f, theme::Weight::medium));
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const auto r = slotBounds (i);
        if (r.getBottom() > plus.getY())
            break;
        const auto& slot = slots[i];
        g.setColour (theme::colours::controlBackground.withAlpha (slot.bypassed ? 0.5f : 1.0f));
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
        auto content = r.reduced (6, 2);
        g.setColour (slot.bypassed ? theme::colours::secondaryLabel : theme::colours::accent);
        g.fillEllipse (content.removeFromLeft (6).withSizeKeepingCentre (6, 6).toFloat());
        content.removeFromLeft (4);
        g.setColour (slot.bypassed ? theme::colours::secondaryLabel : editor::colours::primaryText);
        g.drawText (utf (slot.name), content, juce::Justification::centredLeft, true);
        g.setColour (theme::colours::separator);
        g.fillRect (r.getX(), r.getBottom() + slotGap / 2, r.getWidth(), 1);
    }
}

void PluginSlotsView::mouseUp (const juce::MouseEvent& e)
{
    const auto hit = slotAt (e.getPosition());
    if (! hit || e.getDistanceFromDragStart() > 3)
        return;
    const auto slot = slots[*hit];
    const auto id = engineTrackId;
    juce::Component::SafePointer<PluginSlotsView> self (this);
    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        menu.addItem (slot.bypassed ? "Enable Plugin" : "Bypass Plugin", [self, id, slot] {
            if (self != nullptr)
                self->chains.togglePluginBypass (id, slot);
        });
        menu.addItem (juce::PopupMenu::Item ("Remove Plugin").setColour (editor::colours::destructive).setAction ([self, id, slot] {
            if (self != nullptr)
                self->chains.removePlugin (id, slot);
        }));
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
        return;
    }
    if (e.mods.isCommandDown())
        chains.togglePluginBypass (id, slot);
    else
        chains.showPluginEditor (id, slot);
}

void PluginSlotsView::showAddMenu()
{
    // The program's one catalogue cache: a catalogue asked for before the engine had one is asked for again.
    const auto catalogue = chains.pluginCatalogue();
    juce::PopupMenu menu;
    if (catalogue.empty())
        menu.addItem (juce::PopupMenu::Item ("Loading plugins...").setEnabled (false));
    juce::Component::SafePointer<PluginSlotsView> self (this);
    const auto id = engineTrackId;
    for (const auto& type : groupCatalogue (catalogue))
    {
        juce::PopupMenu typeMenu;
        for (const auto& category : type.children)
        {
            juce::PopupMenu categoryMenu;
            for (const auto& maker : category.children)
            {
                juce::PopupMenu makerMenu;
                for (const auto& plugin : maker.plugins)
                {
                    const auto item = PluginDragItem::of (plugin);
                    makerMenu.addItem (utf (plugin.name), [self, id, item] {
                        if (self != nullptr)
                            self->chains.addPlugin (id, item);
                    });
                }
                categoryMenu.addSubMenu (utf (maker.title), makerMenu);
            }
            typeMenu.addSubMenu (utf (category.title), categoryMenu);
        }
        menu.addSubMenu (utf (type.title), typeMenu);
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&plus));
}

} // namespace korimbale
