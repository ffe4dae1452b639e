#pragma once

#include "../../Utils/UserSocketServer.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace korimbale::platform
{

/** One Korimbale per user: the first instance listens on a local socket in
    the user's runtime folder (see UserSocketServer::findRuntimeFolder; the socket 0600,
    the peer's user checked); a later one hands its files to it and ends.
    Files arrive on the message thread, in the order given. Each connection
    has one deadline for its whole request, and several are served at once. */
class SingleInstance
{
public:
    enum class HandOff
    {
        /** Nothing listens: this is the first instance. */
        noInstance,
        taken,
        /** The running instance would not take the request. */
        refused,
        /** Something listens but gave no answer in time: this start opens the files itself. */
        unanswered,
        /** The request is larger than one may be: it was not sent. */
        tooLarge
    };

    /** The most one request may hold; a larger one is refused whole, never cut. */
    static constexpr std::size_t maximumRequestBytes = 256 * 1024;
    /** How long a connection may take to send its whole request. */
    static constexpr std::chrono::milliseconds requestDeadline { 2000 };
    /** How long a second start waits for the answer. */
    static constexpr std::chrono::milliseconds answerDeadline { 5000 };

    /** Sends the files (absolute paths) and links to a running instance. */
    static HandOff handOff (const juce::StringArray& files);

    /** The files of one request: one absolute path (or one of the
        application's own "korimbale://" links) a line, each line
        well-formed UTF-8 without control characters; none when any line
        is not, so a malformed request opens nothing at all. */
    static std::optional<juce::StringArray> parseRequest (std::string_view bytes);

    /** Listens for files handed over by later instances. */
    explicit SingleInstance (std::function<void (const juce::StringArray&)> onFiles);
    ~SingleInstance();

    bool isListening() const noexcept { return server.isListening(); }

    static juce::File socketFile();

private:
    void take (int connection);

    std::function<void (const juce::StringArray&)> onFiles;
    UserSocketServer server;
};

} // namespace korimbale::platform
