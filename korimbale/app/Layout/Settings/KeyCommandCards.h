#pragma once

#include <string>
#include <vector>

namespace korimbale::KeyCommandCards
{

/** Where a row's key is bound, so it can be checked against that binding. */
enum class BoundIn
{
    /** The main menu's key table. */
    mainMenu,
    /** The arrangement's own keys. */
    arrangement,
    /** The edit buttons' keys under the transport. */
    editRow,
    /** The timeline's zoom keys. */
    zoom,
    /** A view's own key (play, the piano roll, the clip's menu). */
    view,
    /** A gesture of the mouse or the wheel, not a key. */
    gesture
};

struct Row
{
    /** As shown: "Ctrl+Shift+S", "Space", "Alt + Drag". */
    std::string keys;
    std::string action;
    BoundIn boundIn;
};

struct Section
{
    std::string title;
    std::vector<Row> rows;
};

/** The six cards of the Key Commands tab, with the keys as this program
    binds them here (Ctrl, Alt and Shift). */
const std::vector<Section>& sections();

} // namespace korimbale::KeyCommandCards
