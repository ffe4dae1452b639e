/*
 * Sends a prompt with its system text as one chat-completions POST and turns the outcome into an
 * AIResponse or an AIError. processPrompt drives it all: it checks the key, settles the system
 * text, builds and logs the request, then sorts the result into transport failure, status other
 * than 200, or a body for decodeReply. The service keeps no state between requests but its
 * endpoint, which is asked for key and address anew each time.
 */
#include "OpenAIService.h"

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

struct Reply
{
    std::string message;
    std::string model;
};

// Every key the reply's shape requires is read, so a reply missing one fails as a whole.
Reply decodeReply (const std::string& body)
{
    // Neither malformed JSON nor a wrong shape is handled here: the exceptions pass to
    // processPrompt, which turns them into network errors.
    const auto document = json::Json::parse (body);
    const json::ObjectReader reply (document, "OpenAIResponse");
    (void) reply.string ("id");
    (void) reply.string ("object");
    (void) reply.integer ("created");
    auto model = reply.string ("model");
    const auto& choices = reply.required ("choices");
    if (! choices.is_array())
        json::fail (json::DecodeError::Kind::typeMismatch, "choices", "expected an array");
    std::optional<std::string> first;
    for (const auto& element : choices)
    {
        const json::ObjectReader choice (element, "choices");
        (void) choice.integer ("index");
        const json::ObjectReader message (choice.required ("message"), "message");
        (void) message.string ("role");
        auto content = message.string ("content");
        (void) choice.optionalString ("finish_reason");
        // The first choice supplies the answer, but the loop goes on so that the later ones are
        // checked too; a malformed second choice fails the whole reply.
        if (! first)
            first = std::move (content);
    }
    const json::ObjectReader usage (reply.required ("usage"), "usage");
    (void) usage.integer ("prompt_tokens");
    (void) usage.integer ("completion_tokens");
    (void) usage.integer ("total_tokens");
    return { first.value_or ("No response generated"), std::move (model) };
}

// The message of an error body, when the body has the error shape, cut to
// what may be shown.
std::optional<std::string> errorMessageOf (const std::string& body)
{
    try
    {
        const auto document = errorBodyDocument (body);
        if (! document)
            return std::nullopt;
        const json::ObjectReader error (json::ObjectReader (*document, "OpenAIError").required ("error"), "error");
        auto message = error.string ("message");
        (void) error.string ("type");
        (void) error.optionalString ("code");
        return boundedServerText (message);
    }
    catch (const std::exception&)
    {
        // A body of another shape is no failure of its own: errorForStatus then falls back to "Bad
        // request".
        return std::nullopt;
    }
}
} // namespace

OpenAIService::OpenAIService (std::function<std::string()> key, EndpointAddress endpointURL, std::shared_ptr<HttpClient> client, std::chrono::milliseconds t)
    : endpoint (std::move (key), std::move (endpointURL), std::move (client), t)
{
}

bool OpenAIService::isAvailable() const
{
    // Looks at the configured key's prefix only and sends nothing, so a key the server would
    // refuse still counts as available.
    return endpoint.hasKeyStartingWith (keyPrefix);
}

json::OrderedJson OpenAIService::requestBody (const std::string& prompt, const std::string& systemPrompt, const AIOptions& options)
{
    json::OrderedJson body;
    body["model"] = options.model.value_or (defaultModel);
    body["messages"] = json::OrderedJson::array ({ { { "role", "system" }, { "content", systemPrompt } }, { { "role", "user" }, { "content", prompt } } });
    body["temperature"] = options.temperature;
    if (options.maxTokens)
        body["max_tokens"] = *options.maxTokens;
    return body;
}

AIResult OpenAIService::processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options, std::shared_ptr<const CancellationToken> cancellation)
{
    if (! isAvailable())
        return AIError::providerUnavailable (name());
    // The clock starts before the system text is built, so processingTime covers that work, the
    // exchange and the decoding.
    const auto started = std::chrono::steady_clock::now();

    // The options' own text wins, even an empty one, and the context is then not called, which
    // spares building its prompt. With neither, the system message is still sent, with empty
    // content.
    const auto systemPrompt = options.systemPrompt ? *options.systemPrompt : (context ? context() : std::string());

    HttpRequest request;
    request.method = "POST";
    request.url = endpoint.url();
    // The key is asked for again here, so a change made since the isAvailable check above is what
    // gets sent.
    request.headers = { { "Authorization", "Bearer " + endpoint.currentKey() }, { "Content-Type", "application/json" } };
    request.body = json::write (requestBody (prompt, systemPrompt, options));
    request.timeout = endpoint.timeout;
    request.cancellation = std::move (cancellation);

    // The body holds the person's prompt and session: its size only.
    log ("OpenAI Request URL: " + request.url);
    log ("OpenAI Request Headers: " + headersForLog (request.headers));
    log ("OpenAI Request Body: " + std::to_string (request.body.size()) + " bytes");

    const auto result = endpoint.http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return explainedFailure (*failure, name(), request.url, request.timeout);
    const auto& response = std::get<HttpResponse> (result);
    // Only 200 is a success. Another 2xx status ends here as well: 204 becomes the network error
    // "HTTP 204".
    if (response.status != 200)
    {
        // An error body may echo the request or name the account, and the
        // reply's headers carry the server's own tokens: status and size only.
        log ("OpenAI Error Response: " + std::to_string (response.body.size()) + " bytes");
        log ("OpenAI HTTP Status: " + std::to_string (response.status));
        // Two steps: errorForStatus picks the error, then explainedFailure rewords it for 401,
        // 403, 404 and the 5xx range. A 503 is first "HTTP 503" and then becomes the advice to try
        // again; 400 and 429 pass through as mapped.
        return explainedFailure (errorForStatus (response.status, response.body), name(), request.url, response.status);
    }

    Reply reply;
    try
    {
        reply = decodeReply (response.body);
    }
    catch (const json::DecodeFailure& failure)
    {
        // The key that failed to decode is named, such as "choices" when that is not an array;
        // nothing of the reply's content is quoted.
        return AIError::networkError ("The data couldn't be read because it is missing or has the wrong format (" + failure.error.key + ").");
    }
    catch (const std::exception&)
    {
        return AIError::networkError ("The data couldn't be read because it isn't in the correct format.");
    }

    AIResponse answer;
    answer.message = std::move (reply.message);
    // A fixed value; nothing in the reply is measured for it.
    answer.confidence = 1.0;
    answer.processingTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    answer.provider = "openai";
    answer.model = std::move (reply.model);
    return answer;
}

AIError OpenAIService::errorForStatus (int status, const std::string& body) const
{
    switch (status)
    {
        case 400:
            // Of all the statuses, only 400 has its body read for the server's own message, which
            // errorMessageOf has already bounded.
            return AIError::invalidResponse (errorMessageOf (body).value_or ("Bad request"));
        case 401:
            return AIError::invalidAPIKey();
        case 429:
            return AIError::rateLimitExceeded();
        default:
            return AIError::networkError ("HTTP " + std::to_string (status));
    }
}

} // namespace korimbale
