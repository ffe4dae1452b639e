/*
 * Builds notes, writes and reads them as JSON, and derives the names that tell them apart. Every
 * note is made through the full constructor, so pitch and velocity are clamped for decoded notes
 * too. The engine's uid is no constructor argument: it starts empty and fromJson sets it
 * afterwards.
 */
#include "MidiNote.h"

#include <string_view>

#include "../Utils/TextOccurrences.h"
#include "../Utils/Uuid.h"

namespace korimbale
{

MidiNote::MidiNote (std::int64_t pitch_, double startTime_, double duration_, std::int64_t velocity_)
    : MidiNote (std::string (temporaryIdPrefix) + newUuidText(), pitch_, startTime_, duration_, velocity_, false, std::nullopt,
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)
{
}

// A pitch of 130 is stored as 127 and one of -5 as 0. The clamp acts only here: the fields are
// public, so a later assignment keeps whatever it is given. The times are stored unchecked.
MidiNote::MidiNote (std::string id_, std::int64_t pitch_, double startTime_, double duration_, std::int64_t velocity_, bool isOnGrid_,
                    std::optional<std::int64_t> startBars_, std::optional<std::int64_t> startBeats_, std::optional<std::int64_t> startTicks_,
                    std::optional<std::int64_t> endBars_, std::optional<std::int64_t> endBeats_, std::optional<std::int64_t> endTicks_,
                    std::optional<std::string> startBarsBeats_, std::optional<std::string> endBarsBeats_)
    : id (std::move (id_)),
      pitch (clampToMidi (pitch_)),
      startTime (startTime_),
      duration (duration_),
      velocity (clampToMidi (velocity_)),
      isOnGrid (isOnGrid_),
      startBars (startBars_),
      startBeats (startBeats_),
      startTicks (startTicks_),
      endBars (endBars_),
      endBeats (endBeats_),
      endTicks (endTicks_),
      startBarsBeats (std::move (startBarsBeats_)),
      endBarsBeats (std::move (endBarsBeats_))
{
}

json::OrderedJson MidiNote::toJson() const
{
    json::OrderedJson out;
    out["id"] = id;
    out["pitch"] = pitch;
    out["startTime"] = startTime;
    out["duration"] = duration;
    out["velocity"] = velocity;
    out["isOnGrid"] = isOnGrid;
    json::putIfPresent (out, "startBars", startBars);
    json::putIfPresent (out, "startBeats", startBeats);
    json::putIfPresent (out, "startTicks", startTicks);
    json::putIfPresent (out, "endBars", endBars);
    json::putIfPresent (out, "endBeats", endBeats);
    json::putIfPresent (out, "endTicks", endTicks);
    json::putIfPresent (out, "startBarsBeats", startBarsBeats);
    json::putIfPresent (out, "endBarsBeats", endBarsBeats);
    json::putIfPresent (out, "uid", uid);
    return out;
}

json::Decoded<MidiNote> MidiNote::fromJson (const json::Json& value)
{
    return json::decodeWith<MidiNote> ([&] {
        const json::ObjectReader r (value);
        // The required keys are read into locals because C++ leaves the evaluation order of
        // constructor arguments open; this way they are read in this order, before the optional
        // ones.
        auto id = r.string ("id");
        const auto pitch = r.integer ("pitch");
        const auto startTime = r.number ("startTime");
        const auto duration = r.number ("duration");
        const auto velocity = r.integer ("velocity");
        const auto isOnGrid = r.flag ("isOnGrid");
        MidiNote note (std::move (id), pitch, startTime, duration, velocity, isOnGrid, r.optionalInteger ("startBars"),
                       r.optionalInteger ("startBeats"), r.optionalInteger ("startTicks"), r.optionalInteger ("endBars"),
                       r.optionalInteger ("endBeats"), r.optionalInteger ("endTicks"), r.optionalString ("startBarsBeats"),
                       r.optionalString ("endBarsBeats"));
        note.uid = r.optionalInteger ("uid");
        return note;
    });
}

// With uid 7 the name is "u7". It does not depend on `id`, so a suffix added by makeNoteIdsUnique
// leaves it unchanged.
std::string MidiNote::rollId() const { return uid ? std::string (uidPrefix) + std::to_string (*uid) : id; }

void makeNoteIdsUnique (std::vector<MidiNote>& notes)
{
    // The counts are all taken before any id changes, so a suffix given to one note cannot alter
    // the count of another. Three notes with id "a" end as "a", "a#2" and "a#3".
    const auto occurrences = textOccurrences (notes, [] (const MidiNote& n) -> std::string_view { return n.id; });
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (occurrences[i] > 1)
            notes[i].id += "#" + std::to_string (occurrences[i]);
}

} // namespace korimbale
