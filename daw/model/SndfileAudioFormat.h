#pragma once

// Audio files from outside are read through libsndfile (fuzzed where it is
// made), not through JUCE's own readers, whose metadata parsing trusts the
// counts a file claims. The formats keep JUCE's names, extensions and
// writers, so code that writes WAV (or asks the manager for the WAV format)
// is unchanged; only their readers differ.
//
// A reader's length is what the file really holds: a header that claims more
// frames than its data has is cut to the frames that can be read. A file with
// no readable frame, no channel, more channels than any track takes, or no
// sample rate gives no reader at all.

#include <juce_audio_formats/juce_audio_formats.h>

namespace daw
{

/** The most channels a file may have to be read. */
constexpr int maximumAudioFileChannels = 64;

/** Registers, in this order, WAV (the default format), AIFF, FLAC and Ogg
    with libsndfile readers and JUCE's writers, then a read-only format for
    the other files libsndfile reads (MP3, CAF, W64, AU, Opus ...). */
void registerAudioFileFormats (juce::AudioFormatManager&);

/** A reader over the stream, or null (the stream deleted when
    deleteStreamIfOpeningFails). Reads may come from any one thread at a
    time; they never allocate. */
juce::AudioFormatReader* createSndfileReader (juce::InputStream*, bool deleteStreamIfOpeningFails);

} // namespace daw
