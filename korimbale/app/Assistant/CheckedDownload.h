#pragma once
// A file fetched from an address that came from outside (a server's answer,
// an agent's reply): the one routine behind every download of audio that
// enters the session, so the checks are made once, the same way everywhere.

#include "../Platform/HttpClient.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korimbale
{

/** The most a download of audio for the session may hold: 1 GiB. */
inline constexpr std::size_t maximumCheckedDownloadBytes = std::size_t (1) << 30;

struct CheckedDownload
{
    enum class Refusal
    {
        none,
        /** Neither https nor plain http to this machine. */
        address,
        /** A file of that name is at the destination already. */
        exists,
        /** The destination's folder is not there (none is made). */
        folder,
        /** No answer came (the transport's own description says why). */
        transfer,
        /** The server answered with another status than 200. */
        status,
        /** The answer is text, not audio; or it is empty; or longer or shorter than announced. */
        notAudio,
        /** The engine's reader does not open it as sound. */
        unreadable
    };
    Refusal refusal = Refusal::none;
    /** What the check found, for the log and the person; never the address. */
    std::string failure;
    int status = 0;
    std::string contentType;
    /** The file in place (only when nothing was refused). */
    std::optional<juce::File> file;

    explicit operator bool() const noexcept { return refusal == Refusal::none && file.has_value(); }
};

struct CheckedDownloadRequest
{
    std::string url;
    /** Must not exist: a file there is never replaced. Its folder must be
        there: a download makes no folder. */
    juce::File destination;
    std::size_t maximumBytes = maximumCheckedDownloadBytes;
    std::chrono::milliseconds timeout { 300000 };
    std::shared_ptr<const CancellationToken> cancellation;
    /** Why the downloaded file is no sound the session can play, by the
        engine's reader; none when it is (not set: not asked). */
    std::function<std::optional<std::string> (const juce::File&)> refusalOfAudio;
};

/** The answer's media type, lower-cased, without its parameters ("" without one). */
std::string contentTypeOf (const HttpResponse& response);
/** A page, JSON or XML: what a server sends instead of a file it does not have. */
bool isTextContentType (const std::string& mime);

/** Moves `from` to `to` unless something is at `to` already (a name that
    appeared meanwhile is never overwritten, as a rename would): 0, or the
    error number; `from` is gone only on success. */
int moveIntoPlaceWithoutReplacing (const juce::File& from, const juce::File& to);

/** GET without credentials: https only (plain http only to this machine),
    status 200, no text answer, the announced length and the received one
    equal and within the limit, streamed into a temporary file beside the
    destination, read by the engine's reader, then moved into place without
    replacing anything. A refusal leaves no file. Blocks: off the message thread. */
CheckedDownload checkedDownload (HttpClient& http, const CheckedDownloadRequest& request);

} // namespace korimbale
