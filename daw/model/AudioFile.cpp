#include "daw/model/AudioFile.h"
#include "daw/model/Engine.h"

namespace daw
{

AudioFile::AudioFile (Engine& engine, const juce::File& f) : file (f)
{
    const auto info = engine.getAudioFileInfo (file);
    valid = info.valid;
    lengthInSamples = info.lengthInSamples;
    numChannels = info.numChannels;
    sampleRate = info.sampleRate;
    bitsPerSample = info.bitsPerSample;
}

} // namespace daw
