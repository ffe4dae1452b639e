// The mixer page built without a display and without an engine: a strip per
// track in the timeline's order with the probe's ids, the readout of the
// fader law at the strip's level, the ticks of the fader column, the empty
// state, and the page scrolling sideways once the strips outgrow it. (The
// gui test drags a real fader and clicks the buttons against the engine.)
#include "Layout/Mixer/ChannelStripLayout.h"
#include "Models/TimelineParser.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/EditViewModel.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/MixerViewModel.h"
#include "Views/Mixer/MixerView.h"
#include "support/ComponentSearch.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <string>

using namespace korimbale;

namespace
{
std::string timelineOf (int count)
{
    std::string text = R"({"tracks":[)";
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text += ",";
        text += R"({"track_name":"T)" + std::to_string (i) + R"(","id":)" + std::to_string (i) + R"(,"track_id":)" + std::to_string (100 + i)
                + R"(,"clips":[]})";
    }
    return text + "]}";
}

struct Page
{
    MixerViewModel::Services services = [] {
        MixerViewModel::Services s;
        s.meterTimer = nullptr;
        return s;
    }();
    MixerViewModel mixer { nullptr, services };
    EditViewModel edit;
    MainWindowViewModel layout;
    std::unique_ptr<MixerView> view;

    Page()
    {
        view = std::make_unique<MixerView> (mixer, edit, layout);
        view->setSize (600, 500);
        view->setVisible (true);
    }

    void load (int count)
    {
        // The timeline names no levels (the engine's are read after it): the second strip is set to 0.5 here.
        auto tracks = TimelineParser::parseTracks (timelineOf (count));
        if (tracks.size() > 1)
            tracks[1].volume = 0.5f;
        mixer.tracks = std::move (tracks);
        test::pumpMessagesUntil ([&] { return view->strips().size() >= (std::size_t) count; }, 2000);
    }

    juce::Component* find (const juce::String& id) const { return test::findComponentById (*view, id); }
};
} // namespace

TEST (MixerView, AStripPerTrackInTimelineOrderWithTheProbesIds)
{
    Page page;
    page.load (3);
    ASSERT_GE (page.view->strips().size(), 3u);
    EXPECT_NE (page.find ("mixer.page"), nullptr);
    int lastX = -1;
    for (int i = 0; i < 3; ++i)
    {
        const auto id = juce::String (100 + i);
        for (const auto* part : { "mixer.channel.", "mixer.fader.", "mixer.volumeDb.", "mixer.volume.", "mixer.pan.", "mixer.meter.",
                                  "mixer.muteButton.", "mixer.soloButton.", "mixer.armButton.", "mixer.pluginSlots.", "mixer.addPlugin." })
            EXPECT_NE (page.find (part + id), nullptr) << part << id;
        auto* strip = page.find ("mixer.channel." + id);
        ASSERT_NE (strip, nullptr);
        EXPECT_GT (strip->getX(), lastX) << "timeline order, left to right";
        lastX = strip->getX();
    }
}

TEST (MixerView, TheReadoutIsTheFaderLawsLevelOfTheStrip)
{
    Page page;
    page.load (2);
    auto* readout = dynamic_cast<juce::Label*> (page.find ("mixer.volumeDb.101"));
    ASSERT_NE (readout, nullptr);
    EXPECT_EQ (readout->getText().toStdString(), mixerLayout::levelReadout (0.5f));
    EXPECT_EQ (readout->getText(), juce::String (levelDbForFaderPosition (0.5f), 1));
}

TEST (MixerView, TheEmptyPageHidesTheStripsAndManyStripsScrollSideways)
{
    Page page;
    page.load (0);
    EXPECT_FALSE (page.find ("mixer.scrollView")->isVisible()) << "only the two lines of the empty state";
    page.load (20);
    ASSERT_EQ (page.view->strips().size(), 21u) << "twenty tracks and the master";
    EXPECT_NE (page.find ("mixer.channel.master"), nullptr);
    EXPECT_GT (page.find ("mixer.channel.master")->getX(), page.find ("mixer.channel.119")->getX()) << "the master last";
    EXPECT_TRUE (page.find ("mixer.scrollView")->isVisible());
    auto& viewport = page.view->viewport();
    EXPECT_GT (viewport.getViewedComponent()->getWidth(), page.view->getWidth()) << "twenty strips are wider than the page";
    viewport.setViewPosition (400, 0);
    EXPECT_EQ (viewport.getViewPositionX(), 400);
}
