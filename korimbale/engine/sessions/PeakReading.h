#pragma once
// Peaks of a stretch of an audio file, as the timeline document draws them.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorvi
{
struct ReadPeaks
{
    std::vector<std::vector<float>> channelPeaks;
    int numChannels = 1;
    bool haveChannelPeaks = false;
    double fileLengthSeconds = 0;
    bool readerMade = false;
};

/** The peaks of `points` spans of the stream's audio: from offset over
    length seconds (the clip's place on the timeline), or, looping, spans of
    length / points from offset on. The work is bounded by the clip's length
    and by what the file holds: reading stops at the first read that fails or
    that finds the file at its end, whatever the header claims, and the points
    after it are 0. */
ReadPeaks readPeaks (juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream, double offset, double length, bool looping,
                     int points);

/** How many points the document gives a clip of this length. */
int peakPointsFor (double lengthSeconds);

/** The whole file's peaks in `points` spans (at most 4096), the loudest
    channel of each, read as a clip of all of it draws them; empty when no
    reader of the engine opens it. Any thread. */
std::vector<float> loudestPeaksOfFile (const juce::File& file, int points);

/** Peaks of whole files read off the message thread (an import's worker
    reads those of the file it has just made), so that the timeline's first
    clip showing all of such a file takes them instead of reading a long
    file on the message thread. Known by the file itself (its device and
    inode, so a file renamed after it was read keeps them: an import's copy
    takes its name once the session takes it) and its modification time;
    each is taken once, and only the last few are kept. Any thread. */
class WholeFilePeaks
{
public:
    static WholeFilePeaks& shared();

    /** Reads the peaks of the whole file as a clip of all of it shows them. */
    void readAhead (juce::AudioFormatManager&, const juce::File&);

    /** The peaks read ahead for this stretch of the file (all of it, from
        its start, not looping, in as many points), or nothing. */
    std::optional<ReadPeaks> take (const std::string& path, juce::int64 modificationTime, double offset, double length, bool looping, int points);

private:
    struct Entry
    {
        std::string path;
        /** The file's identity (st_dev, st_ino), 0 when it could not be read. */
        std::uint64_t device = 0, inode = 0;
        juce::int64 modificationTime = 0;
        int points = 0;
        ReadPeaks peaks;
    };
    static constexpr size_t kept = 8;
    std::mutex lock;
    std::vector<Entry> entries;
};
} // namespace zorvi
