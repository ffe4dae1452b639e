#include "CompositionPlan.h"

#include "../Utils/ServerText.h"

#include <algorithm>

namespace korimbale::composition
{
namespace
{
json::OrderedJson section (std::string name, std::int64_t durationMs, std::vector<std::string> lines)
{
    json::OrderedJson s;
    s["section_name"] = std::move (name);
    s["positive_local_styles"] = json::OrderedJson::array();
    s["negative_local_styles"] = json::OrderedJson::array();
    s["duration_ms"] = durationMs;
    s["lines"] = std::move (lines);
    return s;
}

json::OrderedJson plan (std::vector<std::string> positive, std::vector<std::string> negative, json::OrderedJson sections)
{
    json::OrderedJson p;
    p["positive_global_styles"] = std::move (positive);
    p["negative_global_styles"] = std::move (negative);
    p["sections"] = std::move (sections);
    return p;
}
} // namespace

std::int64_t clampedLengthMs (std::int64_t seconds)
{
    const auto ms = std::clamp<std::int64_t> (seconds, -1000000, 1000000) * 1000;
    return std::clamp<std::int64_t> (ms, 3000, 120000);
}

json::OrderedJson soloPlan (const std::vector<std::string>& positiveStyles, const std::vector<std::string>& negativeStyles, std::int64_t lengthMs)
{
    return plan (positiveStyles, negativeStyles, json::OrderedJson::array ({ section ("Main", lengthMs, {}) }));
}

LyricsPlan lyricsPlan (const std::string& prompt, const std::vector<std::string>& lyrics, std::int64_t lengthMs)
{
    LyricsPlan made;
    made.sections = std::max<std::int64_t> (1, (std::int64_t) lyrics.size());
    made.sectionMs = std::max (lengthMs, made.sections * 3000) / made.sections;
    std::string joined;
    auto sections = json::OrderedJson::array();
    for (std::size_t i = 0; i < lyrics.size(); ++i)
    {
        sections.push_back (section ("Verse " + std::to_string (i + 1), made.sectionMs, { lyrics[i] }));
        joined += (i == 0 ? "" : " ") + lyrics[i];
    }
    made.plan = plan ({ prompt }, {}, std::move (sections));
    made.recordedPrompt = prompt + " with lyrics: " + joined;
    return made;
}

std::optional<std::vector<std::string>> detailErrors (const std::string& body, AbsentDetail absent)
{
    const auto document = errorBodyDocument (body);
    if (! document || ! document->is_object())
        return std::nullopt;
    const auto detail = document->find ("detail");
    if (detail == document->end() || detail->is_null())
        return absent == AbsentDetail::emptyList ? std::optional (std::vector<std::string>()) : std::nullopt;
    if (! detail->is_object())
        return std::nullopt;
    const auto errors = detail->find ("errors");
    if (errors == detail->end() || ! errors->is_array())
        return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& e : *errors)
    {
        if (! e.is_string())
            return std::nullopt;
        texts.push_back (boundedServerText (e.get_ref<const std::string&>()));
    }
    return texts;
}

} // namespace korimbale::composition
