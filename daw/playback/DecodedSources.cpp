/*
 * Decodes short audio files whole and hands out shared pointers to the result. A look-up tries the
 * held entries, then the refused keys, and opens the file only when both miss. The map, the
 * refusals and the byte count change together under one mutex, held through the decode, so two
 * threads asking for one file decode it once.
 */
#include "daw/playback/DecodedSources.h"

#include <algorithm>

namespace daw
{

DecodedSources& DecodedSources::shared()
{
    static DecodedSources instance;
    return instance;
}

size_t DecodedSources::bytesOf (const DecodedSource& s)
{
    return (size_t) s.frames.getNumChannels() * (size_t) s.frames.getNumSamples() * sizeof (float);
}

size_t DecodedSources::bytesHeld() const
{
    std::scoped_lock guard (lock);
    return held;
}

// The caller holds the lock, which is not recursive. A count of 1 means the map alone owns the
// entry, and no new owner can appear meanwhile, as get copies from the map under the same lock.
void DecodedSources::dropUnused()
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->second.use_count() == 1)
        {
            held -= bytesOf (*it->second);
            it = entries.erase (it);
        }
        else
            ++it;
    }
}

std::shared_ptr<const DecodedSource> DecodedSources::get (juce::AudioFormatManager& formats, const juce::File& file)
{
    return get (formats, file, fileStampOf (file).value_or (FileStamp {}));
}

std::shared_ptr<const DecodedSource> DecodedSources::get (juce::AudioFormatManager& formats, const juce::File& file, const FileStamp& stamp)
{
    const Key key { file.getFullPathName(), stamp.size, stamp.modifiedMs };
    std::scoped_lock guard (lock);
    if (auto it = entries.find (key); it != entries.end())
        return it->second;
    if (refused.count (key) != 0)
        return nullptr;

    dropUnused();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    const auto channels = reader != nullptr ? std::clamp ((int) reader->numChannels, 1, 2) : 0;
    // Worked out in 64 bits before anything is allocated: 524288 stereo frames, about 10.9 s at 48
    // kHz, just fit perFileBytes. Passing that limit also keeps the int casts of the length below
    // in range.
    const auto bytes = reader != nullptr ? (juce::uint64) std::max<juce::int64> (0, reader->lengthInSamples) * (juce::uint64) channels * sizeof (float)
                                         : 0;
    if (reader == nullptr || reader->sampleRate <= 0 || reader->lengthInSamples <= 0 || bytes > perFileBytes || held + bytes > totalBytes)
    {
        // Over the whole budget only for now: asked again once entries went.
        if (held + bytes <= totalBytes)
            refused.emplace (key, true);
        return nullptr;
    }
    auto source = std::make_shared<DecodedSource>();
    source->sampleRate = reader->sampleRate;
    source->frames.setSize (channels, (int) reader->lengthInSamples);
    if (! reader->read (&source->frames, 0, (int) reader->lengthInSamples, 0, true, channels > 1))
    {
        refused.emplace (key, true);
        return nullptr;
    }
    // Equals bytesOf for this buffer, so dropUnused later subtracts exactly what is added here.
    held += bytes;
    return entries.emplace (key, std::move (source)).first->second;
}

} // namespace daw
