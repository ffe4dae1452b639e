#pragma once

#include <atomic>
#include <cstddef>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korimbale
{

/** Lets whoever started a request stop it from another thread. */
class CancellationToken
{
public:
    void cancel() noexcept { flag.store (true); }
    bool isCancelled() const noexcept { return flag.load(); }

private:
    std::atomic<bool> flag { false };
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest
{
    /** What one request may take in, by its kind: a provider's JSON answer,
        generated audio held in memory, a download streamed to a file. */
    static constexpr std::size_t maximumJsonBytes = std::size_t (8) << 20;
    static constexpr std::size_t maximumAudioBytes = std::size_t (64) << 20;
    static constexpr std::size_t maximumDownloadBytes = std::size_t (2) << 30;

    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    std::chrono::milliseconds timeout { 60000 };
    std::shared_ptr<const CancellationToken> cancellation;
    /** The most the answer's body may hold: a larger announced size is
        refused before any byte is read, and the transfer is stopped as soon
        as more arrives. */
    std::size_t maximumBodyBytes = maximumJsonBytes;
    /** When not empty, the body is streamed into this new file (never over
        one that exists, never through a link) instead of `body`; the file
        holds exactly the announced size or is removed. */
    std::string bodyFile;
};

struct HttpResponse
{
    int status = 0;
    HttpHeaders headers;
    std::string body;

    /** The first header of that name, compared without capitals. */
    const std::string* header (std::string_view name) const;
};

/** Why no response came. The description never holds the URL, a header or
    the body, so it may be shown and logged. */
struct HttpFailure
{
    enum class Kind
    {
        invalidURL,
        timedOut,
        cancelled,
        /** The answer was larger than the request's limit, or not as long as announced. */
        tooLarge,
        /** Nothing accepted the connection (refused, or no route to the host). */
        couldNotConnect,
        /** The host's name has no address. */
        hostNotFound,
        transport
    };
    Kind kind = Kind::transport;
    std::string description;
};

using HttpResult = std::variant<HttpResponse, HttpFailure>;

/** One request, one answer, no retry; blocks the calling thread, so it is
    called off the message thread. */
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual HttpResult send (const HttpRequest& request) = 0;
};

/** The HTTP client of the process, through libcurl. */
class CurlHttpClient final : public HttpClient
{
public:
    /** Peers are verified against the system's certificate authorities, or,
        for tests only, against those in `authorityFile` instead. */
    explicit CurlHttpClient (std::string authorityFile = {}) : authorityFile (std::move (authorityFile)) {}

    HttpResult send (const HttpRequest& request) override;

    static std::shared_ptr<HttpClient> shared();

private:
    std::string authorityFile;
};

/** The text with every byte other than letters, digits and "-._~"
    percent-encoded, for a query value or a path segment. */
std::string percentEncode (std::string_view text);

} // namespace korimbale
