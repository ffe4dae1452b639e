// The track header's menus and its colour palette.
#include "TrackHeaderViews.h"

#include "../../Utils/ColorUtils.h"
#include "EditorStyle.h"

#include <algorithm>

namespace korimbale
{

// The call-out stays open after this returns, and the row may be rebuilt meanwhile, so the pick
// handler goes through a SafePointer and does nothing once the view is gone. The track id is read
// when a colour is picked, not when the palette opens.
void TrackSidebarControlsView::showPalette()
{
    juce::Component::SafePointer<TrackSidebarControlsView> self (this);
    auto palette = TrackColorPaletteView::trackPalette ([self] (std::uint32_t argb) {
        if (self != nullptr)
            self->header.setColour (self->engineTrackId, argb);
    });
    // Beside the strip, its arrow on the strip's trailing edge.
    const auto strip = localAreaToGlobal (juce::Rectangle<int> (0, 0, 16, getHeight()));
    // With no parent component the call-out is a desktop window, which is why the strip is given
    // in screen coordinates. The call-out takes ownership of the palette.
    juce::CallOutBox::launchAsynchronously (std::move (palette), strip, nullptr);
}

// The grid reports only the index of a swatch, and the handler turns it back into a colour through
// the same palette list. This holds only while swatches and list share one order.
std::unique_ptr<TrackColorPaletteView> TrackColorPaletteView::trackPalette (std::function<void (std::uint32_t)> onPick)
{
    std::vector<juce::Colour> colours;
    // An entry that does not parse still gets a grey swatch. Skipping it would shift the swatches
    // after it onto the wrong colours.
    for (const auto* hex : ColorUtils::neonPalette())
        colours.push_back (juce::Colour ((juce::uint32) ColorUtils::argbFromColor (hex).value_or (0xff808080u)));
    return std::make_unique<TrackColorPaletteView> (std::move (colours), 8, [pick = std::move (onPick)] (std::size_t index) {
        const auto& hexes = ColorUtils::neonPalette();
        if (index >= hexes.size())
            return;
        if (const auto argb = ColorUtils::argbFromColor (hexes[index]))
            pick (*argb);
    });
}

// The component sizes itself here, because the call-out lays itself out around its content's size.
// At least one column is kept, as the row and swatch sums divide by it.
TrackColorPaletteView::TrackColorPaletteView (std::vector<juce::Colour> c, int n, std::function<void (std::size_t)> pick)
    : colours (std::move (c)),
      columns (std::max (1, n)),
      onPick (std::move (pick))
{
    setComponentID ("track.colorPalette");
    // Rounds up, so a part-filled last row counts: 17 colours in 8 columns give (17 + 7) / 8 = 3
    // rows.
    const int rows = ((int) colours.size() + columns - 1) / columns;
    // Gaps lie only between swatches, so 8 columns have 7. With no colours there are 0 rows, and
    // the max keeps the height from losing a gap.
    setSize (2 * inset + columns * swatch + (columns - 1) * gap, 2 * inset + rows * swatch + std::max (0, rows - 1) * gap);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Painting and hit testing both use this, so a click lands on the swatch that is drawn there. In 8
// columns, index 10 is column 2 of row 1, both counted from 0.
juce::Rectangle<int> TrackColorPaletteView::swatchBounds (std::size_t index) const
{
    const int column = (int) index % columns, row = (int) index / columns;
    return { inset + column * (swatch + gap), inset + row * (swatch + gap), swatch, swatch };
}

// A point in the inset or in a gap between swatches belongs to none and gives nullopt.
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

// Repaints only when the swatch under the mouse changes. Moving into a gap counts as a change and
// clears the highlight.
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

// The release position decides, so a press can still slide to another swatch, and letting go
// outside the swatches leaves the palette open.
void TrackColorPaletteView::mouseUp (const juce::MouseEvent& e)
{
    const auto picked = swatchAt (e.getPosition());
    if (! picked || e.mods.isPopupMenu())
        return;
    // The handler is optional. The palette also works outside a call-out, in which case there is
    // nothing to dismiss.
    if (onPick)
        onPick (*picked);
    // The palette closes once a colour is chosen.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

// Builds the menu in three parts: the track modes, the parameters that have automation, then a
// submenu of parameters for each plug-in. A chosen entry runs its action after the menu has
// closed.
void TrackSidebarControlsView::showLaneModeMenu()
{
    if (lists == nullptr)
        return;
    // The lists are filled on demand at the first opening. A track without plug-ins keeps an empty
    // list and so loads again at the next opening.
    if (lists->plugins.empty())
    {
        lists->loadPlugins();
        lists->scanForParametersWithAutomation();
    }
    const auto* t = track();
    // A plug-in parameter shown in the lane takes precedence over the mode, so no mode is ticked
    // while there is one.
    const bool hasTarget = vm.trackPluginAutomation->count (engineTrackId) > 0;
    // A track with no stored mode counts as showing its waveform.
    const auto mode = vm.trackViewModes->count (engineTrackId) ? vm.trackViewModes->at (engineTrackId) : TrackViewMode::waveform;
    juce::PopupMenu menu;
    // Ids start at 1 because a dismissed menu reports 0. Id and action list advance together,
    // across submenus too, so id n runs actions[n - 1]: the three modes take 1 to 3, and the first
    // automated parameter is 4, held in actions[3].
    int itemId = 1;
    std::vector<std::function<void()>> actions;
    const auto add = [&] (juce::PopupMenu& into, const juce::String& text, bool ticked, std::function<void()> action) {
        into.addItem (itemId++, text, true, ticked);
        actions.push_back (std::move (action));
    };
    for (const auto m : { TrackViewMode::waveform, TrackViewMode::volume, TrackViewMode::pan })
    {
        // The waveform mode is labelled "MIDI" on a MIDI track; the mode behind the entry is the
        // same.
        const auto label = m == TrackViewMode::waveform ? (t != nullptr && t->type == TrackType::midi ? "MIDI" : "Waveform")
                                                        : juce::String (std::string (toText (m)));
        // Capturing the bare pointer relies on the menu callback, which checks that the view still
        // exists before it runs an action.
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
        // The entry is copied, since the list it comes from can be refilled while the menu is
        // open. Plug-in and parameter are looked up again when chosen; if either has gone, nothing
        // is selected.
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
            // The placeholder takes no id from the counter and adds no action, so the numbering
            // stays in step. An empty parameter list shows it just as a missing one does.
            if (list == lists->pluginParameters.end() || list->second.empty())
                sub.addItem (-1, "Loading parameters...", false);
            else
                for (const auto& parameter : list->second)
                    add (sub, parameter.name, false, [this, plugin, parameter] {
                        if (lists->selectPluginParameter (plugin, parameter))
                        {
                            // The delayed scan can outlast the view, so it needs its own guard;
                            // the check made by the menu callback covers only the moment of
                            // choosing.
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
    // The menu returns at once, so the callback holds its own copy of the actions. The range check
    // drops the 0 of a dismissed menu.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&laneMode), [self, actions] (int chosen) {
        if (self != nullptr && chosen >= 1 && chosen <= (int) actions.size())
            actions[(std::size_t) chosen - 1]();
    });
}

// Lists "No Input", the buses and the hardware or other inputs the header offers, and sends the
// chosen one to the engine through the header.
void TrackSidebarIOView::showInputMenu()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    // Refreshes the current routing first, so that the ticks match what the header reports now.
    loadIOData();
    // Kept by value: the choice goes to the track the menu was opened for, even if the view shows
    // another by then.
    const auto id = t->engineTrackId;
    const auto inputs = header.availableInputs (id);
    const auto buses = header.buses();
    // Runs parallel to the item ids: each id is the list's size just after its value was added, so
    // id n reads choices[n - 1]. With two buses the ids are 1 for "No Input", 2 and 3 for the
    // buses, and 4 for the first input.
    std::vector<std::string> choices { "" };
    juce::PopupMenu menu;
    menu.addItem (1, "No Input", true, currentInput.empty());
    // Only audio and aux tracks are offered a bus as input.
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
            // The selector is what gets sent, while the label is what is displayed and compared
            // with the current input.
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

// Works like the input menu, with the same pairing of ids and choices. Here the output names serve
// both as label and as the value sent.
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
    // Ticked both when no output is reported and when the output is explicitly disconnected.
    menu.addItem (1, "No Output", true, currentOutput.empty() || currentOutput == TrackHeaderViewModel::noOutput);
    // Aux tracks are not offered a bus as output.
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

void TrackSidebarItem::showContextMenu()
{
    const auto* t = track();
    // The master track has no menu.
    if (t == nullptr || t->type == TrackType::master)
        return;
    // The entries hold the id by value, because the track pointer may no longer be valid when one
    // is chosen.
    const auto id = t->engineTrackId;
    juce::PopupMenu menu;
    // The row may be rebuilt (the track list changed) before an entry is chosen.
    juce::Component::SafePointer<TrackSidebarItem> self (this);
    // The action is reported before the row is checked, so it is counted even if the row has gone
    // and nothing is duplicated.
    menu.addItem ("Duplicate track", [self, id] {
        Analytics::shared().track ("context_menu_action", { { "action", "duplicate_track" }, { "context", "track" } });
        if (self != nullptr)
            self->header.duplicate (id);
    });
    // Built as an Item because the entry needs its own text colour, which the short form of
    // addItem with an action does not take.
    menu.addItem (juce::PopupMenu::Item ("Delete Track").setColour (editor::colours::destructive).setAction ([self, id] {
        Analytics::shared().track ("context_menu_action", { { "action", "delete_track" }, { "context", "track" } });
        if (self != nullptr)
            self->header.remove (id);
    }));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

} // namespace korimbale
