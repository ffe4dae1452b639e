#pragma once
// Peaks of clips as the timeline last drew them, by clip id text. An entry
// is used only while its file, modification time, duration, offset and
// looping still match the clip; edits that change a clip forget or split its
// entry, and the cache is emptied when the session changes. Message thread.
//
// The peaks themselves belong to the stretch of the file they were read
// from: every clip that shows the same stretch of the same file version
// (copies, repeated loops, a session of one sample) holds the one block,
// shared, and the block lives while a clip's entry holds it.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvi
{
/** One block of peaks per channel, shared and never changed once made. */
class SharedPeaks
{
public:
    using Channels = std::vector<std::vector<float>>;

    SharedPeaks() = default;
    SharedPeaks (Channels channels) : block (std::make_shared<const Channels> (std::move (channels))) {}
    explicit SharedPeaks (std::shared_ptr<const Channels> shared) : block (std::move (shared)) {}

    const Channels& get() const noexcept { return block != nullptr ? *block : none(); }
    bool empty() const noexcept { return get().empty(); }
    std::size_t size() const noexcept { return get().size(); }
    const std::vector<float>& operator[] (std::size_t channel) const { return get()[channel]; }
    const std::vector<float>& front() const { return get().front(); }
    Channels::const_iterator begin() const noexcept { return get().begin(); }
    Channels::const_iterator end() const noexcept { return get().end(); }
    bool operator== (const SharedPeaks& other) const { return get() == other.get(); }
    /** Whether two entries hold the very same block. */
    bool sharesWith (const SharedPeaks& other) const noexcept { return block != nullptr && block == other.block; }
    std::weak_ptr<const Channels> weak() const noexcept { return block; }

private:
    static const Channels& none()
    {
        static const Channels empty;
        return empty;
    }
    std::shared_ptr<const Channels> block;
};

struct WaveformCacheEntry
{
    std::string filePath;
    juce::int64 modificationTime = 0;
    double duration = 0, offset = 0;
    bool looping = false;
    int numChannels = 0;
    SharedPeaks channelPeaks;
};

class WaveformCache
{
public:
    /** The entry of a clip, or null. */
    WaveformCacheEntry* find (const std::string& clipId)
    {
        auto it = entries.find (clipId);
        return it != entries.end() ? &it->second : nullptr;
    }
    /** The entry of a clip; throws std::out_of_range when there is none. */
    WaveformCacheEntry& at (const std::string& clipId) { return entries.at (clipId); }
    std::size_t count (const std::string& clipId) const { return entries.count (clipId); }
    WaveformCacheEntry& store (const std::string& clipId, WaveformCacheEntry entry) { return entries[clipId] = std::move (entry); }
    void forget (const std::string& clipId) { entries.erase (clipId); }
    void clear()
    {
        entries.clear();
        sources.clear();
    }
    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }

    /** What was read of a stretch of a file version. */
    struct Source
    {
        SharedPeaks peaks;
        int numChannels = 1;
        bool haveChannelPeaks = false;
        double fileLengthSeconds = 0;
    };

    /** What was read for a stretch of a file version (the caller's key of
        file, modification time, stretch and resolution) while some entry
        still holds its peaks. */
    std::optional<Source> sourceOf (const std::string& sourceKey)
    {
        const auto it = sources.find (sourceKey);
        if (it == sources.end())
            return std::nullopt;
        if (auto live = it->second.peaks.lock())
            return Source { SharedPeaks (std::move (live)), it->second.numChannels, it->second.haveChannelPeaks, it->second.fileLengthSeconds };
        sources.erase (it);
        return std::nullopt;
    }
    /** Remembers, weakly, what was read of a stretch of a file. */
    void rememberSource (const std::string& sourceKey, const Source& source)
    {
        sources[sourceKey] = { source.peaks.weak(), source.numChannels, source.haveChannelPeaks, source.fileLengthSeconds };
    }

private:
    struct KnownSource
    {
        std::weak_ptr<const SharedPeaks::Channels> peaks;
        int numChannels = 1;
        bool haveChannelPeaks = false;
        double fileLengthSeconds = 0;
    };
    std::map<std::string, WaveformCacheEntry> entries;
    std::map<std::string, KnownSource> sources;
};
} // namespace zorvi
