#include "MidiNote.h"

#include "../Utils/Uuid.h"

namespace korimbale
{

MidiNote::MidiNote (std::int64_t pitch_, double startTime_, double duration_, std::int64_t velocity_)
    : MidiNote (std::string (temporaryIdPrefix) + newUuidText(), pitch_, startTime_, duration_, velocity_, false, std::nullopt,
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)
{
}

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
    const auto putInteger = [&out] (const char* key, const std::optional<std::int64_t>& v) {
        if (v.has_value())
            out[key] = *v;
    };
    putInteger ("startBars", startBars);
    putInteger ("startBeats", startBeats);
    putInteger ("startTicks", startTicks);
    putInteger ("endBars", endBars);
    putInteger ("endBeats", endBeats);
    putInteger ("endTicks", endTicks);
    if (startBarsBeats.has_value())
        out["startBarsBeats"] = *startBarsBeats;
    if (endBarsBeats.has_value())
        out["endBarsBeats"] = *endBarsBeats;
    return out;
}

json::Decoded<MidiNote> MidiNote::fromJson (const json::Json& value)
{
    return json::decodeWith<MidiNote> ([&] {
        const json::ObjectReader r (value);
        auto id = r.string ("id");
        const auto pitch = r.integer ("pitch");
        const auto startTime = r.number ("startTime");
        const auto duration = r.number ("duration");
        const auto velocity = r.integer ("velocity");
        const auto isOnGrid = r.flag ("isOnGrid");
        return MidiNote (std::move (id), pitch, startTime, duration, velocity, isOnGrid, r.optionalInteger ("startBars"),
                         r.optionalInteger ("startBeats"), r.optionalInteger ("startTicks"), r.optionalInteger ("endBars"),
                         r.optionalInteger ("endBeats"), r.optionalInteger ("endTicks"), r.optionalString ("startBarsBeats"),
                         r.optionalString ("endBarsBeats"));
    });
}

} // namespace korimbale
