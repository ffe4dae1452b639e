/*
 * Sends one prompt to the chat backend as an authorised JSON request and turns what comes back
 * into an answer or an error. The token is fetched per request and the address is checked before
 * anything is built, so a refusal there opens no connection. A transport failure, a status other
 * than 200 and a body with no usable text each leave by their own error. The logs record sizes,
 * the address, the model and the status, not the prompt or the reply.
 */
#include "ZorviChatService.h"

#include "../Config/APIConfig.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/ServerText.h"
#include "ProviderEndpoint.h"

namespace korimbale
{
namespace
{
void log (const std::string& line)
{
    logLine (utf8 (line));
}

// An empty string is a result here, so a key that holds one ends a search through several keys.
std::optional<std::string> stringAt (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

template <std::size_t N>
std::optional<std::string> firstStringOf (const json::Json& object, const char* const (&keys)[N])
{
    for (const auto* key : keys)
        if (auto text = stringAt (object, key))
            return text;
    return std::nullopt;
}
} // namespace

bool mayCarryBearer (const std::string& url)
{
    // An address with no host is refused first, whatever its scheme.
    const auto host = hostOfURL (url);
    if (! host || host->empty())
        return false;
    if (url.rfind ("https://", 0) == 0)
        return true;
    // The host is compared whole, so a name that merely starts with "localhost" does not pass.
    return url.rfind ("http://", 0) == 0 && (*host == "127.0.0.1" || *host == "::1" || *host == "localhost");
}

ZorviChatService::ZorviChatService (std::string url, AccessToken token, std::shared_ptr<HttpClient> client, std::chrono::milliseconds t)
    : chatURL (std::move (url)),
      accessToken (std::move (token)),
      http (std::move (client)),
      timeout (t)
{
}

bool ZorviChatService::isAvailable() const
{
    const auto token = accessToken ? accessToken() : std::nullopt;
    return token && ! token->empty();
}

std::optional<ZorviChatService::ParsedReply> ZorviChatService::parseResponse (const std::string& body)
{
    if (const auto document = json::parse (body); document && document->is_object())
    {
        static const char* const topKeys[] = { "message", "response", "content", "text" };
        if (auto text = firstStringOf (*document, topKeys))
        {
            // The model falls back to "modelId" beside the text; for a reply inside "data" it
            // falls back to the top level's "model".
            auto model = stringAt (*document, "model");
            return ParsedReply { std::move (*text), model ? model : stringAt (*document, "modelId") };
        }
        if (const auto data = document->find ("data"); data != document->end() && data->is_object())
        {
            static const char* const dataKeys[] = { "message", "response", "content" };
            if (auto text = firstStringOf (*data, dataKeys))
            {
                auto model = stringAt (*data, "model");
                return ParsedReply { std::move (*text), model ? model : stringAt (*document, "model") };
            }
        }
        // Only the first choice is read. front() needs the empty() test before it, and a choice
        // without message text falls through to the plain-text reading below.
        if (const auto choices = document->find ("choices"); choices != document->end() && choices->is_array() && ! choices->empty()
                                                             && choices->front().is_object())
        {
            const auto& first = choices->front();
            if (const auto message = first.find ("message"); message != first.end() && message->is_object())
                if (auto text = stringAt (*message, "content"))
                    return ParsedReply { std::move (*text), stringAt (*document, "model") };
        }
    }
    // JSON of no known shape also arrives here and is returned whole, such as {"status":"ok"}.
    // Bytes that are not UTF-8 are refused, because the text goes on as a reply.
    if (body.empty() || ! juce::CharPointer_UTF8::isValidString (body.data(), (int) body.size()))
        return std::nullopt;
    // The reply's own words are the person's session: its size only.
    log ("Zorvi Chat: Returning raw response: " + std::to_string (body.size()) + " bytes");
    return ParsedReply { body, std::nullopt };
}

AIError ZorviChatService::errorForStatus (int status, const std::string& body)
{
    switch (status)
    {
        case 400:
            // A 400 is the one status whose body is quoted: "error" before "message", each passed
            // through boundedServerText, else a fixed phrase.
            if (const auto document = errorBodyDocument (body); document && document->is_object())
            {
                if (auto error = stringAt (*document, "error"))
                    return AIError::invalidResponse (boundedServerText (*error));
                if (auto message = stringAt (*document, "message"))
                    return AIError::invalidResponse (boundedServerText (*message));
            }
            return AIError::invalidResponse ("Bad request");
        case 401:
        case 403:
            return AIError::authenticationRequired();
        case 429:
            return AIError::rateLimitExceeded();
        default:
            return AIError::networkError ("HTTP " + std::to_string (status));
    }
}

AIResult ZorviChatService::processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options,
                                          std::shared_ptr<const CancellationToken> cancellation)
{
    // The token is read once and used for this whole request, so a sign-out in between cannot
    // leave the header empty.
    const auto token = accessToken ? accessToken() : std::nullopt;
    if (! token || token->empty())
        return AIError::authenticationRequired();
    const auto started = std::chrono::steady_clock::now();

    // Comes after the sign-in test, so a signed-out user is told to sign in even when the address
    // is bad.
    if (! mayCarryBearer (chatURL))
    {
        log ("Zorvi Chat: The backend URL is no https URL; nothing was sent");
        return AIError::networkError ("Invalid URL");
    }

    // The request's own model wins, then the chosen one, then the default. The system text given
    // in the options likewise goes before the context function, which is then not called; with
    // neither it is empty.
    const auto modelId = options.model ? *options.model : selectedModelId.value_or (defaultModelId);
    const auto systemPrompt = options.systemPrompt ? *options.systemPrompt : (context ? context() : std::string());
    json::OrderedJson body;
    body["text"] = prompt;
    body["modelId"] = modelId;
    body["system_prompt"] = systemPrompt;

    HttpRequest request;
    request.method = "POST";
    request.url = chatURL;
    request.headers = { { "Authorization", "Bearer " + *token }, { "Content-Type", "application/json" } };
    request.body = json::write (body);
    request.timeout = timeout;
    request.cancellation = std::move (cancellation);

    log ("Zorvi Chat Request URL: " + request.url);
    log ("Zorvi Chat Model: " + modelId);
    log ("Zorvi Chat Request Body: " + std::to_string (request.body.size()) + " bytes");

    const auto result = http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return errorForHttpFailure (*failure);
    const auto& response = std::get<HttpResponse> (result);
    if (response.status != 200)
    {
        log ("Zorvi Chat Error Response: " + std::to_string (response.body.size()) + " bytes");
        log ("Zorvi Chat HTTP Status: " + std::to_string (response.status));
        return errorForStatus (response.status, response.body);
    }

    auto parsed = parseResponse (response.body);
    if (! parsed)
        return AIError::invalidResponse ("Unable to parse Zorvi Chat response");

    AIResponse answer;
    answer.message = std::move (parsed->text);
    answer.confidence = 1.0;
    // Covers the time from just after the token was obtained to the parsed reply.
    answer.processingTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    answer.provider = "zorvi chat";
    // A reply that names no model is credited to the one asked for.
    answer.model = parsed->model ? parsed->model : std::optional<std::string> (modelId);
    return answer;
}

} // namespace korimbale
