#pragma once

#include "../Utils/Reactive/Published.h"
#include "MusicContext.h"

#include <optional>
#include <string>

namespace korimbale
{

/** One published message of a conversation item of a voice or agent
    service: its id and its text (or the piece of text that extends it). */
struct ConversationItemText
{
    std::string id;
    std::string text;
    bool operator== (const ConversationItemText&) const = default;
};

/** The assistant's realtime voice service. Nothing in the program starts
    it: it opens no device and no connection, and its published state keeps
    the values it was made with. The conversation hands it each music
    context it builds and listens to its messages, which stay absent. */
class RealtimeAudioService
{
public:
    RealtimeAudioService() = default;
    RealtimeAudioService (const RealtimeAudioService&) = delete;
    RealtimeAudioService& operator= (const RealtimeAudioService&) = delete;

    Published<bool> isConnected { false };
    Published<bool> isStreaming { false };
    Published<std::string> connectionStatus { "Disconnected" };
    Published<std::optional<std::string>> errorMessage;
    Published<std::optional<ConversationItemText>> newUserMessage;
    Published<std::optional<ConversationItemText>> newAssistantMessage;
    /** The text of a piece of a reply that grows. */
    Published<std::optional<ConversationItemText>> updatedAssistantMessage;

    /** Keeps the context (none clears it) and logs how much plug-in
        information it carries. */
    void setMusicContext (std::optional<MusicContext> context);
    const std::optional<MusicContext>& currentMusicContext() const noexcept { return musicContext; }

private:
    std::optional<MusicContext> musicContext;
};

} // namespace korimbale
