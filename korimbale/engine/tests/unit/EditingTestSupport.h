#pragma once
// Small fixtures for the editing and session tests: generated audio files and
// an engine whose application-data folder is private to the test.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace zorvi::test
{
/** A mono 32-bit float WAV of a sine, `seconds` long at `rate`. */
inline bool writeSineWav (const juce::File& file, double rate, double seconds, float freq = 440.0f, float gain = 0.5f)
{
    file.deleteFile();
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> buffer (1, n);
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, gain * std::sin (2.0f * juce::MathConstants<float>::pi * freq * (float) i / (float) rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

/** Points XDG_DATA_HOME at a folder of the test while it lives. */
struct PrivateDataHome
{
    juce::String old = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    explicit PrivateDataHome (const juce::File& dir) { ::setenv ("XDG_DATA_HOME", dir.getFullPathName().toRawUTF8(), 1); }
    ~PrivateDataHome()
    {
        if (old.isEmpty())
            ::unsetenv ("XDG_DATA_HOME");
        else
            ::setenv ("XDG_DATA_HOME", old.toRawUTF8(), 1);
    }
};

/** A null-device engine with a fresh session holding one MIDI track. */
struct MidiTrackFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    std::string trackId;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newMidiTrack());
        trackId = daw::getAudioTracks (*engine->getEdit())[0]->itemID.toString().toStdString();
    }
};

inline std::vector<std::string> topLevelIds (daw::Edit& edit)
{
    std::vector<std::string> ids;
    for (auto* t : daw::getTopLevelTracks (edit))
        ids.push_back (t->itemID.toString().toStdString());
    return ids;
}
} // namespace zorvi::test
