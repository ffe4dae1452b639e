/*
 * Turns the JSON text of an analysis into optional fields, accepting several spellings of a key.
 * Both public functions first pass the text through one size, depth and object check. Small
 * helpers then pick the first key whose value has the wanted type, so a wrongly typed value counts
 * as absent instead of failing the whole text.
 */
#include "AllInOneAnalysisResult.h"

#include "../Utils/Json.h"

#include <initializer_list>

namespace korimbale
{

namespace
{
using json::Json;

constexpr int maximumDepth = 64;

std::optional<Json> object (std::string_view text)
{
    // Checked before parsing, so an oversized text costs no parsing work.
    if (text.size() > AllInOneAnalysisResult::maximumBytes)
        return std::nullopt;
    auto value = json::parse (text, maximumDepth);
    if (! value || ! value->is_object())
        return std::nullopt;
    return value;
}

// The pointer leads into the given object and is valid only while that object lives.
const Json* member (const Json& o, const char* key)
{
    const auto found = o.find (key);
    return found == o.end() ? nullptr : &*found;
}

std::optional<double> number (const Json& o, std::initializer_list<const char*> keys)
{
    // A key with another type does not end the search: {"loudness": "-9", "lufs": -9.5} gives
    // -9.5.
    for (const auto* key : keys)
        if (const auto* v = member (o, key); v != nullptr && v->is_number())
            return v->get<double>();
    return std::nullopt;
}

std::optional<std::string> text (const Json& o, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (const auto* v = member (o, key); v != nullptr && v->is_string())
            return v->get<std::string>();
    return std::nullopt;
}

/** The first of the keys that holds an array whose every element is an object. */
const Json* objects (const Json& o, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (const auto* v = member (o, key); v != nullptr && v->is_array())
        {
            // An empty array passes and is returned. A single element that is not an object
            // rejects the whole array, and the next key is tried.
            bool all = true;
            for (const auto& e : *v)
                all = all && e.is_object();
            if (all)
                return v;
        }
    return nullptr;
}
} // namespace

std::optional<AllInOneAnalysisResult> AllInOneAnalysisResult::parse (std::string_view jsonText)
{
    const auto root = object (jsonText);
    if (! root)
        return std::nullopt;
    const auto& o = *root;
    AllInOneAnalysisResult r;
    r.bpm = number (o, { "bpm" });
    r.key = text (o, { "key" });
    r.timeSignature = text (o, { "timeSignature", "time_signature" });
    r.loudness = number (o, { "loudness", "lufs" });
    r.peak = number (o, { "peak", "truePeak", "true_peak" });
    if (const auto* list = objects (o, { "chords" }))
    {
        // Created before the loop, so a list whose elements are all malformed ends up present but
        // empty, unlike a missing one.
        r.chords.emplace();
        for (const auto& e : *list)
        {
            const auto name = text (e, { "name", "chord", "label" });
            const auto start = number (e, { "start", "startTime", "time" });
            if (name && start)
                r.chords->push_back ({ *name, *start });
        }
    }
    if (const auto* list = objects (o, { "segments", "sections" }))
    {
        r.segments.emplace();
        for (const auto& e : *list)
        {
            const auto label = text (e, { "label", "name" });
            const auto start = number (e, { "start", "startTime" });
            const auto end = number (e, { "end", "endTime" });
            // These test presence, not value, so a segment starting at 0 is kept. The order of
            // start and end is not checked.
            if (label && start && end)
                r.segments->push_back ({ *label, *start, *end });
        }
    }
    r.rawJSON = std::string (jsonText);
    return r;
}

std::optional<std::string> AllInOneAnalysisResult::errorText (std::string_view jsonText)
{
    const auto root = object (jsonText);
    if (! root)
        return std::nullopt;
    // A failure answer also passes parse, as a result without analysis fields, so this is what
    // tells the two apart.
    return text (*root, { "error" });
}

} // namespace korimbale
