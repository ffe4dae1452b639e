// The agent's models list and the labels of its tool-call steps.
#include "ZorviAgentService.h"

#include "../Utils/Log.h"
#include "Actions/ActionTable.h"
#include "AssistantText.h"
#include "ProviderEndpoint.h"
#include "UnicodeText.h"
#include "ZorviChatService.h"

#include <algorithm>

namespace korimbale
{
namespace
{
using agent::textAt;

std::string replaced (std::string text, char from, char to)
{
    std::replace (text.begin(), text.end(), from, to);
    return text;
}

/** Underscores as spaces, capitalised. */
std::string titleOf (const std::string& text)
{
    // "set_tempo" gives "Set Tempo".
    return assistant::capitalized (replaced (text, '_', ' '));
}
} // namespace

std::string ZorviModel::displayName() const
{
    // parseModelsResponse fills in the id where the backend sends no name, so a name equal to the
    // id counts as none and a title is made from the id.
    if (! name.empty() && name != id)
        return name;
    std::vector<std::string> parts;
    std::string part;
    // The added slash closes the last part, so it is stored by the same branch as the others;
    // empty parts, as from a doubled slash, are dropped.
    for (const char c : id + "/")
    {
        if (c != '/')
        {
            part += c;
            continue;
        }
        if (! part.empty())
            parts.push_back (std::exchange (part, {}));
    }
    // An id without a prefix is shown as it stands; "vendor/fast-model" goes on to become "Fast
    // Model".
    if (parts.size() < 2)
        return id;
    return assistant::capitalized (replaced (parts.back(), '-', ' '));
}

std::variant<std::vector<ZorviModel>, AIError> ZorviAgentService::parseModelsResponse (const std::string& body)
{
    const auto failed = AIError::parsingError ("Unable to parse models response");
    const auto document = json::parse (body, agent::maximumFrameDepth);
    if (! document || ! document->is_object())
        return failed;
    const auto list = document->find ("models");
    // One element that is no object fails the whole list, while an object without an "ID" is only
    // skipped below. An empty list is a success with no models.
    if (list == document->end() || ! list->is_array() || ! std::all_of (list->begin(), list->end(), [] (const json::Json& e) { return e.is_object(); }))
        return failed;
    std::vector<ZorviModel> models;
    for (const auto& element : *list)
    {
        const auto id = textAt (element, "ID");
        if (! id)
            continue;
        models.push_back ({ *id, textAt (element, "name").value_or (*id), textAt (element, "provider"), std::nullopt });
    }
    return models;
}

std::variant<std::vector<ZorviModel>, AIError> ZorviAgentService::fetchAvailableModels() const
{
    const auto token = setup.accessToken ? setup.accessToken() : std::nullopt;
    if (! token || token->empty())
        return AIError::authenticationRequired();
    // Checked before the header is built, so the token is sent only to an address that may carry
    // it; a missing HTTP client gives the same error.
    if (! mayCarryBearer (modelsURL) || setup.http == nullptr)
        return AIError::networkError ("Invalid URL");
    HttpRequest request;
    request.url = modelsURL;
    request.headers = { { "Authorization", "Bearer " + *token } };
    request.timeout = setup.modelsTimeout;
    const auto result = setup.http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return errorForHttpFailure (*failure);
    // The failure case has returned above, so the result holds a response here and std::get does
    // not throw.
    const auto& response = std::get<HttpResponse> (result);
    if (response.status == 200)
        return parseModelsResponse (response.body);
    // The body may hold what the backend knows of the person: its size only.
    logLine (utf8 ("ZorviAgent: Models error response: HTTP " + std::to_string (response.status) + ", " + std::to_string (response.body.size())
                   + " bytes"));
    return AIError::networkError ("HTTP " + std::to_string (response.status));
}

std::string ZorviAgentService::humanReadableToolLabel (const std::string& toolName, const std::string& argumentsJSON)
{
    // Arguments that are no object count as empty, since executeToolCall reports the step's label
    // before it rejects them.
    const auto arguments = agent::argumentsObject (argumentsJSON).value_or (json::Json::object());
    const auto name = assistant::lowercased (toolName);
    // The agent's own tools; every action's step is named by its entry.
    if (name == "transport_control")
    {
        const auto operation = textAt (arguments, "operation").value_or (std::string());
        // An operation "play" gives "Play"; a missing or empty one gives "Transport".
        return operation.empty() ? "Transport" : assistant::capitalized (operation);
    }
    if (name == "listen")
        return "Listen";
    if (name == "generate_audio")
        return "Generate Audio";
    // Asked after the fixed names and with the lower-case name; a tool without an entry falls
    // through to a title made from its own name.
    if (auto label = actions::stepLabel (name, arguments))
        return std::move (*label);
    return titleOf (toolName);
}

} // namespace korimbale
