/*
 * Names the track kinds in text and converts a Track to and from its stored JSON form. toText is
 * the single source of the names: trackTypeFromText searches by it, toJson writes it and
 * decodeTrackType reads it back. The keys in toJson and fromJson have to match, as nothing else
 * ties the two together.
 */
#include "Track.h"

namespace korimbale
{

std::string_view toText (TrackType type) noexcept
{
    switch (type)
    {
        case TrackType::audio:
            return "audio";
        case TrackType::midi:
            return "midi";
        case TrackType::stem:
            return "stem";
        case TrackType::aux:
            return "aux";
        case TrackType::master:
            return "master";
    }
    // Reached only by a value outside the enumerators, since each of those returns above.
    return "audio";
}

std::optional<TrackType> trackTypeFromText (std::string_view text) noexcept
{
    // A new kind has to be added to allTrackTypes as well, or its text would be written by toJson
    // and not recognised here.
    for (const auto type : allTrackTypes)
        if (toText (type) == text)
            return type;
    return std::nullopt;
}

TrackType decodeTrackType (const json::Json& value, const std::string& key)
{
    const auto text = json::ObjectReader::asString (value, key);
    if (const auto type = trackTypeFromText (text))
        return *type;
    // No return follows, so this function relies on fail leaving by an exception.
    json::fail (json::DecodeError::Kind::dataCorrupted, key, "Cannot initialize TrackType from invalid String value " + text);
}

Track::Track (std::int64_t id_, std::string name_, TrackType type_, float volume_, float pan_, float panLeft_, float panRight_,
              bool isMuted_, bool isSoloed_, bool isArmed_, std::optional<std::string> color_, std::int64_t channelCount_,
              std::int64_t engineTrackId_)
    : id (id_),
      name (std::move (name_)),
      type (type_),
      volume (volume_),
      pan (pan_),
      panLeft (panLeft_),
      panRight (panRight_),
      isMuted (isMuted_),
      isSoloed (isSoloed_),
      isArmed (isArmed_),
      color (std::move (color_)),
      channelCount (channelCount_),
      engineTrackId (engineTrackId_)
{
}

json::OrderedJson Track::toJson() const
{
    json::OrderedJson out;
    out["id"] = id;
    out["name"] = name;
    out["type"] = std::string (toText (type));
    out["volume"] = json::floatForJson (volume);
    out["pan"] = json::floatForJson (pan);
    out["panLeft"] = json::floatForJson (panLeft);
    out["panRight"] = json::floatForJson (panRight);
    out["isMuted"] = isMuted;
    out["isSoloed"] = isSoloed;
    out["isArmed"] = isArmed;
    json::putIfPresent (out, "color", color);
    out["channelCount"] = channelCount;
    out["engineTrackId"] = engineTrackId;
    return out;
}

json::Decoded<Track> Track::fromJson (const json::Json& value)
{
    return json::decodeWith<Track> ([&] {
        const json::ObjectReader r (value);
        // The reads are arguments of one call, whose order C++ leaves open. When several keys are
        // bad, the error may name any of them.
        return Track (r.integer ("id"), r.string ("name"), decodeTrackType (r.required ("type"), "type"), r.floatNumber ("volume"),
                      r.floatNumber ("pan"), r.floatNumber ("panLeft"), r.floatNumber ("panRight"), r.flag ("isMuted"),
                      r.flag ("isSoloed"), r.flag ("isArmed"), r.optionalString ("color"), r.integer ("channelCount"),
                      r.integer ("engineTrackId"));
    });
}

} // namespace korimbale
