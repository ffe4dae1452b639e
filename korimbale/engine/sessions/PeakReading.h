#pragma once
// Peaks of a stretch of an audio file, as the timeline document draws them.
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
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
} // namespace zorvi
