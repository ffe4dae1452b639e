/*
 * Lets a test write sine files under the data folder, hand their names to the engine and read the
 * outcome back as tracks, clips and samples. The accessors ask the engine for its edit on each
 * call, so they follow a load that replaces it; track and clip pointers fetched before the load do
 * not. They need an open session, which SetUp makes, so a fixture that overrides SetUp has to call
 * this one first.
 */
#pragma once
// A null-device engine with a private application-data folder, a fresh
// session, and generated stem files in folders of that data folder.
#include "EditingTestSupport.h"

#include "core/EngineInternals.h"
#include "editing/EngineHelpers.h"
#include "sessions/SessionFiles.h"

#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>

namespace zorvi::test
{
struct StemFixture : ::testing::Test
{
    TempFolder tmp;
    // Declared before engine, so it is in place before the engine is built and is destroyed after
    // it.
    PrivateDataHome home { tmp.dir.getChildFile ("data") };
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);

    void SetUp() override { ASSERT_TRUE (engine->newSession()); }

    daw::Edit& edit() { return *engine->getEdit(); }
    daw::TransportControl& transport() { return daw::getTransport (edit()); }
    juce::File dataFolder() { return zorvi::engineDataFolder(); }

    /** A sine WAV named name in the folder `folder` of the data folder. */
    juce::File writeStem (const juce::String& folder, const juce::String& name, double rate, double seconds, float freq = 440.0f)
    {
        auto f = dataFolder().getChildFile (folder).getChildFile (name);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (writeSineWav (f, rate, seconds, freq)) << name;
        return f;
    }

    daw::AudioTrack* audioTrack (int index)
    {
        const auto tracks = daw::getAudioTracks (edit());
        return index >= 0 && index < tracks.size() ? tracks[index] : nullptr;
    }
    int numAudioTracks() { return daw::getAudioTracks (edit()).size(); }

    daw::WaveAudioClip* waveClip (int trackIndex, int clipIndex = 0)
    {
        auto* t = audioTrack (trackIndex);
        if (t == nullptr || clipIndex >= t->getClips().size())
            return nullptr;
        // The cast gives null for a clip of another kind, so a null result can mean no track, no
        // clip or no wave clip.
        return dynamic_cast<daw::WaveAudioClip*> (t->getClips()[clipIndex].get());
    }

    double secondsOfBeat (double beat) { return edit().getTempoSequence().toTime (daw::BeatPosition::fromBeats (beat)).inSeconds(); }

    /** A wave clip of file on audio track trackIndex (appended as needed). */
    daw::WaveAudioClip::Ptr placeClip (int trackIndex, const juce::File& file, double start, double length, double offset = 0.0)
    {
        auto* t = EngineHelpers::getOrInsertAudioTrackAt (edit(), trackIndex);
        return t->insertWaveClip (file.getFileNameWithoutExtension(), file,
                                  daw::ClipPosition { daw::TimeRange (daw::TimePosition::fromSeconds (start), daw::TimeDuration::fromSeconds (length)),
                                                      daw::TimeDuration::fromSeconds (offset) });
    }
};

/** The samples of a mono file, read whole. */
inline std::vector<float> readMono (const juce::File& f, double* rate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
    // A file that no basic format can read gives an empty vector and leaves rate as it was.
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> b (1, (int) reader->lengthInSamples);
    // Takes the left channel alone, into the single channel of b, from the first frame to the
    // last.
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, false);
    return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
}
} // namespace zorvi::test
