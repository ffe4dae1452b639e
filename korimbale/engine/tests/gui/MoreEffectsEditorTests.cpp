// The effect set and the engine's own processors, added as a person adds
// them (by what the plug-in list names), open in an editor that shows a
// control for each of their parameters, and the controls move them.
#include "EditorTestSupport.h"

#include "hosting/PluginTargets.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginWindowState.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

TEST_F (EditorFixture, EveryOneOfTheMoreEffectsOpensWithAControlForEachParameter)
{
    for (const auto& row : zorvi::moreBuiltInPluginRows())
    {
        SCOPED_TRACE (row.type);
        const auto identifier = zorvi::catalogueIdentifier (zorvi::builtInFormatName, row.category, zorvi::builtInManufacturer, row.displayName);
        ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), identifier.toStdString()));
        auto& list = daw::getPluginList (*daw::getAudioTracks (*engine->getEdit()).getLast());
        daw::Plugin::Ptr plugin = list[list.getInsertionBoundary() - 1];
        ASSERT_EQ (plugin->state["type"].toString(), juce::String (row.type));
        const auto pluginId = plugin->itemID.toString().toStdString();

        engine->showPluginUIById (id.c_str(), pluginId.c_str());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return plugin->getWindowState().getWindow() != nullptr && windowsShowing() == 1; }));
        auto* window = plugin->getWindowState().getWindow();
        juce::Array<juce::Slider*> sliders;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            if (auto* s = dynamic_cast<juce::Slider*> (&c); s != nullptr && s->isVisible())
                sliders.add (s);
            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (*window);
        const auto params = plugin->getAutomatableParameters();
        ASSERT_FALSE (params.isEmpty());
        EXPECT_EQ (sliders.size(), params.size());
        EXPECT_GT (window->getWidth(), 100);
        EXPECT_GT (window->getHeight(), 50);
        snapshotIfAsked (*window, juce::String ("more-") + row.type);

        // The first control moves its parameter (to the other end of its range).
        auto* first = params.getFirst();
        const float before = first->getCurrentValue();
        auto& s = *sliders[0];
        s.setValue (s.getValue() > s.getMinimum() ? s.getMinimum() : s.getMaximum(), juce::sendNotificationSync);
        EXPECT_NE (first->getCurrentValue(), before);

        EXPECT_TRUE (engine->removePluginFromTrack (id.c_str(), pluginId));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return windowsShowing() == 0; }));
    }
}
