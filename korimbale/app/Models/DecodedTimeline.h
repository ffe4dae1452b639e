#pragma once

#include "../Utils/Json.h"
#include "PeakList.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace korimbale
{

/** A timeline document decoded once for all its readers. The peak lists
    make up nearly all of a large session's document (400 numbers a channel
    for a 2 s clip, several channels a clip): decoded into JSON values they
    cost far more time and memory than the rest of it. So every array of
    plain JSON numbers under a key that names a waveform is read straight
    into floats, and the JSON holds a reference to it in its place; the rest
    is decoded as JSON. The JSON then reads as the document would, except
    that those arrays are seen through `peaks`. Lists of the same text (the
    engine writes one text for the peaks its clips share) are read once and
    held as one block, which every clip parsed from them shares.

    The last document decoded is kept: the edit view model, the mixer and
    the session flows each read the facade's timeline when it is published,
    and the same text published again (a refresh with nothing changed)
    costs one look at it. Any thread. */
class DecodedTimeline
{
public:
    /** The document decoded, or null when the text is no JSON. */
    static std::shared_ptr<const DecodedTimeline> of (std::string_view text);

    const json::Json& document() const noexcept { return root; }

    /** The peaks a value of the document stands for: the list lifted out of
        it, or none when the value is none (read it as JSON). */
    PeakList peaks (const json::Json& value) const;

    /** The document as JSON with every key that names a waveform left out
        (any letter case), as the facade logs it. */
    json::Json withoutWaveforms() const;

    /** Whether a key names a waveform: it holds "waveform" in any letter case. */
    static bool namesWaveform (std::string_view key);

    /** How many lists were lifted out, each place counted (for tests). */
    std::size_t liftedLists() const noexcept { return lists.size(); }

    /** Decodes without the kept document (for tests and benchmarks). */
    static std::shared_ptr<const DecodedTimeline> decode (std::string_view text);

private:
    DecodedTimeline() = default;
    json::Json root;
    /** By place in the document; places of the same text share a block. */
    std::vector<PeakList::Block> lists;
};

} // namespace korimbale
