#include "daw/model/AudioFile.h"
#include "daw/model/Engine.h"

namespace daw
{

AudioFile::AudioFile (Engine& engine, const juce::File& f) : file (f)
{
    if (! file.existsAsFile())
        return;

    std::unique_ptr<juce::AudioFormatReader> reader (engine.getAudioFileFormatManager().createReaderFor (file));
    if (reader == nullptr || reader->sampleRate <= 0 || reader->numChannels == 0)
        return;

    valid = true;
    lengthInSamples = reader->lengthInSamples;
    numChannels = (int) reader->numChannels;
    sampleRate = reader->sampleRate;
    bitsPerSample = (int) reader->bitsPerSample;
}

} // namespace daw
