#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace daw
{

class EngineContext;

/** What the engine knows of an audio file from its header: whether it can be
    read, its length, channels and sample rate. Read when the object is made;
    the engine remembers it until the file changes. */
class AudioFile
{
public:
    AudioFile() = default;
    AudioFile (EngineContext&, const juce::File&);

    const juce::File& getFile() const noexcept { return file; }
    bool isValid() const noexcept { return valid; }
    double getLength() const noexcept { return sampleRate > 0 ? (double) lengthInSamples / sampleRate : 0.0; }
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }

private:
    juce::File file;
    bool valid = false;
    juce::int64 lengthInSamples = 0;
    int numChannels = 0, bitsPerSample = 0;
    double sampleRate = 0.0;
};

} // namespace daw
