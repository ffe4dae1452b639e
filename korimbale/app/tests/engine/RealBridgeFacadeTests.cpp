// The facade through the real bridge and engine, on the engine's null
// device: a new session, tracks, a MIDI clip, save, Save As, load, a load
// that fails, and a render; the mix export of the File menu.
#include "EngineBindings.h"
#include "Managers/MidiDataManager.h"
#include "Session/MixExport.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "tests/unit/EngineTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
struct ScopedVariable
{
    std::string name;
    std::optional<std::string> old;

    ScopedVariable (std::string n, const std::string& value) : name (std::move (n))
    {
        if (const char* v = std::getenv (name.c_str()))
            old = v;
        ::setenv (name.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old)
            ::setenv (name.c_str(), old->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
};

struct RealBridgeFacade : ::testing::Test
{
    test::TemporaryFolder folder;
    // The engine keeps its own data under the data folder: a private one.
    ScopedVariable dataHome { "XDG_DATA_HOME", folder.child ("engine-data").getFullPathName().toStdString() };
    NotificationCenter centre;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    test::RecordingAnalytics analytics;
    RootedPlatformPaths paths { folder.child ("user") };
    std::unique_ptr<ZorviEngineManager> manager;

    void SetUp() override
    {
        const auto engineFolder = folder.child ("engine");
        engineFolder.createDirectory();
        auto entry = EngineEntryPoints::withBindings ([engineFolder] { return zorvi::bridge::makeEngineBindings (zorvi::test::nullDeviceOptions (engineFolder)); });
        manager = std::make_unique<ZorviEngineManager> (
            entry, ZorviEngineManager::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, paths, {} });
    }

    void TearDown() override
    {
        manager.reset();
        test::pumpMessagesFor (20);
    }

    /** Waits for the next change of the published timeline. */
    json::Json nextTimeline (const std::function<void()>& change)
    {
        bool changed = false;
        auto c = manager->timeline.onChange ([&] (const std::string&) { changed = true; });
        change();
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return changed; }));
        return json::parse (manager->timeline.get()).value_or (json::Json());
    }

    static std::vector<std::string> trackIds (const json::Json& timeline, const char* tag = nullptr)
    {
        std::vector<std::string> ids;
        for (const auto& track : timeline.value ("tracks", json::Json::array()))
        {
            const auto tags = track.value ("tags", json::Json::array());
            if (tag != nullptr && std::find (tags.begin(), tags.end(), tag) == tags.end())
                continue;
            const auto& id = track["track_id"];
            ids.push_back (id.is_string() ? id.get<std::string>() : id.dump());
        }
        return ids;
    }
};
} // namespace

TEST_F (RealBridgeFacade, ASessionIsBuiltSavedLoadedAndRendered)
{
    ASSERT_TRUE (manager->isInitialized.get());
    EXPECT_TRUE (manager->cachedAvailablePluginsJSON().has_value());

    ASSERT_TRUE (manager->newSession());
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return manager->sessionGeneration.get() == 1; }));
    ASSERT_TRUE (manager->newAudioTrack());
    const auto timeline = nextTimeline ([&] { ASSERT_TRUE (manager->newMidiTrack()); });
    const auto midiTracks = trackIds (timeline, "midi");
    ASSERT_EQ (midiTracks.size(), 1u) << manager->timeline.get();
    const auto allTracks = trackIds (timeline).size();
    EXPECT_EQ (analytics.events.size(), 2u);

    // A MIDI clip fitted to four seconds, and its notes read back.
    const auto midiTrack = midiTracks[0];
    ASSERT_TRUE (manager->addMidiClipToTrack (midiTrack, 0.0,
                                              R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5},{"pitch":64,"startTime":1.0,"velocity":90,"length":0.5}]})",
                                              4.0));
    const auto bridge = manager->getEngineInstance();
    const auto trackClips = json::parse (bridge->getTimelineForTrack (midiTrack).value_or ("{}")).value_or (json::Json());
    ASSERT_EQ (trackClips.value ("clips", json::Json::array()).size(), 1u);
    EXPECT_NEAR (trackClips["clips"][0].value ("end_time", 0.0), 4.0, 1e-6);

    MidiDataManager midi;
    midi.setEngineManager (*manager);
    midi.loadMidiDataFromEngine (midiTrack);
    ASSERT_EQ (midi.clipData->size(), 1u);
    const auto& clip = midi.clipData->begin()->second;
    ASSERT_EQ (clip->notes->size(), 2u);
    EXPECT_EQ (clip->notes.get()[1].pitch, 64);
    EXPECT_NEAR (clip->notes.get()[1].startTime, 1.0, 1e-6);

    // Save, then Save As after a change: the first file keeps what it had.
    const auto sessions = folder.child ("user/Sessions");
    sessions.createDirectory();
    const auto song = sessions.getChildFile ("Song.dravoedit");
    ASSERT_TRUE (manager->saveSessionToUserLocation (song.getFullPathName().toStdString()));
    const auto saved = song.loadFileAsString();
    EXPECT_TRUE (saved.contains ("<EDIT"));
    ASSERT_TRUE (manager->newAudioTrack());
    const auto copy = sessions.getChildFile ("Song copy.dravoedit");
    ASSERT_TRUE (manager->saveSessionToUserLocation (copy.getFullPathName().toStdString()));
    EXPECT_EQ (song.loadFileAsString(), saved);
    EXPECT_NE (copy.loadFileAsString(), saved);

    // Load the first file back: its tracks, and the MIDI store starts afresh.
    const auto loaded = nextTimeline ([&] { ASSERT_TRUE (manager->loadSessionFromURL (song)); });
    EXPECT_EQ (trackIds (loaded).size(), allTracks);
    EXPECT_TRUE (midi.clipData->empty());

    // A file that is no Edit: refused; the session, its timeline and its file stay.
    const auto broken = sessions.getChildFile ("Broken.dravoedit");
    broken.replaceWithText ("<NOT_AN_EDIT");
    const auto generation = manager->sessionGeneration.get();
    EXPECT_FALSE (manager->loadSessionFromURL (broken));
    test::pumpMessagesFor (20);
    EXPECT_EQ (manager->sessionGeneration.get(), generation);
    EXPECT_EQ (trackIds (json::parse (manager->timeline.get()).value_or (json::Json())).size(), allTracks);
    manager->getEngineInstance()->saveSession();
    EXPECT_EQ (broken.loadFileAsString(), "<NOT_AN_EDIT") << "a save goes to the session's own file";

    // A render of the first bar, completed once.
    ASSERT_TRUE (bridge->setLoopMarkerEndPosition (1, 0));
    const auto out = folder.child ("exports");
    out.createDirectory();
    std::vector<bool> outcomes;
    manager->renderMix ("Song-export", ".wav", out.getFullPathName().toStdString(), [&] (bool ok) { outcomes.push_back (ok); });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! outcomes.empty(); }));
    test::pumpMessagesFor (100);
    EXPECT_EQ (outcomes, (std::vector<bool> { true }));
    EXPECT_TRUE (out.getChildFile ("Song-export.wav").existsAsFile());
}

namespace
{
// A stereo 24-bit WAV of a sine at half of full scale.
void writeTone (const juce::File& file, double seconds, double frequency, double sampleRate = 44100.0)
{
    juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

struct Rendered
{
    double seconds = 0;
    int channels = 0;
    float peak = 0;
    /** The level in the middle of the tone, where no fade or edge counts. */
    float middleRms = 0;
};

std::optional<Rendered> readMix (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return std::nullopt;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    Rendered r;
    r.seconds = (double) reader->lengthInSamples / reader->sampleRate;
    r.channels = (int) reader->numChannels;
    r.peak = buffer.getMagnitude (0, 0, buffer.getNumSamples());
    const auto quarter = (int) (reader->sampleRate * 0.25);
    r.middleRms = buffer.getRMSLevel (0, quarter, quarter);
    return r;
}
} // namespace

TEST_F (RealBridgeFacade, TheMixExportRendersTheLoopRangeIntoTheChosenFileAndReplacesItOnlyWhenWhole)
{
    ASSERT_TRUE (manager->newSession());
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return manager->sessionGeneration.get() == 1; }));
    const auto audio = folder.child ("audio");
    audio.createDirectory();
    writeTone (audio.getChildFile ("tone.wav"), 1.0, 440.0);
    nextTimeline ([&] { ASSERT_TRUE (manager->addTracks ({ "tone.wav" }, audio.getFullPathName().toStdString(), 0.0f, 0.0f)); });
    // One bar at 120 BPM: two seconds, the first of them the tone.
    const auto bridge = manager->getEngineInstance();
    ASSERT_TRUE (bridge->setLoopMarkerStartPosition (0, 0));
    ASSERT_TRUE (bridge->setLoopMarkerEndPosition (1, 0));

    const auto exports = folder.child ("exports");
    exports.createDirectory();
    const auto exportTo = [&] (const juce::File& chosen) {
        std::vector<std::optional<juce::File>> answers;
        MixExport::render (*manager, chosen, [&] (std::optional<juce::File> written) { answers.push_back (written); });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! answers.empty(); }, 60000));
        test::pumpMessagesFor (100);
        EXPECT_EQ (answers.size(), 1u) << "one answer per export";
        return answers.empty() ? std::nullopt : answers.front();
    };
    const auto onlyFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (exports, false, "*", juce::File::findFiles))
            names.push_back (entry.getFile().getFileName().toStdString());
        std::sort (names.begin(), names.end());
        return names;
    };

    // A name without an extension is a WAV file of that name.
    const auto chosen = exports.getChildFile ("Song-export");
    EXPECT_EQ (MixExport::targetFor (chosen).file(), exports.getChildFile ("Song-export.wav"));
    const auto written = exportTo (chosen);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (*written, exports.getChildFile ("Song-export.wav"));
    const auto mix = readMix (*written);
    ASSERT_TRUE (mix.has_value()) << "the file is a sound file";
    EXPECT_NEAR (mix->seconds, 2.0, 0.05) << "the loop range, one bar";
    EXPECT_EQ (mix->channels, 2);
    // The tone at half of full scale through the track at unity: an RMS of
    // 0.5 / sqrt 2, within what the engine's default pan law may take off.
    EXPECT_GT (mix->peak, 0.2f);
    EXPECT_LT (mix->peak, 1.0f);
    EXPECT_NEAR (mix->middleRms, 0.3536f, 0.2f);
    EXPECT_GT (mix->middleRms, 0.1f) << "the tone is in the mix, not silence";
    EXPECT_EQ (onlyFiles(), (std::vector<std::string> { "Song-export.wav" })) << "nothing beside it";

    // Exporting again over the file the user agreed to replace: the same
    // name, no numbered copy beside it; the new mix is the shorter range.
    ASSERT_TRUE (bridge->setLoopMarkerEndPosition (0, 2));
    const auto again = exportTo (exports.getChildFile ("Song-export.wav"));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (onlyFiles(), (std::vector<std::string> { "Song-export.wav" }));
    EXPECT_NEAR (readMix (*again).value_or (Rendered {}).seconds, 1.0, 0.05);

    // A mix that cannot take its place (a folder of that name is in the way):
    // a failure, what was there untouched and no hidden file left beside it.
    const auto inTheWay = exports.getChildFile ("Taken.wav");
    ASSERT_TRUE (inTheWay.getChildFile ("keep.txt").create().wasOk());
    EXPECT_FALSE (exportTo (inTheWay).has_value());
    EXPECT_TRUE (inTheWay.getChildFile ("keep.txt").existsAsFile());
    EXPECT_EQ (onlyFiles(), (std::vector<std::string> { "Song-export.wav" }));
    EXPECT_NEAR (readMix (*again).value_or (Rendered {}).seconds, 1.0, 0.05);
}

// The export dialog's message says what the export takes, as the engine
// will render it: the whole song while no loop range was chosen, the loop
// range once one was; the bare message while the engine cannot say.
TEST_F (RealBridgeFacade, TheExportDialogSaysWhatTheExportTakes)
{
    const char* const message = "Export the selected loop range as an audio file";
    ASSERT_TRUE (manager->newSession());
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return manager->sessionGeneration.get() == 1; }));
    const auto audio = folder.child ("audio");
    audio.createDirectory();
    writeTone (audio.getChildFile ("tone.wav"), 10.8, 440.0);
    nextTimeline ([&] { ASSERT_TRUE (manager->addTracks ({ "tone.wav" }, audio.getFullPathName().toStdString(), 0.0f, 0.0f)); });
    EXPECT_EQ (MixExport::dialogMessage (*manager), std::string (message) + ". No loop range is set: the whole song is exported (0:00.0 to 0:10.8).");

    const auto bridge = manager->getEngineInstance();
    ASSERT_TRUE (bridge->setLoopMarkerStartPosition (1, 0));
    ASSERT_TRUE (bridge->setLoopMarkerEndPosition (2, 2));
    EXPECT_EQ (MixExport::dialogMessage (*manager), std::string (message) + " (0:02.0 to 0:05.0).");

    // The range shown is the range rendered.
    const auto exports = folder.child ("exports");
    exports.createDirectory();
    std::optional<std::optional<juce::File>> answer;
    MixExport::render (*manager, exports.getChildFile ("Loop.wav"), [&] (std::optional<juce::File> written) { answer = written; });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return answer.has_value(); }, 60000));
    ASSERT_TRUE (answer->has_value());
    EXPECT_NEAR (readMix (**answer).value_or (Rendered {}).seconds, 3.0, 0.01);

    // No session in the engine: it has no range to tell.
    bridge->destroySession();
    EXPECT_EQ (MixExport::dialogMessage (*manager), message);
    EXPECT_EQ (MixExport::dialogMessage (std::nullopt, std::nullopt, true), message);
    EXPECT_EQ (MixExport::dialogMessage (65.25, 125.0, true), std::string (message) + " (1:05.3 to 2:05.0).");
}
