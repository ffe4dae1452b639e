// Colours for tracks that come without one, and generation metadata finding its clips.
#include "EditViewModel.h"

#include "../Utils/ColorUtils.h"
#include "../Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");

// A greyish colour counts as none, so such a track is given a colour too.
bool needsColour (const Track& t)
{
    return ! t.color || ColorUtils::isGrayish (*t.color);
}
} // namespace

// Works in two ways. When a session opens, colours go into displayTrackColours and the local
// tracks only; when tracks are added to an open session, their colours are sent to the engine.
// Without an engine nothing happens.
void EditViewModel::autoAssignColorsToNewlyCreatedTracks (const std::vector<Track>& previous)
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    // A working copy. Changes gather here and are written back to tracks in one assignment at the
    // end, and only if a colour was changed locally.
    auto current = tracks.get();
    // A session opened (also one that follows another in the same window, whose
    // tracks it shares none of) is coloured for display only, the same way
    // every time; only tracks added to the session before are new tracks.
    const bool openingSession = previous.empty() || std::none_of (previous.begin(), previous.end(), [&current] (const Track& p) {
                                    // One shared engineTrackId is enough to count as the same
                                    // session. Going from tracks 1 and 2 to tracks 2 and 3 is not
                                    // an opening, and only track 3 is new.
                                    return std::any_of (current.begin(), current.end(), [&p] (const Track& c) { return c.engineTrackId == p.engineTrackId; });
                                });
    if (openingSession)
        displayTrackColours.clear();
    bool changedLocally = false;
    // Display colours were never sent to the engine, so a fresh track list comes without them and
    // they are put back here. A track that has since got a proper colour keeps it.
    for (auto& track : current)
        if (const auto shown = displayTrackColours.find (track.engineTrackId); shown != displayTrackColours.end() && needsColour (track))
        {
            track.color = shown->second;
            changedLocally = true;
        }

    std::set<std::int64_t> previousIds;
    for (const auto& t : previous)
        previousIds.insert (t.engineTrackId);
    // Colours already on tracks, as six-digit keys, so that new tracks avoid them. The display
    // colours restored above are in this set as well.
    std::set<std::string> used;
    for (const auto& t : current)
        if (t.color)
            if (auto key = ColorUtils::normalizeHex (*t.color); key.size() == 6)
                used.insert (key);

    const auto& palette = ColorUtils::neonPalette();
    std::vector<std::uint32_t> primaries, fallbacks;
    // Takes every fifth palette entry from index 1, so a palette of 12 gives entries 1, 6 and 11,
    // less any greyish ones. The fallbacks are the first five entries, where greyish ones are
    // allowed.
    for (std::size_t i = 1; i < palette.size(); i += 5)
        if (const auto argb = ColorUtils::argbFromColor (palette[i]); argb && ! ColorUtils::isGrayish (ColorUtils::colourKey (*argb)))
            primaries.push_back (*argb);
    for (std::size_t i = 0; i < std::min<std::size_t> (5, palette.size()); ++i)
        if (const auto argb = ColorUtils::argbFromColor (palette[i]))
            fallbacks.push_back (*argb);
    // A session being opened gets the same display colours every time.
    if (! openingSession)
    {
        // A Fisher-Yates shuffle: the last open place swaps with a random one at or before it,
        // then the end moves down. Lists of none or one are left alone.
        const auto shuffle = [this] (std::vector<std::uint32_t>& list) {
            for (std::size_t i = list.size(); i > 1; --i)
                std::swap (list[i - 1], list[services.random() % i]);
        };
        shuffle (primaries);
        shuffle (fallbacks);
    }

    bool sent = false;
    for (auto& track : current)
    {
        // Tracks known before are skipped even when grey, as are the master track and those that
        // already have a usable colour.
        if (previousIds.count (track.engineTrackId) > 0 || track.type == TrackType::master || ! needsColour (track))
            continue;
        std::optional<std::uint32_t> chosen;
        // Picks the first unused primary, then the first unused fallback; once chosen is set, the
        // rest of the loop does nothing.
        for (const auto* list : { &primaries, &fallbacks })
            for (const auto c : *list)
                if (! chosen && used.count (ColorUtils::colourKey (c)) == 0)
                    chosen = c;
        // Once every colour is in use, the track's id picks a repeat, so the same track gets the
        // same place in the list: id 1007 with four primaries gives index 3. The absolute value
        // keeps a negative id from turning into a huge index.
        const auto wrap = (std::size_t) std::llabs (track.engineTrackId);
        if (! chosen && ! primaries.empty())
            chosen = primaries[wrap % primaries.size()];
        else if (! chosen && ! fallbacks.empty())
            chosen = fallbacks[wrap % fallbacks.size()];
        if (! chosen)
            continue;
        const auto key = ColorUtils::colourKey (*chosen);
        // Recorded at once so that the next track in this same pass gets a different colour.
        used.insert (key);
        if (openingSession)
        {
            displayTrackColours[track.engineTrackId] = key;
            track.color = key;
            changedLocally = true;
        }
        else
        {
            // The local track is not touched here; its new colour arrives with the timeline
            // refresh below, asked for once however many tracks were sent.
            bridge->setTrackColor (std::to_string (track.engineTrackId), (int) *chosen);
            sent = true;
        }
    }
    if (changedLocally)
        tracks = std::move (current);
    if (sent)
        services.scheduler.postAfter (0.05, weakSelf.bind ([] (EditViewModel& vm) {
            if (vm.engineManager != nullptr)
                vm.engineManager->refreshTimeline();
        }));
}

// Parks the metadata until matchPendingMidiClipMetadata finds a clip for it on this lane near
// insertTime. excludeClipId names a clip to pass over as long as another one fits.
void EditViewModel::registerPendingGeneratedMidiClip (GeneratedClipMetadata metadata, std::int64_t trackId, double insertTime,
                                                      std::optional<double> clipLength, std::optional<std::string> excludeClipId)
{
    pendingMidiClipMetadata.modify ([&] (auto& list) {
        list.push_back ({ std::move (metadata), trackId, insertTime, clipLength, std::move (excludeClipId) });
    });
    log ("Registered pending MIDI metadata for track " + juce::String (trackId) + " at " + juce::String (insertTime));
}

void EditViewModel::matchPendingMidiClipMetadata()
{
    if (pendingMidiClipMetadata->empty())
        return;
    // Runs from the back so that erasing entry i doesn't shift the ones still to visit. Entries
    // without a clip stay for a later call. If two entries match the same clip, the one registered
    // first is handled last, and its metadata stays.
    for (auto i = pendingMidiClipMetadata->size(); i-- > 0;)
    {
        const auto entry = pendingMidiClipMetadata.get()[i];
        // The clip must be on the same lane and start less than 0.05 s away: for insertTime 8, a
        // clip at 8.04 matches and one at 8.06 does not.
        const auto near = [&entry] (const AudioClip& c) { return c.trackId == entry.trackId && std::abs ((double) c.startTime - entry.insertTime) < 0.05; };
        const AudioClip* match = nullptr;
        for (const auto& c : clips.get())
            if (near (c) && (! entry.excludeClipId || c.id != *entry.excludeClipId))
            {
                match = &c;
                break;
            }
        // Second try, now letting the excluded clip in: if it is the only one near, it receives
        // the metadata.
        if (match == nullptr)
            for (const auto& c : clips.get())
                if (near (c))
                {
                    match = &c;
                    break;
                }
        if (match == nullptr)
            continue;
        // Copied out before the modify calls, so nothing after them depends on match, which points
        // into the clips list.
        const auto clipId = match->id;
        const auto lane = match->trackId;
        generatedMidiClipMetadata.modify ([&] (auto& map) { map.insert_or_assign (clipId, entry.metadata); });
        pendingMidiClipMetadata.modify ([i] (auto& list) { list.erase (list.begin() + (std::ptrdiff_t) i); });
        log ("Matched generated MIDI metadata to clip " + utf8 (clipId) + " on track " + juce::String (lane));
    }
}

void EditViewModel::removeGeneratedMidiMetadata (const std::string& clipId)
{
    if (generatedMidiClipMetadata->count (clipId) == 0)
        return;
    generatedMidiClipMetadata.modify ([&clipId] (auto& map) { map.erase (clipId); });
    log ("Removed generated MIDI metadata for clip " + utf8 (clipId));
}

int EditViewModel::matchMetadataToClips() const
{
    log ("Matching generation metadata to clips");
    int count = 0;
    for (const auto& clip : clips.get())
    {
        // Metadata is keyed by bare file name, or by clip id for a clip without a file:
        // /a/b/take.wav is looked up as take.wav. Two clips of the same file therefore both count.
        const auto key = clip.filePath ? juce::File::createFileWithoutCheckingPath (utf8 (*clip.filePath)).getFileName().toStdString() : clip.id;
        count += generatedClipMetadata->count (key) > 0 ? 1 : 0;
    }
    log (juce::String (count) + " clips have generation metadata");
    return count;
}

} // namespace korimbale
