/*
 * Turns a prompt into audio with one blocking multipart POST to the text-to-audio provider.
 * generateAudio checks the key, the prompt and the address before anything is sent, builds the
 * form with multipartBody, and returns either the audio with its details or an
 * AudioGenerationError. A reply other than 200 goes through errorForStatus, which picks the kind
 * of error and, for a bad request, the provider's own words. Prompts and bodies are logged by size
 * only, and headers with their secrets blanked.
 */
#include "StabilityAudioService.h"

#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/ServerText.h"
#include "AssistantText.h"
#include "UnicodeText.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace korimbale
{
namespace
{
using Kind = AudioGenerationError::Kind;

void log (const std::string& line)
{
    logLine (utf8 (line));
}

/** The "detail" text of the provider's error body, when it is one, cut to
    what may be shown. */
std::optional<std::string> errorDetail (const std::string& body)
{
    const auto document = errorBodyDocument (body);
    // A body that is not a JSON object, or has no text under "detail", gives none, and the callers
    // then go on without it.
    if (! document || ! document->is_object())
        return std::nullopt;
    const auto detail = document->find ("detail");
    if (detail == document->end() || ! detail->is_string())
        return std::nullopt;
    return boundedServerText (detail->get_ref<const std::string&>());
}
} // namespace

StabilityAudioService::StabilityAudioService (std::function<std::string()> key, EndpointAddress url, std::shared_ptr<HttpClient> client,
                                              std::chrono::milliseconds t)
    : endpoint (std::move (key), std::move (url), std::move (client), t)
{
}

bool StabilityAudioService::isAvailable() const
{
    return endpoint.hasKeyStartingWith ("sk-") || endpoint.hasKeyStartingWith ("STABILITY");
}

// Each part is a boundary line, a header naming the field, an empty line and the value; the
// boundary with two more dashes closes the body. Names and values are written as they stand, so
// the boundary must not occur in any of them.
std::string StabilityAudioService::multipartBody (const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& parts)
{
    std::string body;
    for (const auto& [name, value] : parts)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    return body + "--" + boundary + "--\r\n";
}

AudioResult StabilityAudioService::generateAudio (const std::string& prompt, std::optional<int> duration, std::optional<std::int64_t> seed,
                                                  std::optional<std::string> outputFormat, std::shared_ptr<const CancellationToken> cancellation,
                                                  const std::optional<std::string>& requestWords)
{
    // Asked first, so that without a usable key no prompt error is reported and no request is
    // built.
    if (! isAvailable())
        return AudioGenerationError (Kind::providerUnavailable, name());
    if (assistant::trimBlanksAndLineBreaks (prompt).empty())
        return AudioGenerationError (Kind::invalidPrompt, "Empty prompt");
    // The limit is the person's: the key, tempo, tracks and length the
    // program adds after their words do not count against it.
    if (assistant::characterCount (requestWords ? *requestWords : prompt) > maximumPromptCharacters)
        return AudioGenerationError (Kind::invalidPrompt, "Prompt exceeds 500 characters");
    // This second limit holds for the whole text that is sent, added context included. When no
    // separate request words are given, the same prompt has to pass both limits.
    if (assistant::characterCount (prompt) > maximumSentPromptCharacters)
        return AudioGenerationError (Kind::invalidPrompt, "Prompt exceeds 10000 characters with the session's context");
    // Out-of-range lengths are pulled in, not refused: 0 becomes 1, 45 becomes 30, and no length
    // at all becomes 5.
    const int seconds = duration ? std::clamp (*duration, 1, 30) : 5;
    const auto started = std::chrono::steady_clock::now();

    HttpRequest request;
    request.method = "POST";
    // The address is asked for once and kept, so the one tested below is also the one used and
    // logged.
    request.url = endpoint.url();
    // A host that Settings refused, or none, leaves the key unsent.
    if (request.url.empty())
        return AudioGenerationError (Kind::networkError, "Invalid URL");
    // A new UUID for each request makes a clash with the prompt's text practically impossible. The
    // header and the body must carry this same boundary, or the server cannot split the parts.
    const auto boundary = "Boundary-" + juce::Uuid().toDashedString().toUpperCase().toStdString();
    std::vector<std::pair<std::string, std::string>> parts {
        { "prompt", prompt },
        { "duration", std::to_string (seconds) },
        { "output_format", outputFormat ? juce::String (*outputFormat).toLowerCase().toStdString() : std::string ("mp3") },
    };
    // Without a seed the field is left out altogether, not sent empty.
    if (seed)
        parts.emplace_back ("seed", std::to_string (*seed));
    request.headers = { { "Authorization", "Bearer " + endpoint.currentKey() },
                        { "Accept", "audio/*" },
                        { "Content-Type", "multipart/form-data; boundary=" + boundary } };
    request.body = multipartBody (boundary, parts);
    request.timeout = endpoint.timeout;
    request.cancellation = std::move (cancellation);
    request.maximumBodyBytes = HttpRequest::maximumAudioBytes;

    log ("Stability Audio Request URL: " + hostOfEndpoint (request.url) + path);
    log ("Stability Request Headers: " + headersForLog (request.headers));
    // The body holds the person's prompt: its size only.
    log ("Stability Request Body: " + std::to_string (request.body.size()) + " bytes");

    const auto result = endpoint.http->send (request);
    // A failure here means that no response came back; an HTTP error status arrives as a response
    // and is handled further down.
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return AudioGenerationError (Kind::networkError, failure->description);
    const auto& response = std::get<HttpResponse> (result);
    log ("Stability AI HTTP Status: " + std::to_string (response.status));
    // Only 200 counts as audio; any other status, other 2xx ones included, becomes an error.
    if (response.status != 200)
    {
        log ("Stability AI Error Response: " + std::to_string (response.body.size()) + " bytes");
        return errorForStatus (response.status, response.body);
    }

    // A reply without the header is taken as MP3.
    const auto* type = response.header ("Content-Type");
    const std::string contentType = type != nullptr ? *type : "audio/mpeg";
    AudioGenerationResult generated;
    generated.audioData = response.body;
    // A requested format is recorded as the caller wrote it, though it was sent in lower case.
    // Without one the content type decides: "audio/wav" gives "wav".
    generated.format = outputFormat ? *outputFormat : (contentType.find ("wav") != std::string::npos ? "wav" : "mp3");
    generated.prompt = prompt;
    generated.seed = seed;
    // The length asked for after clamping, not one measured from the audio.
    generated.duration = seconds;
    // Seconds from before the request was built until the reply was in, so the transfer is
    // included.
    generated.generationTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    generated.provider = "stability";
    return generated;
}

// Only 400 passes the provider's detail on to the caller. 401 and 429 are told by their kind
// alone, and any other status becomes a network error such as "HTTP 503".
AudioGenerationError StabilityAudioService::errorForStatus (int status, const std::string& body)
{
    if (status == 400)
    {
        if (const auto detail = errorDetail (body))
        {
            log ("Bad request details: " + *detail);
            return { Kind::generationFailed, *detail };
        }
        return { Kind::generationFailed, "Bad request" };
    }
    if (status == 401)
        return { Kind::invalidAPIKey };
    if (status == 429)
    {
        // The detail goes to the log only; the returned error does not carry it.
        if (const auto detail = errorDetail (body))
            log ("Rate limit details: " + *detail);
        return { Kind::rateLimitExceeded };
    }
    return { Kind::networkError, "HTTP " + std::to_string (status) };
}

} // namespace korimbale
