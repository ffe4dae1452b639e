// Offline render of the loop range: the samples written, the free names,
// refused names, and the completion heard on the message thread.
#include "EditingTestSupport.h"

#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
// Renders sessions to WAV files with renderMix and reads them back to check length, level and
// shape, and also checks which range an export takes. The report of a finished render arrives
// through the message loop, so each fixture has a render helper that pumps messages until the
// report comes or 20 seconds pass. RenderFixture starts with a tone and a loop range already set,
// while ExportRangeFixture starts with an empty session in which a test adds its own tones.
struct RenderFixture : ::testing::Test
{
    TempFolder tmp;
    // Declared after tmp because it is built from tmp.dir; members are destroyed in reverse order,
    // so the engine goes before the folder.
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    juce::File out = tmp.dir.getChildFile ("exports");
    double rate = 0;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        rate = engine->getDeviceManager()->getSampleRate();
        // Without a usable device rate the tone could not be written, nor sample counts worked
        // out.
        if (rate <= 0)
            rate = 44100.0;
        // Two seconds with a peak of 0.5, so the loop from 0.5 to 1.5 s lies wholly inside the
        // sound.
        ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("tone.wav"), rate, 2.0, 441.0f, 0.5f));
        ASSERT_TRUE (engine->newAudioTrack());
        const auto id = daw::getAudioTracks (*engine->getEdit())[0]->itemID.toString().toStdString();
        ASSERT_TRUE (engine->loadAudioToTrack (id.c_str(), "tone.wav", tmp.dir.getFullPathName().toRawUTF8(), 0.0));
        daw::getTransport (*engine->getEdit()).setLoopRange ({ daw::TimePosition::fromSeconds (0.5), daw::TimePosition::fromSeconds (1.5) });
        ASSERT_TRUE (out.createDirectory());
    }

    // Starts a render and waits for its report; -1 when none came.
    int render (const char* name, const char* ext, bool& onMessageThread)
    {
        int result = -1;
        const bool started = engine->renderMix (name, ext, out.getFullPathName().toRawUTF8(), [&] (bool ok) {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            result = ok ? 1 : 0;
        });
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        // The report is delivered on the message thread, so this wait has to run the message loop
        // for it to arrive. A render that did not start skips the wait.
        while (started && result < 0 && juce::Time::getMillisecondCounter() < until)
            pumpMessagesFor (10);
        return result;
    }
};
} // namespace

TEST_F (RenderFixture, RendersTheLoopRangeSampleForSample)
{
    bool onMessageThread = false;
    ASSERT_EQ (render ("Mix", ".wav", onMessageThread), 1);
    EXPECT_TRUE (onMessageThread);
    const auto file = out.getChildFile ("Mix.wav");
    ASSERT_TRUE (file.existsAsFile());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, rate);
    const int n = (int) std::lround (rate);
    // The loop lasts one second, so the length in samples equals the rate; one sample is left for
    // rounding.
    EXPECT_NEAR ((double) reader->lengthInSamples, n, 1.0) << "exactly the loop range";

    juce::AudioBuffer<float> got ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    // The source from the loop start on, through a centred fader: one gain
    // for the whole render, the same shape sample for sample.
    const int skip = (int) std::lround (0.5 * rate);
    double gain = 0;
    int checked = 0;
    // Leaves out 100 samples at each end. The min keeps the reads inside the buffer when the file
    // is a sample short.
    for (int i = 100; i < std::min (n, got.getNumSamples()) - 100; ++i)
    {
        const double expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) (i + skip) / rate);
        // Near a zero crossing the division below would blow up tiny errors, so samples under half
        // the tone's peak are skipped.
        if (std::abs (expected) < 0.25)
            continue;
        const double g = got.getSample (0, i) / expected;
        // The first sample compared sets the gain for the rest, so the test does not depend on an
        // exact centre level.
        if (checked++ == 0)
            gain = g;
        ASSERT_NEAR (g, gain, 1e-3) << "sample " << i;
    }
    // Makes sure the loop did compare samples; with none checked, its asserts would prove nothing.
    EXPECT_GT (checked, 1000);
    EXPECT_GT (gain, 0.5);
    EXPECT_LE (gain, 1.0001);

    // The same name again takes the next free one.
    ASSERT_EQ (render ("Mix", ".wav", onMessageThread), 1);
    EXPECT_TRUE (out.getChildFile ("Mix (2).wav").existsAsFile());
}

TEST_F (RenderFixture, RefusedNamesAndEmptyLoopsReportFalseAtOnce)
{
    struct Case
    {
        const char* name;
        const char* ext;
    };
    // Refused are names that hold a path, are null or empty, or begin with a tilde, and extensions
    // that lack the leading dot or hold a path.
    for (auto c : { Case { "../escape", ".wav" }, Case { "/tmp/abs", ".wav" }, Case { "a/b", ".wav" }, Case { "", ".wav" },
                    Case { "Mix", "wav" }, Case { "Mix", "./../x" }, Case { nullptr, ".wav" }, Case { "~x", ".wav" } })
    {
        SCOPED_TRACE (c.name == nullptr ? "null" : c.name);
        // Starts at -1, so a 0 afterwards means the callback ran with false. No messages are
        // pumped here, so it must have run before renderMix returned.
        int heard = -1;
        EXPECT_FALSE (engine->renderMix (c.name, c.ext, out.getFullPathName().toRawUTF8(), [&] (bool ok) { heard = ok; }));
        EXPECT_EQ (heard, 0);
    }
    EXPECT_EQ (out.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    // "../escape" would land one level above the exports folder, where the search above does not
    // look.
    EXPECT_FALSE (tmp.dir.getChildFile ("escape.wav").exists());

    // Start and end are equal, which makes a loop range of zero length.
    daw::getTransport (*engine->getEdit()).setLoopRange ({ daw::TimePosition::fromSeconds (1.0), daw::TimePosition::fromSeconds (1.0) });
    int heard = -1;
    EXPECT_FALSE (engine->renderMix ("Mix", ".wav", out.getFullPathName().toRawUTF8(), [&] (bool ok) { heard = ok; }));
    EXPECT_EQ (heard, 0);

    // A refusal must also cope with having no callback to report to.
    EXPECT_FALSE (engine->renderMix ("Mix", ".wav", out.getFullPathName().toRawUTF8(), nullptr));
    engine->destroySession();
    // Reset, as the 0 from the previous call would otherwise satisfy the check below.
    heard = -1;
    EXPECT_FALSE (engine->renderMix ("Mix", ".wav", out.getFullPathName().toRawUTF8(), [&] (bool ok) { heard = ok; }));
    EXPECT_EQ (heard, 0);
}

TEST_F (RenderFixture, ATrackWithNoOutputRendersSilenceAndStaysDisconnectedAfterSaveAndLoad)
{
    const auto id = daw::getAudioTracks (*engine->getEdit())[0]->itemID.toString().toStdString();
    // Give each call a new name: a repeated one is written as "name (2)", and the reader here
    // would open the older file.
    const auto peakOf = [&] (const char* name) {
        bool onMessageThread = false;
        EXPECT_EQ (render (name, ".wav", onMessageThread), 1);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getChildFile (juce::String (name) + ".wav")));
        // A negative peak keeps an unreadable file from passing as silence, which is exactly 0.
        if (reader == nullptr)
            return -1.0f;
        juce::AudioBuffer<float> got ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&got, 0, got.getNumSamples(), 0, true, true);
        return got.getMagnitude (0, got.getNumSamples());
    };
    const auto output = [&] { return nlohmann::json::parse (engine->getOutputForTrack (id.c_str())); };

    // The tone peaks at 0.5 and the centred fader keeps more than half of that, so about 0.25 or
    // more is expected.
    EXPECT_GT (peakOf ("Connected"), 0.2f);
    EXPECT_EQ (output()["disconnected"], false);

    engine->setOutputForTrack (id.c_str(), "No Output");
    EXPECT_EQ (output()["disconnected"], true);
    EXPECT_TRUE (output()["outputDevice"].is_null());
    EXPECT_EQ (peakOf ("Disconnected"), 0.0f);

    engine->setOutputForTrack (id.c_str(), "None");
    EXPECT_GT (peakOf ("Reconnected"), 0.2f);

    // Kept in the session file.
    engine->setOutputForTrack (id.c_str(), "No Output");
    const auto xml = engine->getSession();
    EXPECT_NE (xml.find ("disconnected"), std::string::npos);
    // A fresh session in between, so that the state checked afterwards comes from the loaded text
    // and not from the edit that was open.
    ASSERT_TRUE (engine->newSession());
    ASSERT_TRUE (engine->loadEdit (xml.c_str()));
    daw::getTransport (*engine->getEdit()).setLoopRange ({ daw::TimePosition::fromSeconds (0.5), daw::TimePosition::fromSeconds (1.5) });
    // output() still uses the ID taken at the top, so the track must come back from the saved
    // session under the same ID.
    EXPECT_EQ (output()["disconnected"], true);
    EXPECT_EQ (peakOf ("Loaded"), 0.0f);
}

namespace
{
// Sets no loop range in SetUp, because whether one was chosen is what the range test is about.
struct ExportRangeFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    juce::File out = tmp.dir.getChildFile ("exports");
    double rate = 0;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        rate = engine->getDeviceManager()->getSampleRate();
        if (rate <= 0)
            rate = 44100.0;
        ASSERT_TRUE (out.createDirectory());
    }

    // Each call adds a track and loads the tone at 0 s on it; getLast picks the track just added.
    // A failed ASSERT leaves this helper but not the calling test.
    void addTone (const char* name, double seconds, float gain)
    {
        ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile (name), rate, seconds, 441.0f, gain));
        ASSERT_TRUE (engine->newAudioTrack());
        const auto id = daw::getAudioTracks (*engine->getEdit()).getLast()->itemID.toString().toStdString();
        ASSERT_TRUE (engine->loadAudioToTrack (id.c_str(), name, tmp.dir.getFullPathName().toRawUTF8(), 0.0));
    }

    nlohmann::json range() { return nlohmann::json::parse (engine->getExportRange()); }

    // The rendered file, read back; empty when the render failed.
    juce::AudioBuffer<float> render (const char* name)
    {
        int result = -1;
        const bool started = engine->renderMix (name, ".wav", out.getFullPathName().toRawUTF8(), [&] (bool ok) { result = ok ? 1 : 0; });
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        while (started && result < 0 && juce::Time::getMillisecondCounter() < until)
            pumpMessagesFor (10);
        // A refused, failed or timed-out render gives an empty buffer, which callers see as zero
        // samples.
        if (result != 1)
            return {};
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getChildFile (juce::String (name) + ".wav")));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> got ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&got, 0, got.getNumSamples(), 0, true, true);
        return got;
    }
};
} // namespace

// A new session's four bars are no one's choice: after a tempo change made
// them 8.0 s of a 10.8 s song, the export takes the whole song. A loop range
// set on the ruler is what the export takes from then on, also after the
// session is saved and opened again.
TEST_F (ExportRangeFixture, WithoutAChosenLoopRangeTheWholeSongIsExported)
{
    // Read before the tempo change: 4 bars of 4 beats at 0.5 s each make the 8.0 s checked further
    // down.
    const auto loop = daw::getTransport (*engine->getEdit()).getLoopRange();
    engine->setBpm (90.0f);
    addTone ("song.wav", 10.8, 0.5f);
    // At 90 bpm four bars last 16 * 60 / 90 = 10.67 s, so the range is shorter than the 10.8 s
    // song whether it follows the bars or stays at 8.0 s.
    ASSERT_LT (daw::getTransport (*engine->getEdit()).getLoopRange().getEnd().inSeconds(), 10.7) << "a loop range shorter than the song";
    auto r = range();
    EXPECT_EQ (r["loop_range_chosen"], false);
    EXPECT_DOUBLE_EQ (r["start"].get<double>(), 0.0);
    EXPECT_NEAR (r["end"].get<double>(), 10.8, 1e-6);
    EXPECT_NEAR (loop.getLength().inSeconds(), 8.0, 1e-6) << "the session's own four bars at 120 bpm";
    auto whole = render ("Whole");
    EXPECT_NEAR (whole.getNumSamples(), 10.8 * rate, 1.0);
    // Looks at 10.0 to 10.5 s, well past the 8.0 s where the session's first loop range ended.
    EXPECT_GT (whole.getMagnitude (0, (int) (10.0 * rate), (int) (0.5 * rate)), 0.1f) << "the song's end is in the file";

    // Saved and opened again, still no one's choice.
    const auto unchosen = engine->getSession();
    ASSERT_TRUE (engine->loadEdit (unchosen.c_str()));
    EXPECT_EQ (range()["loop_range_chosen"], false);

    // Bars 2 to 4 chosen on the ruler (bars count from 0 here): at 90 bpm
    // 2.67 s to 8.0 s.
    ASSERT_TRUE (engine->setLoopMarkerStartPosition (1, 0));
    ASSERT_TRUE (engine->setLoopMarkerEndPosition (3, 0));
    r = range();
    EXPECT_EQ (r["loop_range_chosen"], true);
    // Bar 1 begins after 4 beats of 60 / 90 s, which is 8/3 s, and bar 3 after 12 beats, at 8.0 s.
    // The render below must last the difference, 16/3 s.
    EXPECT_NEAR (r["start"].get<double>(), 8.0 / 3.0, 1e-6);
    EXPECT_NEAR (r["end"].get<double>(), 8.0, 1e-6);
    EXPECT_NEAR (render ("Loop").getNumSamples(), 16.0 / 3.0 * rate, 1.0);
    const auto chosen = engine->getSession();
    ASSERT_TRUE (engine->loadEdit (chosen.c_str()));
    EXPECT_EQ (range()["loop_range_chosen"], true);

    // A session saved before sessions kept the difference keeps its range.
    auto old = juce::String (chosen).replace ("loopRangeChosen=\"1\"", "");
    // Proves that the attribute was really cut out; otherwise the load below would just repeat the
    // previous check.
    ASSERT_FALSE (old.contains ("loopRangeChosen"));
    ASSERT_TRUE (engine->loadEdit (old.toRawUTF8()));
    // A missing attribute counts as chosen, so a range from such a session is still what gets
    // exported.
    EXPECT_EQ (range()["loop_range_chosen"], true);
    EXPECT_NEAR (range()["end"].get<double>(), 8.0, 1e-6);

    // An empty song and no loop range: nothing to export, and it says so.
    ASSERT_TRUE (engine->newSession());
    EXPECT_EQ (range()["loop_range_chosen"], false);
    EXPECT_EQ (render ("Empty").getNumSamples(), 0);
    engine->destroySession();
    // With no session there is still valid JSON to parse, an empty object.
    EXPECT_EQ (engine->getExportRange(), "{}");
}

// A 32-bit float export keeps what the mix holds: peaks above full scale
// are written as they are, not limited to -1..1.
TEST_F (ExportRangeFixture, AFloatExportKeepsPeaksAboveFullScale)
{
    addTone ("loud.wav", 1.0, 2.0f);
    const auto file = render ("Loud");
    ASSERT_GT (file.getNumSamples(), 0);
    // The tone peaks at 2.0 and the centred fader lowers it somewhat, so the bound is 1.2 and not
    // 2.0. Any limiting to full scale would stop at 1.0.
    EXPECT_GT (file.getMagnitude (0, file.getNumSamples()), 1.2f);
}
