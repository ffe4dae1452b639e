/*
 * Checks the main menu and the remembered window frame as plain data, without opening a window.
 * The menu tests build the menus from a state (start screen or not, session name, recent files)
 * and then look items up by title or by key. The frame tests save a rectangle in an in-memory
 * settings store, restore it against a list of screens and compare the result. Most expectations
 * sit in tables, one row for each case.
 */
#include "Services/MainMenu.h"
#include "Services/WindowFrame.h"

#include <gtest/gtest.h>

using namespace korimbale;
using MainMenu::Command;

namespace
{
// Looks only at the items directly in a menu, not in submenus, and returns the first match or
// null. The pointer leads into the menus passed in, so with a temporary it is good only until the
// end of that statement.
const MainMenu::Item* findItem (const std::vector<MainMenu::Menu>& menus, const std::string& title)
{
    for (const auto& menu : menus)
        for (const auto& item : menu.items)
            if (item.title == title)
                return &item;
    return nullptr;
}
} // namespace

TEST (MainMenu, ItemsKeysAndWhatIsDisabledOnTheStartScreen)
{
    // Each row is checked against two menus, one built for the start screen and one for a session
    // with a name. An empty key text means the item has no shortcut.
    const struct
    {
        const char* title;
        const char* keys;
        bool enabledOnStartScreen, enabledInSession;
    } cases[] = {
        { "Undo", "Ctrl+Z", true, true },
        { "Redo", "Ctrl+Shift+Z", true, true },
        { "Open Recent", "", false, true },
        { "Save", "Ctrl+S", false, true },
        { "Save As...", "Ctrl+Shift+S", false, true },
        { "Import Audio...", "Ctrl+O", false, true },
        { "Export Audio...", "Ctrl+E", false, true },
        { "Export Session...", "Ctrl+Shift+E", false, true },
        { "Import Session...", "", true, true },
        { "Close Session", "Ctrl+W", false, true },
        { "New Audio Track", "Ctrl+N", false, true },
        { "New Midi Track", "Ctrl+M", false, true },
        { "New Aux Track", "Ctrl+Alt+A", false, true },
        { "Settings...", "Ctrl+,", true, true },
        { "Check for Updates...", "Ctrl+U", true, true },
        { "Quit", "Ctrl+Q", true, true },
    };
    const auto startScreen = MainMenu::build ({ true, std::nullopt, {} });
    const auto inSession = MainMenu::build ({ false, std::string ("Song"), {} });
    ASSERT_EQ (startScreen.size(), 3u);
    EXPECT_EQ (startScreen[0].title, "File");
    EXPECT_EQ (startScreen[1].title, "Edit");
    EXPECT_EQ (startScreen[2].title, "View");
    for (const auto& c : cases)
    {
        const auto* a = findItem (startScreen, c.title);
        const auto* b = findItem (inSession, c.title);
        // Stops the test here if a title is missing, since the lines below follow both pointers.
        ASSERT_TRUE (a != nullptr && b != nullptr) << c.title;
        EXPECT_EQ (a->shortcut.text(), c.keys) << c.title;
        EXPECT_EQ (a->enabled, c.enabledOnStartScreen) << c.title;
        EXPECT_EQ (b->enabled, c.enabledInSession) << c.title;
    }
    EXPECT_FALSE (findItem (MainMenu::build ({ false, std::string ("Untitled"), {} }), "Save")->enabled) << "an untitled session is saved with Save As";
    // A session without any name is treated like an untitled one.
    EXPECT_FALSE (findItem (MainMenu::build ({ false, std::nullopt, {} }), "Save")->enabled);
}

TEST (MainMenu, KeysFindOnlyEnabledItemsAndRecentFilesComeNewestFirst)
{
    const auto startScreen = MainMenu::build ({ true, std::nullopt, {} });
    const auto inSession = MainMenu::build ({ false, std::string ("Song"), { "/m/A.dravoedit", "/m/B.dravoedit" } });
    // Ctrl is implied in a shortcut; the two flags after the letter are Shift and Alt. Close
    // Session is disabled on the start screen, so its key finds nothing there.
    EXPECT_FALSE (MainMenu::itemForShortcut (startScreen, { 'w' }).has_value());
    EXPECT_EQ (MainMenu::itemForShortcut (inSession, { 'w' })->command, Command::closeSession);
    EXPECT_EQ (MainMenu::itemForShortcut (inSession, { 'z', true })->command, Command::redo);
    EXPECT_EQ (MainMenu::itemForShortcut (inSession, { 'a', false, true })->command, Command::newAuxTrack);
    // The modifiers must match exactly: A alone does not reach New Aux Track, which needs Alt.
    EXPECT_FALSE (MainMenu::itemForShortcut (inSession, { 'a' }).has_value());

    const auto* recent = findItem (inSession, "Open Recent");
    // Two sessions, a divider and Clear Menu.
    ASSERT_EQ (recent->submenu.size(), 4u);
    EXPECT_EQ (recent->submenu[0].title, "A") << "the session's name, without the extension";
    EXPECT_EQ (recent->submenu[0].file, "/m/A.dravoedit");
    EXPECT_TRUE (recent->submenu[2].separator);
    EXPECT_EQ (recent->submenu[3].title, "Clear Menu");
    EXPECT_FALSE (findItem (startScreen, "Open Recent")->submenu.back().enabled) << "nothing to clear";

    // None (a cleared list): one grey "No Recent Sessions" and no "Clear Menu".
    const auto cleared = findItem (MainMenu::build ({ false, std::string ("Song"), {} }), "Open Recent")->submenu;
    ASSERT_EQ (cleared.size(), 1u);
    EXPECT_EQ (cleared[0].title, "No Recent Sessions");
    EXPECT_FALSE (cleared[0].enabled);
    // Only sessions, at most twelve, any case of the extension.
    std::vector<std::string> files { "/m/take.wav", "/m/Old.TRACKTIONEDIT", "/m/.dravoedit" };
    // Makes 17 paths. The WAV file and the path with no name before its extension are dropped,
    // leaving 15, of which the first 12 are shown: Old and S0 to S10. The filter comes before the
    // limit, so unsuitable paths use up no places.
    for (int i = 0; i < 14; ++i)
        files.push_back ("/m/S" + std::to_string (i) + ".dravoedit");
    const auto many = findItem (MainMenu::build ({ false, std::string ("Song"), files }), "Open Recent")->submenu;
    ASSERT_EQ (many.size(), 14u) << "12 sessions, the divider and Clear Menu";
    EXPECT_EQ (many[0].title, "Old");
    EXPECT_EQ (many[11].title, "S10");
    EXPECT_EQ (many[13].title, "Clear Menu");

    // Each new path goes to the front and the list is cut to ten: after twelve, f11 down to f2
    // remain.
    std::vector<std::string> list;
    for (int i = 0; i < 12; ++i)
        list = MainMenu::withRecentFile (list, "/f" + std::to_string (i));
    // A path already in the list moves to the front and is not added twice, so the length stays at
    // ten.
    list = MainMenu::withRecentFile (list, "/f5");
    ASSERT_EQ (list.size(), 10u);
    EXPECT_EQ (list[0], "/f5");
    EXPECT_EQ (list[1], "/f11");
    EXPECT_EQ (std::count (list.begin(), list.end(), "/f5"), 1);
}

TEST (WindowFrame, ARememberedFrameIsUsedOnlyWhenItFitsTheScreenAndIsBroughtWholeOntoIt)
{
    // The usable area starts 25 down, so its bottom edge is at 1000. The size limit of 1.1 times
    // is 1760 by 1072.5, which is why a height of 1072 is accepted below and 1073 is not.
    const WindowFrame::Frame screen { 0, 25, 1600, 975 };
    // Centred on the main screen: (1600 - 1200) / 2, 25 + (975 - 800) / 2.
    const WindowFrame::Frame centred { 200, 112.5, 1200, 800 };
    // An empty first value means that nothing was saved, an empty second one that no frame is
    // restored. When a frame is moved in, its size is kept: 1200 by 800 at 1400, 700 goes to 1600
    // - 1200 = 400 and 1000 - 800 = 200.
    const struct
    {
        std::optional<WindowFrame::Frame> saved;
        std::optional<WindowFrame::Frame> restored;
    } cases[] = {
        { std::nullopt, std::nullopt },
        { WindowFrame::Frame { 100, 120, 1200, 800 }, WindowFrame::Frame { 100, 120, 1200, 800 } },
        // Just within 1.1 times: shrunk to the screen.
        { WindowFrame::Frame { 0, 25, 1760, 1072 }, WindowFrame::Frame { 0, 25, 1600, 975 } },
        { WindowFrame::Frame { 0, 0, 1761, 800 }, std::nullopt },
        { WindowFrame::Frame { 0, 0, 1200, 1073 }, std::nullopt },
        { WindowFrame::Frame { 10, 10, 0, 800 }, std::nullopt },
        // Left by a window manager that stopped: above and left of the screen.
        { WindowFrame::Frame { -2, -40, 1200, 800 }, centred },
        { WindowFrame::Frame { -300, 2000, 1200, 800 }, centred },
        // Its top-left corner on the screen, but no piece of it to take hold of.
        { WindowFrame::Frame { 1550, 500, 1200, 800 }, centred },
        { WindowFrame::Frame { 300, 990, 1200, 800 }, centred },
        // Partly past the right and bottom edges: moved in just far enough.
        { WindowFrame::Frame { 1400, 700, 1200, 800 }, WindowFrame::Frame { 400, 200, 1200, 800 } },
        { WindowFrame::Frame { 1000, 100, 1200, 800 }, WindowFrame::Frame { 400, 100, 1200, 800 } },
        { WindowFrame::Frame { 0, 75, 1600, 960 }, WindowFrame::Frame { 0, 40, 1600, 960 } },
        // Larger than the screen (within 1.1 times), off it: shrunk and centred.
        { WindowFrame::Frame { -100, -50, 1700, 1050 }, WindowFrame::Frame { 0, 25, 1600, 975 } },
    };
    for (const auto& c : cases)
    {
        // A new store for each row keeps one row's frame from being restored in the next.
        InMemorySettingsStore store;
        EnvUserDefaults settings (store, "api.example.org");
        if (c.saved)
            WindowFrame::save (settings, *c.saved);
        const auto restored = WindowFrame::restore (settings, { screen });
        EXPECT_EQ (restored, c.restored) << (c.saved ? c.saved->x : 0) << ", " << (c.saved ? c.saved->y : 0);
        if (c.saved)
        {
            // The frame is stored as given, under a key that starts with the environment's name.
            // Fitting happens only on restore, so a width of 1760 is stored as 1760 even though it
            // comes back as 1600.
            EXPECT_EQ (store.number ("api.example.org.sessionWindowWidth"), c.saved->width);
            EXPECT_FALSE (WindowFrame::restore (EnvUserDefaults (store, "other.example.org"), { screen }).has_value()) << "another environment's frame";
        }
    }
}

TEST (WindowFrame, ASecondScreenCarriesTheWindowsItHoldsAndThoseAcrossTheEdge)
{
    // The second screen starts where the main one ends and reaches 200 further down, so a point at
    // y 1010 can lie only on the second.
    const WindowFrame::Frame main { 0, 0, 1600, 1000 }, right { 1600, 0, 1280, 1200 };
    const struct
    {
        WindowFrame::Frame frame;
        bool onScreen;
    } cases[] = {
        { { 1700, 100, 1000, 700 }, true },   // on the second screen
        { { 1550, 100, 1000, 700 }, true },   // across the edge between them
        { { 2850, 100, 1000, 700 }, false },  // past the second screen's right edge
        { { 1700, 1010, 1000, 700 }, true },  // below the main screen, on the taller second one
        { { 1500, 1010, 1000, 700 }, false }, // below the main screen, its corner off both
        { { 0, 0, 50, 20 }, true },           // a window smaller than the piece
    };
    // The window's top-left corner must be on a screen: the one at 1500, 1010 is refused although
    // much of it covers the second screen. The piece to take hold of may span both screens, as for
    // the window at 1550, which has only 50 of its width on the main one.
    for (const auto& c : cases)
        EXPECT_EQ (WindowFrame::liesOnAScreen (c.frame, { main, right }), c.onScreen) << c.frame.x << ", " << c.frame.y;
    EXPECT_FALSE (WindowFrame::liesOnAScreen ({ 1700, 100, 1000, 700 }, { main })) << "the second screen since removed";

    InMemorySettingsStore store;
    EnvUserDefaults settings (store, "api.example.org");
    WindowFrame::save (settings, { 1700, 100, 1000, 700 });
    EXPECT_EQ (WindowFrame::restore (settings, { main, right }), (WindowFrame::Frame { 1700, 100, 1000, 700 }));
    // With the second screen gone the window is centred on the main one: (1600 - 1000) / 2 = 300
    // and (1000 - 700) / 2 = 150.
    EXPECT_EQ (WindowFrame::restore (settings, { main }), (WindowFrame::Frame { 300, 150, 1000, 700 }));
    EXPECT_FALSE (WindowFrame::restore (settings, {}).has_value()) << "no screen at all";
    // Across the edge between them: onto the screen that holds most of it.
    WindowFrame::save (settings, { 1550, 100, 1000, 700 });
    // The main screen holds 50 of the width and the second 950, so the window moves right to the
    // second screen's left edge.
    EXPECT_EQ (WindowFrame::restore (settings, { main, right }), (WindowFrame::Frame { 1600, 100, 1000, 700 }));
    WindowFrame::save (settings, { 1000, 100, 1000, 700 });
    // Here the main screen holds 600 of the width and the second 400, so the window moves left
    // until its right edge is at 1600.
    EXPECT_EQ (WindowFrame::restore (settings, { main, right }), (WindowFrame::Frame { 600, 100, 1000, 700 }));
    // Taller than the second screen leaves room for: brought up and shrunk to it.
    EXPECT_EQ (WindowFrame::fitted ({ 1700, 600, 1000, 1500 }, { main, right }), (WindowFrame::Frame { 1700, 0, 1000, 1200 }));
}

TEST (WindowFrame, ASavedFrameTallerThanTheRoomBelowItsTopOpensWholeOnAFullHdScreen)
{
    // Saved at 1920 by 1050 from y 75 on a 1920 by 1080 screen: its bottom
    // row (Show Mixer, the zoom buttons) would lie below the screen.
    InMemorySettingsStore store;
    EnvUserDefaults settings (store, "api.example.org");
    WindowFrame::save (settings, { 0, 75, 1920, 1050 });
    // The bottom would be at 75 + 1050 = 1125, which is 45 too low, so the top moves up to 30 and
    // the size stays as it was.
    EXPECT_EQ (WindowFrame::restore (settings, { { 0, 0, 1920, 1080 } }), (WindowFrame::Frame { 0, 30, 1920, 1050 }));
    // With a manager's frame counted in (24 above, 4 on the other sides) too.
    EXPECT_EQ (WindowFrame::fitted ({ 0, 51, 1928, 1078 }, { { 0, 0, 1920, 1080 } }), (WindowFrame::Frame { 0, 2, 1920, 1078 }));
}

TEST (MainMenu, TheViewMenuHoldsTheTrackControlTogglesAndTheMarkerList)
{
    // Both states must give the same View menu, as nothing in it depends on an open session.
    for (const bool inSession : { false, true })
    {
        SCOPED_TRACE (inSession ? "in a session" : "on the start screen");
        // The first field says that the start screen is showing, hence the negation.
        MainMenu::State state { ! inSession, std::string ("Song"), {} };
        // The two flags are set to opposite values, so ticks wired to the wrong flag would show.
        state.showPluginSlots = true;
        state.showTrackIO = false;
        const auto menus = MainMenu::build (state);
        ASSERT_EQ (menus.size(), 3u);
        const auto& view = menus[2];
        ASSERT_EQ (view.items.size(), 3u);
        const auto& controls = view.items[0];
        EXPECT_EQ (controls.title, "Arrangement Track Controls");
        EXPECT_TRUE (controls.enabled);
        ASSERT_EQ (controls.submenu.size(), 2u);
        EXPECT_EQ (controls.submenu[0].title, "Plugin Slots");
        EXPECT_EQ (controls.submenu[0].shortcut.text(), "Ctrl+Shift+P");
        EXPECT_TRUE (controls.submenu[0].ticked) << "the tick follows the stored flag";
        EXPECT_EQ (controls.submenu[1].title, "In/Out");
        EXPECT_EQ (controls.submenu[1].shortcut.text(), "Ctrl+Shift+I");
        EXPECT_FALSE (controls.submenu[1].ticked);
        EXPECT_TRUE (view.items[1].separator);
        EXPECT_EQ (view.items[2].title, "Marker Locations");
        EXPECT_EQ (view.items[2].shortcut.text(), "Ctrl+Shift+M");
        EXPECT_TRUE (view.items[2].enabled) << "enabled on the start screen too";

        // The key lookup goes into submenus as well: both toggles are found although they sit one
        // level down.
        EXPECT_EQ (MainMenu::itemForShortcut (menus, { 'p', true })->command, Command::togglePluginSlots);
        EXPECT_EQ (MainMenu::itemForShortcut (menus, { 'i', true })->command, Command::toggleTrackIO);
        EXPECT_EQ (MainMenu::itemForShortcut (menus, { 'm', true })->command, Command::showMarkerLocations);
        // Tried only in a session: on the start screen New Midi Track is disabled, so the lookup
        // would give an empty result that must not be dereferenced.
        if (inSession)
            EXPECT_EQ (MainMenu::itemForShortcut (menus, { 'm' })->command, Command::newMidiTrack) << "Ctrl+M without Shift is still a new MIDI track";
    }
}
