// Plug-in editor windows on the display: Dravo's own editor opened, asked
// about, hidden and closed, and the plug-in removed while its window is open.
#include "../unit/EngineTestSupport.h"

#include "core/EngineInternals.h"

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
        ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    }
    void TearDown() override
    {
        engine.reset();
        pumpMessagesFor (20);
    }

    daw::Plugin* dravo() { return engine->getPluginByName (id.c_str(), "Dravo"); }

    /** The plug-in windows on the desktop. */
    int windowsShowing()
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i))
                if (c->getComponentID().startsWith ("plugin.window.") && c->isVisible())
                    ++n;
        return n;
    }
};
} // namespace

TEST_F (WindowFixture, ThePluginsOwnEditorOpensInAWindowThatHidingCloses)
{
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    engine->showPluginUI (id.c_str(), "dravo");
    pumpMessagesFor (100);
    EXPECT_TRUE (engine->isPluginUIVisible (id.c_str(), "Dravo")) << "the window made by showing is the one asked about";
    EXPECT_EQ (windowsShowing(), 1);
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
    pumpMessagesFor (50);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    EXPECT_EQ (windowsShowing(), 0);
    EXPECT_EQ (external->getAudioPluginInstance()->getActiveEditor(), nullptr) << "hiding closed the editor too";

    // The close button closes it the same way.
    engine->showPluginUI (id.c_str(), "Dravo");
    pumpMessagesFor (100);
    auto* shown = dynamic_cast<juce::DocumentWindow*> (dravo()->getWindowState().getWindow());
    ASSERT_NE (shown, nullptr);
    shown->closeButtonPressed();
    pumpMessagesFor (50);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
    EXPECT_EQ (windowsShowing(), 0);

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
    pumpMessagesFor (100);
    ASSERT_EQ (windowsShowing(), 1);
    juce::Component::SafePointer<juce::Component> window (dravo()->getWindowState().getWindow());

    EXPECT_TRUE (engine->removePluginFromTrack (id.c_str(), "Dravo"));
    EXPECT_EQ (window.getComponent(), nullptr) << "no window shows an editor of a plug-in that left the Edit";
    pumpMessagesFor (100);
    EXPECT_EQ (windowsShowing(), 0);

    // The plug-in goes for good (its undo history dropped): nothing is left
    // that refers to it.
    engine->getEdit()->getUndoManager().clearUndoHistory();
    daw::getPluginCache (*engine->getEdit()).purgeUnusedPlugins();
    pumpMessagesFor (50);
    EXPECT_EQ (windowsShowing(), 0);
    EXPECT_FALSE (engine->isPluginUIVisible (id.c_str(), "Dravo"));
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
    pumpMessagesFor (100);
    ASSERT_GE (windowsShowing(), 1);

    um.undo(); // the second Dravo leaves the chain
    pumpMessagesFor (100);
    EXPECT_EQ (plugin->getWindowState().getWindow(), nullptr);
    EXPECT_EQ (windowsShowing(), 0);
}
