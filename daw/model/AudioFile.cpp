/*
 * Fills an AudioFile once, in its constructor, from what the engine reports, so existing objects
 * keep those values.
 */
#include "daw/model/AudioFile.h"
#include "daw/model/EngineContext.h"

namespace daw
{

AudioFile::AudioFile (EngineContext& engine, const juce::File& f) : file (f)
{
    const auto info = engine.getAudioFileInfo (file);
    valid = info.valid;
    lengthInSamples = info.lengthInSamples;
    numChannels = info.numChannels;
    sampleRate = info.sampleRate;
    bitsPerSample = info.bitsPerSample;
}

} // namespace daw
