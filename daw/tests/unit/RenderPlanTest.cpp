// The planner of an offline render: for a finished graph, a plan (in steps,
// or across the mix for plain tracks with still faders) or the one reason
// there is none, in which case the render runs the graph's own schedule.
#include "PlaybackTestSupport.h"
#include "PluginTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/playback/GuideNotes.h"
#include "daw/playback/PluginGraphAdapter.h"
#include "daw/playback/RenderGraph.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/Rack.h"
#include "daw/render/RenderPlan.h"

#include <gtest/gtest.h>

#include <string>

using namespace daw;
using namespace daw::test;

namespace
{

constexpr double rate = 44100.0;

TEST (RenderPlanner, AnswersAPlanOrTheOneReasonThereIsNone)
{
    enum class Session
    {
        plain,      // plain tracks with still faders
        effect,     // one of them with an effect
        sharedRack, // two of them with instances of one rack
    };
    struct Case
    {
        const char* what;
        Session session;
        int blockSize, stepsPerSpan;
        bool guideNotes; // the graph takes a track's guide notes (a device's blocks)
        const char* none;
        bool across; // with a plan: the whole range across the mix
    };
    const Case cases[] {
        { "plain tracks", Session::plain, 512, 8, false, nullptr, true },
        { "a track with an effect", Session::effect, 512, 8, false, nullptr, false },
        { "one step a span", Session::plain, 512, 1, false, "one step a span", false },
        { "tracks sharing a rack", Session::sharedRack, 512, 8, false, "tracks share a rack's state", false },
        { "guide notes", Session::plain, 512, 8, true, "the graph follows a device's blocks", false },
        // Spans of 64 blocks of 16384 frames, eight MB a held track: not two steps of it.
        { "spans too long to hold", Session::effect, 16384, 8, false, "the tracks' spans would take too much memory", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder tmp;
        PluginTestEngine pe;
        auto edit = pe.newEdit();
        std::vector<AudioTrack::Ptr> tracks;
        for (int i = 0; i < 20; ++i)
        {
            auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
            // 16-bit files, which a mix reads mapped.
            const auto f = writeWav (
                tmp.file ("t" + juce::String (i) + ".wav"), rate, 1 + i % 2, (int) (rate * 1.5),
                [i] (int, int n) { return 0.2f * (float) std::sin (2.0 * std::numbers::pi * 110.0 * (i + 1) * n / rate); }, 16);
            t->insertWaveClip ("c", f, { TimeRange (TimePosition::fromSeconds (0.01 * i), TimeDuration::fromSeconds (1.2)), {} });
            getVolumePlugin (*t)->setVolumeDb (-6.0f - (float) i);
            tracks.push_back (t);
        }
        if (c.session == Session::effect)
            for (auto& t : tracks)
                getPluginList (*t).insertPlugin (LowPassPlugin::create(), 0);
        if (c.session == Session::sharedRack)
        {
            auto rack = getPluginCache (*edit).getRackList().addNewRack ("shared");
            rack->getPluginList().insertPlugin (DelayPlugin::create(), -1);
            for (int i = 0; i < 2; ++i)
                getPluginList (*tracks[(size_t) i]).insertPlugin (RackInstance::create (*rack), 0);
        }

        TrackGuideNotes notes;
        GraphBuildOptions options;
        options.sampleRate = rate;
        options.blockSize = c.blockSize;
        options.blocksPerSpan = 64;
        if (c.guideNotes)
            options.guideNotes.push_back ({ tracks[0]->itemID, &notes });
        useEditPlugins (*edit, options);
        auto graph = RenderGraph::build (*edit, options);
        const int spanBefore = graph->getSpanSize();
        RenderPlan::Options planOptions;
        planOptions.stepsPerSpan = c.stepsPerSpan;
        const auto answer = RenderPlan::make (*graph, 0, (juce::int64) (rate * 1.4), planOptions);
        if (c.none != nullptr)
        {
            EXPECT_EQ (answer.plan, nullptr);
            ASSERT_NE (answer.none, nullptr);
            EXPECT_EQ (std::string (answer.none), c.none);
            EXPECT_EQ (graph->getSpanSize(), spanBefore) << "a graph with no plan keeps its spans";
        }
        else
        {
            ASSERT_NE (answer.plan, nullptr) << answer.none;
            EXPECT_EQ (answer.none, nullptr);
            EXPECT_EQ (answer.plan->rendersAcross(), c.across);
            EXPECT_EQ (answer.plan->getStepsPerSpan(), c.stepsPerSpan);
            EXPECT_EQ (graph->getSpanSize(), spanBefore * c.stepsPerSpan) << "the plan's spans hold its steps";
        }
    }
}

} // namespace
