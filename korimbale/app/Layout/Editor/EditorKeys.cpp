/*
 * Turns one keystroke into at most one editor command, through two independent tables: one for the
 * arrangement, one for the edit row. Both test their cases from top to bottom and return at the
 * first match, so the order of the tests decides which command wins. An empty result means the key
 * matched nothing.
 */
#include "EditorKeys.h"

namespace korimbale::EditorKeys
{
namespace
{
// With Ctrl held the X11 peer reports a letter by its unshifted key
// symbol, so Ctrl+X arrives as 'x'; either case names the same key.
bool isLetter (const Stroke& key, char upperCase)
{
    const auto lower = (int) (upperCase - 'A' + 'a');
    return key.keyCode == upperCase || key.keyCode == lower;
}
} // namespace

std::optional<arrangement::ArrangementCommand> arrangementCommand (const Stroke& key, const SpecialCodes& codes)
{
    using arrangement::ArrangementCommand;
    // Shift is left out of this flag, so S and M test it themselves, while Delete and Backspace
    // also work with Shift held.
    const bool plain = ! key.command && ! key.alt;
    if (plain && ! key.shift && (key.typed == U's' || key.keyCode == 'S'))
        return ArrangementCommand::split;
    if (plain && ! key.shift && (key.typed == U'm' || key.keyCode == 'M'))
        return ArrangementCommand::toggleEnabled;
    if (key.keyCode == codes.left)
        return ArrangementCommand::nudgeLeft;
    if (key.keyCode == codes.right)
        return ArrangementCommand::nudgeRight;
    if (key.command && ! key.alt && isLetter (key, 'D'))
        return ArrangementCommand::duplicate;
    if (plain && (key.keyCode == codes.deleteKey || key.keyCode == codes.backspace))
        return ArrangementCommand::deleteClip;
    return std::nullopt;
}

std::optional<EditRowCommand> editRowCommand (const Stroke& key, const SpecialCodes& codes)
{
    // Must stand before the next test, which turns away every stroke without Ctrl.
    if (! key.command && ! key.alt && ! key.shift && (key.typed == U's' || key.typed == U'S'))
        return EditRowCommand::split;
    if (! key.command || key.shift || key.alt)
        return std::nullopt;
    if (key.keyCode == codes.backspace || key.keyCode == codes.deleteKey)
        return EditRowCommand::deleteClip;
    if (isLetter (key, 'X'))
        return EditRowCommand::cut;
    if (isLetter (key, 'C'))
        return EditRowCommand::copy;
    if (isLetter (key, 'A'))
        return EditRowCommand::selectAll;
    if (isLetter (key, 'V'))
        return EditRowCommand::paste;
    return std::nullopt;
}

} // namespace korimbale::EditorKeys
