/*
 * Declares an audio provider that offers plain prompts through the AudioProvider interface and
 * adds two richer requests of its own, for a solo instrument and for lyrics. Those two are not
 * overrides, so a caller needs this type, not the base, to reach them. All three funnel into the
 * private compose, and the endpoint is the only state they share.
 */
#pragma once

#include "AudioProvider.h"

#include "ProviderEndpoint.h"

#include <chrono>
#include <functional>
#include <vector>

namespace korimbale
{

/** The music-compose provider: a prompt, or a composition plan for one
    instrument or for lyric lines; the key only in its header. */
class ElevenLabsAudioService final : public AudioProvider
{
public:
    static constexpr const char* path = "/v1/music/compose";
    // isAvailable treats this value like an empty key, so a configuration that still holds it
    // sends no request.
    static constexpr const char* placeholderKey = "YOUR_ELEVENLABS_API_KEY_HERE";

    // The key is passed as a function, not a string, so a key changed later is picked up without
    // building the service again. The timeout applies to each request.
    ElevenLabsAudioService (std::function<std::string()> configuredKey,
                            EndpointAddress endpointURL,
                            std::shared_ptr<HttpClient> http,
                            std::chrono::milliseconds timeout = std::chrono::seconds (60));

    std::string name() const override { return "ElevenLabs"; }
    bool isAvailable() const override;
    AudioResult generateAudio (const std::string& prompt,
                               std::optional<int> duration,
                               std::optional<std::int64_t> seed = {},
                               std::optional<std::string> outputFormat = {},
                               std::shared_ptr<const CancellationToken> cancellation = {},
                               const std::optional<std::string>& requestWords = {}) override;
    // Only the styles and the duration shape the music; the prompt is checked for being non-blank
    // and recorded.
    AudioResult generateSoloInstrument (const std::string& prompt,
                                        const std::vector<std::string>& positiveStyles,
                                        const std::vector<std::string>& negativeStyles,
                                        int duration,
                                        std::shared_ptr<const CancellationToken> cancellation = {});
    AudioResult generateMusicWithLyrics (const std::string& prompt,
                                         const std::vector<std::string>& lyrics,
                                         int duration,
                                         std::shared_ptr<const CancellationToken> cancellation = {});

    /** Seconds to milliseconds, within 3000 and 120000. */
    static std::int64_t clampedLengthMs (std::int64_t seconds);

private:
    // The body must already be complete JSON, and lengthMs must be the same clamped value that was
    // written into it, because the result's duration is derived from it.
    AudioResult compose (const std::string& prompt,
                         const std::string& recordedPrompt,
                         std::int64_t lengthMs,
                         const std::string& body,
                         bool withPlan,
                         bool logStatus,
                         std::shared_ptr<const CancellationToken> cancellation);

    ProviderEndpoint endpoint;
};

} // namespace korimbale
