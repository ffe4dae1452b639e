// Note previews on one track: what is refused before anything sounds, the
// velocity the track's instrument receives, and how a preview ends.
#include "EditingTestSupport.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <functional>
#include <limits>

using namespace zorvi::test;

namespace
{
// What the probe instrument received, for the test to read.
struct ProbeLog
{
    // Indexed by note number. The fields are atomic because the probe writes them while audio is
    // rendered and the test reads them from its own code.
    std::array<std::atomic<int>, 128> lastVelocity {};
    std::atomic<int> noteOns { 0 }, noteOffs { 0 }, held { 0 };

    void reset()
    {
        // -1 means no note-on since the reset. Zero cannot serve for that, since a note-on with
        // velocity 0 is one of the cases tested.
        for (auto& v : lastVelocity)
            v = -1;
        noteOns = noteOffs = held = 0;
    }
};
// Global because the plugin manager builds the probe from its creation info alone, which leaves no
// place to hand it a log. All the fixture's tests share it, so SetUp resets it.
ProbeLog probeLog;

// An instrument that logs the notes it gets and sounds a constant level
// while any is held, so its output tells whether a preview sounds.
class PreviewProbe final : public daw::Plugin
{
public:
    // The same string registers the type, is reported by getPluginType and is passed to
    // createNewPlugin, so the three must agree.
    static constexpr const char* xmlTypeName = "notePreviewProbe";
    explicit PreviewProbe (const daw::PluginCreationInfo& info) : daw::Plugin (info) {}

    juce::String getName() const override { return "Preview probe"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    void initialise (const daw::PluginInitialisationInfo&) override {}
    void deinitialise() override {}

    // Handles the block's MIDI first and fills the audio afterwards, so a note-off already
    // silences the block it arrives in. The tests that expect silence after a single block depend
    // on this order.
    void applyToBuffer (const daw::PluginRenderContext& rc) override
    {
        if (rc.bufferForMidiMessages != nullptr)
            for (const auto meta : *rc.bufferForMidiMessages)
            {
                const auto* b = meta.data;
                // Note-ons and note-offs are three bytes long. Skipping shorter messages keeps the
                // read of b[2] inside the data.
                if (meta.numBytes < 3)
                    continue;
                const int note = b[1] & 0x7f;
                // The upper four bits give the message kind and the lower four the channel, so
                // notes on every channel are logged.
                if ((b[0] & 0xf0) == 0x90)
                {
                    // The raw byte, so that a note-on with velocity 0 is seen as such.
                    probeLog.lastVelocity[(size_t) note] = b[2];
                    ++probeLog.noteOns;
                    // A note-on with velocity 0 adds to noteOns but leaves the note not held, so
                    // it makes no sound and is not counted as a note-off.
                    held.set ((size_t) note, b[2] > 0);
                }
                else if ((b[0] & 0xf0) == 0x80)
                {
                    ++probeLog.noteOffs;
                    held.reset ((size_t) note);
                }
            }
        // Published once per block, after all its events, so the test sees the state at the end of
        // the block.
        probeLog.held = (int) held.count();
        // The fill overwrites the block's range with 0.25 whatever the number of held notes. With
        // none held the buffer is left as it came.
        if (held.any())
            for (int ch = 0; ch < rc.destBuffer->getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (rc.destBuffer->getWritePointer (ch, rc.bufferStartSample), 0.25f,
                                                   rc.bufferNumSamples);
    }

private:
    // Carries held notes from one block to the next. ProbeLog::reset() does not touch it, so a
    // test that resets the log between notes must also stop the note and run a block.
    std::bitset<128> held;
};

// A new session with one MIDI track that carries the probe, and a folder track for the refusals. A
// test calls the engine, runs blocks so that queued notes reach the probe, then reads probeLog or
// the output peak.
struct NotePreviewFixture : ::testing::Test, NullEngineFixture
{
    std::string trackId, folderId;

    void SetUp() override
    {
        probeLog.reset();
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newMidiTrack());
        auto* track = daw::getAudioTracks (edit())[0];
        trackId = track->itemID.toString().toStdString();
        auto& plugins = edit().engine.getPluginManager();
        // The type has to be registered before createNewPlugin can find it by name.
        plugins.createBuiltInType<PreviewProbe>();
        auto probe = plugins.createNewPlugin (edit(), PreviewProbe::xmlTypeName, {});
        ASSERT_NE (probe, nullptr);
        // Slot 0 puts the probe first in the track's chain, so whatever follows works on its
        // output.
        ASSERT_NE (daw::getPluginList (*track).insertPlugin (probe, 0, nullptr), nullptr);
        auto folder = edit().insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr);
        folderId = folder->itemID.toString().toStdString();
        // Lets pending messages and the first few blocks go by, so that the tests start from a
        // running, settled graph.
        pumpMessagesFor (20);
        runBlocks (4);
    }

    // Renders one block at a time and keeps the highest peak of channel 0. It moves the audio on,
    // so it also delivers waiting notes and note-offs to the probe.
    float peakOf (int blocks)
    {
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            auto out = runBlocks (1);
            peak = std::max (peak, out.getMagnitude (0, 0, out.getNumSamples()));
        }
        return peak;
    }

    // The engine's lines while `fn` runs.
    static std::string logOf (const std::function<void()>& fn)
    {
        ::testing::internal::CaptureStdout();
        // Stdout is captured only around this call. gtest allows one stdout capture at a time, so
        // fn must not start another.
        fn();
        return ::testing::internal::GetCapturedStdout();
    }
};
} // namespace

TEST_F (NotePreviewFixture, RefusalsSayWhyAndSoundNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const char* t = trackId.c_str();
    struct Case
    {
        const char* what;
        std::function<bool()> call;
        std::string expected;
    };
    // The expected texts are searched for within the log, so the cases with NaN and infinity stop
    // before the number, whose printed form can vary.
    const std::string trig = "ZorviEngine: triggerNotePreview() - ", stop = "ZorviEngine: stopNotePreview() - ";
    // Some cases pin the order of the checks: "abc" with pitch 128 must complain about the pitch,
    // not the ID format. The lambdas capture locals by reference and are called only in the loop
    // below.
    const std::vector<Case> cases {
        { "null id", [&] { return engine->triggerNotePreview (nullptr, 60, 0.5f); }, trig + "Invalid track ID provided" },
        { "empty id", [&] { return engine->triggerNotePreview ("", 60, 0.5f); }, trig + "Invalid track ID provided" },
        { "id not a number", [&] { return engine->triggerNotePreview ("abc", 60, 0.5f); }, trig + "Invalid track ID format: abc" },
        { "unknown id", [&] { return engine->triggerNotePreview ("999999", 60, 0.5f); }, trig + "Track not found with ID: 999999" },
        { "folder track", [&] { return engine->triggerNotePreview (folderId.c_str(), 60, 0.5f); },
          trig + "Track is not an audio track: " + folderId },
        { "pitch -1", [&] { return engine->triggerNotePreview (t, -1, 0.5f); }, trig + "Invalid pitch: -1" },
        { "pitch 128", [&] { return engine->triggerNotePreview (t, 128, 0.5f); }, trig + "Invalid pitch: 128" },
        { "pitch before id format", [&] { return engine->triggerNotePreview ("abc", 128, 0.5f); }, trig + "Invalid pitch: 128" },
        { "velocity -0.01", [&] { return engine->triggerNotePreview (t, 60, -0.01f); }, trig + "Invalid velocity: -0.01" },
        { "velocity 1.01", [&] { return engine->triggerNotePreview (t, 60, 1.01f); }, trig + "Invalid velocity: 1.01" },
        { "velocity NaN", [&] { return engine->triggerNotePreview (t, 60, nan); }, trig + "Invalid velocity: " },
        { "velocity infinity", [&] { return engine->triggerNotePreview (t, 60, inf); }, trig + "Invalid velocity: " },
        { "velocity -infinity", [&] { return engine->triggerNotePreview (t, 60, -inf); }, trig + "Invalid velocity: " },
        { "stop: null id", [&] { return engine->stopNotePreview (nullptr); }, stop + "Invalid track ID provided" },
        { "stop: empty id", [&] { return engine->stopNotePreview (""); }, stop + "Invalid track ID provided" },
        { "stop: id not a number", [&] { return engine->stopNotePreview ("x1"); }, stop + "Invalid track ID format: x1" },
        { "stop: unknown id", [&] { return engine->stopNotePreview ("999999"); }, stop + "Track not found with ID: 999999" },
        { "stop: folder track", [&] { return engine->stopNotePreview (folderId.c_str()); },
          stop + "Track is not an audio track: " + folderId },
    };
    for (auto& c : cases)
    {
        // Starts as true so that only a real refusal can turn it to false.
        bool answer = true;
        const auto log = logOf ([&] { answer = c.call(); });
        EXPECT_FALSE (answer) << c.what;
        EXPECT_NE (log.find (c.expected), std::string::npos) << c.what << "\n"
                                                             << log;
        EXPECT_EQ (log.find ("Triggered note preview"), std::string::npos) << c.what;
        // These two blocks must run before noteOns is read, since a note wrongly queued would
        // reach the probe only while rendering. The count is not reset between cases, so one leak
        // also fails those after it.
        EXPECT_EQ (peakOf (2), 0.0f) << c.what;
        EXPECT_EQ (probeLog.noteOns.load(), 0) << c.what << " reached the instrument";
    }
}

// Builds its own engine instead of using the fixture, whose SetUp would open a session. The folder
// is declared before the engine and so is destroyed after it.
TEST (NotePreviewNoEdit, RefusedWithoutAnEdit)
{
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    engine->destroySession();
    ::testing::internal::CaptureStdout();
    // "1" is a well-formed ID, so the refusal comes from the absent Edit and not from the ID
    // checks.
    EXPECT_FALSE (engine->triggerNotePreview ("1", 60, 0.5f));
    EXPECT_FALSE (engine->stopNotePreview ("1"));
    const auto log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE (log.find ("ZorviEngine: triggerNotePreview() - Engine or edit not ready"), std::string::npos) << log;
    EXPECT_NE (log.find ("ZorviEngine: stopNotePreview() - Engine or edit not ready"), std::string::npos) << log;
}

TEST_F (NotePreviewFixture, EdgesOfPitchAndVelocityAreAccepted)
{
    struct Case
    {
        int pitch;
        float velocity;
        int expected;
    };
    // The ends of both ranges are valid: 1.0 becomes 127, and 0.0 is still sent, as a note-on with
    // velocity 0.
    for (const Case c : { Case { 0, 1.0f, 127 }, Case { 127, 1.0f, 127 }, Case { 60, 0.0f, 0 }, Case { 127, 0.0f, 0 } })
    {
        // Gives each case a fresh count, so exactly one note-on is expected every time.
        probeLog.reset();
        bool answer = false;
        const auto log = logOf ([&] { answer = engine->triggerNotePreview (trackId.c_str(), c.pitch, c.velocity); });
        EXPECT_TRUE (answer) << c.pitch << " / " << c.velocity;
        EXPECT_NE (log.find ("ZorviEngine: triggerNotePreview() - Triggered note preview: track=" + trackId + ", pitch="
                             + std::to_string (c.pitch) + ", velocity=" + std::to_string (c.expected)),
                   std::string::npos)
            << log;
        // The trigger only queues the note; a block has to run before the probe sees it.
        runBlocks (1);
        EXPECT_EQ (probeLog.noteOns.load(), 1);
        EXPECT_EQ (probeLog.lastVelocity[(size_t) c.pitch].load(), c.expected) << c.pitch << " / " << c.velocity;
        EXPECT_TRUE (engine->stopNotePreview (trackId.c_str()));
        // Delivers the note-off now, so it does not fall into the next case's block.
        runBlocks (1);
    }
}

TEST_F (NotePreviewFixture, VelocityKOver127ReachesTheInstrumentAsK)
{
    // Covers all 128 MIDI velocities. k / 127 is rounded as a float, and multiplying back may land
    // a hair below k, where plain truncation would give k - 1.
    for (int k = 0; k <= 127; ++k)
    {
        // Clears the last result, so a note that does not arrive reads as -1 and not as the
        // previous velocity.
        probeLog.lastVelocity[60] = -1;
        ASSERT_TRUE (engine->triggerNotePreview (trackId.c_str(), 60, (float) k / 127.0f));
        runBlocks (1);
        EXPECT_EQ (probeLog.lastVelocity[60].load(), k);
        ASSERT_TRUE (engine->stopNotePreview (trackId.c_str()));
        runBlocks (1);
    }
    // One note-on per step, including k = 0, which must go out as a note-on and not be dropped or
    // turned into a note-off.
    EXPECT_EQ (probeLog.noteOns.load(), 128);
}

TEST_F (NotePreviewFixture, APreviewSoundsOnTheTrackUntilStopped)
{
    ASSERT_TRUE (engine->triggerNotePreview (trackId.c_str(), 60, 80.0f / 127.0f));
    runBlocks (1);
    EXPECT_EQ (probeLog.lastVelocity[60].load(), 80);
    // The probe fills at 0.25, so a limit of 0.2 leaves a little room for the rest of the signal
    // path.
    EXPECT_GT (peakOf (4), 0.2f) << "heard with the transport stopped";
    EXPECT_FALSE (engine->isPlaying());

    // The piano roll stops the key's preview before previewing a clicked note.
    bool stopped = false;
    const auto log = logOf ([&] { stopped = engine->stopNotePreview (trackId.c_str()); });
    EXPECT_TRUE (stopped);
    EXPECT_NE (log.find ("ZorviEngine: stopNotePreview() - Stopped all note previews for track: " + trackId), std::string::npos) << log;
    // Only one block is rendered, so the note-off must take effect in the very first block after
    // the stop.
    EXPECT_EQ (peakOf (1), 0.0f) << "silent from the next block on";
    EXPECT_EQ (probeLog.held.load(), 0);
    EXPECT_EQ (probeLog.noteOffs.load(), 1);

    // Stopping with nothing sounding is no failure.
    EXPECT_TRUE (engine->stopNotePreview (trackId.c_str()));

    // Previews also sound while the transport plays.
    engine->play();
    // Gets playback going before the trigger, so the note joins blocks that are already rolling.
    runBlocks (2);
    ASSERT_TRUE (engine->triggerNotePreview (trackId.c_str(), 64, 0.5f));
    EXPECT_GT (peakOf (4), 0.2f);
    // 0.5 * 127 is 63.5 and must arrive as 63, so a half is not rounded up to 64.
    EXPECT_EQ (probeLog.lastVelocity[64].load(), 63);
    EXPECT_TRUE (engine->stopNotePreview (trackId.c_str()));
    EXPECT_EQ (peakOf (1), 0.0f);
    engine->stop();
}

// The second trigger must restart the countdown. If the first one's still ran, the sound would end
// about 50 ms after t1 and the 95 ms check would fail.
TEST_F (NotePreviewFixture, APreviewStopsByItselfAbout100msAfterTheLastTrigger)
{
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (engine->triggerNotePreview (trackId.c_str(), 60, 0.5f));
    pumpMessagesFor (50);
    const double t1 = juce::Time::getMillisecondCounterHiRes();
    // No block has run since the first trigger, so both note-ons are still waiting and reach the
    // probe in the blocks rendered next.
    ASSERT_TRUE (engine->triggerNotePreview (trackId.c_str(), 67, 0.5f));
    EXPECT_GT (peakOf (2), 0.2f);

    double silentAt = -1.0;
    // Two seconds is far beyond the expected 100 ms. The limit makes a preview that does not end
    // fail the test instead of hanging it.
    while (juce::Time::getMillisecondCounterHiRes() - t1 < 2000.0)
    {
        // Handles a pending message, such as a timer callback, and with true returns at once if
        // there is none. Without it, work queued for this thread would not run during the loop.
        juce::dispatchNextMessageOnSystemQueue (true);
        if (peakOf (1) == 0.0f)
        {
            silentAt = juce::Time::getMillisecondCounterHiRes();
            break;
        }
        juce::Thread::sleep (1);
    }
    ASSERT_GT (silentAt, 0.0) << "the preview never stopped";
    // 95 instead of 100 allows for coarse timers. From t0 the 50 ms of pumping is added, which
    // gives the 145 below.
    EXPECT_GE (silentAt - t1, 95.0) << "counted from the last trigger";
    EXPECT_GE (silentAt - t0, 145.0);
    EXPECT_EQ (probeLog.held.load(), 0);
    // Both notes reached the instrument unless the first had already ended
    // before any block ran; either way every note-on got its note-off.
    if (t1 - t0 < 95.0)
    {
        EXPECT_EQ (probeLog.noteOns.load(), 2);
    }
    EXPECT_GE (probeLog.noteOns.load(), 1);
    // Compares the two counts instead of naming a number, so it holds whether one or two notes
    // reached the probe.
    EXPECT_EQ (probeLog.noteOffs.load(), probeLog.noteOns.load());
}
