#include "ClaudeService.h"
#include "ProviderEndpoint.h"

#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/ServerText.h"

namespace korimbale
{
namespace
{
void log (const std::string& line)
{
    logLine (utf8 (line));
}

std::string decodeMessage (const std::string& body)
{
    const auto document = json::Json::parse (body);
    const json::ObjectReader reply (document, "ClaudeResponse");
    (void) reply.string ("id");
    (void) reply.string ("type");
    (void) reply.string ("role");
    const auto& content = reply.required ("content");
    if (! content.is_array())
        json::fail (json::DecodeError::Kind::typeMismatch, "content", "expected an array");
    std::optional<std::string> first;
    for (const auto& element : content)
    {
        const json::ObjectReader block (element, "content");
        (void) block.string ("type");
        auto text = block.string ("text");
        if (! first)
            first = std::move (text);
    }
    (void) reply.optionalString ("stop_reason");
    (void) reply.optionalString ("stop_sequence");
    const json::ObjectReader usage (reply.required ("usage"), "usage");
    (void) usage.integer ("input_tokens");
    (void) usage.integer ("output_tokens");
    return first.value_or ("No response generated");
}
} // namespace

ClaudeService::ClaudeService (std::function<std::string()> key, EndpointAddress endpointURL, std::shared_ptr<HttpClient> client, std::chrono::milliseconds t)
    : endpoint (std::move (key), std::move (endpointURL), std::move (client), t)
{
}

bool ClaudeService::isAvailable() const
{
    return endpoint.hasKeyStartingWith (keyPrefix);
}

AIResult ClaudeService::processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options, std::shared_ptr<const CancellationToken> cancellation)
{
    if (! isAvailable())
        return AIError::providerUnavailable (name());
    const auto started = std::chrono::steady_clock::now();

    const auto systemPrompt = options.systemPrompt ? *options.systemPrompt : (context ? context() : std::string());
    json::OrderedJson body;
    body["model"] = options.model.value_or (defaultModel);
    body["max_tokens"] = options.maxTokens.value_or (4096);
    body["messages"] = json::OrderedJson::array ({ { { "role", "user" }, { "content", systemPrompt + "\n\nUser request: " + prompt } } });
    body["system"] = systemPrompt;

    HttpRequest request;
    request.method = "POST";
    request.url = endpoint.url();
    request.headers = { { "Content-Type", "application/json" }, { "anthropic-version", "2023-06-01" }, { "x-api-key", endpoint.currentKey() } };
    request.body = json::write (body);
    request.timeout = endpoint.timeout;
    request.cancellation = std::move (cancellation);

    // The body holds the person's prompt and session: its size only.
    log ("Claude Request URL: " + request.url);
    log ("Claude Request Headers: " + headersForLog (request.headers));
    log ("Claude Request Body: " + std::to_string (request.body.size()) + " bytes");

    const auto result = endpoint.http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return explainedFailure (*failure, name(), request.url, request.timeout);
    const auto& response = std::get<HttpResponse> (result);
    if (response.status != 200)
        return explainedFailure (errorForStatus (response.status, response.body), name(), request.url, response.status);

    std::string message;
    std::string model;
    try
    {
        message = decodeMessage (response.body);
        model = json::Json::parse (response.body).at ("model").get<std::string>();
    }
    catch (const json::DecodeFailure& failure)
    {
        return AIError::networkError ("The data couldn't be read because it is missing or has the wrong format (" + failure.error.key + ").");
    }
    catch (const std::exception&)
    {
        return AIError::networkError ("The data couldn't be read because it isn't in the correct format.");
    }

    AIResponse reply;
    reply.message = std::move (message);
    reply.confidence = 1.0;
    reply.processingTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    reply.provider = "claude";
    reply.model = std::move (model);
    return reply;
}

AIError ClaudeService::errorForStatus (int status, const std::string& body) const
{
    switch (status)
    {
        case 400:
            if (const auto document = errorBodyDocument (body); document && document->is_object())
            {
                const auto error = document->find ("error");
                if (error != document->end() && error->is_object() && error->contains ("message") && (*error)["message"].is_string()
                    && error->contains ("type") && (*error)["type"].is_string())
                    return AIError::invalidResponse (boundedServerText ((*error)["message"].get_ref<const std::string&>()));
            }
            return AIError::invalidResponse ("Bad request");
        case 401:
            return AIError::invalidAPIKey();
        case 429:
            return AIError::rateLimitExceeded();
        default:
            return AIError::networkError ("HTTP " + std::to_string (status));
    }
}

} // namespace korimbale
