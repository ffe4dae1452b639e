/*
 * Converts a session's generation records, zoom level and scroll position to JSON and back. A
 * single record, the map inside a session document and the bare map all go through the same two
 * helpers, which throw on bad input; the public functions wrap them in json::decodeWith to turn
 * that into a failed result. The helpers carry a dotted path along, so an error deep in the map
 * tells which clip it came from.
 */
#include "SessionMetadata.h"

namespace korimbale
{
namespace
{
// `context` is the path of the record within the document, empty when the record stands alone.
// Prompt, provider and time stamp are required; the other fields may be absent.
GeneratedClipMetadata decodeRecord (const json::Json& value, const std::string& context)
{
    const json::ObjectReader r (value, context);
    auto prompt = r.string ("generationPrompt");
    auto generationContext = r.optionalString ("generationContext");
    auto provider = r.string ("generationProvider");
    const auto duration = r.optionalNumber ("generationDuration");
    const auto stampText = r.string ("generationTimestamp");
    const auto stamp = fromIso8601 (stampText);
    // The reader has only checked that the stamp is text, so its format is checked here and the
    // path built by hand: for clip7 in a session document it is
    // generatedClipMetadata.clip7.generationTimestamp.
    if (! stamp.has_value())
        json::fail (json::DecodeError::Kind::dataCorrupted, context.empty() ? "generationTimestamp" : context + ".generationTimestamp",
                    "Expected date string to be ISO8601-formatted.");
    // The arguments are matched by position and many neighbours share a type, so two swapped ones
    // would still compile. Their evaluation order is open: when two of the optional fields read
    // here are bad, either may be the one reported.
    return GeneratedClipMetadata (std::move (prompt), std::move (generationContext), std::move (provider), duration, *stamp,
                                  r.optionalString ("originalPrompt"), r.optionalString ("requestedKeyOrScale"),
                                  r.optionalString ("audioFileName"), r.optionalString ("audioDirectory"),
                                  r.optionalString ("insertedOnTrackId"), r.optionalNumber ("insertStartTime"));
}

SessionMetadata::ClipMap decodeClipMap (const json::Json& value, const std::string& context)
{
    if (! value.is_object())
        json::ObjectReader mustBeAnObject (value, context);
    SessionMetadata::ClipMap map;
    // The first bad record throws out of the loop, and the records already decoded are dropped
    // with the map.
    for (const auto& [clipId, record] : value.items())
        map.emplace (clipId, decodeRecord (record, context.empty() ? clipId : context + "." + clipId));
    return map;
}
} // namespace

GeneratedClipMetadata::GeneratedClipMetadata (std::string generationPrompt_, std::optional<std::string> generationContext_,
                                              std::string generationProvider_, std::optional<double> generationDuration_,
                                              Date generationTimestamp_, std::optional<std::string> originalPrompt_,
                                              std::optional<std::string> requestedKeyOrScale_, std::optional<std::string> audioFileName_,
                                              std::optional<std::string> audioDirectory_, std::optional<std::string> insertedOnTrackId_,
                                              std::optional<double> insertStartTime_)
    : generationPrompt (std::move (generationPrompt_)),
      generationContext (std::move (generationContext_)),
      generationProvider (std::move (generationProvider_)),
      generationDuration (generationDuration_),
      generationTimestamp (generationTimestamp_),
      originalPrompt (std::move (originalPrompt_)),
      requestedKeyOrScale (std::move (requestedKeyOrScale_)),
      audioFileName (std::move (audioFileName_)),
      audioDirectory (std::move (audioDirectory_)),
      insertedOnTrackId (std::move (insertedOnTrackId_)),
      insertStartTime (insertStartTime_)
{
}

json::OrderedJson GeneratedClipMetadata::toJson() const
{
    json::OrderedJson out;
    out["generationPrompt"] = generationPrompt;
    json::putIfPresent (out, "generationContext", generationContext);
    out["generationProvider"] = generationProvider;
    json::putIfPresent (out, "generationDuration", generationDuration);
    // Fractions of a second are lost in the text, so a record stamped with one does not compare
    // equal to itself after being written and read back.
    out["generationTimestamp"] = toIso8601 (generationTimestamp);
    json::putIfPresent (out, "originalPrompt", originalPrompt);
    json::putIfPresent (out, "requestedKeyOrScale", requestedKeyOrScale);
    json::putIfPresent (out, "audioFileName", audioFileName);
    json::putIfPresent (out, "audioDirectory", audioDirectory);
    json::putIfPresent (out, "insertedOnTrackId", insertedOnTrackId);
    json::putIfPresent (out, "insertStartTime", insertStartTime);
    return out;
}

json::Decoded<GeneratedClipMetadata> GeneratedClipMetadata::fromJson (const json::Json& value)
{
    return json::decodeWith<GeneratedClipMetadata> ([&] { return decodeRecord (value, {}); });
}

SessionMetadata::SessionMetadata (std::optional<ClipMap> map, std::optional<float> zoom, std::optional<float> scroll)
    : generatedClipMetadata (std::move (map)),
      zoomLevel (zoom),
      scrollPosition (scroll)
{
}

json::OrderedJson SessionMetadata::toJson() const
{
    // Made an object from the start, so that metadata with nothing set writes {} and not null.
    json::OrderedJson out = json::OrderedJson::object();
    // An empty map is written as {} and an absent one leaves the key out. Both mean the same to a
    // session, but operator== tells them apart.
    if (generatedClipMetadata.has_value())
    {
        json::OrderedJson map = json::OrderedJson::object();
        for (const auto& [clipId, record] : *generatedClipMetadata)
            map[clipId] = record.toJson();
        out["generatedClipMetadata"] = std::move (map);
    }
    if (zoomLevel.has_value())
        out["zoomLevel"] = json::floatForJson (*zoomLevel);
    // Presence decides, not the value: a scroll position of 0 is written.
    if (scrollPosition.has_value())
        out["scrollPosition"] = json::floatForJson (*scrollPosition);
    return out;
}

json::Decoded<SessionMetadata> SessionMetadata::fromJson (const json::Json& value)
{
    return json::decodeWith<SessionMetadata> ([&] {
        const json::ObjectReader r (value);
        std::optional<ClipMap> map;
        // Without the key the map stays unset, while an empty object gives a map with no entries.
        if (const auto* m = r.optional ("generatedClipMetadata"))
            map = decodeClipMap (*m, "generatedClipMetadata");
        return SessionMetadata (std::move (map), r.optionalFloat ("zoomLevel"), r.optionalFloat ("scrollPosition"));
    });
}

json::Decoded<SessionMetadata::ClipMap> SessionMetadata::clipMapFromJson (const json::Json& value)
{
    // With no outer key the path starts at the clip id, as in clip7.generationPrompt.
    return json::decodeWith<ClipMap> ([&] { return decodeClipMap (value, {}); });
}

} // namespace korimbale
