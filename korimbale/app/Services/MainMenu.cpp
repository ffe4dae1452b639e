/*
 * Builds the main menu as plain values, finds the enabled item a key press means, and updates the
 * recent files list. build() derives titles, ticks and disabled items from the State it is given,
 * and itemForShortcut() then searches the menus it returned. Nothing is kept between calls, so a
 * changed State shows only in menus built after it.
 */
#include "MainMenu.h"

#include <algorithm>
#include <cctype>

namespace korimbale::MainMenu
{
namespace
{
Item item (std::string title, Command command, Shortcut shortcut, bool enabled)
{
    Item i;
    i.title = std::move (title);
    i.command = command;
    i.shortcut = shortcut;
    i.enabled = enabled;
    return i;
}

Item separator()
{
    Item i;
    i.separator = true;
    return i;
}

bool sameKey (const Shortcut& a, const Shortcut& b)
{
    // Without the test for 0, a press that carries no key would match the first enabled item that
    // has no shortcut, such as a separator.
    return a.key != 0 && a.key == b.key && a.shift == b.shift && a.alt == b.alt;
}

std::optional<Item> find (const std::vector<Item>& items, const Shortcut& pressed)
{
    for (const auto& i : items)
    {
        // A disabled item is passed over, yet its submenu is still searched; the first match in
        // menu order wins.
        if (i.enabled && sameKey (i.shortcut, pressed))
            return i;
        if (auto inner = find (i.submenu, pressed))
            return inner;
    }
    return std::nullopt;
}
} // namespace

std::string Shortcut::text() const
{
    if (key == 0)
        return {};
    std::string result = "Ctrl+";
    if (shift)
        result += "Shift+";
    if (alt)
        result += "Alt+";
    // Keys are held in lower case: { 's', true } reads "Ctrl+Shift+S". The cast keeps a negative
    // char out of toupper, where it would be undefined.
    result += (char) std::toupper ((unsigned char) key);
    return result;
}

std::vector<Menu> build (const State& state)
{
    const bool inSession = ! state.showSessionBrowser;
    // A session without a name, or one called "Untitled", leaves Save disabled, while Save As
    // needs just an open session.
    const bool canSave = inSession && state.selectedSessionName.has_value() && *state.selectedSessionName != "Untitled";

    // Sessions only, at most 12, each by its name without the extension;
    // with none, the menu says so instead of offering to clear nothing.
    Item recent = item ("Open Recent", Command::none, {}, inSession);
    for (const auto& file : state.recentFiles)
    {
        // With no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole text is the
        // name. "/a/Song.DravoEdit" gives the name "Song.DravoEdit", dot 4, the extension
        // "dravoedit" and the title "Song".
        const auto name = file.substr (file.find_last_of ('/') + 1);
        const auto dot = name.find_last_of ('.');
        auto extension = dot == std::string::npos ? std::string() : name.substr (dot + 1);
        std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        // A name such as ".dravoedit" would leave an empty title.
        if (dot == 0 || (extension != "dravoedit" && extension != "tracktionedit"))
            continue;
        // Tested after the filter, so files that are passed over do not use up the 12 places.
        if (recent.submenu.size() == 12)
            break;
        auto entry = item (name.substr (0, dot), Command::openRecent, {}, true);
        entry.file = file;
        recent.submenu.push_back (entry);
    }
    if (recent.submenu.empty())
        recent.submenu.push_back (item ("No Recent Sessions", Command::none, {}, false));
    else
    {
        recent.submenu.push_back (separator());
        recent.submenu.push_back (item ("Clear Menu", Command::clearRecent, {}, true));
    }

    // The list copies `recent`, so its submenu has to be complete by now. Shortcuts read key,
    // shift, alt: { 'a', false, true } is Ctrl+Alt+A.
    Menu file { "File",
                {
                    item ("Import Audio...", Command::importAudio, { 'o' }, inSession),
                    recent,
                    item ("Save", Command::save, { 's' }, canSave),
                    item ("Save As...", Command::saveAs, { 's', true }, inSession),
                    separator(),
                    item ("Export Audio...", Command::exportAudio, { 'e' }, inSession),
                    item ("Export Session...", Command::exportSession, { 'e', true }, inSession),
                    item ("Import Session...", Command::importSession, {}, true),
                    separator(),
                    item ("Close Session", Command::closeSession, { 'w' }, inSession),
                    item ("New Audio Track", Command::newAudioTrack, { 'n' }, inSession),
                    item ("New Midi Track", Command::newMidiTrack, { 'm' }, inSession),
                    item ("New Aux Track", Command::newAuxTrack, { 'a', false, true }, inSession),
                    separator(),
                    item ("Settings...", Command::settings, { ',' }, true),
                    item ("Check for Updates...", Command::checkForUpdates, { 'u' }, true),
                    separator(),
                    item ("Quit", Command::quit, { 'q' }, true),
                } };
    Menu edit { "Edit", { item ("Undo", Command::undo, { 'z' }, true), item ("Redo", Command::redo, { 'z', true }, true) } };

    // The toggles and the marker list stay enabled on the start screen too:
    // their notifications then reach no session window.
    auto toggle = [] (const char* title, Command command, char key, bool on) {
        auto i = item (title, command, { key, true }, true);
        i.ticked = on;
        return i;
    };
    Item trackControls = item ("Arrangement Track Controls", Command::none, {}, true);
    trackControls.submenu = { toggle ("Plugin Slots", Command::togglePluginSlots, 'p', state.showPluginSlots),
                              toggle ("In/Out", Command::toggleTrackIO, 'i', state.showTrackIO) };
    Menu view { "View", { trackControls, separator(), item ("Marker Locations", Command::showMarkerLocations, { 'm', true }, true) } };
    return { file, edit, view };
}

std::optional<Item> itemForShortcut (const std::vector<Menu>& menus, const Shortcut& pressed)
{
    for (const auto& menu : menus)
        if (auto found = find (menu.items, pressed))
            return found;
    return std::nullopt;
}

std::vector<std::string> withRecentFile (std::vector<std::string> recent, const std::string& file)
{
    // Removing before inserting keeps one copy: a, b, c with c opened becomes c, a, b. Paths are
    // compared as exact text, and the last entry falls off when an eleventh arrives.
    recent.erase (std::remove (recent.begin(), recent.end(), file), recent.end());
    recent.insert (recent.begin(), file);
    if (recent.size() > 10)
        recent.resize (10);
    return recent;
}

} // namespace korimbale::MainMenu
