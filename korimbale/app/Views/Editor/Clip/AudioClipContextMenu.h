#pragma once

#include "../ArrangementViews.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace korimbale
{

/** The context menu of one clip on a lane, for audio and MIDI clips alike:
    each item a command of the edit view model or a sheet it raises. "Copy"
    and "Paste" go through the edit view model's clipboard: "Copy" copies
    this clip (or the selection it belongs to), "Paste" pastes the clipboard
    at the edit cursor. The last two items open the stem-separation and the
    song-structure sheets for the clip. */
namespace AudioClipContextMenu
{
enum class Action
{
    split,
    copy,
    paste,
    duplicate,
    remove,
    toggleDisabled,
    selectAll,
    clearSelection,
    properties,
    separateStems,
    analyzeStructure
};

struct Item
{
    Action action;
    std::string title;
    /** The key shown beside the title ("" for none). */
    std::string key;
    bool enabled = true;
    bool red = false;
    bool dividerBefore = false;
};

/** The items top to bottom, for a clip and whether the assistant's prompt has the keyboard. */
std::vector<Item> items (const AudioClip& clip, bool promptHasFocus);

/** Runs an item on the clip as the menu was opened on it. */
void perform (Action action, ArrangementContext& context, const AudioClip& clip);

/** Shows the menu at the pointer over `target`. */
void show (ArrangementContext& context, const AudioClip& clip, juce::Component& target);
} // namespace AudioClipContextMenu

} // namespace korimbale
