#pragma once
// Peaks of clips as the timeline last drew them, by clip id text. An entry
// is used only while its file, modification time, duration, offset and
// looping still match the clip; edits that change a clip forget or split its
// entry, and the cache is emptied when the session changes. Message thread.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zorvi
{
struct WaveformCacheEntry
{
    std::string filePath;
    juce::int64 modificationTime = 0;
    double duration = 0, offset = 0;
    bool looping = false;
    int numChannels = 0;
    std::vector<std::vector<float>> channelPeaks;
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
    void clear() { entries.clear(); }
    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }

private:
    std::map<std::string, WaveformCacheEntry> entries;
};
} // namespace zorvi
