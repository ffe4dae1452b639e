/*
 * Fills the right-click menu of a clip and carries out the item chosen. `show` asks `items` for
 * plain rows, turns each into a popup entry and binds it to `perform`, which hands the work to the
 * edit view model. The menu is asynchronous, so `perform` runs after `show` has returned and works
 * on a copy of the clip taken when the menu opened. Sheets are opened through the same view model:
 * the clip is stored first, then a flag is raised.
 */
#include "AudioClipContextMenu.h"

#include "../../../Platform/Analytics.h"
#include "../../../Utils/Log.h"
#include "../../Utils/Theme.h"

#include <algorithm>

namespace korimbale::AudioClipContextMenu
{

namespace
{
const TypeLog log ("AudioClipContextMenu: ");

void track (const char* action)
{
    Analytics::shared().track ("context_menu_action", { { "action", action }, { "context", "clip" } });
}

// With no main window the answer is false, so "Paste" stays enabled and runs.
bool promptHasFocus (const ArrangementContext& context)
{
    return context.mainWindow != nullptr && context.mainWindow->isPromptTextEditorFocused.get();
}
} // namespace

// The list depends on the two arguments alone. After the key the fields are `enabled`, `red` and
// `dividerBefore`, so `true, false, true` reads as enabled, not red, with a separator above.
std::vector<Item> items (const AudioClip& clip, bool promptFocused)
{
    return {
        // Ctrl+X cuts in the arrangement: the split's key is S.
        { Action::split, "Split", "S" },
        { Action::copy, "Copy", "Ctrl+C" },
        { Action::paste, "Paste", "Ctrl+V", ! promptFocused },
        { Action::duplicate, "Duplicate", "Ctrl+D", true, false, true },
        { Action::remove, "Delete", "Ctrl+Delete", true, true },
        { Action::toggleDisabled, clip.isDisabled ? "Enable" : "Disable", "M", true, false, true },
        { Action::selectAll, "Select All", "Ctrl+A", true, false, true },
        { Action::clearSelection, "Clear Selection", "" },
        { Action::properties, "Properties...", "Ctrl+I", true, false, true },
        { Action::separateStems, "Separate stems to new audio tracks", "", true, false, true },
        { Action::analyzeStructure, "Analyze song structure", "", true, false, true },
    };
}

// `clip` is the state at the time of the menu's opening: its flags and times may have moved on
// since, while its id still names the clip for the view model.
void perform (Action action, ArrangementContext& context, const AudioClip& clip)
{
    auto& vm = context.editViewModel;
    const auto name = juce::String (clip.name);
    switch (action)
    {
        case Action::split:
        {
            track ("split");
            log ("Split clip: " + name);
            // Read once, so that the log lines and the split agree on one time.
            const auto t = context.state.cursorState.cursorTime.get();
            log ("Split details: clipId=" + juce::String (clip.id) + ", clipStartTime=" + juce::String (clip.startTime) + ", clipDuration="
                 + juce::String (clip.duration) + ", cursorTime=" + juce::String (t));
            log ("Split position relative to clip: " + juce::String (t - clip.startTime));
            log (vm.isGridMode.get() ? "Using time-based split (grid mode)" : "Using time-based split (slip mode)");
            // The split takes the time on the arrangement, not the offset into the clip: a clip
            // starting at 4 s with the cursor at 6.5 s logs 2.5 but passes 6.5.
            vm.splitClip (clip.id, t);
            break;
        }
        case Action::copy:
            log ("Copy clip: " + name);
            // This clip, or the selection it is part of.
            if (! clip.isSelected)
                vm.selectClip (clip.id, false);
            // This call takes no id and works on the selection, which is why a clip outside it has
            // to be selected first.
            vm.copySelectedClips();
            break;
        case Action::paste:
            // Asked again because the focus can change between the opening of the menu and the
            // click.
            if (promptHasFocus (context))
                return;
            log ("Paste clip");
            vm.pasteClipsAtCursor();
            break;
        case Action::duplicate:
            log ("Duplicate clip: " + name);
            // The duplicate also works on the selection. A clip already in it leaves the selection
            // as it is; another one replaces it.
            if (! clip.isSelected)
            {
                vm.deselectAllClips();
                const auto& mirror = context.state.clipsState.clips.get();
                // The clip may have been removed while the menu was open, so its id is looked up
                // in the arrangement's state before it is marked.
                if (std::any_of (mirror.begin(), mirror.end(), [&clip] (const AudioClip& c) { return c.id == clip.id; }))
                {
                    auto list = vm.clips.get();
                    for (auto& c : list)
                        if (c.id == clip.id)
                        {
                            // The flag is set before the clip goes to `selectedClip`, so that both
                            // the list and `selectedClip` hold it as selected. The list is edited
                            // as a copy and assigned back in one step.
                            c.isSelected = true;
                            vm.selectedClip = c;
                            break;
                        }
                    vm.clips = std::move (list);
                }
            }
            (void) vm.duplicateSelectedClip();
            break;
        case Action::remove:
            track ("delete");
            log ("Delete clip: " + name);
            vm.deleteClip (clip.id);
            break;
        case Action::toggleDisabled:
            log ("Toggle clip disabled: " + name + ", current state: " + (clip.isDisabled ? "true" : "false"));
            vm.toggleClipDisabled (clip.id);
            break;
        case Action::selectAll:
            log ("Select entire clip: " + name);
            vm.setClipSelection (clip.id, clip.startTime, clip.endTime);
            break;
        case Action::clearSelection:
            log ("Clear selection for clip: " + name);
            // Two empty ends stand for no selection; the clip view paints a range when both are
            // set.
            vm.setClipSelection (clip.id, std::nullopt, std::nullopt);
            break;
        case Action::properties:
            track ("properties");
            log ("Show properties for clip: " + name);
            // The clip is stored before the flag goes up, so whatever reacts to the flag finds the
            // right clip. The two sheets below keep the same order.
            vm.propertiesClip = clip;
            vm.showingClipProperties = true;
            break;
        case Action::separateStems:
            log ("Separate stems to new audio tracks for clip: " + name);
            vm.separateStemsClip = clip;
            vm.showingSeparateStems = true;
            break;
        case Action::analyzeStructure:
            track ("analyze_all_in_one");
            vm.allInOneAnalysisClip = clip;
            vm.showingAllInOneAnalysis = true;
            break;
    }
}

void show (ArrangementContext& context, const AudioClip& clip, juce::Component& target)
{
    juce::PopupMenu menu;
    auto* ctx = &context;
    for (const auto& item : items (clip, promptHasFocus (context)))
    {
        if (item.dividerBefore)
            menu.addSeparator();
        juce::PopupMenu::Item entry (item.title);
        entry.setEnabled (item.enabled);
        // This is text beside the title and binds no key.
        entry.shortcutKeyDescription = item.key;
        if (item.red)
            entry.setColour (juce::Colours::red);
        // The clip as the menu was opened on it; the arrangement outlives the menu's clip view.
        entry.setAction ([ctx, clip, action = item.action] { perform (action, *ctx, clip); });
        menu.addItem (std::move (entry));
    }
    // `withMousePosition` comes last because `withTargetComponent` also sets the target area, to
    // the bounds of the component.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition());
}

} // namespace korimbale::AudioClipContextMenu
