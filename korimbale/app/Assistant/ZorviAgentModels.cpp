// The agent's models list and the labels of its tool-call steps.
#include "ZorviAgentService.h"

#include "../Utils/Log.h"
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
    return assistant::capitalized (replaced (text, '_', ' '));
}

const char* const emDash = " \xE2\x80\x94 ";
} // namespace

std::string ZorviModel::displayName() const
{
    if (! name.empty() && name != id)
        return name;
    std::vector<std::string> parts;
    std::string part;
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
    if (! mayCarryBearer (modelsURL) || setup.http == nullptr)
        return AIError::networkError ("Invalid URL");
    HttpRequest request;
    request.url = modelsURL;
    request.headers = { { "Authorization", "Bearer " + *token } };
    request.timeout = setup.modelsTimeout;
    const auto result = setup.http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return errorForHttpFailure (*failure);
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
    const auto arguments = agent::argumentsObject (argumentsJSON).value_or (json::Json::object());
    const auto operation = textAt (arguments, "operation").value_or (std::string());
    const auto pluginName = textAt (arguments, "pluginName");
    const auto sectionName = textAt (arguments, "sectionName").value_or (std::string());
    const auto markerName = textAt (arguments, "markerName").value_or (std::string());
    std::optional<std::string> volume;
    if (const auto v = arguments.find ("volumeValue"); v != arguments.end())
        volume = v->is_string() ? v->get<std::string>() : json::write (*v);
    const auto track = textAt (arguments, "trackIdentifier");
    const std::string trackSuffix = track ? std::string (emDash) + "Track " + *track : std::string();

    const auto name = assistant::lowercased (toolName);
    const auto pluginParameters = [&] { return pluginName ? "Get " + *pluginName + " Parameters" : std::string ("Get Plugin Parameters"); };
    const auto named = [&] (const char* verb, const char* fallback) { return sectionName.empty() ? std::string (fallback) : verb + sectionName; };

    if (name == "get_plugin_parameters")
        return pluginParameters() + trackSuffix;
    if (name == "transport_control")
        return operation.empty() ? "Transport" : assistant::capitalized (operation);
    if (name == "listen")
        return "Listen";
    if (name == "mixing_operation")
    {
        std::string label;
        if (operation == "set_volume")
            label = volume ? "Set Volume to " + *volume + " dB" : "Set Volume";
        else if (operation == "set_pan")
            label = "Set Pan";
        else
            label = titleOf (operation);
        return label + trackSuffix;
    }
    if (name == "plugin_operation")
    {
        std::string label;
        if (operation == "get_plugin_parameters")
            label = pluginParameters();
        else if (operation == "add_plugin_with_settings" || operation == "add_plugin")
            label = pluginName ? "Add " + *pluginName : std::string ("Add Plugin");
        else
            label = titleOf (operation) + (pluginName ? emDash + *pluginName : std::string());
        return label + trackSuffix;
    }
    if (name == "generate_audio")
        return "Generate Audio";
    if (name == "add_marker")
        return markerName.empty() ? "Add Marker" : std::string ("Add Marker") + emDash + markerName;
    if (name == "remove_marker" || name == "remove_marker_by_name")
        return "Remove Marker";
    if (name == "edit_marker")
        return "Edit Marker";
    if (name == "list_markers")
        return "List Markers";
    if (name == "create_arrangement")
        return "Create Arrangement";
    if (name == "duplicate_section")
        return named ("Duplicate ", "Duplicate Section");
    if (name == "repeat_section")
        return named ("Repeat ", "Repeat Section");
    if (name == "delete_section")
        return named ("Delete ", "Delete Section");
    if (name == "move_section")
        return named ("Move ", "Move Section");
    if (name == "insert_section")
        return named ("Insert ", "Insert Section");
    if (name == "insert_empty_section")
        return "Insert Empty Section";
    if (name == "extend_section")
        return named ("Extend ", "Extend Section");
    if (name == "copy_section_to")
        return named ("Copy ", "Copy Section");
    if (name == "fill_arrangement")
        return "Fill Arrangement";
    if (name == "build_arrangement_from_loop")
        return "Build Arrangement from Loop";
    if (name == "disable_clips_in_section")
        return named ("Disable Clips in ", "Disable Clips in Section");
    if (name == "enable_clips_in_section")
        return named ("Enable Clips in ", "Enable Clips in Section");
    return titleOf (toolName);
}

} // namespace korimbale
