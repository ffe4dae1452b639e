// The 50 ms timer's reports (driven by hand), the callback slots (the
// plug-in problems' among them) and the master output processor.
#include "EngineTestSupport.h"

#include "daw/tests/unit/PlaybackTestSupport.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace zorvi::test;

namespace
{
// The fixture puts a known state under every test here: the clients are attached before anything
// is fed, and one report runs while no callback is set. A test that sets a callback then sees what
// changes from here on. The timer's ticks are the reportMeters() calls in the tests, so the number
// of reports can be checked exactly.
struct Metering : ::testing::Test, NullEngineFixture
{
    void SetUp() override
    {
        engine->exitBackgroundMode();
        engine->initializeLevelMeterClients();
        engine->reportMeters(); // settle the change memories
    }

    daw::AudioTrack& firstTrack() { return *daw::getAudioTracks (edit())[0]; }
    std::string firstTrackId() { return firstTrack().itemID.toString().toStdString(); }

    // Levels as the track's meter measured them, in dB (channel 0 and 1).
    void feedMeter (daw::AudioTrack& t, float leftDb, float rightDb)
    {
        // ASSERT_NE in a helper returns from the helper only, not from the calling test. If the
        // track has no meter, nothing is fed, the failure is recorded and the test goes on.
        auto* lm = daw::getLevelMeterPlugin (t);
        ASSERT_NE (lm, nullptr);
        juce::AudioBuffer<float> b (2, 16);
        b.clear();
        // One sample per channel in a cleared block of 16 is enough, because the tests expect the
        // meter to answer with the peak. -12 dB becomes a gain of about 0.251. The -100 floor
        // makes -100 dB a gain of exactly 0.
        b.setSample (0, 3, juce::Decibels::decibelsToGain (leftDb, -100.0f));
        b.setSample (1, 5, juce::Decibels::decibelsToGain (rightDb, -100.0f));
        lm->measurer.processBuffer (b, 0, 16);
    }
};

// The fields stand in the order of the callback's arguments, so that the lambda can fill one from
// a braced list: the measured pair first, then the pair to be shown.
struct TrackReport
{
    std::string id;
    float l, r, shownL, shownR;
};
} // namespace

TEST_F (Metering, TrackLevelsAreReportedOnlyWhenTheyMoveMoreThanATenthOfADecibel)
{
    std::vector<TrackReport> reports;
    engine->setTrackLevelMeterCallback (firstTrackId(), [&] (const std::string& id, float l, float r, float sl, float sr) {
        reports.push_back ({ id, l, r, sl, sr });
    });

    feedMeter (firstTrack(), -12.0f, -20.0f);
    engine->reportMeters();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].id, firstTrackId());
    EXPECT_NEAR (reports[0].l, -12.0f, 1e-3);
    EXPECT_NEAR (reports[0].r, -20.0f, 1e-3);
    // The shown levels lie 3 dB under the measured ones: -12 gives -15 and -20 gives -23.
    // getLevelMeterValue below returns the measured pair, not this one.
    EXPECT_NEAR (reports[0].shownL, -15.0f, 1e-3);
    EXPECT_NEAR (reports[0].shownR, -23.0f, 1e-3);
    const auto [l, r] = engine->getLevelMeterValue (firstTrackId().c_str());
    EXPECT_NEAR (l, -12.0f, 1e-3);
    EXPECT_NEAR (r, -20.0f, 1e-3);

    struct Step
    {
        float left, right;
        bool fires;
    };
    // The levels are worked out from the first report before the loop adds more. The second step
    // is 0.0625 dB up and stays silent. The third is 0.1875 dB above the reported level and 0.125
    // dB above the last one fed, so it passes a tenth of a decibel from either.
    const Step steps[] = {
        { reports[0].l, reports[0].r, false },                   // unchanged
        { reports[0].l + 0.0625f, reports[0].r, false },         // below the threshold
        { reports[0].l + 0.0625f + 0.125f, reports[0].r, true }, // above it
    };
    for (auto& s : steps)
    {
        const auto before = reports.size();
        feedMeter (firstTrack(), s.left, s.right);
        engine->reportMeters();
        EXPECT_EQ (reports.size() - before, s.fires ? 1u : 0u) << s.left;
    }

    // Silence: a drop to -100 is a change too.
    engine->reportMeters();
    // Nothing was fed since the last tick, so this one finds no level and falls to the floor. The
    // comparison is exact because -100 is a fixed value here, not a converted gain.
    EXPECT_EQ (reports.back().l, -100.0f);

    // A muted track reads -100 without a callback; unmuted and sounding, it reports again.
    const auto before = reports.size();
    // The level is fed before the mute, so the tick has a sound waiting that it must not report.
    // The getter has to answer -100 for the muted track all the same.
    feedMeter (firstTrack(), -6.0f, -6.0f);
    firstTrack().setMute (true);
    engine->reportMeters();
    EXPECT_EQ (reports.size(), before);
    EXPECT_EQ (engine->getLevelMeterValue (firstTrackId().c_str()).first, -100.0f);
    firstTrack().setMute (false);
    feedMeter (firstTrack(), -6.0f, -6.0f);
    engine->reportMeters();
    // The count still refers to the value taken before the mute. One more report therefore means
    // that neither muting nor unmuting caused one of its own.
    ASSERT_EQ (reports.size(), before + 1);
    EXPECT_NEAR (reports.back().l, -6.0f, 1e-3);

    engine->removeTrackLevelMeterCallback (firstTrackId());
    // -30 dB is far from the -6 dB reported last, so this tick would call back if the slot were
    // still filled.
    feedMeter (firstTrack(), -30.0f, -30.0f);
    engine->reportMeters();
    EXPECT_EQ (reports.size(), before + 1);
}

TEST_F (Metering, UnknownIdsReadSilence)
{
    // An empty id, a number no track has and text that is no number all read as the floor.
    // "master" does too: the master's level can't be asked for through this getter.
    for (const char* id : { "", "999999", "abc", "master" })
    {
        const auto v = engine->getLevelMeterValue (id);
        EXPECT_EQ (v.first, -100.0f) << id;
        EXPECT_EQ (v.second, -100.0f) << id;
    }
    EXPECT_EQ (engine->getLevelMeterValue (nullptr).first, -100.0f);
}

TEST_F (Metering, TimeBarsBeatsPlayingAndClickAreReportedOnChangeOnly)
{
    std::vector<float> times;
    std::vector<std::tuple<int, int, int>> bars;
    std::vector<bool> playing, clicks;
    engine->setCurrentTimeCallback ([&] (float t) { times.push_back (t); });
    engine->setCurrentBarsBeatsCallback ([&] (int b, int bt, int s) { bars.emplace_back (b, bt, s); });
    engine->setIsPlayingCallback ([&] (bool p) { playing.push_back (p); });
    engine->setIsEnabledClickTrackCallback ([&] (bool c) { clicks.push_back (c); });

    engine->reportMeters();
    EXPECT_TRUE (times.empty()) << "still at 0";
    ASSERT_EQ (bars.size(), 1u) << "first report after the memories were reset";
    // Bars and beats count from 1, sixteenths from 0, so the start of the Edit is 1, 1, 0. The
    // position needs no movement for this first report, unlike the time, which is still at 0 and
    // stays unreported.
    EXPECT_EQ (bars[0], std::make_tuple (1, 1, 0));
    EXPECT_TRUE (playing.empty());
    EXPECT_TRUE (clicks.empty());

    engine->play();
    engine->reportMeters();
    ASSERT_EQ (playing.size(), 1u);
    EXPECT_TRUE (playing[0]);

    // 1.25 s at 120 bpm: bar 1, beat 3, sixteenth 2.
    const int blocks = (int) std::lround (1.25 * sampleRate() / blockSize());
    // 1.25 s at 120 bpm is 2.5 beats: two whole beats make beat 3, and the half beat is two
    // sixteenths. Rounding to whole blocks can end just short of that, where the sixteenth would
    // still be 1, so only bar and beat are checked below.
    runBlocks (blocks);
    engine->reportMeters();
    ASSERT_EQ (times.size(), 1u);
    EXPECT_NEAR (times[0], blocks * blockSize() / sampleRate(), 1e-4);
    ASSERT_EQ (bars.size(), 2u);
    EXPECT_EQ (std::get<0> (bars[1]), 1);
    EXPECT_EQ (std::get<1> (bars[1]), 3);

    engine->reportMeters();
    EXPECT_EQ (times.size(), 1u) << "no movement, no report";
    EXPECT_EQ (bars.size(), 2u);
    EXPECT_EQ (playing.size(), 1u);

    engine->enableClickTrack (true);
    engine->reportMeters();
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_TRUE (clicks[0]);

    // A rebuild forgets what was reported: true states and the position come again.
    engine->initializeLevelMeterClients();
    // No block ran and no state was switched since the last tick. The second entry in each list
    // comes from the cleared memories alone.
    engine->reportMeters();
    EXPECT_EQ (playing.size(), 2u);
    EXPECT_EQ (clicks.size(), 2u);
    EXPECT_EQ (times.size(), 2u);

    engine->stop();
    engine->reportMeters();
    EXPECT_EQ (playing.back(), false);

    engine->removeCurrentTimeCallback();
    runBlocks (5);
    engine->reportMeters();
    // The time was reported twice before the stop. A count of 2 here covers the tick after stop()
    // as well as the one after the removal.
    EXPECT_EQ (times.size(), 2u);
}

TEST_F (Metering, OutputProcessorExistsExactlyWhileAnAudioLevelOrTimeCallbackIsSet)
{
    // Three slots share one processor: master audio, master level and current time. It has to
    // appear with the first of them that is filled and go with the last that is emptied.
    auto* dm = engine->getDeviceManager();
    EXPECT_EQ (dm->getGlobalOutputAudioProcessor(), nullptr);
    engine->setCurrentBarsBeatsCallback ([] (int, int, int) {});
    engine->setIsPlayingCallback ([] (bool) {});
    EXPECT_EQ (dm->getGlobalOutputAudioProcessor(), nullptr) << "bars/beats and playing need no processor";

    engine->setMasterAudioOutputCallback ([] (const float*, const float*, unsigned int, double) {});
    EXPECT_NE (dm->getGlobalOutputAudioProcessor(), nullptr);
    // The second user is added before the first is removed, so the two overlap. If removing the
    // audio callback took the processor away without looking at the other slots, the level
    // callback would fall silent.
    engine->setMasterLevelMeterCallback ([] (float, float, float, float) {});
    engine->removeMasterAudioOutputCallback();
    EXPECT_NE (dm->getGlobalOutputAudioProcessor(), nullptr) << "the master level callback still needs it";
    engine->removeMasterLevelMeterCallback();
    EXPECT_EQ (dm->getGlobalOutputAudioProcessor(), nullptr);

    engine->setCurrentTimeCallback ([] (float) {});
    EXPECT_NE (dm->getGlobalOutputAudioProcessor(), nullptr);
    engine->setCurrentTimeCallback ({});
    EXPECT_EQ (dm->getGlobalOutputAudioProcessor(), nullptr) << "an empty function leaves the slot empty";
}

TEST_F (Metering, MasterOutputReachesItsReceiverEveryBlockAndCanBeSwappedWhilePlaying)
{
    // A clip would need a file; the click is a sound the Edit makes by itself.
    engine->enableClickTrack (true);
    engine->play();

    struct Seen
    {
        int calls = 0;
        unsigned int frames = 0;
        double rate = 0;
        float peak = 0;
        bool distinct = false;
    };
    // The callback owns a share of the counters, so they stay valid however long the engine keeps
    // the function after it is replaced, and the test can still read them then.
    auto seen = std::make_shared<Seen>();
    engine->setMasterAudioOutputCallback ([seen] (const float* l, const float* r, unsigned int n, double rate) {
        ++seen->calls;
        seen->frames = n;
        seen->rate = rate;
        // This compares the two pointers, not the samples: left and right must arrive in separate
        // buffers. One block where they differ is enough to set the flag.
        seen->distinct = seen->distinct || l != r;
        for (unsigned int i = 0; i < n; ++i)
            seen->peak = std::max (seen->peak, std::abs (l[i]));
    });
    runBlocks (40);
    // One call per block, none skipped and none doubled. The same 40 is checked again after the
    // swap to show that the old receiver got nothing more.
    EXPECT_EQ (seen->calls, 40);
    EXPECT_EQ (seen->frames, (unsigned int) blockSize());
    EXPECT_EQ (seen->rate, sampleRate());
    EXPECT_TRUE (seen->distinct);
    EXPECT_GT (seen->peak, 0.0f) << "the click is heard at the output";

    // Replacing the receiver: the next blocks go to the new one only.
    auto second = std::make_shared<int> (0);
    engine->setMasterAudioOutputCallback ([second] (const float*, const float*, unsigned int, double) { ++*second; });
    runBlocks (3);
    EXPECT_EQ (seen->calls, 40);
    EXPECT_EQ (*second, 3);

    // Master and output meters follow a clip through the master.
    auto file = daw::test::writeSine (tmp.dir.getChildFile ("sine.wav"), sampleRate(), 440.0, 4.0, 0.5f, 2);
    // The sine's peak of 0.5 is 20 * log10(0.5), about -6.02 dB, which is the level expected at
    // the master below. The clip covers 0 to 4 s.
    firstTrack().insertWaveClip ("sine", file, { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (4.0)), {} });
    daw::getTransport (edit()).restartPlayback();
    std::vector<float> outLevels;
    std::vector<float> masterLevels;
    engine->setMasterLevelMeterCallback ([&] (float ml, float, float ol, float) {
        masterLevels.push_back (ml);
        outLevels.push_back (ol);
    });
    engine->initializeLevelMeterClients();
    runBlocks ((int) (sampleRate() / blockSize())); // a second holds two clicks
    engine->reportMeters();
    ASSERT_FALSE (outLevels.empty());
    EXPECT_NEAR (masterLevels.back(), -6.0f, 1.0f) << "a 0.5 sine at unity";
    EXPECT_GT (outLevels.back(), -20.0f) << "the output meter heard it";
    // The second receiver went on counting while the meters were tested, so its total is taken
    // here instead of being assumed.
    const int before = *second;
    engine->removeMasterAudioOutputCallback();
    runBlocks (2);
    EXPECT_EQ (*second, before);
}

TEST_F (Metering, DeviceChangesReachTheDeviceChangedCallback)
{
    int changes = 0;
    engine->setAudioDeviceChangedCallback ([&] { ++changes; });
    auto& adm = engine->getDeviceManager()->getAudioDeviceManager();
    auto setup = adm.getAudioDeviceSetup();
    // The size must differ from the present one, or there would be no change to announce. 512
    // becomes 1024 and anything else becomes 512; the 256 used later differs from both.
    setup.bufferSize = setup.bufferSize == 512 ? 1024 : 512;
    ASSERT_TRUE (adm.setAudioDeviceSetup (setup, false).isEmpty());
    // JUCE's device manager sends its change message asynchronously, so the callback can't come
    // before the message loop runs. One change may bring more than one message, hence at least one
    // call and not exactly one.
    pumpMessagesFor (50);
    EXPECT_GE (changes, 1);

    engine->removeAudioDeviceChangedCallback();
    const int before = changes;
    setup.bufferSize = 256;
    adm.setAudioDeviceSetup (setup, false);
    pumpMessagesFor (50);
    EXPECT_EQ (changes, before);
}

// What the playback tells the engine's user interface of a plug-in (a
// latency past what is compensated) reaches the application's callback, in
// the playback's words, until it is removed.
TEST_F (Metering, PluginProblemsReachThePluginProblemCallback)
{
    std::vector<std::string> told;
    engine->setPluginProblemCallback ([&] (const std::string& problem) { told.push_back (problem); });
    // Filling the slot must not call the function by itself.
    EXPECT_TRUE (told.empty()) << "the playback has no problem yet";
    auto& ui = edit().engine.getUIBehaviour();
    const juce::String problem = "Plug-in \"Delay Line\" on track \"Drums\" reports a latency of 400000 samples, more than the 4 s (176400 "
                                 "samples at 44100 Hz) that is compensated: it plays without compensation";
    // The problem is handed to the interface directly, so no plug-in with such a latency is
    // needed. The text, quotation marks included, has to arrive unaltered.
    ui.pluginProblemFound (problem);
    EXPECT_EQ (told, (std::vector<std::string> { problem.toStdString() }));

    engine->removePluginProblemCallback();
    ui.pluginProblemFound (problem);
    EXPECT_EQ (told.size(), 1u);
}

TEST_F (Metering, DeletingOrUndoingATrackDetachesItsMeterFirst)
{
    auto track = edit().insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr, true);
    ASSERT_NE (track, nullptr);
    const auto id = track->itemID.toString().toStdString();
    engine->initializeLevelMeterClients();
    // The insertion and the deletion become separate undo steps. Otherwise the undo below would
    // take back both, and the track would not return.
    edit().getUndoManager().beginNewTransaction();
    // This reference keeps the meter plug-in alive after its track has left the Edit, so that lm
    // can still be asked for its clients then.
    daw::Plugin::Ptr meter = daw::getLevelMeterPlugin (*track);
    auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (meter.get());
    ASSERT_NE (lm, nullptr);
    EXPECT_EQ (lm->measurer.getNumClients(), 1);

    edit().deleteTrack (track.get());
    EXPECT_EQ (lm->measurer.getNumClients(), 0) << "detached as the track left";
    engine->reportMeters(); // rebuilds before reading
    EXPECT_EQ (engine->getLevelMeterValue (id.c_str()).first, -100.0f);

    // Undo brings the track back; the next tick meters it again.
    edit().getUndoManager().undo();
    ASSERT_NE (edit().findTrackForID (daw::EditItemID::fromString (id)), nullptr);
    engine->reportMeters();
    // The track is looked up by its id again, since the restored track need not be the object that
    // was deleted. The same holds for its meter, fetched anew as lm2.
    auto* back = dynamic_cast<daw::AudioTrack*> (edit().findTrackForID (daw::EditItemID::fromString (id)));
    ASSERT_NE (back, nullptr);
    auto* lm2 = daw::getLevelMeterPlugin (*back);
    ASSERT_NE (lm2, nullptr);
    EXPECT_EQ (lm2->measurer.getNumClients(), 1);

    // Undoing the insert removes it again, also detaching first.
    edit().getUndoManager().redo();
    // The redo repeats the deletion undone above. This time the track leaves through the undo
    // manager and not through deleteTrack, and its client has to go as well.
    EXPECT_EQ (lm2->measurer.getNumClients(), 0);
    engine->reportMeters();
}

TEST_F (Metering, TwoRebuildsInARowAddEachClientOnce)
{
    // SetUp attached the clients once already, so these are the second and third rebuilds. If a
    // rebuild only added, every meter would have 3 clients.
    engine->initializeLevelMeterClients();
    engine->initializeLevelMeterClients();
    for (auto* t : daw::getAudioTracks (edit()))
        EXPECT_EQ (daw::getLevelMeterPlugin (*t)->measurer.getNumClients(), 1);
}

TEST_F (Metering, LevelReadsFromAnotherThreadWhileTheMapIsRepublished)
{
    std::atomic<bool> stopReading { false };
    std::atomic<int> reads { 0 };
    // The id is copied before the thread starts, so the reader uses only this string and the
    // getter and never walks the Edit's tracks while the main thread works on them.
    const auto id = firstTrackId();
    std::thread reader ([&] {
        while (! stopReading)
        {
            const auto v = engine->getLevelMeterValue (id.c_str());
            // Nothing is fed during the loop, so a proper answer is never above 0 dB.
            EXPECT_LE (v.first, 0.0f);
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        engine->initializeLevelMeterClients();
        engine->reportMeters();
    }
    stopReading = true;
    reader.join();
    // Without a single read, the 200 rebuilds would have shown nothing about reading beside them.
    EXPECT_GT (reads.load(), 0);
}

TEST_F (Metering, AReplacedEditIsMeteredFromTheNextTickAndNoneReadsSilence)
{
    auto& engineRef = *engine->getEngine();
    auto next = std::make_unique<daw::Edit> (daw::Edit::Options { engineRef, daw::createEmptyEdit (engineRef), {} });
    auto track = next->insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (*next), nullptr, true);
    const auto id = track->itemID.toString().toStdString();
    engine->replaceEdit (std::move (next));

    std::vector<float> levels;
    // The callback is kept by track id, so it can be set before the new Edit's meters are
    // attached. The first tick attaches them and reports nothing; the single level comes from the
    // second.
    engine->setTrackLevelMeterCallback (id, [&] (const std::string&, float l, float, float, float) { levels.push_back (l); });
    engine->reportMeters(); // rebuilds for the new Edit
    feedMeter (*track, -9.0f, -9.0f);
    engine->reportMeters();
    ASSERT_EQ (levels.size(), 1u);
    EXPECT_NEAR (levels[0], -9.0f, 1e-3);

    engine->replaceEdit (nullptr);
    EXPECT_EQ (engine->getLevelMeterValue (id.c_str()).first, -100.0f);
    engine->reportMeters(); // nothing to do without an Edit
}
