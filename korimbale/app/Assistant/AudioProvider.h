#pragma once

#include "../Platform/HttpClient.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace korimbale
{

/** Audio a provider fetched into a file rather than into memory. The file
    goes again with its last holder unless it was taken into place: a flow
    that ends early leaves nothing behind. */
class FetchedAudioFile
{
public:
    explicit FetchedAudioFile (juce::File f) : where (std::move (f)) {}
    ~FetchedAudioFile()
    {
        if (! taken)
            where.deleteFile();
    }
    FetchedAudioFile (const FetchedAudioFile&) = delete;
    FetchedAudioFile& operator= (const FetchedAudioFile&) = delete;

    const juce::File& file() const noexcept { return where; }
    /** The file is its taker's now. */
    void take() noexcept { taken = true; }

private:
    juce::File where;
    bool taken = false;
};

/** The outcome of one audio generation. */
struct AudioGenerationResult
{
    /** The audio itself, or empty when it is in `audioFile`. */
    std::string audioData;
    std::shared_ptr<FetchedAudioFile> audioFile;
    /** Also the file extension, such as "mp3". */
    std::string format;
    std::string prompt;
    std::optional<std::int64_t> seed;
    double duration = 0.0;
    double generationTime = 0.0;
    std::string provider;
};

/** The failures of audio providers, with the text the person sees. */
class AudioGenerationError
{
public:
    enum class Kind
    {
        providerUnavailable,
        invalidPrompt,
        networkError,
        generationFailed,
        rateLimitExceeded,
        invalidAPIKey
    };

    AudioGenerationError (Kind k, std::string text = {}) : errorKind (k),
                                                           detail (std::move (text)) {}
    Kind kind() const noexcept { return errorKind; }
    std::string description() const;
    /** The case's own text, without the prefix its description puts first. */
    const std::string& message() const noexcept { return detail; }
    bool operator== (const AudioGenerationError&) const = default;

private:
    Kind errorKind;
    std::string detail;
};

using AudioResult = std::variant<AudioGenerationResult, AudioGenerationError>;

/** An audio-generation provider; each call blocks until it is answered, so
    it is made off the message thread. */
class AudioProvider
{
public:
    virtual ~AudioProvider() = default;

    virtual std::string name() const = 0;
    virtual bool isAvailable() const = 0;
    /** The most user-perceived characters a whole prompt may have, the
        request's words and the program's context together; none when the
        provider sets no such bound. The flows cut their own context to fit
        it, never the request's words. */
    virtual std::optional<std::size_t> promptCharacterBound() const { return std::nullopt; }
    /** Duration in whole seconds; providers without use for the seed or the
        format ignore them. `requestWords` are the words of the request the
        prompt was made from (what a person typed): the rest of the prompt is
        the program's own context (key, tempo, tracks, length), and a limit a
        provider sets on prompts is a limit on those words. None: the whole
        prompt is the request's. */
    virtual AudioResult generateAudio (const std::string& prompt,
                                       std::optional<int> duration,
                                       std::optional<std::int64_t> seed = {},
                                       std::optional<std::string> outputFormat = {},
                                       std::shared_ptr<const CancellationToken> cancellation = {},
                                       const std::optional<std::string>& requestWords = {}) = 0;
};

} // namespace korimbale
