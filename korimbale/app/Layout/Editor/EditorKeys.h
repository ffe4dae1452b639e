#pragma once

#include "ArrangementLayout.h"

#include <optional>

namespace korimbale::EditorKeys
{

/** A key as the editor reads it: its code, the character it types and its
    modifiers (Ctrl is the command key here). */
struct Stroke
{
    int keyCode = 0;
    char32_t typed = 0;
    bool command = false;
    bool alt = false;
    bool shift = false;
};

/** The toolkit's codes of the keys that have no character of their own. */
struct SpecialCodes
{
    int left = 0, right = 0, deleteKey = 0, backspace = 0;
};

/** The arrangement's own keys: S splits, M switches a clip off and on, the
    arrows nudge, Ctrl+D duplicates, Delete deletes. */
std::optional<arrangement::ArrangementCommand> arrangementCommand (const Stroke& key, const SpecialCodes& codes);

/** The edit buttons' keys under the transport: S splits the clip at the
    cursor, Ctrl+Delete deletes it, Ctrl+X cuts, Ctrl+C copies, Ctrl+A selects
    every clip, Ctrl+V pastes. */
enum class EditRowCommand
{
    split,
    deleteClip,
    cut,
    copy,
    selectAll,
    paste
};
std::optional<EditRowCommand> editRowCommand (const Stroke& key, const SpecialCodes& codes);

} // namespace korimbale::EditorKeys
