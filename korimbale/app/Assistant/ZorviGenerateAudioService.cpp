/*
 * Turns a prompt, a list of styles or lyrics into audio by way of one POST to the generation
 * backend. The three generate methods check the same preconditions, clamp the length, build a JSON
 * body and hand it to one shared send step. The reply may be raw audio, base64 inside JSON or an
 * address; an address leads to a second, separate download without the token. A result therefore
 * holds either bytes in memory or a file on disk. Failures come back as values with a kind, and
 * the log gets the sizes of request and reply rather than their content.
 */
#include "ZorviGenerateAudioService.h"

#include "../Utils/Log.h"
#include "../Utils/ServerText.h"
#include "AssistantText.h"
#include "CheckedDownload.h"
#include "CompositionPlan.h"
#include "UnicodeText.h"
#include "ZorviChatService.h"

#include <array>

namespace korimbale
{
namespace
{
using Kind = AudioGenerationError::Kind;

void log (const std::string& line)
{
    logLine (utf8 (line));
}

/** An address as it may be logged: no query, no fragment, no user info. */
std::string addressForLog (const std::string& url)
{
    const auto host = hostOfEndpoint (url);
    const auto scheme = url.find ("://");
    const auto pathStart = scheme == std::string::npos ? std::string::npos : url.find ('/', scheme + 3);
    // When the path has neither ? nor #, find_first_of gives npos and the length stays far past
    // the end, so substr keeps the rest; "/a/b?x=1" is cut to "/a/b".
    const auto path = pathStart == std::string::npos ? std::string() : url.substr (pathStart, url.find_first_of ("?#", pathStart) - pathStart);
    return host + path;
}

bool isUTF8 (const std::string& bytes)
{
    return juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size());
}

/** How deep the JSON of an answer may nest, as the backend's agent frames
    may, and how many values it may hold: the audio is one text under one of
    a few keys, so an answer of more is refused as it is read, never built. */
constexpr int maximumAnswerDepth = 64;
// Both limits are handed to json::parse in parseAudioResponse; a body beyond them ends as an
// unexpected format, like one without audio.
constexpr std::size_t maximumAnswerValues = 65536;

// Order is preference: the first key whose text decodes wins. "data" may hold base64 as a string
// here, or an object that parseAudioResponse searches with the same keys.
const std::array<const char*, 9> base64Keys { "audio", "audio_base64", "audioBase64", "audio_data", "audioData", "audio_bytes", "audioBytes", "data", "buffer" };
const std::array<const char*, 3> addressKeys { "audio_url", "url", "s3_url" };

std::string formatMember (const json::Json& object)
{
    const auto format = object.find ("format");
    return format != object.end() && format->is_string() ? format->get<std::string>() : std::string ("mp3");
}

/** Audio in one JSON object: base64 under the first key that decodes, else
    the address under the first address key holding text. */
std::optional<ZorviGenerateAudioService::ParsedReply> extractAudio (const json::Json& object)
{
    for (const auto* key : base64Keys)
    {
        const auto value = object.find (key);
        if (value == object.end() || ! value->is_string())
            continue;
        // Text that is not base64, such as an address under "audio", is no error: the loop goes on
        // to the next key.
        if (auto bytes = ZorviGenerateAudioService::decodeStrictBase64 (value->get_ref<const std::string&>()))
            return ZorviGenerateAudioService::ParsedAudio { std::move (*bytes), formatMember (object) };
    }
    // Addresses are tried only after no base64 was found, so audio already in the answer spares a
    // download. The address is not checked here; that is left to download().
    for (const auto* key : addressKeys)
    {
        const auto value = object.find (key);
        if (value != object.end() && value->is_string())
            return ZorviGenerateAudioService::AudioAddress { value->get<std::string>(), formatMember (object) };
    }
    return std::nullopt;
}
} // namespace

ZorviGenerateAudioService::ZorviGenerateAudioService (EndpointAddress url, AccessToken token, std::shared_ptr<HttpClient> client,
                                                      std::chrono::milliseconds t, juce::File folder)
    : generateURL (std::move (url)),
      accessToken (std::move (token)),
      http (std::move (client)),
      timeout (t),
      downloadFolder (std::move (folder))
{
}

bool ZorviGenerateAudioService::isAvailable() const
{
    const auto token = accessToken ? accessToken() : std::nullopt;
    return token && ! token->empty();
}

// The generate methods call this before anything else, so neither a signed-out user nor a blank
// prompt causes a request. Sign-in is tested first, and is the error reported when both apply.
// None means go ahead.
std::optional<AudioGenerationError> ZorviGenerateAudioService::preamble (const std::string& prompt) const
{
    if (! isAvailable())
        return AudioGenerationError (Kind::providerUnavailable, name());
    if (assistant::trimBlanksAndLineBreaks (prompt).empty())
        return AudioGenerationError (Kind::invalidPrompt, "Empty prompt");
    return std::nullopt;
}

// The three unnamed parameters take no part in the request: a caller that passes them gets the
// same body.
AudioResult ZorviGenerateAudioService::generateAudio (const std::string& prompt, std::optional<int> duration, std::optional<std::int64_t>,
                                                      std::optional<std::string>, std::shared_ptr<const CancellationToken> cancellation,
                                                      const std::optional<std::string>&)
{
    if (auto refused = preamble (prompt))
        return *refused;
    // 15 seconds stand in for a missing duration. The body's seconds are worked out back from the
    // clamped milliseconds, so the two fields agree: 15000 gives 15.0.
    const auto lengthMs = composition::clampedLengthMs (duration.value_or (15));
    json::OrderedJson body;
    body["prompt"] = prompt;
    body["duration_sec"] = (double) lengthMs / 1000.0;
    body["music_length_ms"] = lengthMs;
    return send (prompt, lengthMs, { json::write (body), false }, cancellation);
}

AudioResult ZorviGenerateAudioService::generateSoloInstrument (const std::string& prompt, const std::vector<std::string>& positiveStyles,
                                                               const std::vector<std::string>& negativeStyles, int duration,
                                                               std::shared_ptr<const CancellationToken> cancellation)
{
    if (auto refused = preamble (prompt))
        return *refused;
    const auto lengthMs = composition::clampedLengthMs (duration);
    json::OrderedJson body;
    body["prompt"] = prompt;
    body["duration_sec"] = (double) lengthMs / 1000.0;
    body["composition_plan"] = composition::soloPlan (positiveStyles, negativeStyles, lengthMs);
    // The third value gives this call its own label for the status line, and the last turns off
    // the two lines on content type and size.
    return send (prompt, lengthMs, { json::write (body), true, "ZorviGenerate Solo Instrument HTTP Status: ", false }, cancellation);
}

AudioResult ZorviGenerateAudioService::generateMusicWithLyrics (const std::string& prompt, const std::vector<std::string>& lyrics, int duration,
                                                                std::shared_ptr<const CancellationToken> cancellation)
{
    if (auto refused = preamble (prompt))
        return *refused;
    const auto lengthMs = composition::clampedLengthMs (duration);
    // The plan brings its own recordedPrompt, which is stored with the result in place of the
    // prompt that was sent.
    const auto plan = composition::lyricsPlan (prompt, lyrics, lengthMs);
    log ("🎵 Creating " + std::to_string (plan.sections) + " sections with " + std::to_string (plan.sectionMs) + "ms each");
    json::OrderedJson body;
    body["prompt"] = prompt;
    // The whole length asked for, not the sum of the sections.
    body["duration_sec"] = (double) lengthMs / 1000.0;
    body["composition_plan"] = plan.plan;
    return send (plan.recordedPrompt, lengthMs, { json::write (body), true }, cancellation);
}

// The one way to the backend for all three generate methods. `recordedPrompt` is not sent; it is
// only copied into the result. The length is copied too, so the duration reported is the one asked
// for and not one measured from the audio.
AudioResult ZorviGenerateAudioService::send (const std::string& recordedPrompt, std::int64_t lengthMs, const Request& r,
                                             const std::shared_ptr<const CancellationToken>& cancellation)
{
    const auto started = std::chrono::steady_clock::now();
    // The token is asked for again although preamble() saw one, since the sign-in can end between
    // the two calls.
    const auto token = accessToken ? accessToken() : std::nullopt;
    if (! token || token->empty())
        return AudioGenerationError (Kind::providerUnavailable, name());

    HttpRequest request;
    request.method = "POST";
    request.url = generateURL.now();
    // The token goes to the backend over https only (plain http to this machine).
    if (request.url.empty() || ! mayCarryBearer (request.url))
        return AudioGenerationError (Kind::networkError, "Invalid URL");
    request.headers = { { "Authorization", "Bearer " + *token }, { "Content-Type", "application/json" } };
    request.body = r.body;
    request.timeout = timeout;
    request.cancellation = cancellation;
    request.maximumBodyBytes = HttpRequest::maximumAudioBytes;

    log (r.withPlan ? std::string ("ZorviGenerate Request with Composition Plan") : "ZorviGenerate Request URL: " + addressForLog (request.url));
    log ("ZorviGenerate Request Headers: " + headersForLog (request.headers));
    // The body holds the person's prompt and lyrics: its size only.
    log ("ZorviGenerate Request Body: " + std::to_string (request.body.size()) + " bytes");

    const auto result = http->send (request);
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return AudioGenerationError (Kind::networkError, failure->description);
    const auto& response = std::get<HttpResponse> (result);
    log (r.statusLabel + std::to_string (response.status));
    // Any other status, 201 and 204 included, is treated as an error, and its body is read only
    // for the reason.
    if (response.status != 200)
    {
        log ("ZorviGenerate Error Response: " + std::to_string (response.body.size()) + " bytes");
        return errorForStatus (response.status, response.body);
    }
    if (r.logReply)
    {
        const auto* type = response.header ("Content-Type");
        log ("ZorviGenerate Response Content-Type: " + (type != nullptr ? *type : std::string ("unknown")));
        log ("ZorviGenerate Response Size: " + std::to_string (response.body.size()) + " bytes");
    }

    auto parsed = parseAudioResponse (response);
    if (const auto* failed = std::get_if<AudioGenerationError> (&parsed))
        return *failed;
    AudioGenerationResult generated;
    if (const auto* address = std::get_if<AudioAddress> (&parsed))
    {
        auto fetched = download (*address, cancellation);
        if (const auto* failed = std::get_if<AudioGenerationError> (&fetched))
            return *failed;
        auto& audio = std::get<FetchedAudio> (fetched);
        generated.audioFile = std::move (audio.file);
        generated.format = std::move (audio.format);
    }
    else
    {
        auto& audio = std::get<ParsedAudio> (parsed);
        generated.audioData = std::move (audio.bytes);
        generated.format = std::move (audio.format);
    }
    generated.prompt = recordedPrompt;
    generated.duration = (double) lengthMs / 1000.0;
    generated.generationTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    generated.provider = "zorvigenerate";
    return generated;
}

std::variant<ZorviGenerateAudioService::FetchedAudio, AudioGenerationError>
    ZorviGenerateAudioService::download (const AudioAddress& address, const std::shared_ptr<const CancellationToken>& cancellation) const
{
    // The address comes from the server's answer: it gets the checks of every
    // download that enters the session, and never the person's token.
    log ("ZorviGenerate Audio Download: " + addressForLog (address.url));
    // The folder is the service's own configuration, never the answer's.
    if (const auto made = downloadFolder.createDirectory(); made.failed())
        return AudioGenerationError (Kind::generationFailed, "the audio could not be downloaded: " + made.getErrorMessage().toStdString());
    CheckedDownloadRequest get;
    get.url = address.url;
    get.destination = downloadFolder.getNonexistentChildFile ("zorvigenerate-" + juce::Uuid().toString(), ".download", false);
    get.timeout = timeout;
    get.cancellation = cancellation;
    const auto fetched = checkedDownload (*http, get);
    if (! fetched)
    {
        // A broken transfer is a network error, while a download turned down by the checks is a
        // failed generation; the kind is what tells a caller the two apart.
        if (fetched.refusal == CheckedDownload::Refusal::transfer)
            return AudioGenerationError (Kind::networkError, fetched.failure);
        return AudioGenerationError (Kind::generationFailed, "the audio download was refused: " + fetched.failure);
    }
    auto file = std::make_shared<FetchedAudioFile> (*fetched.file);
    // The download's content type overrules the format the answer stated. "audio/mpeg" holds
    // neither word, so there the stated format stands, and "mp3" fills in only when that is empty.
    auto format = address.format;
    if (fetched.contentType.find ("wav") != std::string::npos)
        format = "wav";
    else if (fetched.contentType.find ("mp3") != std::string::npos)
        format = "mp3";
    if (format.empty())
        format = "mp3";
    return FetchedAudio { std::move (file), std::move (format) };
}

// The content type decides first: an audio type makes the whole body the audio, and no JSON is
// looked for. Otherwise the top-level object is searched and then an object under "data", so audio
// at the top wins.
ZorviGenerateAudioService::ParsedReply ZorviGenerateAudioService::parseAudioResponse (const HttpResponse& response)
{
    const auto type = contentTypeOf (response);
    if (type.find ("audio") != std::string::npos)
        return ParsedAudio { response.body, type.find ("wav") != std::string::npos ? "wav" : "mp3" };

    const auto document = json::parse (response.body, maximumAnswerDepth, maximumAnswerValues);
    if (document && document->is_object())
    {
        std::vector<std::string> keys;
        for (auto it = document->begin(); it != document->end(); ++it)
            keys.push_back (it.key());
        log ("ZorviGenerate JSON keys: " + boundedServerText (assistant::quotedList (keys)));
        if (const auto format = document->find ("format"); format != document->end() && format->is_string())
            log ("ZorviGenerate JSON format field: " + boundedServerText (format->get_ref<const std::string&>()));
        if (const auto audio = document->find ("audio"); audio != document->end() && audio->is_string())
            log ("ZorviGenerate JSON audio (len): " + std::to_string (audio->get_ref<const std::string&>().size()));
        if (auto found = extractAudio (*document))
            return std::move (*found);
        if (const auto inner = document->find ("data"); inner != document->end() && inner->is_object())
            if (auto found = extractAudio (*inner))
                return std::move (*found);
    }
    log ("⚠️ Unexpected ZorviGenerate response (" + std::to_string (response.body.size()) + " bytes): no JSON object of at most "
         + std::to_string (maximumAnswerDepth) + " levels and " + std::to_string (maximumAnswerValues) + " values with audio in it");
    return AudioGenerationError (Kind::generationFailed, "Unexpected audio response format");
}

// Picks the most telling reason the body offers: the parsed list of details, then the body's text,
// then the bare status. 401 and 429 map to a kind alone, so callers can react without reading
// words.
AudioGenerationError ZorviGenerateAudioService::errorForStatus (int status, const std::string& body)
{
    // The server's words reach the person, the agent and the log cut short.
    const auto text = isUTF8 (body) ? std::optional (boundedServerText (assistant::trimBlanksAndLineBreaks (body))) : std::nullopt;
    const auto list = composition::detailErrors (body, composition::AbsentDetail::noList);
    const auto code = std::to_string (status);
    if (status == 400 || status == 402 || status == 403)
    {
        // A list that is present but empty gives the fixed phrase; only an absent list lets the
        // body's text be used.
        if (list)
        {
            log ("Bad request details: " + boundedServerText (assistant::quotedList (*list)));
            return { Kind::generationFailed, list->empty() ? std::string ("Bad request") : list->front() };
        }
        if (text && ! text->empty())
            return { Kind::generationFailed, *text };
        return { Kind::generationFailed, "Bad request (HTTP " + code + ")" };
    }
    if (status == 401)
        return { Kind::invalidAPIKey };
    if (status == 429)
    {
        if (list)
            log ("Rate limit details: " + boundedServerText (assistant::quotedList (*list)));
        return { Kind::rateLimitExceeded };
    }
    // Here an empty list counts as none, and all its entries are joined, one to a line. Without a
    // list, a 500 with the body "overloaded" ends as "HTTP 500: overloaded".
    if (list && ! list->empty())
        return { Kind::generationFailed, boundedServerText (assistant::joinLines (*list, "\n")) };
    if (text && ! text->empty())
        return { Kind::generationFailed, "HTTP " + code + ": " + *text };
    return { Kind::generationFailed, "HTTP " + code };
}

// Accepts the standard alphabet with full padding and nothing else: no line breaks, blanks or
// missing "=". Strictness matters to extractAudio, which takes a successful decode as the sign
// that a key holds audio. "TWFu" gives the 3 bytes "Man", "TWE=" gives "Ma" and "TQ==" gives "M".
std::optional<std::string> ZorviGenerateAudioService::decodeStrictBase64 (std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const auto value = [] (char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::size_t padding = 0;
    if (! text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve (text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4)
    {
        std::uint32_t group = 0;
        const bool last = i + 4 == text.size();
        for (std::size_t j = 0; j < 4; ++j)
        {
            const auto c = text[i + j];
            int v = 0;
            if (c == '=')
            {
                // "=" is allowed only in the last group, and there only from position 4 - padding
                // on; with padding 1 that is index 3 alone.
                if (! last || j < 4 - padding)
                    return std::nullopt;
            }
            else if ((v = value (c)) < 0)
            {
                return std::nullopt;
            }
            // Each character adds 6 bits, 24 in all, and a "=" adds zeros. For "TWFu" the values
            // 19, 22, 5 and 46 make 0x4D616E.
            group = (group << 6) | (std::uint32_t) v;
        }
        out.push_back ((char) ((group >> 16) & 0xFF));
        // Padding shortens the last group alone: 2 leaves one byte, 1 leaves two, so the zero bits
        // are not output as data.
        if (! last || padding < 2)
            out.push_back ((char) ((group >> 8) & 0xFF));
        if (! last || padding < 1)
            out.push_back ((char) (group & 0xFF));
    }
    return out;
}

} // namespace korimbale
