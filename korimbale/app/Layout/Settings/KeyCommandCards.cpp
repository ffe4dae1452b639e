/*
 * Holds the text of the Key Commands tab as a fixed table of cards and rows. Nothing here binds a
 * key: a row's boundIn says where the binding lives, so a key changed there has to be changed here
 * as well.
 */
#include "KeyCommandCards.h"

namespace korimbale::KeyCommandCards
{

// Callers share one table through a const reference, which stays valid until the program's static
// objects are destroyed.
const std::vector<Section>& sections()
{
    using B = BoundIn;
    // Built on the first call, and the language makes that safe when several threads call at once.
    // The keys do not identify a row: "Delete" stands on two cards, and "Alt + Drag" three times
    // on one, so a search needs the action too. Key combinations are written without spaces around
    // the plus and mouse or wheel gestures with them. The arrow labels are UTF-8 bytes, so
    // whatever shows them must read the strings as UTF-8.
    static const std::vector<Section> cards {
        { "File & Session Management",
          { { "Ctrl+O", "Import Audio...", B::mainMenu },
            { "Ctrl+S", "Save", B::mainMenu },
            { "Ctrl+Shift+S", "Save As...", B::mainMenu },
            { "Ctrl+W", "Close Session", B::mainMenu },
            { "Ctrl+,", "Settings...", B::mainMenu } } },
        { "Track Management",
          { { "Ctrl+N", "New Audio Track", B::mainMenu }, { "Ctrl+M", "New MIDI Track", B::mainMenu }, { "Ctrl+Alt+A", "New Aux Track", B::mainMenu } } },
        { "Transport Controls", { { "Space", "Play/Pause", B::view } } },
        { "Timeline & Editing",
          { { "S", "Split clip at cursor", B::arrangement },
            { "Delete", "Delete selected clip / automation points", B::arrangement },
            { "Ctrl+Z", "Undo", B::mainMenu },
            { "Ctrl+X", "Cut clip", B::editRow },
            { "Ctrl+C", "Copy clip / automation points", B::editRow },
            { "Ctrl+V", "Paste clip / automation points", B::editRow },
            { "Ctrl+D", "Duplicate clip", B::arrangement },
            { "M", "Disable/Enable selected clip", B::arrangement },
            { "Ctrl+A", "Select All (in clip context menu)", B::editRow },
            { "Ctrl+I", "Properties... (in clip context menu)", B::view },
            { "\xe2\x86\x90", "Nudge selected clip left", B::arrangement },
            { "\xe2\x86\x92", "Nudge selected clip right", B::arrangement },
            { "=", "Zoom in", B::zoom },
            { "-", "Zoom out", B::zoom },
            { "Click + Drag", "Select multiple automation points", B::gesture } } },
        { "Modifier Keys",
          { { "Shift + Click", "Add/remove from selection (tracks, clips)", B::gesture },
            { "Shift + Drag", "Add to selection (automation points)", B::gesture },
            { "Alt + Click", "Add automation point (on automation curve)", B::gesture },
            { "Alt + Drag", "Copy clip (drag to duplicate)", B::gesture },
            { "Alt + Drag", "Copy notes (in piano roll)", B::gesture },
            { "Ctrl + Scroll", "Width zoom (in MIDI detail view)", B::gesture },
            { "Alt + Scroll", "Height zoom (in MIDI detail view)", B::gesture },
            { "Alt + Drag", "Fine adjustment (in pan slider)", B::gesture } } },
        { "Piano Roll", { { "Delete", "Delete selected MIDI notes (when piano roll is focused)", B::view } } },
    };
    return cards;
}

} // namespace korimbale::KeyCommandCards
