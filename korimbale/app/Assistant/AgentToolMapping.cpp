#include "AgentToolMapping.h"

#include "Actions/ActionTable.h"
#include "AgentProtocol.h"
#include "UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{
namespace
{
using actions::KeySpelling;
using json::Json;
using Step = KeySpelling::Step;
using Take = KeySpelling::Take;

/** The keys the table reads as whole numbers: a tool's real number there is
    cut toward zero (models write 9.0 for bar 9). */
const std::vector<std::string>& wholeNumberKeys()
{
    static const auto keys = [] {
        std::vector<std::string> out;
        for (const auto& [key, kind] : actions::keyKinds())
            if (kind == actions::ValueKind::integer)
                out.push_back (key);
        return out;
    }();
    return keys;
}

bool has (const Json& o, const char* key)
{
    return o.contains (key);
}

bool isText (const Json& o, const char* key)
{
    return has (o, key) && o[key].is_string();
}

/** A JSON number truncated toward zero, as an integer; other values as they are. */
Json truncated (const Json& value)
{
    if (! value.is_number_float())
        return value;
    const double v = value.get<double>();
    if (! std::isfinite (v) || std::fabs (v) > 9.0e15)
        return value;
    return (std::int64_t) std::trunc (v);
}

Json argumentsOf (const std::string& text)
{
    return agent::argumentsObject (text).value_or (Json::object());
}

/** The value a spelling gives its key, when the call's value is of its kind. */
std::optional<Json> taken (const Json& value, Take take)
{
    switch (take)
    {
        case Take::anything:
            return value;
        case Take::text:
            return value.is_string() ? std::optional<Json> (value) : std::nullopt;
        case Take::real32:
            return value.is_number() ? std::optional<Json> (json::floatForJson ((float) value.get<double>())) : std::nullopt;
        case Take::integer:
            return value.is_number_integer() ? std::optional<Json> (value) : std::nullopt;
        case Take::wholeNumber:
            return value.is_number() ? std::optional<Json> (truncated (value)) : std::nullopt;
        case Take::object:
            return value.is_object() ? std::optional<Json> (value) : std::nullopt;
        case Take::objectInText:
            if (value.is_string())
                if (auto inner = agent::argumentsObject (value.get<std::string>()))
                    return *inner;
            return std::nullopt;
    }
    return std::nullopt;
}

bool readIn (const KeySpelling& s, AIAction::ActionType family)
{
    return s.families.empty() || std::find (s.families.begin(), s.families.end(), family) != s.families.end();
}

/** The spellings of one step filled into `into` from `from`: a fill or an
    alias when the key is absent, a pick by the first spelling of its key
    whose value is of its kind. */
void applySpellings (Step step, AIAction::ActionType family, const Json& from, Json& into)
{
    std::vector<std::string> picked;
    for (const auto& s : actions::agentKeySpellings())
    {
        if (s.step != step || ! readIn (s, family) || ! has (from, s.spelling))
            continue;
        if (step == Step::pick)
        {
            if (std::find (picked.begin(), picked.end(), s.key) != picked.end())
                continue;
            if (auto value = taken (from[s.spelling], s.take))
            {
                into[s.key] = std::move (*value);
                picked.emplace_back (s.key);
            }
            continue;
        }
        if (! has (into, s.key))
            if (auto value = taken (from[s.spelling], s.take))
                into[s.key] = std::move (*value);
    }
}

/** The operation the call names: its "operation", else its "action" (a
    family's verb alone names its word, "set" the tempo's "set_tempo"). */
std::optional<Json> operationOf (const Json& a, AIAction::ActionType family)
{
    if (isText (a, "operation") && ! a["operation"].get<std::string>().empty())
        return a["operation"];
    if (! isText (a, "action") || a["action"].get<std::string>().empty())
        return std::nullopt;
    const auto action = a["action"].get<std::string>();
    const auto verb = assistant::lowercased (action);
    for (const auto& e : actions::actionTable())
        if (e.family == family && ! e.shortVerb.empty() && e.shortVerb == verb)
            return std::string (e.word);
    return action;
}

/** A word's own tool: its family, and its arguments with the word as their operation. */
std::optional<std::pair<AIAction::ActionType, Json>> ownTool (const std::string& name, const std::string& argumentsJSON)
{
    const auto* e = actions::entryForWord (name);
    if (e == nullptr || e->agentTool == actions::AgentTool::operationOnly)
        return std::nullopt;
    auto parsed = agent::argumentsObject (argumentsJSON);
    // Arguments that must be an object and are not name no operation.
    if (! parsed && e->agentTool == actions::AgentTool::ownNameWithObject)
        return std::pair { e->family, Json::object() };
    auto args = parsed.value_or (Json::object());
    args["operation"] = std::string (e->word);
    if (e->family == AIAction::ActionType::markerOperation || e->family == AIAction::ActionType::arrangementOperation)
    {
        const auto loose = args;
        applySpellings (Step::ownToolFill, e->family, loose, args);
    }
    return std::pair { e->family, std::move (args) };
}
} // namespace

std::optional<AIAction> mapAgentToolCallToAIAction (const std::string& toolName, const std::string& argumentsJSON)
{
    const auto name = assistant::lowercased (toolName);
    std::optional<AIAction::ActionType> type;
    Json a;
    if (auto own = ownTool (name, argumentsJSON))
    {
        type = own->first;
        a = std::move (own->second);
    }
    else
    {
        type = AIAction::typeFromRawValue (name);
        if (! type)
            return std::nullopt;
        a = argumentsOf (argumentsJSON);
    }

    {
        const auto given = a;
        applySpellings (Step::alias, *type, given, a);
    }
    for (const auto& key : wholeNumberKeys())
        if (has (a, key.c_str()))
            a[key] = truncated (a[key]);

    Json p = Json::object();
    if (auto operation = operationOf (a, *type))
        p["operation"] = std::move (*operation);
    applySpellings (Step::pick, *type, a, p);
    if (isText (p, "operation"))
        if (const auto* e = actions::entryForWord (p["operation"].get<std::string>()); e != nullptr && e->family == *type && e->agentRewrite != nullptr)
            e->agentRewrite (p);
    for (const auto& [key, value] : a.items())
        if (! has (p, key.c_str()))
            p[key] = value;
    if (! has (p, "operation"))
        return std::nullopt;

    AIAction action;
    action.type = *type;
    action.parameters = std::move (p);
    action.confidence = 1.0;
    return action;
}

std::optional<std::string> agentArgumentsProblem (const AIAction& action)
{
    return actions::argumentsProblem (action);
}

} // namespace korimbale
