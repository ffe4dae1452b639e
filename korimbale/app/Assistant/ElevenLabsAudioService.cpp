/*
 * Turns a text prompt, style lists or lyric lines into one HTTP request to the music service and
 * returns the audio bytes or a typed error. The three public generators differ only in how they
 * build the JSON body: each clamps the length first, then hands the finished body to compose.
 * There the key and prompt are checked, the request is sent and the reply is translated. Errors
 * come back as values in AudioResult, with errorForStatus choosing the kind for a reply whose
 * status is not 200.
 */
#include "ElevenLabsAudioService.h"

#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/ServerText.h"
#include "AssistantText.h"
#include "CompositionPlan.h"
#include "ProviderEndpoint.h"

#include <algorithm>

namespace korimbale
{
namespace
{
void log (const std::string& line)
{
    logLine (utf8 (line));
}

std::optional<std::vector<std::string>> errorTexts (const std::string& body)
{
    return composition::detailErrors (body, composition::AbsentDetail::emptyList);
}

// Only 400, 401 and 429 have a kind of their own. Everything else that is not 200, a 503 as much
// as a 204, becomes a networkError whose detail is just the number, such as "HTTP 503".
AudioGenerationError errorForStatus (int status, const std::string& body)
{
    if (status == 400)
    {
        const auto texts = errorTexts (body);
        if (texts)
            log ("Bad request details: " + boundedServerText (assistant::quotedList (*texts)));
        // The optional may be unset and the list inside it may be empty, so both are tested before
        // front(), which is undefined on an empty vector. Without a text the detail is "Bad
        // request".
        return { AudioGenerationError::Kind::generationFailed, texts && ! texts->empty() ? texts->front() : std::string ("Bad request") };
    }
    if (status == 401)
        return { AudioGenerationError::Kind::invalidAPIKey };
    if (status == 429)
    {
        // The server's texts go to the log only; the returned error carries no detail, and its
        // description is a fixed sentence.
        if (const auto texts = errorTexts (body))
            log ("Rate limit details: " + boundedServerText (assistant::quotedList (*texts)));
        return { AudioGenerationError::Kind::rateLimitExceeded };
    }
    return { AudioGenerationError::Kind::networkError, "HTTP " + std::to_string (status) };
}

} // namespace

// Four kinds append the detail, so whoever creates one of them should fill it: providerUnavailable
// with "ElevenLabs" reads "Audio provider ElevenLabs is not available". The last two ignore it.
// The return after the switch covers a value outside the enumerators.
std::string AudioGenerationError::description() const
{
    switch (errorKind)
    {
        case Kind::providerUnavailable:
            return "Audio provider " + detail + " is not available";
        case Kind::invalidPrompt:
            return "Invalid audio generation prompt: " + detail;
        case Kind::networkError:
            return "Network error: " + detail;
        case Kind::generationFailed:
            return "Audio generation failed: " + detail;
        case Kind::rateLimitExceeded:
            return "Rate limit exceeded. Please try again later.";
        case Kind::invalidAPIKey:
            return "Invalid API key. Please check your configuration.";
    }
    return {};
}

ElevenLabsAudioService::ElevenLabsAudioService (std::function<std::string()> key, EndpointAddress endpointURL, std::shared_ptr<HttpClient> client, std::chrono::milliseconds t)
    : endpoint (std::move (key), std::move (endpointURL), std::move (client), t)
{
}

// Copies the key once so that both tests see the same value. The placeholder counts as no key at
// all, and no other check of the key's form is made.
bool ElevenLabsAudioService::isAvailable() const
{
    const auto key = endpoint.currentKey();
    return ! key.empty() && key != placeholderKey;
}

std::int64_t ElevenLabsAudioService::clampedLengthMs (std::int64_t seconds)
{
    return composition::clampedLengthMs (seconds);
}

// An unset duration means 15 seconds, sent as 15000 ms. The seed, the output format and the
// request words are accepted for the interface but have no effect on the request.
AudioResult ElevenLabsAudioService::generateAudio (const std::string& prompt, std::optional<int> duration, std::optional<std::int64_t>, std::optional<std::string>, std::shared_ptr<const CancellationToken> cancellation, const std::optional<std::string>&)
{
    const auto lengthMs = clampedLengthMs (duration.value_or (15));
    json::OrderedJson body { { "prompt", prompt }, { "music_length_ms", lengthMs } };
    return compose (prompt, prompt, lengthMs, json::write (body), false, true, std::move (cancellation));
}

// The prompt is not part of the body here: the plan is built from the styles and the length alone.
// It must still be non-blank, because compose rejects a blank one, and it is what the result
// records.
AudioResult ElevenLabsAudioService::generateSoloInstrument (const std::string& prompt, const std::vector<std::string>& positiveStyles, const std::vector<std::string>& negativeStyles, int duration, std::shared_ptr<const CancellationToken> cancellation)
{
    const auto lengthMs = clampedLengthMs (duration);
    const json::OrderedJson body { { "composition_plan", composition::soloPlan (positiveStyles, negativeStyles, lengthMs) } };
    return compose (prompt, prompt, lengthMs, json::write (body), true, false, std::move (cancellation));
}

// The plan supplies its own recordedPrompt, which ends up in the result, while the original prompt
// still goes to compose for the blank check.
AudioResult ElevenLabsAudioService::generateMusicWithLyrics (const std::string& prompt, const std::vector<std::string>& lyrics, int duration, std::shared_ptr<const CancellationToken> cancellation)
{
    const auto lengthMs = clampedLengthMs (duration);
    const auto lyricsPlan = composition::lyricsPlan (prompt, lyrics, lengthMs);
    const json::OrderedJson body { { "composition_plan", lyricsPlan.plan } };
    // The key and the prompt are checked before the plan is announced.
    if (! isAvailable())
        return AudioGenerationError (AudioGenerationError::Kind::providerUnavailable, name());
    if (assistant::trimBlanksAndLineBreaks (prompt).empty())
        return AudioGenerationError (AudioGenerationError::Kind::invalidPrompt, "Empty prompt");
    log ("🎵 Creating " + std::to_string (lyricsPlan.sections) + " sections with " + std::to_string (lyricsPlan.sectionMs) + "ms each");
    return compose (prompt, lyricsPlan.recordedPrompt, lengthMs, json::write (body), true, true, std::move (cancellation));
}

// Shared end of the three generators. The flags withPlan and logStatus change only what is logged,
// never the request, and recordedPrompt is only stored in the result.
AudioResult ElevenLabsAudioService::compose (const std::string& prompt, const std::string& recordedPrompt, std::int64_t lengthMs, const std::string& body, bool withPlan, bool logStatus, std::shared_ptr<const CancellationToken> cancellation)
{
    if (! isAvailable())
        return AudioGenerationError (AudioGenerationError::Kind::providerUnavailable, name());
    if (assistant::trimBlanksAndLineBreaks (prompt).empty())
        return AudioGenerationError (AudioGenerationError::Kind::invalidPrompt, "Empty prompt");
    // Started after the checks, so generationTime covers the request and its reply.
    const auto started = std::chrono::steady_clock::now();

    HttpRequest request;
    request.method = "POST";
    request.url = endpoint.url();
    request.headers = { { "xi-api-key", endpoint.currentKey() }, { "Content-Type", "application/json" } };
    request.body = body;
    request.timeout = endpoint.timeout;
    request.cancellation = std::move (cancellation);
    // The answer is the composed audio itself, held in memory.
    request.maximumBodyBytes = HttpRequest::maximumAudioBytes;

    log (withPlan ? std::string ("ElevenLabs Request with Composition Plan") : "ElevenLabs Request URL: " + request.url);
    log ("ElevenLabs Request Headers: " + headersForLog (request.headers));
    // The body holds the person's prompt: its size only.
    log ("ElevenLabs Request Body: " + std::to_string (request.body.size()) + " bytes");

    const auto result = endpoint.http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return AudioGenerationError (AudioGenerationError::Kind::networkError, failure->description);
    // The failure case has to leave first: std::get throws when the variant holds an HttpFailure.
    const auto& response = std::get<HttpResponse> (result);
    if (logStatus)
        log ("ElevenLabs HTTP Status: " + std::to_string (response.status));
    if (response.status != 200)
    {
        log ("ElevenLabs Error Response: " + std::to_string (response.body.size()) + " bytes");
        return errorForStatus (response.status, response.body);
    }

    AudioGenerationResult generated;
    generated.audioData = response.body;
    generated.format = "mp3";
    generated.prompt = recordedPrompt;
    // This is the clamped length that was asked for, not one measured from the audio: 15000 ms
    // gives 15.0 seconds.
    generated.duration = (double) lengthMs / 1000.0;
    generated.generationTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    generated.provider = "elevenlabs";
    return generated;
}

} // namespace korimbale
