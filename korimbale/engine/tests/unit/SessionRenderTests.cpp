// Offline render of the loop range: the samples written, the free names,
// refused names, and the completion heard on the message thread.
#include "EditingTestSupport.h"

#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
struct RenderFixture : ::testing::Test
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
    EXPECT_NEAR ((double) reader->lengthInSamples, n, 1.0) << "exactly the loop range";

    juce::AudioBuffer<float> got ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    // The source from the loop start on, through a centred fader: one gain
    // for the whole render, the same shape sample for sample.
    const int skip = (int) std::lround (0.5 * rate);
    double gain = 0;
    int checked = 0;
    for (int i = 100; i < std::min (n, got.getNumSamples()) - 100; ++i)
    {
        const double expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) (i + skip) / rate);
        if (std::abs (expected) < 0.25)
            continue;
        const double g = got.getSample (0, i) / expected;
        if (checked++ == 0)
            gain = g;
        ASSERT_NEAR (g, gain, 1e-3) << "sample " << i;
    }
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
    for (auto c : { Case { "../escape", ".wav" }, Case { "/tmp/abs", ".wav" }, Case { "a/b", ".wav" }, Case { "", ".wav" },
                    Case { "Mix", "wav" }, Case { "Mix", "./../x" }, Case { nullptr, ".wav" }, Case { "~x", ".wav" } })
    {
        SCOPED_TRACE (c.name == nullptr ? "null" : c.name);
        int heard = -1;
        EXPECT_FALSE (engine->renderMix (c.name, c.ext, out.getFullPathName().toRawUTF8(), [&] (bool ok) { heard = ok; }));
        EXPECT_EQ (heard, 0);
    }
    EXPECT_EQ (out.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    EXPECT_FALSE (tmp.dir.getChildFile ("escape.wav").exists());

    daw::getTransport (*engine->getEdit()).setLoopRange ({ daw::TimePosition::fromSeconds (1.0), daw::TimePosition::fromSeconds (1.0) });
    int heard = -1;
    EXPECT_FALSE (engine->renderMix ("Mix", ".wav", out.getFullPathName().toRawUTF8(), [&] (bool ok) { heard = ok; }));
    EXPECT_EQ (heard, 0);

    EXPECT_FALSE (engine->renderMix ("Mix", ".wav", out.getFullPathName().toRawUTF8(), nullptr));
    engine->destroySession();
    heard = -1;
    EXPECT_FALSE (engine->renderMix ("Mix", ".wav", out.getFullPathName().toRawUTF8(), [&] (bool ok) { heard = ok; }));
    EXPECT_EQ (heard, 0);
}

TEST_F (RenderFixture, ATrackWithNoOutputRendersSilenceAndStaysDisconnectedAfterSaveAndLoad)
{
    const auto id = daw::getAudioTracks (*engine->getEdit())[0]->itemID.toString().toStdString();
    const auto peakOf = [&] (const char* name) {
        bool onMessageThread = false;
        EXPECT_EQ (render (name, ".wav", onMessageThread), 1);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getChildFile (juce::String (name) + ".wav")));
        if (reader == nullptr)
            return -1.0f;
        juce::AudioBuffer<float> got ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&got, 0, got.getNumSamples(), 0, true, true);
        return got.getMagnitude (0, got.getNumSamples());
    };
    const auto output = [&] { return nlohmann::json::parse (engine->getOutputForTrack (id.c_str())); };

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
    ASSERT_TRUE (engine->newSession());
    ASSERT_TRUE (engine->loadEdit (xml.c_str()));
    daw::getTransport (*engine->getEdit()).setLoopRange ({ daw::TimePosition::fromSeconds (0.5), daw::TimePosition::fromSeconds (1.5) });
    EXPECT_EQ (output()["disconnected"], true);
    EXPECT_EQ (peakOf ("Loaded"), 0.0f);
}
