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

#include <cstdint>

namespace daw
{

/** The most channels a file may have to be read. */
constexpr int maximumAudioFileChannels = 64;

/** Registers, in this order, WAV (the default format), AIFF, FLAC and Ogg
    with libsndfile readers and JUCE's writers, then a read-only format for
    the other files libsndfile reads (MP3, CAF, W64, AU, Opus ...). */
void registerAudioFileFormats (juce::AudioFormatManager&);

/** What the engine's readers give besides floats: the samples of a 16-bit
    file as the integers it holds, interleaved, so that a mix converts each
    sample once, in the same pass that scales and adds it. (A float from
    the reader is the same integer times 1 / 32768, exactly.) */
class Pcm16Source
{
public:
    virtual ~Pcm16Source() = default;

    /** Whether the file holds 16-bit integer samples (so readPcm16 reads it). */
    virtual bool holdsPcm16() const noexcept = 0;

    /** Frames [start, start + numFrames), numChannels samples each, into
        dest; frames past the end read as 0. False when the file gave less
        than it held (the rest is 0). Never allocates; one thread at a time,
        as the reader's other reads. */
    virtual bool readPcm16 (juce::int64 start, int numFrames, std::int16_t* dest) noexcept = 0;
};

/** A reader over the stream, or null (the stream deleted when
    deleteStreamIfOpeningFails). Reads may come from any one thread at a
    time; they never allocate. The reader is also a Pcm16Source. */
juce::AudioFormatReader* createSndfileReader (juce::InputStream*, bool deleteStreamIfOpeningFails);

} // namespace daw
