#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The main menu as data: what each menu holds, its keys and which items
    are disabled, built anew from the application's state. Keys are given
    as they are on this platform: the command key is Ctrl. */
namespace MainMenu
{
enum class Command
{
    none,
    undo,
    redo,
    openRecent,
    clearRecent,
    save,
    saveAs,
    importAudio,
    exportAudio,
    exportSession,
    importSession,
    closeSession,
    newAudioTrack,
    newMidiTrack,
    newAuxTrack,
    settings,
    checkForUpdates,
    quit,
    togglePluginSlots,
    toggleTrackIO,
    showMarkerLocations
};

struct Shortcut
{
    /** Lower case letter or punctuation; 0 for none. */
    char key = 0;
    bool shift = false;
    bool alt = false;

    /** "Ctrl+Shift+S" and the like; empty for none. */
    std::string text() const;
};

struct Item
{
    std::string title;
    Command command = Command::none;
    Shortcut shortcut;
    bool enabled = true;
    bool separator = false;
    /** A toggle that is on: drawn with a tick. */
    bool ticked = false;
    /** For Command::openRecent: the file. */
    std::string file;
    std::vector<Item> submenu;
};

struct Menu
{
    std::string title;
    std::vector<Item> items;
};

struct State
{
    bool showSessionBrowser = true;
    std::optional<std::string> selectedSessionName;
    /** Newest first. */
    std::vector<std::string> recentFiles;
    /** The stored header settings the View menu's toggles show. */
    bool showPluginSlots = true;
    bool showTrackIO = true;
};

std::vector<Menu> build (const State& state);

/** The enabled item with this key in the menus, or none. */
std::optional<Item> itemForShortcut (const std::vector<Menu>& menus, const Shortcut& pressed);

/** The recent files list after opening `file`: it moves to the front, no
    duplicates, at most ten. */
std::vector<std::string> withRecentFile (std::vector<std::string> recent, const std::string& file);
} // namespace MainMenu

} // namespace korimbale
