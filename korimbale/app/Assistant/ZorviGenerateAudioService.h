#pragma once

#include "AudioProvider.h"

#include "ProviderEndpoint.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace korimbale
{

/** The backend's music generation, with the signed-in user's access token:
    a prompt, or a composition plan for one instrument or for lyric lines.
    The answer is the audio itself, base64 audio in JSON, or an address the
    audio is downloaded from. */
class ZorviGenerateAudioService final : public AudioProvider
{
public:
    static constexpr const char* path = "/generate/audio";

    /** The signed-in user's access token, asked afresh for every request;
        none while nobody is signed in. */
    using AccessToken = std::function<std::optional<std::string>()>;

    /** `generateURL` is the backend's base URL + "/korimbale" + `path`. The
        token goes only to an https address (plain http only on this machine).
        Audio the answer only names an address for is fetched into
        `downloadFolder` (made when it is not there: it is the program's to
        name), under a name of the service's own. */
    ZorviGenerateAudioService (EndpointAddress generateURL, AccessToken accessToken, std::shared_ptr<HttpClient> http,
                               std::chrono::milliseconds timeout = std::chrono::seconds (60),
                               juce::File downloadFolder = juce::File::getSpecialLocation (juce::File::tempDirectory));

    std::string name() const override { return "ZorviGenerate"; }
    /** Signed in, with a token, now. */
    bool isAvailable() const override;
    /** The seed and the format are not the backend's to take. */
    AudioResult generateAudio (const std::string& prompt,
                               std::optional<int> duration,
                               std::optional<std::int64_t> seed = {},
                               std::optional<std::string> outputFormat = {},
                               std::shared_ptr<const CancellationToken> cancellation = {},
                               const std::optional<std::string>& requestWords = {}) override;
    AudioResult generateSoloInstrument (const std::string& prompt,
                                        const std::vector<std::string>& positiveStyles,
                                        const std::vector<std::string>& negativeStyles,
                                        int duration,
                                        std::shared_ptr<const CancellationToken> cancellation = {});
    AudioResult generateMusicWithLyrics (const std::string& prompt,
                                         const std::vector<std::string>& lyrics,
                                         int duration,
                                         std::shared_ptr<const CancellationToken> cancellation = {});

    /** Audio found in a 200 answer: its bytes and format word. */
    struct ParsedAudio
    {
        std::string bytes;
        std::string format;
    };
    /** The address an answer names for its audio, when it names one. */
    struct AudioAddress
    {
        std::string url;
        std::string format;
    };
    using ParsedReply = std::variant<ParsedAudio, AudioAddress, AudioGenerationError>;
    /** A 200 answer read: audio by its content type; else a JSON object (or
        its "data" object) holding base64 audio under one of the known keys or
        an address to fetch it from. */
    static ParsedReply parseAudioResponse (const HttpResponse& response);
    static AudioGenerationError errorForStatus (int status, const std::string& body);

    /** The standard base64 alphabet with its padding, nothing else; none
        for any other text. */
    static std::optional<std::string> decodeStrictBase64 (std::string_view text);

private:
    struct Request
    {
        std::string body;
        bool withPlan = false;
        const char* statusLabel = "ZorviGenerate HTTP Status: ";
        bool logReply = true;
    };
    AudioResult send (const std::string& recordedPrompt, std::int64_t lengthMs, const Request& request,
                      const std::shared_ptr<const CancellationToken>& cancellation);
    /** The audio behind an address of the answer, through the checked
        download: in a file of `downloadFolder`, with its format word. */
    struct FetchedAudio
    {
        std::shared_ptr<FetchedAudioFile> file;
        std::string format;
    };
    std::variant<FetchedAudio, AudioGenerationError> download (const AudioAddress& address,
                                                               const std::shared_ptr<const CancellationToken>& cancellation) const;
    std::optional<AudioGenerationError> preamble (const std::string& prompt) const;

    EndpointAddress generateURL;
    AccessToken accessToken;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds timeout;
    juce::File downloadFolder;
};

} // namespace korimbale
