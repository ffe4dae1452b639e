// Plug-in editor windows on the display: Dravo's own editor opened, asked
// about, hidden and closed, and the plug-in removed while its window is open.
#include "EditorTestSupport.h"
#include "hosting/PluginWindowComponent.h"

#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginWindowState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
struct WindowFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine;
    std::string id;

    void SetUp() override
    {
        keepWindowProtocolAtoms();
        const juce::File dravo (KORIMBALE_DRAVO_VST3);
        ASSERT_TRUE (dravo.isDirectory());
        auto vst3 = tmp.dir.getChildFile ("vst3");
        vst3.createDirectory();
        ASSERT_TRUE (dravo.createSymbolicLink (vst3.getChildFile (dravo.getFileName()), true));
        auto o = nullDeviceOptions (tmp.dir);
        o.scanPlugins = true;
        o.pluginScanner = juce::File (KORIMBALE_PLUGIN_SCANNER);
        o.pluginSearchPaths["VST3"] = juce::FileSearchPath (vst3.getFullPathName());
        o.pluginSearchPaths["LV2"] = juce::FileSearchPath();
        engine = std::make_unique<ZorviEngine> (o);
        ASSERT_TRUE (engine->newAudioTrack());
        id = zorvi::idText (*daw::getAudioTracks (*engine->getEdit()).getLast());
        ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo")) << scanOutcome();
    }
    void TearDown() override
    {
        engine.reset();
        pumpMessagesFor (20);
    }

    daw::Plugin* dravo() { return engine->getPluginByName (id.c_str(), "Dravo"); }

    /** What the scan learnt, for a fixture that found no Dravo to add. */
    std::string scanOutcome()
    {
        auto& list = engine->getEngine()->getPluginManager().knownPluginList;
        juce::String found = "found:";
        for (const auto& d : list.getTypes())
            found << " " << d.name << " (" << d.pluginFormatName << ")";
        found << "; skipped:";
        for (const auto& file : list.getBlacklistedFiles())
            found << " " << file;
        return found.toStdString();
    }

    int windowsShowing() { return pluginWindowsShowing(); }

    /** The windows showing once the messages have run and the count has come
        to the one expected, or five seconds have gone by. */
    int windowsSettledAt (int expected)
    {
        pumpMessagesFor (20);
        pumpMessagesUntil ([&] { return windowsShowing() == expected; });
        return windowsShowing();
    }
};
} // namespace

TEST_F (WindowFixture, ThePluginsOwnEditorOpensInAWindowThatHidingCloses)
{
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    engine->showPluginUI (id.c_str(), "dravo");
    EXPECT_EQ (windowsSettledAt (1), 1);
    EXPECT_TRUE (engine->isPluginUIVisible (id.c_str(), "Dravo")) << "the window made by showing is the one asked about";
    auto* window = dravo()->getWindowState().getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_GE (window->getWidth(), 2);
    EXPECT_GE (window->getHeight(), 2);
    auto* external = dynamic_cast<daw::ExternalPlugin*> (dravo());
    ASSERT_NE (external, nullptr);
    EXPECT_NE (external->getAudioPluginInstance()->getActiveEditor(), nullptr) << "Dravo's own editor, not the generic one";
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (external->getAudioPluginInstance()->getActiveEditor()), nullptr);

    // Wrapping the plug-in for embedding while its window is open takes
    // nothing from the window: the processor's one editor stays where it is.
    {
        auto wrapped = engine->createPluginUI (id.c_str(), "Dravo");
        ASSERT_NE (wrapped, nullptr);
        EXPECT_EQ (wrapped->getWidth(), external->getAudioPluginInstance()->getActiveEditor()->getWidth());
    }
    pumpMessagesFor (20);
    EXPECT_TRUE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    EXPECT_NE (external->getAudioPluginInstance()->getActiveEditor(), nullptr);

    engine->hidePluginUI (id.c_str(), "Dravo");
    EXPECT_EQ (windowsSettledAt (0), 0);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    EXPECT_EQ (external->getAudioPluginInstance()->getActiveEditor(), nullptr) << "hiding closed the editor too";

    // The close button closes it the same way.
    engine->showPluginUI (id.c_str(), "Dravo");
    ASSERT_EQ (windowsSettledAt (1), 1);
    auto* shown = dynamic_cast<juce::DocumentWindow*> (dravo()->getWindowState().getWindow());
    ASSERT_NE (shown, nullptr);
    shown->closeButtonPressed();
    EXPECT_EQ (windowsSettledAt (0), 0);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));

    // Wrapped for embedding with no window open, the component holds the editor.
    auto wrapped = engine->createPluginUI (id.c_str(), "Dravo");
    ASSERT_NE (wrapped, nullptr);
    EXPECT_NE (external->getAudioPluginInstance()->getActiveEditor(), nullptr);
    wrapped.reset();
    EXPECT_EQ (external->getAudioPluginInstance()->getActiveEditor(), nullptr) << "and lets it go with itself";
}

TEST_F (WindowFixture, RemovingThePluginWhileItsWindowIsOpenClosesTheWindowFirst)
{
    engine->showPluginUI (id.c_str(), "Dravo");
    ASSERT_EQ (windowsSettledAt (1), 1);
    juce::Component::SafePointer<juce::Component> window (dravo()->getWindowState().getWindow());

    EXPECT_TRUE (engine->removePluginFromTrack (id.c_str(), "Dravo"));
    EXPECT_EQ (window.getComponent(), nullptr) << "no window shows an editor of a plug-in that left the Edit";
    EXPECT_EQ (windowsSettledAt (0), 0);

    // The plug-in goes for good (its undo history dropped): nothing is left
    // that refers to it.
    engine->getEdit()->getUndoManager().clearUndoHistory();
    daw::getPluginCache (*engine->getEdit()).purgeUnusedPlugins();
    EXPECT_EQ (windowsSettledAt (0), 0);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
}

TEST_F (WindowFixture, AnotherSessionOpenedWhileAWindowIsOpenClosesTheWindowBeforeItsPluginGoes)
{
    engine->showPluginUI (id.c_str(), "Dravo");
    ASSERT_EQ (windowsSettledAt (1), 1);
    juce::Component::SafePointer<juce::Component> window (dravo()->getWindowState().getWindow());
    // The editor has been on screen for a while: its timers and the run
    // loop's handlers are all there.
    pumpMessagesFor (500);

    ASSERT_TRUE (engine->loadEdit (R"(<EDIT projectID="2/2"><TRACK id="3001" name="Other"/></EDIT>)"));
    EXPECT_EQ (window.getComponent(), nullptr) << "the window went with its session";
    pumpMessagesFor (500);
    EXPECT_EQ (windowsSettledAt (0), 0);

    // And once more from a session whose window is open, with the same
    // plug-in again: nothing of the old editor is left to call back.
    ASSERT_TRUE (engine->newAudioTrack());
    id = zorvi::idText (*daw::getAudioTracks (*engine->getEdit()).getLast());
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    engine->showPluginUI (id.c_str(), "Dravo");
    ASSERT_EQ (windowsSettledAt (1), 1);
    pumpMessagesFor (500);
    ASSERT_TRUE (engine->loadEdit (R"(<EDIT projectID="3/3"><TRACK id="4001" name="Third"/></EDIT>)"));
    pumpMessagesFor (500);
    EXPECT_EQ (windowsSettledAt (0), 0);
}

TEST_F (WindowFixture, ClosingTheSessionsWindowsClosesEveryPluginWindowOfIt)
{
    ASSERT_TRUE (engine->addPluginToTrack ("master", "Reverb"));
    engine->showPluginUI (id.c_str(), "Dravo");
    engine->showPluginUI ("master", "Reverb");
    ASSERT_EQ (windowsSettledAt (2), 2);
    engine->closeAllPluginWindows();
    EXPECT_EQ (windowsSettledAt (0), 0);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    EXPECT_FALSE (engine->isPluginUIVisible ("master", "Reverb"));
    auto* external = dynamic_cast<daw::ExternalPlugin*> (dravo());
    ASSERT_NE (external, nullptr);
    EXPECT_EQ (external->getAudioPluginInstance()->getActiveEditor(), nullptr) << "the editor went with its window";
    // The plug-ins stay, and their windows open again.
    engine->showPluginUI (id.c_str(), "Dravo");
    EXPECT_EQ (windowsSettledAt (1), 1);
}

TEST_F (WindowFixture, AWindowWhosePluginLeavesTheEditByUndoClosesItself)
{
    auto& um = engine->getEdit()->getUndoManager();
    um.beginNewTransaction();
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    const auto chain = nlohmann::json::parse (engine->pluginsForTrack (id.c_str()));
    ASSERT_EQ (chain.size(), 2u);
    const std::string second = chain[1]["id"];
    um.beginNewTransaction();
    auto plugin = daw::getPluginCache (*engine->getEdit()).getPluginFor (daw::EditItemID::fromString (second));
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->getWindowState().showWindowExplicitly());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return windowsShowing() >= 1; }));

    um.undo(); // the second Dravo leaves the chain
    EXPECT_EQ (windowsSettledAt (0), 0);
    EXPECT_EQ (plugin->getWindowState().getWindow(), nullptr);
}

TEST_F (WindowFixture, AnEnginePluginWithoutAnEditorGetsSlidersForItsParameters)
{
    // The engine's own distortion has no editor: its window shows a slider
    // for each of its two parameters.
    auto& list = daw::getPluginList (*daw::getAudioTracks (*engine->getEdit()).getLast());
    ASSERT_NE (list.insertPlugin (juce::ValueTree ("PLUGIN", { { "type", "ZorviDistortionWrapperPlugin" } }), 0), nullptr);
    const char* name = "Zorvi_Distortion";
    engine->showPluginUI (id.c_str(), name);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return engine->isPluginUIVisible (id.c_str(), name); }));
    auto* distortion = engine->getPluginByName (id.c_str(), name);
    ASSERT_NE (distortion, nullptr);
    auto* window = distortion->getWindowState().getWindow();
    ASSERT_NE (window, nullptr);
    juce::Array<juce::Slider*> sliders;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* s = dynamic_cast<juce::Slider*> (&c))
            sliders.add (s);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*window);
    ASSERT_EQ (sliders.size(), 2) << "drive and type";

    // The sliders set the parameters, and follow changes made elsewhere.
    sliders[0]->setValue (2.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->getAutomatableParameterValue (id.c_str(), "Drive", name), 2.0f);
    EXPECT_TRUE (engine->setAutomatableParameterValue (7.0f, id.c_str(), "Drive", name));
    EXPECT_DOUBLE_EQ (sliders[0]->getValue(), 7.0);

    EXPECT_TRUE (engine->removePluginFromTrack (id.c_str(), name));
    EXPECT_EQ (windowsSettledAt (0), 0);
}

TEST_F (WindowFixture, DeletingATrackClosesTheWindowsOfItsPlugins)
{
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Delay"));
    ASSERT_TRUE (engine->newAudioTrack());
    const auto other = zorvi::idText (*daw::getAudioTracks (*engine->getEdit()).getLast());
    ASSERT_TRUE (engine->addPluginToTrack (other.c_str(), "Reverb"));
    for (auto [track, name] : { std::pair { id, "Dravo" }, std::pair { id, "Delay" }, std::pair { other, "Reverb" } })
        engine->showPluginUI (track.c_str(), name);
    ASSERT_EQ (windowsSettledAt (3), 3);
    daw::Plugin::Ptr dravoPlugin (dravo()), delay (engine->getPluginByName (id.c_str(), "Delay"));

    auto& um = engine->getEdit()->getUndoManager();
    um.beginNewTransaction();
    ASSERT_TRUE (engine->deleteTrack (id.c_str()));
    EXPECT_EQ (windowsSettledAt (1), 1) << "only the other track's window stays";
    EXPECT_EQ (dravoPlugin->getWindowState().getWindow(), nullptr) << "closed while the plug-in itself lives on (held for undo)";
    EXPECT_EQ (delay->getWindowState().getWindow(), nullptr);
    EXPECT_TRUE (engine->isPluginUIVisible (other.c_str(), "Reverb"));

    // The track comes back by undo with its plug-ins, their windows closed.
    um.undo();
    pumpMessagesFor (100);
    ASSERT_NE (engine->getPluginByName (id.c_str(), "Dravo"), nullptr);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    EXPECT_EQ (windowsShowing(), 1);
    engine->showPluginUI (id.c_str(), "Dravo");
    EXPECT_EQ (windowsSettledAt (2), 2) << "and open again on request";

    // Undoing the track's creation takes it away just the same.
    um.redo();
    EXPECT_EQ (windowsSettledAt (1), 1);
}

TEST_F (WindowFixture, TwoPluginsOfOneNameEachOpenTheirOwnWindowByTheirIds)
{
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    const auto chain = nlohmann::json::parse (engine->pluginsForTrack (id.c_str()));
    ASSERT_EQ (chain.size(), 2u);
    const std::string first = chain[0]["id"], second = chain[1]["id"];
    auto windowOf = [] (const std::string& pluginId) -> juce::Component* {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i))
                if (c->getComponentID() == juce::String ("plugin.window.") + pluginId && c->isVisible())
                    return c;
        return nullptr;
    };

    engine->showPluginUIById (id.c_str(), second.c_str());
    EXPECT_EQ (windowsSettledAt (1), 1);
    EXPECT_NE (windowOf (second), nullptr) << "the second instance's window, not the first one of that name";
    EXPECT_EQ (windowOf (first), nullptr);

    engine->showPluginUIById (id.c_str(), first.c_str());
    EXPECT_EQ (windowsSettledAt (2), 2);
    EXPECT_NE (windowOf (first), nullptr);

    // Showing an open one again brings up that window, not a third.
    engine->showPluginUIById (id.c_str(), second.c_str());
    EXPECT_EQ (windowsSettledAt (2), 2);

    engine->hidePluginUIById (id.c_str(), first.c_str());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return windowOf (first) == nullptr; }));
    EXPECT_NE (windowOf (second), nullptr) << "hiding one leaves the other";

    // A name is no id: nothing of that name is opened by the id form.
    engine->showPluginUIById (id.c_str(), "Dravo");
    engine->showPluginUIById (id.c_str(), "");
    engine->showPluginUIById ("no track", first.c_str());
    EXPECT_EQ (windowsSettledAt (1), 1);

    // Moving the instance keeps it, and so its window: the window still edits a plug-in of the chain.
    ASSERT_TRUE (engine->movePlugin (id.c_str(), second, 0));
    pumpMessagesFor (100);
    const auto moved = nlohmann::json::parse (engine->pluginsForTrack (id.c_str()));
    ASSERT_EQ (moved[0]["id"], second);
    EXPECT_NE (windowOf (second), nullptr);

    EXPECT_TRUE (engine->removePluginFromTrack (id.c_str(), second));
    EXPECT_EQ (windowOf (second), nullptr) << "closed before the plug-in went";
    EXPECT_EQ (windowsSettledAt (0), 0);
}

TEST_F (WindowFixture, ANewWindowMovedByNoOneJustAfterItShowsGoesBackToItsPlace)
{
    engine->showPluginUI (id.c_str(), "Dravo");
    ASSERT_EQ (windowsSettledAt (1), 1);
    auto* window = dravo()->getWindowState().getWindow();
    ASSERT_NE (window, nullptr);
    const auto place = window->getPosition();
    ASSERT_NE (place, juce::Point<int> (0, 0)) << "the fixture needs a window placed away from the corner";

    // Where a window manager can map it first, before honouring its place.
    window->setTopLeftPosition (0, 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window->getPosition() == place; })) << "left at " << window->getPosition().toString();

    // Later a move is the person's (or the manager's at their asking): it stays.
    pumpMessagesFor ((int) zorvi::PluginWindow::placeHeldForMs + 300);
    const juce::Point<int> elsewhere (place.x + 40, place.y + 30);
    window->setTopLeftPosition (elsewhere);
    pumpMessagesFor (200);
    EXPECT_EQ (window->getPosition(), elsewhere);
}
