#pragma once

#include "../UserSocketServer.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace korimbale::platform
{

/** One Korimbale per user: the first instance listens on a local socket in
    the user's runtime folder ($XDG_RUNTIME_DIR, mode 0700; the socket 0600,
    the peer's user checked); a later one hands its files to it and ends.
    Files arrive on the message thread, in the order given. */
class SingleInstance
{
public:
    /** Sends the files to a running instance; true when one took them. */
    static bool handOff (const juce::StringArray& files);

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
