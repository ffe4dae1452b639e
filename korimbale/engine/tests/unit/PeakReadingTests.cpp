// Peaks of audio files for the timeline: files whose headers claim far more
// frames than they hold, and honest files of several formats, read as far as
// their clip on the timeline reaches and never past the end of the file.
#include "EditingTestSupport.h"

#include "sessions/PeakReading.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
/** What a reader asks of the file: how many bytes it got, and how many of its
    reads started where the file had already ended. */
struct FileUse
{
    juce::int64 bytes = 0;
    int readsPastTheEnd = 0;
};

class WatchedFile : public juce::InputStream
{
public:
    WatchedFile (const juce::File& f, FileUse& u) : source (f.createInputStream()),
                                                    use (u) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 p) override { return source->setPosition (p); }
    int read (void* dest, int numBytes) override
    {
        if (source->getPosition() >= source->getTotalLength())
            ++use.readsPastTheEnd;
        const int got = source->read (dest, numBytes);
        use.bytes += std::max (got, 0);
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    FileUse& use;
};

juce::File fixtureFolder() { return juce::File (KORIMBALE_ENGINE_FIXTURES).getChildFile ("audio"); }

// Headers whose data chunk claims hundreds of millions of frames in a file of
// a few hundred bytes. (The other two timeout inputs stall while the reader
// opens them, in their sample-loop and cue chunks: the reader's own work.)
juce::Array<juce::File> lyingDataChunks()
{
    juce::Array<juce::File> files;
    for (auto* name : { "fuzz_wav_load-timeout-30d7cc038fe667.wav", "fuzz_wav_load-timeout-90a16e313a7a39.wav",
                        "fuzz_wav_load-timeout-b6bd7c992bbdaa.wav", "fuzz_wav_load-timeout-fd197b749a471b.wav" })
        files.add (fixtureFolder().getChildFile (name));
    return files;
}

struct Formats
{
    juce::AudioFormatManager manager;
    Formats() { manager.registerBasicFormats(); }
};
} // namespace

TEST (PeakReading, AHeaderThatClaimsMoreThanTheFileHoldsEndsTheReadingWhereTheFileEnds)
{
    Formats formats;
    for (const auto& file : lyingDataChunks())
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        std::unique_ptr<juce::AudioFormatReader> header (formats.manager.createReaderFor (file));
        ASSERT_NE (header, nullptr);
        ASSERT_GT (header->sampleRate, 0.0);
        const double claimedSeconds = (double) header->lengthInSamples / header->sampleRate;
        const auto claimedBytes = (double) header->lengthInSamples * header->numChannels * header->bitsPerSample / 8;
        ASSERT_GT (claimedBytes, 1000.0 * (double) file.getSize()) << "the header claims far more than the file holds";

        // The clip as placing the file on a track makes it today: as long as
        // the header says. The document still gets every point.
        for (bool looping : { false, true })
        {
            SCOPED_TRACE (looping ? "looping" : "not looping");
            FileUse use;
            const int points = 8192;
            const auto peaks = zorvi::readPeaks (formats.manager, std::make_unique<WatchedFile> (file, use), 0.0, claimedSeconds, looping, points);
            ASSERT_TRUE (peaks.haveChannelPeaks);
            ASSERT_EQ (peaks.channelPeaks.size(), (size_t) header->numChannels);
            for (const auto& channel : peaks.channelPeaks)
            {
                ASSERT_EQ (channel.size(), (size_t) points);
                // A point spans thousands of claimed frames; the file holds a
                // handful, all in the first point.
                for (size_t i = 1; i < channel.size(); ++i)
                    ASSERT_EQ (channel[i], 0.0f) << i;
            }
            EXPECT_LE (use.readsPastTheEnd, 4) << "reading stops where the file ends";
            EXPECT_LE (use.bytes, file.getSize() * 2);
        }
    }
}

TEST (PeakReading, HonestFilesKeepEveryPeakAndAreReadOnlyWhereTheClipIs)
{
    TempFolder tmp;
    Formats formats;
    const double rate = 44100.0, seconds = 12.0;
    juce::AudioBuffer<float> sine (1, (int) (rate * seconds));
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 441.0f * (float) i / (float) rate));

    struct Format
    {
        const char* extension;
        std::unique_ptr<juce::AudioFormat> format;
        int bits;
    };
    std::vector<Format> kinds;
    kinds.push_back ({ ".wav", std::make_unique<juce::WavAudioFormat>(), 16 });
    kinds.push_back ({ ".aiff", std::make_unique<juce::AiffAudioFormat>(), 24 });
    kinds.push_back ({ ".flac", std::make_unique<juce::FlacAudioFormat>(), 16 });
    for (auto& kind : kinds)
    {
        SCOPED_TRACE (kind.extension);
        const auto file = tmp.dir.getChildFile (juce::String ("tone") + kind.extension);
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (kind.format->createWriterFor (new juce::FileOutputStream (file), rate, 1, kind.bits, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()));
        }
        // Clips near the file's end, where a decoder looks at the end of the
        // file while it seeks, and a clip of a second in the middle.
        struct Clip
        {
            double offset, length;
            bool looping;
        };
        for (auto clip : { Clip { 10.0, 2.0, false }, Clip { 11.5, 0.5, true }, Clip { 5.0, 1.0, false } })
        {
            SCOPED_TRACE (clip.offset);
            FileUse use;
            const int points = 200;
            const auto peaks = zorvi::readPeaks (formats.manager, std::make_unique<WatchedFile> (file, use), clip.offset, clip.length, clip.looping, points);
            ASSERT_EQ (peaks.channelPeaks.size(), 1u);
            ASSERT_EQ (peaks.channelPeaks[0].size(), (size_t) points);
            for (size_t i = 0; i < peaks.channelPeaks[0].size(); ++i)
                ASSERT_NEAR (peaks.channelPeaks[0][i], 0.5f, 0.01f) << "point " << i;
            EXPECT_NEAR (peaks.fileLengthSeconds, seconds, 1e-6);
            if (kind.extension == juce::String (".wav") && clip.length == 1.0)
            {
                // A second of 16-bit mono, and the reads of a 64 kB buffer
                // around it and the header: not the file's 12 s.
                EXPECT_LT (use.bytes, (juce::int64) (rate * 2.0) + 4 * 65536) << "only about the clip's second of the file is read";
            }
        }
    }
}

TEST (PeakReading, AClipOfAFileWhoseHeaderLiesIsAsLongAsItsData)
{
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    ASSERT_TRUE (engine->newSession());
    ASSERT_TRUE (engine->newAudioTrack());
    auto* track = daw::getAudioTracks (*engine->getEdit())[0];
    const auto id = track->itemID.toString().toStdString();
    const auto folder = fixtureFolder().getFullPathName();
    int placed = 0;
    for (const auto& file : lyingDataChunks())
        placed += engine->loadAudioToTrack (id.c_str(), file.getFileName().toRawUTF8(), folder.toRawUTF8(), 0.0) ? 1 : 0;

    const auto doc = nlohmann::json::parse (engine->getTimeline());
    const auto& clips = doc["tracks"][0]["clips"];
    ASSERT_EQ (clips.size(), (size_t) placed);
    for (const auto& clip : clips)
    {
        SCOPED_TRACE (clip["file_name"].get<std::string>());
        // Each file holds a few hundred bytes: its clip is that long, not the
        // minutes its header claims.
        EXPECT_LT (clip["end_time"].get<double>() - clip["start_time"].get<double>(), 0.1);
        ASSERT_FALSE (clip["waveform"].empty());
        for (const auto& point : clip["waveform"])
            ASSERT_TRUE (std::isfinite (point.get<double>()));
    }
}

// Peaks read ahead for a whole file (an import's worker does it) are the
// peaks the timeline would read for a clip of all of it, taken once; a clip
// of part of the file, a looping one, or the file written again after it
// takes none.
TEST (PeakReading, WholeFilePeaksReadAheadAreTakenOnceByAClipOfAllOfIt)
{
    TempFolder tmp;
    Formats formats;
    const double rate = 44100.0, seconds = 3.0;
    juce::AudioBuffer<float> ramp (2, (int) (rate * seconds));
    for (int i = 0; i < ramp.getNumSamples(); ++i)
    {
        ramp.setSample (0, i, 0.9f * (float) i / (float) ramp.getNumSamples());
        ramp.setSample (1, i, -0.3f);
    }
    const auto file = tmp.dir.getChildFile ("import.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ramp, 0, ramp.getNumSamples()));
    }
    const auto path = file.getFullPathName().toStdString();
    const auto modified = file.getLastModificationTime().toMilliseconds();
    const int points = zorvi::peakPointsFor (seconds);
    auto& ahead = zorvi::WholeFilePeaks::shared();

    ahead.readAhead (formats.manager, file);
    EXPECT_FALSE (ahead.take (path, modified, 0.5, seconds - 0.5, false, points)) << "part of the file";
    ahead.readAhead (formats.manager, file);
    EXPECT_FALSE (ahead.take (path, modified, 0.0, seconds, true, points)) << "looping";
    ahead.readAhead (formats.manager, file);
    EXPECT_FALSE (ahead.take (path, modified + 1000, 0.0, seconds, false, points)) << "written again since";

    ahead.readAhead (formats.manager, file);
    const auto taken = ahead.take (path, modified, 0.0, seconds, false, points);
    ASSERT_TRUE (taken);
    const auto read = zorvi::readPeaks (formats.manager, file.createInputStream(), 0.0, seconds, false, points);
    EXPECT_EQ (taken->channelPeaks, read.channelPeaks);
    EXPECT_EQ (taken->numChannels, 2);
    EXPECT_NEAR (taken->fileLengthSeconds, seconds, 1e-9);
    EXPECT_FALSE (ahead.take (path, modified, 0.0, seconds, false, points)) << "taken once";

    // Read under one name and renamed before its clip is made (an import's
    // copy takes its name as the session takes it): the same file's peaks.
    ahead.readAhead (formats.manager, file);
    const auto renamed = tmp.dir.getChildFile ("take.wav");
    ASSERT_TRUE (file.moveFileTo (renamed));
    const auto movedTaken = ahead.take (renamed.getFullPathName().toStdString(), renamed.getLastModificationTime().toMilliseconds(), 0.0, seconds, false, points);
    ASSERT_TRUE (movedTaken);
    EXPECT_EQ (movedTaken->channelPeaks, read.channelPeaks);
    EXPECT_FALSE (ahead.take (path, modified, 0.0, seconds, false, points)) << "taken once, under either name";
}
