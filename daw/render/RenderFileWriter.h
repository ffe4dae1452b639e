#pragma once
// The file side of offline rendering: WAV at 16 or 24 bit integer, or 32 bit
// float, through juce::AudioFormatWriter. The samples go to a temporary file
// beside the destination, which takes the destination's name only once it is
// complete, so a failed or cancelled render never leaves half a file under
// the name the user asked for.
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace daw
{

class RenderFileWriter
{
public:
    // bitDepth: 16, 24 or 32 (32 is floating point). Fails with a message.
    static std::unique_ptr<RenderFileWriter> open (const juce::File& destination, double sampleRate, int numChannels,
                                                   int bitDepth, juce::String& error);
    ~RenderFileWriter(); // an unfinished file is removed

    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    // Flush, close and move the file into place.
    bool finish (juce::String& error);

    const juce::File& getDestination() const noexcept { return destination; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

private:
    RenderFileWriter() = default;
    juce::File destination, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool finished = false;
};

} // namespace daw
