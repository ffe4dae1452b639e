/*
 * Shows one track's insert chain as a scrolling list of slots and turns clicks, drags and menu
 * choices into commands on the chains view model. Commands do not edit the local copy of the
 * chain: reload() alone replaces it, for instance when the view model reports a change or the
 * track id is set. The inner list lays out, draws and hit-tests the slots, while the drag state
 * sits in the outer view, which also draws the floating copy. Which slots look open follows window
 * notifications and is checked against the window manager on each reload.
 */
#include "PluginSlotsView.h"

#include "../../../Layout/Mixer/ChannelStripLayout.h"
#include "../../../ViewModels/LibraryBrowserModel.h"
#include "PluginUIManager.h"
#include "../../Editor/EditorStyle.h"
#include "../../Utils/DragOwner.h"
#include "../../Utils/InstantHelp.h"
#include "../../Utils/Theme.h"

#include <algorithm>
#include <map>

namespace korimbale
{

namespace
{
juce::String utf (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

// Texts that differ only in case count as equal, so a stable sort leaves them in the order they
// came in.
bool before (const std::string& a, const std::string& b) { return utf (a).compareIgnoreCase (utf (b)) < 0; }

/** Groups by a key in first-seen order, then orders the groups by their titles (stable). */
template <typename Key>
std::vector<std::pair<std::string, std::vector<AvailablePluginInfo>>> groupBy (const std::vector<AvailablePluginInfo>& plugins, Key key)
{
    // Keys are matched exactly while titles sort without case, so "EQ" and "eq" stay two groups,
    // side by side in first-seen order.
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

// Groups in three passes, so the depth is fixed: types hold categories, categories hold makers,
// and only maker groups carry plug-ins. showAddMenu() walks exactly these levels. The fallback
// title is chosen inside the key, before grouping, so a plug-in with an empty type joins those
// whose type really is "Unknown".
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
                // groupBy() returned copies, so sorting and then moving this list leaves the
                // caller's catalogue as it was.
                std::stable_sort (plugins.begin(), plugins.end(), [] (const auto& a, const auto& b) { return before (a.name, b.name); });
                c.children.push_back ({ maker, {}, std::move (plugins) });
            }
            t.children.push_back (std::move (c));
        }
        types.push_back (std::move (t));
    }
    return types;
}

//==============================================================================
/** The slots and the add button, in the scroll view. A drag from a slot
    moves its plug-in, and only that. */
class PluginSlotsView::SlotList final : public juce::Component,
                                        public DragOwner
{
public:
    explicit SlotList (PluginSlotsView& o) : owner (o) {}

    bool takesDragAt (juce::Point<int> local) const override { return slotAt (local).has_value(); }

    // Works in the list's own, unscrolled coordinates. An index one past the last slot is allowed
    // and gives the place of the add button. In a mixer strip the pitch is 24 + 6 = 30, so slot 2
    // starts at y = 6 + 2 * 30 = 66; in a track header it is 20 + 2 = 22, which gives 50.
    juce::Rectangle<int> slotBounds (std::size_t i) const
    {
        const int pitch = owner.slotHeight() + owner.slotGap();
        return { 4, 6 + (int) i * pitch, getWidth() - 8, owner.slotHeight() };
    }

    std::optional<std::size_t> slotAt (juce::Point<int> p) const
    {
        for (std::size_t i = 0; i < owner.slots.size(); ++i)
            if (slotBounds (i).contains (p))
                return i;
        return std::nullopt;
    }

    // The add button's top, its height of 20 and a bottom margin of 6: two mixer slots give 66 +
    // 20 + 6 = 92. The 20 must match the button height set in PluginSlotsView::resized().
    int contentHeight() const { return slotBounds (owner.slots.size()).getY() + 20 + 6; }

    void paint (juce::Graphics& g) override
    {
        const bool mixer = owner.context == PluginSlotsViewContext::mixer;
        g.setFont (theme::font (10.0f, theme::Weight::medium));
        for (std::size_t i = 0; i < owner.slots.size(); ++i)
        {
            const auto& slot = owner.slots[i];
            const int index = (int) i;
            const bool draggedOne = owner.dragged == index;
            paintSlot (g, slotBounds (i), slot, draggedOne ? 0.3f : 1.0f);
            if (mixer)
            {
                g.setColour (theme::colours::separator);
                g.fillRect (slotBounds (i).getX(), slotBounds (i).getBottom() + owner.slotGap() / 2, slotBounds (i).getWidth(), 1);
            }
            // The drop line: the target's lower edge when the plug-in comes from above, its upper edge otherwise.
            if (owner.dropTarget == index && owner.dragged && *owner.dragged != index)
            {
                const auto r = slotBounds (i);
                // Half the gap puts the line midway between two slots. In a strip, slot 0 dragged
                // onto slot 2 gives y = 66 + 24 + 3 = 93, and slot 3 dragged onto slot 1 gives y =
                // 36 - 3 = 33.
                const int y = *owner.dragged < index ? r.getBottom() + owner.slotGap() / 2 : r.getY() - owner.slotGap() / 2;
                g.setColour (theme::colours::accent);
                g.fillRect (r.getX(), y - 1, r.getWidth(), 2);
            }
        }
        // In a strip a divider closes the chain under the add button too.
        if (mixer && ! owner.slots.empty())
        {
            const auto below = owner.plus.getBounds();
            g.setColour (theme::colours::separator);
            g.fillRect (below.getX(), below.getBottom() + owner.slotGap() / 2, below.getWidth(), 1);
        }
    }

    // Also draws the floating copy, so the rectangle and opacity come from the caller. Bypass wins
    // over open: a bypassed plug-in whose editor shows gets the faded grey, not the accent tint.
    void paintSlot (juce::Graphics& g, juce::Rectangle<int> r, const TrackHeaderViewModel::ChainSlot& slot, float opacity) const
    {
        const bool open = owner.visibleIds.count (slot.id) > 0;
        const auto control = juce::Colour (0xff3a3a3c);
        g.setColour ((slot.bypassed ? control.withAlpha (0.5f) : open ? theme::colours::accent.withAlpha (0.3f)
                                                                      : control)
                         .withMultipliedAlpha (opacity));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
        auto content = r.reduced (6, 2);
        g.setColour ((slot.bypassed ? theme::colours::secondaryLabel : theme::colours::accent).withMultipliedAlpha (opacity));
        g.fillEllipse (content.removeFromLeft (6).withSizeKeepingCentre (6, 6).toFloat());
        content.removeFromLeft (4);
        g.setColour ((slot.bypassed ? theme::colours::secondaryLabel : editor::colours::primaryText).withMultipliedAlpha (opacity));
        g.drawText (utf (slot.name), content, juce::Justification::centredLeft, true);
    }

    void mouseDown (const juce::MouseEvent& e) override { pressed = slotAt (e.getPosition()); }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! pressed || e.mods.isPopupMenu())
            return;
        // Five points of travel start a drag; once it runs, coming back nearer than that still
        // updates it.
        if (! owner.dragged && e.getDistanceFromDragStart() < 5)
            return;
        // The vertical distance picks the drop slot; the pointer is converted to the outer view's
        // coordinates because the copy is drawn there.
        owner.slotDragged ((int) *pressed, (float) e.getDistanceFromDragStartY(), e.getEventRelativeTo (&owner).getPosition());
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        const auto hit = pressed;
        pressed.reset();
        // A release that ends a drag must stop here, or it could also count as a click and open
        // the editor.
        if (owner.dragged)
        {
            owner.slotDragEnded (*owner.dragged, (float) e.getDistanceFromDragStartY());
            return;
        }
        // A click needs press and release on the same slot, so sliding off cancels it.
        if (! hit || slotAt (e.getPosition()) != hit)
            return;
        // Copies, not references: the menu answers later, when reload() may have replaced the
        // slots or the view may show another track. The choice still goes to the plug-in and track
        // that were clicked, and does nothing if the view has been deleted.
        const auto slot = owner.slots[*hit];
        const auto id = owner.trackId;
        juce::Component::SafePointer<PluginSlotsView> self (&owner);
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
            owner.chains.togglePluginBypass (id, slot);
        else
            owner.openEditor (slot);
    }

private:
    PluginSlotsView& owner;
    // The slot under the last press, held until release; empty when the press missed the slots.
    std::optional<std::size_t> pressed;
};

//==============================================================================
PluginSlotsView::PluginSlotsView (TrackHeaderViewModel& c, std::int64_t id, PluginSlotsViewContext ctx)
    : chains (c),
      trackId (id),
      context (ctx),
      list (std::make_unique<SlotList> (*this)),
      scroller (*list)
{
    if (auto icon = theme::symbolDrawable ("plus", 12.0f, theme::colours::secondaryLabel))
        plus.setImages (icon.get());
    plus.setEdgeIndent (4);
    plus.onClick = [this] { showAddMenu(); };
    // A child of the list, not of this view, so the button scrolls along with the slots.
    list->addAndMakeVisible (plus);
    slotHelp = std::make_unique<InstantHelp> (*list, juce::String::fromUTF8 (hint));
    plusHelp = std::make_unique<InstantHelp> (plus, "Add plugin");
    addAndMakeVisible (scroller);
    // Every slot list hears of every editor window; only its own plug-ins show it.
    auto& centre = NotificationCenter::shared();
    for (const auto* name : { notifications::pluginWindowDidOpen, notifications::pluginWindowDidClose })
        windowNotes += centre.addObserver (name, [this, opened = name == notifications::pluginWindowDidOpen] (const Notification& n) {
            // Notes without a text pluginId are ignored. Ids from other tracks are stored too but
            // change nothing on screen, since drawing looks up this chain's own ids, and the next
            // reload drops them.
            const auto* info = n.userInfo.getDynamicObject();
            if (info == nullptr || ! info->getProperty ("pluginId").isString())
                return;
            const auto pluginId = info->getProperty ("pluginId").toString().toStdString();
            if (opened)
                visibleIds.insert (pluginId);
            else
                visibleIds.erase (pluginId);
            shownChanged();
        });
    // Comes last because it does the first reload, which lays out the list, the scroller and the
    // button.
    setEngineTrackId (id);
}

PluginSlotsView::~PluginSlotsView() = default;

// The component ids carry context and track: id 7 gives "mixer.pluginSlots.7" and
// "mixer.addPlugin.7" in a strip, "track.pluginSlots.7" in a track header; the master has "master"
// in place of the number.
void PluginSlotsView::setEngineTrackId (std::int64_t id)
{
    trackId = id;
    const auto text = id == TrackHeaderViewModel::masterId ? juce::String ("master") : juce::String (id);
    const juce::String prefix = context == PluginSlotsViewContext::mixer ? "mixer." : "track.";
    setComponentID (prefix + "pluginSlots." + text);
    plus.setComponentID (prefix + "addPlugin." + text);
    reload();
}

void PluginSlotsView::followChains()
{
    // Once connected, changes arrive through the callback, so a repeated call does nothing.
    if (! pluginChanges.isConnected())
        reload();
}

void PluginSlotsView::reload()
{
    // The window's engine may come after the strip: the chains are followed once it is there.
    if (! pluginChanges.isConnected())
        pluginChanges = chains.onPluginsChanged ([this] { reload(); });
    slots = chains.pluginChain (trackId);
    // The dragged index may be past the end after the chain shrinks: with slot 2 dragged and two
    // plug-ins left, the drag is given up.
    if (dragged && *dragged >= (int) slots.size())
        dragged.reset(), dropTarget.reset();
    // Must precede shownChanged(), which builds its text from this set.
    refreshVisible();
    shownChanged();
    // Called directly because the view's own size has not changed, while the content height and
    // the button's place depend on the number of slots.
    resized();
    repaint();
}

// Needed after a change to the slots or the open set, as it also repaints the list. A chain might
// read "Reverb (bypassed), Delay (open)".
void PluginSlotsView::shownChanged()
{
    // The chain as a person hears it read out: each plug-in, bypassed or with its editor open.
    juce::StringArray shown;
    for (const auto& slot : slots)
        shown.add (utf (slot.name) + (slot.bypassed ? " (bypassed)" : "") + (visibleIds.count (slot.id) > 0 ? " (open)" : ""));
    editor::setAccessibilityValue (*this, shown.joinIntoString (", "));
    list->repaint();
}

void PluginSlotsView::refreshVisible()
{
    // The windows open now, for a list made (or reloaded) while some were.
    visibleIds.clear();
    for (const auto& slot : slots)
        if (PluginUIManager::shared().isShowing (slot.id))
            visibleIds.insert (slot.id);
}

// Slot 2 of a strip lies at y = 66 in the list; with a scroll offset of 40 it is at 26 here.
juce::Rectangle<int> PluginSlotsView::slotArea (std::size_t i) const { return list->slotBounds (i).translated (0, -scroller.scrollOffset()); }

void PluginSlotsView::resized()
{
    scroller.setBounds (getLocalBounds());
    // The list is sized first, since slotBounds() takes the button's width from it; the scroller
    // is told last, when the new height is in place.
    list->setSize (getWidth(), list->contentHeight());
    plus.setBounds (list->slotBounds (slots.size()).withHeight (20));
    scroller.contentHeightChanged();
}

void PluginSlotsView::paintOverChildren (juce::Graphics& g)
{
    // The dragged plug-in follows the pointer.
    if (! dragged || *dragged >= (int) slots.size() || dragLocation.isOrigin())
        return;
    const auto r = juce::Rectangle<int> (getWidth() - 8, slotHeight()).withCentre (dragLocation);
    // The shadow lies outside the transparency layer, so the layer's 0.8 is multiplied in by hand:
    // 0.3 * 0.8 = 0.24.
    g.setColour (juce::Colours::black.withAlpha (0.3f * 0.8f));
    g.fillRoundedRectangle (r.translated (0, 2).toFloat().expanded (1.0f), 4.0f);
    g.beginTransparencyLayer (0.8f);
    list->paintSlot (g, r, slots[(std::size_t) *dragged], 1.0f);
    g.endTransparencyLayer();
}

void PluginSlotsView::slotDragged (int slot, float translation, juce::Point<int> where)
{
    dragged = slot;
    dragLocation = where;
    // dragPitch() equals slotHeight() + slotGap(), 30 or 22, so the drop index counts in the same
    // steps as slotBounds(). Change them together.
    dropTarget = mixerLayout::pluginDropIndex (slot, translation, (int) slots.size(), dragPitch());
    list->repaint();
    repaint();
}

void PluginSlotsView::slotDragEnded (int slot, float translation)
{
    const auto target = mixerLayout::pluginDropIndex (slot, translation, (int) slots.size(), dragPitch());
    // The plug-in is copied and the drag state cleared before movePlugin(), since a change to the
    // chain brings a reload() that replaces the slots. Without a target, or with an index no
    // longer in the chain, nothing moves.
    const auto moved = slot >= 0 && slot < (int) slots.size() ? std::optional (slots[(std::size_t) slot]) : std::nullopt;
    dragged.reset();
    dropTarget.reset();
    dragLocation = {};
    list->repaint();
    repaint();
    if (target && moved)
        chains.movePlugin (trackId, *moved, *target);
}

void PluginSlotsView::openEditor (const TrackHeaderViewModel::ChainSlot& slot)
{
    // A window that is already tracked posts no open notification, so the id is added here as
    // well.
    if (PluginUIManager::shared().showPluginUI (chains, trackId, slot))
        visibleIds.insert (slot.id);
    shownChanged();
}

void PluginSlotsView::showAddMenu()
{
    // The program's one catalogue cache: a catalogue asked for before the engine had one is asked for again.
    const auto catalogue = chains.pluginCatalogue();
    juce::PopupMenu menu;
    if (catalogue.empty())
        menu.addItem (juce::PopupMenu::Item ("Loading plugins...").setEnabled (false));
    juce::Component::SafePointer<PluginSlotsView> self (this);
    // The pick goes to the track shown when the menu opened, even if the view has since been given
    // another id.
    const auto id = trackId;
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
