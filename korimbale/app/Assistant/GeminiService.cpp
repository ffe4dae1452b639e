/*
 * Sends one prompt, preceded by a system prompt, to the Gemini endpoint and turns the JSON reply
 * into an AIResponse. processPrompt drives it all: it checks the key, builds the body, sends it,
 * then passes a 200 reply to decodeMessage and any other status to errorForStatus. Decoding
 * reports trouble by throwing, and processPrompt catches that, so its callers receive an AIError
 * value instead. Nothing is kept between calls apart from the endpoint.
 */
#include "GeminiService.h"

#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/ServerText.h"
#include "AssistantText.h"
#include "ProviderEndpoint.h"

namespace korimbale
{
namespace
{
void log (const std::string& line)
{
    logLine (utf8 (line));
}

// Returns the text of the first part of the first candidate, but walks through all of them, so a
// later candidate whose parts are not an array still fails the whole reply. Candidates with parts
// [A, B] and [C] give "A". With no candidates, or a first candidate with no parts, the answer is
// "No response generated".
std::string decodeMessage (const std::string& body)
{
    const auto document = json::Json::parse (body);
    const json::ObjectReader reply (document, "GeminiResponse");
    const auto& candidates = reply.required ("candidates");
    if (! candidates.is_array())
        json::fail (json::DecodeError::Kind::typeMismatch, "candidates", "expected an array");
    std::optional<std::string> first;
    for (const auto& candidate : candidates)
    {
        const json::ObjectReader content (json::ObjectReader (candidate, "candidate").required ("content"), "content");
        const auto& parts = content.required ("parts");
        if (! parts.is_array())
            json::fail (json::DecodeError::Kind::typeMismatch, "parts", "expected an array");
        std::optional<std::string> firstPart;
        for (const auto& part : parts)
        {
            auto text = json::ObjectReader (part, "part").string ("text");
            if (! firstPart)
                firstPart = std::move (text);
        }
        if (! first)
            first = firstPart.value_or ("No response generated");
    }
    return first.value_or ("No response generated");
}

/** The provider's error message when the body is its error object, cut to
    what may be shown. */
std::optional<std::string> errorMessage (const std::string& body)
{
    const auto document = errorBodyDocument (body);
    if (! document || ! document->is_object())
        return std::nullopt;
    const auto error = document->find ("error");
    if (error == document->end() || ! error->is_object())
        return std::nullopt;
    const auto message = error->find ("message");
    const auto code = error->find ("code");
    // The end() tests stand before the type tests because an end iterator must not be
    // dereferenced. The code has to be an integer for the body to count as the provider's error
    // object, though its value is not used: a code of "429" in quotes yields nothing, and callers
    // fall back to their own wording.
    if (message == error->end() || ! message->is_string() || code == error->end() || ! code->is_number_integer())
        return std::nullopt;
    return boundedServerText (message->get_ref<const std::string&>());
}

bool isValidUtf8 (const std::string& text)
{
    return juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size());
}

// The HTTP status picks the kind of error and the provider's message only fills in the text. For
// 401 and 429 the message reaches the log but not the returned error.
AIError errorForStatus (int status, const std::string& body)
{
    // A body without a usable message is logged as its first 200 characters, and only when it is
    // valid UTF-8; otherwise the status line alone is logged.
    const auto message = errorMessage (body);
    if (message)
        log ("Gemini Error Response: " + *message);
    else if (isValidUtf8 (body))
        log ("Gemini Error Response: " + assistant::prefix (body, 200));
    log ("Gemini HTTP Status: " + std::to_string (status));

    const auto s = std::to_string (status);
    if (status == 400)
        return AIError::invalidResponse (message.value_or ("Bad request"));
    if (status == 401)
        return AIError::invalidAPIKey();
    if (status == 429)
        return AIError::rateLimitExceeded();
    // Must come before the 500 to 599 range, which would otherwise catch 503 and lose its
    // "temporarily unavailable" wording.
    if (status == 503)
        return AIError::networkError (message ? "Gemini service is temporarily unavailable: " + *message + ". Please try again later."
                                              : std::string ("Gemini service is temporarily unavailable (503). Please try again later."));
    if (status >= 500 && status <= 599)
        return AIError::networkError (message ? "Gemini server error (HTTP " + s + "): " + *message
                                              : "Gemini server error (HTTP " + s + "). Please try again later.");
    return AIError::networkError (message ? "Gemini error (HTTP " + s + "): " + *message : "Gemini error (HTTP " + s + ")");
}
} // namespace

GeminiService::GeminiService (std::function<std::string()> key, EndpointAddress endpointURL, std::shared_ptr<HttpClient> client, std::chrono::milliseconds t)
    : endpoint (std::move (key), std::move (endpointURL), std::move (client), t)
{
}

// A key that lacks the expected prefix counts as missing, so processPrompt returns
// providerUnavailable without sending anything.
bool GeminiService::isAvailable() const
{
    return endpoint.hasKeyStartingWith (keyPrefix);
}

AIResult GeminiService::processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options, std::shared_ptr<const CancellationToken> cancellation)
{
    if (! isAvailable())
        return AIError::providerUnavailable (name());
    const auto started = std::chrono::steady_clock::now();

    // A system prompt in the options wins, and context is then not called at all. It is tested
    // before the call because it may be empty, in which case the system prompt is an empty string.
    const auto systemPrompt = options.systemPrompt ? *options.systemPrompt : (context ? context() : std::string());
    json::OrderedJson body;
    // System prompt and request travel as one text, divided by the "User request:" label. The
    // explicit array() calls matter: a braced list of a string and a value would otherwise be read
    // as an object, while the shape needed is contents: [ { parts: [ { text } ] } ].
    body["contents"] = json::OrderedJson::array ({ { { "parts", json::OrderedJson::array ({ { { "text", systemPrompt + "\n\nUser request: " + prompt } } }) } } });
    body["generationConfig"] = { { "temperature", options.temperature }, { "maxOutputTokens", options.maxTokens.value_or (4096) } };

    HttpRequest request;
    request.method = "POST";
    request.url = endpoint.url();
    request.headers = { { "Content-Type", "application/json" }, { keyHeader, endpoint.currentKey() } };
    request.body = json::write (body);
    request.timeout = endpoint.timeout;
    request.cancellation = std::move (cancellation);

    log ("Gemini Request URL: " + request.url);
    log ("Gemini Request Headers: " + headersForLog (request.headers));
    log ("Gemini Request Body: " + std::to_string (request.body.size()) + " bytes");

    const auto result = endpoint.http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return explainedFailure (*failure, name(), request.url, request.timeout);
    const auto& response = std::get<HttpResponse> (result);
    // The message is read from the body a second time here because errorForStatus hands back only
    // the finished error.
    if (response.status != 200)
        return explainedFailure (errorForStatus (response.status, response.body), name(), request.url, response.status, errorMessage (response.body));

    std::string message;
    // A DecodeFailure knows which key was at fault, so the text can name it, for instance
    // "(parts)". Any other exception gets the general wording.
    try
    {
        message = decodeMessage (response.body);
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
    // A constant, not a figure taken from the reply.
    reply.confidence = 1.0;
    reply.processingTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    reply.provider = "gemini";
    reply.model = model;
    return reply;
}

} // namespace korimbale
