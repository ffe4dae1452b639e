#pragma once
// Short audio files held decoded once, shared by every clip that plays them.
// A session that places one sample or loop many times would otherwise give
// each clip its own read-ahead ring, file buffer and reader (about half a
// megabyte and a share of the read-ahead thread per clip); held once in
// memory, each clip reads it straight, with nothing to fill or wait for.
//
// Only files whose decoded audio is small are held (perFileBytes), and only
// while all of them together stay within totalBytes; others are read ahead
// from the file as before. An entry is known by the file's path, size and
// modification time, so a file written again is decoded again. Entries no
// clip uses any more go at the next look-up. Any thread but the audio
// thread; the buffers themselves are read-only once made.
#include "daw/model/FileStamp.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace daw
{

struct DecodedSource
{
    juce::AudioBuffer<float> frames; // one or two channels, the whole file
    double sampleRate = 0;
};

class DecodedSources
{
public:
    static constexpr size_t perFileBytes = 4 * 1024 * 1024;
    static constexpr size_t totalBytes = 192 * 1024 * 1024;

    /** The one instance of the process. */
    static DecodedSources& shared();

    /** The file decoded, or null when it is too long for holding (or
        unreadable): then it is read ahead from the file. */
    std::shared_ptr<const DecodedSource> get (juce::AudioFormatManager&, const juce::File&);
    /** The same, for a file whose stamp the caller has just read. */
    std::shared_ptr<const DecodedSource> get (juce::AudioFormatManager&, const juce::File&, const FileStamp&);

    /** Bytes held now (for tests). */
    size_t bytesHeld() const;

private:
    struct Key
    {
        juce::String path;
        juce::int64 size = 0, modified = 0;
        bool operator<(const Key& o) const
        {
            return std::tie (path, size, modified) < std::tie (o.path, o.size, o.modified);
        }
    };
    static size_t bytesOf (const DecodedSource&);
    void dropUnused();

    mutable std::mutex lock;
    std::map<Key, std::shared_ptr<const DecodedSource>> entries;
    // Files found too long or unreadable, so they are not opened again for it.
    std::map<Key, bool> refused;
    size_t held = 0;
};

} // namespace daw
