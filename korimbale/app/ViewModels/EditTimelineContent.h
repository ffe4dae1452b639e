#pragma once

#include "../Models/AudioClip.h"
#include "../Models/Track.h"
#include "../Utils/Json.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/SharedText.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The edit view model's copy of the session: the tracks and clips parsed
    from the engine's timeline document, that document, and the session file
    it belongs to. The lookups every command makes and the splice of one
    re-read lane are its own; the timeline sync and the commands stay the
    edit view model's. */
class EditTimelineContent
{
public:
    explicit EditTimelineContent (Signal<>& changed) : tracks { {}, changed },
                                                       clips { {}, changed },
                                                       timeline { {}, changed } {}

    EditTimelineContent (const EditTimelineContent&) = delete;
    EditTimelineContent& operator= (const EditTimelineContent&) = delete;

    Published<std::vector<Track>> tracks;
    Published<std::vector<AudioClip>> clips;
    /** The last timeline document applied. */
    Published<SharedText> timeline;

    /** The open session file (imports and recordings use its folder). */
    const std::optional<juce::File>& sessionURL() const noexcept { return sessionFile; }
    void setSessionURL (std::optional<juce::File> file) { sessionFile = std::move (file); }

    /** The position in `clips` of the first clip with the id. */
    std::optional<std::size_t> clipPosition (const std::string& clipId) const;
    /** The track at a position in `tracks`, none outside it. */
    const Track* trackAt (std::int64_t index) const;
    /** The clips of one lane (a position in `tracks`), in the order of `clips`. */
    std::vector<AudioClip> clipsForTrack (std::int64_t trackId) const;
    /** The positions in `clips` of one lane's clips, in the order of `clips`. */
    const std::vector<std::size_t>& clipPositionsOfTrack (std::int64_t trackId) const;
    /** The latest end of any clip, 0 without clips. */
    double latestClipEnd() const;

    /** One lane as the engine re-read it (its track object, the lane's
        position and its engine id) put into `timeline` and `clips`: the
        lane's clips replace the old ones, the list ordered by lane and then
        by start. Nothing changes, with a log line, when the document has no
        track list or no such track. */
    void spliceTrack (const json::Json& trackData, std::int64_t trackIndex, const std::string& engineTrackId);

private:
    /** The clips grouped by lane, found once per change of `clips` for all
        the lanes to read, rather than each lane walking every clip. */
    struct ClipIndex
    {
        std::uint64_t version = 0;
        std::map<std::int64_t, std::vector<std::size_t>> byTrack;
        double latestEnd = 0.0;
    };
    const ClipIndex& clipIndex() const;

    std::optional<juce::File> sessionFile;
    mutable std::optional<ClipIndex> index;
};

} // namespace korimbale
