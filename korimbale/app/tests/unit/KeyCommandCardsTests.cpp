/*
 * Holds the shortcut cards shown in the settings against the code that handles the keys, so that a
 * card cannot promise a key that does nothing. A card's key text is turned back into a keystroke,
 * and the keystroke is given to the handler the row names: main menu, arrangement, edit row or
 * zoom. The command that comes back must be the one the row describes. A second, unrelated test
 * covers the rectangles of a partial border.
 */
#include "Layout/Editor/EditorKeys.h"
#include "Layout/Editor/ZoomKeys.h"
#include "Layout/Settings/EdgeBorder.h"
#include "Layout/Settings/KeyCommandCards.h"
#include "Services/MainMenu.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace korimbale;
using KeyCommandCards::BoundIn;

namespace
{
// Stand-ins for the toolkit's codes of the keys without a character.
constexpr EditorKeys::SpecialCodes codes { 0x10001, 0x10002, 0x10003, 0x10004 };

/** "Ctrl+Shift+S", "Delete", "←" as the key the editor reads. */
EditorKeys::Stroke strokeOf (const std::string& keys)
{
    // Works from the left: modifiers are cut off one by one, and what remains is the key.
    // "Ctrl+Shift+S" ends with command and shift set, key code 'S' and no typed character.
    EditorKeys::Stroke stroke;
    auto rest = juce::String::fromUTF8 (keys.c_str());
    // Modifiers in any order, each once; a lone "+" or "," is the key itself.
    for (bool found = true; found;)
    {
        // Cleared on every pass, so the loop ends after the first pass that removes no modifier.
        found = false;
        // The pairs point into the stroke being built. The length test leaves at least one
        // character over, so a text consisting only of "Ctrl+" is not cut down to nothing.
        for (const auto& [prefix, flag] : { std::pair<const char*, bool*> { "Ctrl+", &stroke.command }, { "Shift+", &stroke.shift }, { "Alt+", &stroke.alt } })
            if (rest.startsWith (prefix) && rest.length() > (int) std::strlen (prefix))
            {
                *flag = true;
                rest = rest.substring ((int) std::strlen (prefix));
                found = true;
            }
    }
    if (rest == "Delete")
        stroke.keyCode = codes.deleteKey;
    else if (rest == juce::String::fromUTF8 ("\xe2\x86\x90"))
        stroke.keyCode = codes.left;
    else if (rest == juce::String::fromUTF8 ("\xe2\x86\x92"))
        stroke.keyCode = codes.right;
    else if (rest.length() == 1)
    {
        // As the X11 peer reports it: the unshifted key, and its text.
        const auto c = (char) juce::CharacterFunctions::toLowerCase (rest[0]);
        stroke.keyCode = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) c);
        // With Ctrl held no text is typed, so a handler that looks at the typed character sees 0
        // for such a stroke.
        stroke.typed = stroke.command ? 0 : (char32_t) c;
    }
    return stroke;
}
} // namespace

TEST (KeyCommandCards, EveryKeyShownIsBoundWhereTheCardSaysWithTheSameModifiers)
{
    const auto& sections = KeyCommandCards::sections();
    std::vector<std::size_t> counts;
    for (const auto& s : sections)
        counts.push_back (s.rows.size());
    // Adds up to 33 rows. A row added to or taken from the cards has to be entered here, and the
    // count of checked rows at the end follows from it.
    EXPECT_EQ (counts, (std::vector<std::size_t> { 5, 3, 1, 15, 8, 1 }));

    MainMenu::State inSession;
    // The menus are built as they are with a session open and named.
    inSession.showSessionBrowser = false;
    inSession.selectedSessionName = "Song";
    const auto menus = MainMenu::build (inSession);

    using Command = arrangement::ArrangementCommand;
    using Row = EditorKeys::EditRowCommand;
    // The texts must equal the cards' action texts exactly, since they are the lookup keys;
    // rewording a card means changing the map.
    const std::map<std::string, Command> arrangementActions {
        { "Split clip at cursor", Command::split },
        { "Delete selected clip / automation points", Command::deleteClip },
        { "Duplicate clip", Command::duplicate },
        { "Disable/Enable selected clip", Command::toggleEnabled },
        { "Nudge selected clip left", Command::nudgeLeft },
        { "Nudge selected clip right", Command::nudgeRight },
    };
    const std::map<std::string, Row> editRowActions {
        { "Cut clip", Row::cut },
        { "Copy clip / automation points", Row::copy },
        { "Paste clip / automation points", Row::paste },
        { "Select All (in clip context menu)", Row::selectAll },
    };
    // Counts the rows really compared with a handler, because the view and gesture rows pass
    // through the switch without a check.
    int checked = 0;
    for (const auto& section : sections)
        for (const auto& row : section.rows)
        {
            SCOPED_TRACE (row.keys + " " + row.action);
            // The keys of this platform: no Mac symbols.
            for (const auto* mac : { "\xe2\x8c\x98", "\xe2\x8c\xa5", "\xe2\x87\xa7" })
                EXPECT_EQ (row.keys.find (mac), std::string::npos);
            const auto stroke = strokeOf (row.keys);
            switch (row.boundIn)
            {
                case BoundIn::mainMenu:
                {
                    MainMenu::Shortcut shortcut;
                    shortcut.key = (char) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) stroke.keyCode);
                    shortcut.shift = stroke.shift;
                    shortcut.alt = stroke.alt;
                    // The shortcut filled in here carries only key, shift and alt, so a card that
                    // left out Ctrl would still find its menu item. That is why Ctrl is tested
                    // separately.
                    ASSERT_TRUE (stroke.command) << "every menu key holds Ctrl";
                    const auto item = MainMenu::itemForShortcut (menus, shortcut);
                    ASSERT_TRUE (item.has_value());
                    // Title and card may differ in case only; the key text compared next must
                    // match exactly.
                    EXPECT_EQ (juce::String (item->title).toLowerCase(), juce::String (row.action).toLowerCase());
                    EXPECT_EQ (item->shortcut.text(), row.keys) << "the menu shows the same keys";
                    ++checked;
                    break;
                }
                case BoundIn::arrangement:
                    // Tested before the lookup because at() throws on an unknown key, which would
                    // hide which row is at fault. The same holds for the edit row.
                    ASSERT_TRUE (arrangementActions.count (row.action));
                    EXPECT_EQ (EditorKeys::arrangementCommand (stroke, codes), arrangementActions.at (row.action));
                    ++checked;
                    break;
                case BoundIn::editRow:
                    ASSERT_TRUE (editRowActions.count (row.action));
                    EXPECT_EQ (EditorKeys::editRowCommand (stroke, codes), editRowActions.at (row.action));
                    ++checked;
                    break;
                case BoundIn::zoom:
                    // A zoom row with any action text other than "Zoom in" is expected to zoom
                    // out.
                    EXPECT_EQ (ZoomKeys::direction (stroke.keyCode, stroke.typed, -1, -2), row.action == "Zoom in" ? 1 : -1);
                    ++checked;
                    break;
                case BoundIn::view:
                case BoundIn::gesture:
                    break;
            }
        }
    // Of the 33 rows, 12 are view or gesture rows. Moving a row to one of those kinds would skip
    // its check, and this total makes that visible.
    EXPECT_EQ (checked, 21) << "9 in the menu, 6 in the arrangement, 4 in the edit row, 2 zoom keys";

    // The same keys with another modifier are not those commands.
    EXPECT_FALSE (EditorKeys::arrangementCommand (strokeOf ("Ctrl+S"), codes).has_value());
    EXPECT_FALSE (EditorKeys::arrangementCommand (strokeOf ("Alt+M"), codes).has_value());
    // The plain letter must stay free: the duplicate and cut commands need their modifier.
    EXPECT_FALSE (EditorKeys::arrangementCommand (strokeOf ("D"), codes).has_value());
    EXPECT_FALSE (EditorKeys::editRowCommand (strokeOf ("Ctrl+Shift+X"), codes).has_value());
    EXPECT_FALSE (EditorKeys::editRowCommand (strokeOf ("X"), codes).has_value());
}

TEST (EdgeBorder, EachSideIsOneRectangleInsideTheAreaDrawnInListOrder)
{
    using EdgeBorder::Edge;
    using R = EdgeBorder::Rect;
    // The right edge lies at 10 + 200 = 210 and the bottom at 20 + 100 = 120. A trailing side of
    // width 0.5 therefore starts at 209.5, and a bottom side of width 2 at 118.
    const R area { 10, 20, 200, 100 };
    // The list is taken literally: no sides give no rectangles, a side named twice appears twice,
    // and width 0 still yields an entry. A width larger than the area is not clamped, so 300 puts
    // the trailing side at 210 - 300 = -90.
    const struct
    {
        float width;
        std::vector<Edge> edges;
        std::vector<R> rects;
    } cases[] = {
        { 0.5f, { Edge::trailing }, { { 209.5f, 20, 0.5f, 100 } } },
        { 2, {}, {} },
        { 2, { Edge::top, Edge::leading }, { { 10, 20, 200, 2 }, { 10, 20, 2, 100 } } },
        { 2, { Edge::bottom, Edge::bottom }, { { 10, 118, 200, 2 }, { 10, 118, 200, 2 } } },
        { 0, { Edge::top }, { { 10, 20, 200, 0 } } },
        { 300, { Edge::trailing, Edge::bottom }, { { -90, 20, 300, 100 }, { 10, -180, 200, 300 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EdgeBorder::path (area, c.width, c.edges), c.rects);
}
