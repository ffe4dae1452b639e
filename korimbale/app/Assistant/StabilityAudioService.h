#pragma once

#include "AudioProvider.h"

#include "ProviderEndpoint.h"

#include <chrono>
#include <functional>

namespace korimbale
{

/** The public text-to-audio provider: one multipart form per generation
    with the person's key as its bearer; the answer is the audio file. */
class StabilityAudioService final : public AudioProvider
{
public:
    static constexpr const char* path = "/v2beta/audio/stable-audio-2/text-to-audio";
    /** The most characters of the request's own words. */
    static constexpr std::size_t maximumPromptCharacters = 500;
    /** The most characters of a whole prompt, the words and the program's context after them. */
    static constexpr std::size_t maximumSentPromptCharacters = 10000;

    StabilityAudioService (std::function<std::string()> configuredKey, EndpointAddress endpointURL, std::shared_ptr<HttpClient> http,
                           std::chrono::milliseconds timeout = std::chrono::seconds (60));

    std::string name() const override { return "Stability AI"; }
    /** A key of the vendor's form now: "sk-" or "STABILITY" at its start. */
    bool isAvailable() const override;
    std::optional<std::size_t> promptCharacterBound() const override { return maximumSentPromptCharacters; }
    AudioResult generateAudio (const std::string& prompt,
                               std::optional<int> duration,
                               std::optional<std::int64_t> seed = {},
                               std::optional<std::string> outputFormat = {},
                               std::shared_ptr<const CancellationToken> cancellation = {},
                               const std::optional<std::string>& requestWords = {}) override;

    /** The form's parts in order, each "--boundary", its disposition, a
        blank line and its value; then the closing boundary. */
    static std::string multipartBody (const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& parts);
    static AudioGenerationError errorForStatus (int status, const std::string& body);

private:
    ProviderEndpoint endpoint;
};

} // namespace korimbale
