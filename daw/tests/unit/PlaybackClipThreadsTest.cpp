// The MIDI clips' event lists of a graph made on several threads are the
// lists made on one, for notes kept packed since a load and for notes that
// are elements, looped clips and clips that are off included.

#include "ModelTestSupport.h"

#include "daw/model/Clip.h"
#include "daw/model/PackedEvents.h"
#include "daw/playback/RenderGraph.h"

#include <gtest/gtest.h>

namespace daw::test
{
namespace
{

using Events = std::vector<std::vector<std::tuple<SamplePosition, int, int, int>>>;

Events eventsOf (Edit& e, int clipThreads)
{
    GraphBuildOptions options;
    options.sampleRate = 48000.0;
    options.clipThreads = clipThreads;
    const auto graph = RenderGraph::build (e, options);
    Events all;
    for (const auto* node : graph->getMidiClipNodes())
    {
        auto& list = all.emplace_back();
        for (const auto& ev : node->getEvents())
            list.emplace_back (ev.sample, ev.bytes[0], ev.bytes[1], ev.bytes[2]);
        list.emplace_back (node->getStart(), node->getEnd(), -1, -1);
    }
    return all;
}

TEST_F (ModelTest, MidiClipsMadeOnSeveralThreadsGiveTheEventsMadeOnOne)
{
    for (int t = 0; t < 3; ++t)
    {
        auto track = addTrack ("Keys " + juce::String (t));
        for (int c = 0; c < 5; ++c)
        {
            auto clip = track->insertMIDIClip (TimeRange (TimePosition::fromSeconds (c * 2.0), TimeDuration::fromSeconds (1.5 + 0.25 * t)));
            for (int n = 0; n < 40; ++n)
                clip->getSequence().addNote (40 + (n * 7 + t) % 50, BeatPosition::fromBeats (n * 0.1875), BeatDuration::fromBeats (0.05 + n % 5 * 0.3),
                                             20 + n, 0, nullptr);
            clip->getSequence().addControllerEvent (BeatPosition::fromBeats (0.5), 64, 127, nullptr);
            if (c == 1)
                clip->setLoopRangeBeats (BeatPosition::fromBeats (0.5), BeatDuration::fromBeats (1.25));
            if (c == 3 && t == 1)
                clip->disabled = true;
        }
    }

    // As made, and as loaded from what it saves (its notes kept packed, one
    // clip made elements again).
    juce::String error;
    auto loaded = createEditFromXml (engine, edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr) << error;
    auto clips = getAllClips (*loaded);
    ASSERT_EQ (clips.size(), 15);
    ASSERT_NE (packedEventsOf (dynamic_cast<MidiClip*> (clips[0])->getSequence().state), nullptr);
    dynamic_cast<MidiClip*> (clips[2])->getSequence().getNotes();

    const auto oneThread = eventsOf (*edit, 1);
    ASSERT_EQ (oneThread.size(), 14u) << "the clip that is off has no list";
    for (int threads : { 2, 4, 7 })
    {
        SCOPED_TRACE (threads);
        EXPECT_EQ (eventsOf (*edit, threads), oneThread);
        EXPECT_EQ (eventsOf (*loaded, threads), oneThread);
    }
    EXPECT_EQ (eventsOf (*loaded, 1), oneThread);
    EXPECT_EQ (eventsOf (*loaded, -1), oneThread);
}

} // namespace
} // namespace daw::test
