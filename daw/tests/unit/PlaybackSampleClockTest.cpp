// Playback on the sample clock: MIDI events and clip edges that fall exactly
// on the device's block boundaries and on loop ends, heard through the null
// device. Each event must sound once, at its own sample, and a loop must go
// round without a gap or a repeated sample.
#include "PlaybackTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/model/Clip.h"
#include "daw/model/Edit.h"
#include "daw/model/MidiList.h"
#include "daw/model/TempoSequence.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

using namespace daw;
using namespace daw::test;

namespace
{

// Makes every MIDI event audible at its sample, on both channels (the null
// device's output may be mono): a note-on adds its note number, a note-off
// a hundred times its note number. The tests use notes below 100 and at most
// one note-on per sample, so every sample tells what happened there.
class MidiMarksPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "testMidiMarks";
    explicit MidiMarksPlugin (const PluginCreationInfo& i) : Plugin (i) {}
    ~MidiMarksPlugin() override { notifyListenersOfDeletion(); }
    juce::String getName() const override { return "MIDI Marks"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    void applyToBuffer (const PluginRenderContext& rc) override
    {
        if (rc.bufferForMidiMessages == nullptr || rc.destBuffer->getNumChannels() < 2)
            return;
        for (const auto meta : *rc.bufferForMidiMessages)
        {
            const auto m = meta.getMessage();
            if (! m.isNoteOnOrOff())
                continue;
            const float v = (float) m.getNoteNumber() * (m.isNoteOn() ? 1.0f : 100.0f);
            for (int ch = 0; ch < 2; ++ch)
                rc.destBuffer->addSample (ch, rc.bufferStartSample + meta.samplePosition, v);
        }
    }
};

// What was heard at an output sample: note-ons (channel 0) or note-offs
// (channel 1), with the sum of their note numbers.
struct Mark
{
    juce::int64 sample;
    int channel;
    int notes;
    bool operator== (const Mark&) const = default;
    bool operator<(const Mark& o) const { return std::tie (sample, channel) < std::tie (o.sample, o.channel); }
};

std::ostream& operator<< (std::ostream& s, const Mark& m)
{
    return s << (m.channel == 0 ? "on " : "off ") << m.notes << " @" << m.sample;
}

std::vector<Mark> marksIn (const juce::AudioBuffer<float>& out)
{
    std::vector<Mark> found;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto v = (int) std::lround (out.getSample (0, i));
        if (v % 100 != 0)
            found.push_back ({ i, 0, v % 100 });
        if (v / 100 != 0)
            found.push_back ({ i, 1, v / 100 });
    }
    return found;
}

// Collapses events at the same output sample and channel into one mark.
std::vector<Mark> merged (std::vector<Mark> marks)
{
    std::sort (marks.begin(), marks.end());
    std::vector<Mark> r;
    for (const auto& m : marks)
        if (! r.empty() && r.back().sample == m.sample && r.back().channel == m.channel)
            r.back().notes += m.notes;
        else
            r.push_back (m);
    return r;
}

struct SampleClockFixture : ::testing::Test, NullDeviceEdit
{
    SampleClockFixture() : NullDeviceEdit ("SampleClockTest") { plugins->createBuiltInType<MidiMarksPlugin>(); }

    AudioTrack::Ptr addMarksTrack()
    {
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        getPluginList (*t).insertPlugin (plugins->createNewPlugin (*edit, MidiMarksPlugin::xmlTypeName, {}), 0, nullptr);
        return t;
    }

    double secondsAt (juce::int64 sample) const { return (double) sample / rate; }
    BeatPosition beatAt (juce::int64 sample) const
    {
        return edit->getTempoSequence().toBeats (TimePosition::fromSeconds (secondsAt (sample)));
    }

    // A MIDI clip over the timeline samples [from, to), notes given in timeline samples.
    MidiClip& addClip (AudioTrack& t, juce::int64 from, juce::int64 to)
    {
        auto clip = t.insertMIDIClip (TimeRange (TimePosition::fromSeconds (secondsAt (from)),
                                                 TimePosition::fromSeconds (secondsAt (to))));
        EXPECT_NE (clip, nullptr);
        return *clip;
    }
    void addNote (MidiClip& clip, int note, juce::int64 on, juce::int64 off)
    {
        const auto clipStart = edit->getTempoSequence().toBeats (clip.getPosition().getStart());
        clip.getSequence().addNote (note, BeatPosition::fromBeats ((beatAt (on) - clipStart).inBeats()),
                                    beatAt (off) - beatAt (on), 100, 0, nullptr);
    }

    void playFrom (juce::int64 sample)
    {
        auto& transport = getTransport (*edit);
        transport.setPosition (TimePosition::fromSeconds (secondsAt (sample)));
        transport.play (false);
    }
};

// Where playback starts and the tempo the notes are written at: positions
// of the timeline that are whole samples are not whole in seconds or beats.
struct Setting
{
    const char* name;
    double bpm;
    double startSeconds; // rounded to a multiple of the block
};
const Setting settings[] = {
    { "120 bpm from the start", 120.0, 0.0 },
    { "140 bpm, 10 minutes in", 140.0, 600.0 },
    { "93 bpm, 3 hours in", 93.0, 3.0 * 3600.0 },
};

TEST_F (SampleClockFixture, MidiEventsAndClipEdgesOnBlockBoundariesSoundOnceAtTheirSample)
{
    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
        edit->getTempoSequence().getTempoAt (TimePosition()).setBpm (setting.bpm);
        const juce::int64 B = block;
        const juce::int64 s0 = (juce::int64) std::llround (setting.startSeconds * rate / B) * B;

        auto t = addMarksTrack();
        struct Row
        {
            const char* what;
            int note;
            juce::int64 on, off;  // relative to s0, as written
            juce::int64 heardOff; // where the note-off is heard
            bool inSecondClip;
        };
        const Row rows[] = {
            { "on and off on block boundaries", 60, 2 * B, 3 * B, 3 * B, false },
            { "on the last sample of a block", 62, 4 * B - 1, 5 * B - 1, 5 * B - 1, false },
            { "one sample into a block", 64, 5 * B + 1, 6 * B + 1, 6 * B + 1, false },
            { "same key ends and starts again on a boundary", 66, 7 * B, 8 * B, 8 * B, false },
            { "(the second note)", 66, 8 * B, 9 * B, 9 * B, false },
            { "at the second clip's start, held past its end", 70, 10 * B, 13 * B, 12 * B - 1, true },
        };
        // The first clip ends inside a block; the second starts and ends on boundaries.
        auto& first = addClip (*t, 0, s0 + 9 * B + B / 2);
        auto& second = addClip (*t, s0 + 10 * B, s0 + 12 * B);
        for (const auto& r : rows)
            addNote (r.inSecondClip ? second : first, r.note, s0 + r.on, s0 + r.off);
        // A note written at the second clip's end belongs to no clip.
        addNote (second, 72, s0 + 12 * B, s0 + 13 * B);

        std::vector<Mark> expected;
        for (const auto& r : rows)
        {
            expected.push_back ({ r.on, 0, r.note });
            expected.push_back ({ r.heardOff, 1, r.note });
        }

        playFrom (s0);
        const auto out = runBlocks (14);
        EXPECT_EQ (marksIn (out), merged (expected));
        EXPECT_EQ (getTransport (*edit).getPosition().inSeconds(), secondsAt (s0 + 14 * B))
            << "the playhead moves by whole samples";
        getTransport (*edit).stop();
    }
}

TEST_F (SampleClockFixture, LoopEndsPlayEachEventOncePerPass)
{
    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
        edit->getTempoSequence().getTempoAt (TimePosition()).setBpm (setting.bpm);
        const juce::int64 B = block;
        const juce::int64 ls = (juce::int64) std::llround (setting.startSeconds * rate / B) * B + 2 * B;
        const juce::int64 length = 3 * B + 100; // ends inside a block
        const juce::int64 le = ls + length;

        auto t = addMarksTrack();
        auto& clip = addClip (*t, ls - 2 * B, le + 2 * B);
        struct Row
        {
            const char* what;
            int note;
            juce::int64 on, off; // relative to the loop start
            bool heard;
        };
        const Row rows[] = {
            { "at the loop start", 60, 0, 10, true },
            { "on the first block boundary of a pass", 62, B, 2 * B, true },
            { "on the last sample of the loop, held past its end", 64, length - 1, length + 50, true },
            { "at the loop end", 66, length, length + 10, false },
            { "before the loop start", 68, -B, -10, false },
        };
        for (const auto& r : rows)
            addNote (clip, r.note, ls + r.on, ls + r.off);

        auto& transport = getTransport (*edit);
        transport.setLoopRange (TimeRange (TimePosition::fromSeconds (secondsAt (ls)), TimePosition::fromSeconds (secondsAt (le))));
        transport.looping = true;
        playFrom (ls);
        const int blocks = 13;
        const auto out = runBlocks (blocks);
        const juce::int64 total = blocks * B;

        std::vector<Mark> expected;
        for (juce::int64 pass = 0; pass * length < total; ++pass)
            for (const auto& r : rows)
            {
                if (! r.heard)
                    continue;
                const auto at = pass * length;
                if (at + r.on < total)
                    expected.push_back ({ at + r.on, 0, r.note });
                // A note still held when the loop goes round ends where the next pass starts.
                const auto off = r.off < length ? at + r.off : at + length;
                if (off < total)
                    expected.push_back ({ off, 1, r.note });
            }
        ASSERT_GE (total / length, 3) << "several passes";
        EXPECT_EQ (marksIn (out), merged (expected));
        EXPECT_EQ (transport.getPosition().inSeconds(), secondsAt (ls + total % length));
        transport.stop();
        transport.looping = false;
    }
}

TEST_F (SampleClockFixture, WaveClipEdgesOnBlockBoundariesAndLoopEndsLeaveNoGap)
{
    TempFolder tmp;
    const juce::int64 B = block;
    struct Case
    {
        const char* what;
        double startSeconds;
        bool looping;
    } cases[] = {
        { "clips meeting on a block boundary", 0.0, false },
        { "clips meeting on a block boundary, 3 hours in", 3.0 * 3600.0, false },
        { "a loop that ends inside a block, 3 hours in", 3.0 * 3600.0, true },
    };
    // A ramp shows which source frame each output sample played.
    const int frames = (int) (8 * B);
    const float scale = 1000000.0f;
    const auto rampA = writeRamp (tmp.file ("a.wav"), rate, frames, scale);
    const auto rampB = writeWav (tmp.file ("b.wav"), rate, 1, frames, [=] (int, int n) { return -(float) (n + 1) / scale; });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
        const juce::int64 s0 = (juce::int64) std::llround (c.startSeconds * rate / B) * B;
        const juce::int64 meet = s0 + 4 * B;
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        t->insertWaveClip ("a", rampA, { TimeRange (TimePosition::fromSeconds (s0 / rate), TimePosition::fromSeconds (meet / rate)), {} });
        t->insertWaveClip ("b", rampB, { TimeRange (TimePosition::fromSeconds (meet / rate), TimePosition::fromSeconds ((s0 + 8 * B) / rate)), {} });

        auto& transport = getTransport (*edit);
        const juce::int64 ls = s0 + 3 * B, le = meet + B + 77;
        if (c.looping)
        {
            transport.setLoopRange (TimeRange (TimePosition::fromSeconds (ls / rate), TimePosition::fromSeconds (le / rate)));
            transport.looping = true;
            playFrom (ls);
        }
        else
        {
            playFrom (s0);
        }
        const int blocks = 7;
        const auto out = runBlocks (blocks);

        // Timeline sample of each output sample, then what must sound there.
        for (juce::int64 i = 0; i < blocks * B; ++i)
        {
            const auto at = c.looping ? ls + i % (le - ls) : s0 + i;
            const float want = at < meet ? (float) (at - s0) / scale : -(float) (at - meet + 1) / scale;
            ASSERT_NEAR (out.getSample (0, (int) i), want, 0.5f / scale) << "output sample " << i << ", timeline sample " << at;
        }
        transport.stop();
        transport.looping = false;
    }
}

} // namespace
