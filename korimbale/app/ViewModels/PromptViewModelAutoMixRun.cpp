// The auto-mix run as the views command it (the run is the request
// pipeline's), and the agent and voice services' messages mirrored into the
// conversation.
#include "PromptViewModel.h"

#include "../Assistant/UnicodeText.h"
#include "../Utils/Log.h"

#include <algorithm>

namespace korimbale
{
using assistant::lowercased;

namespace
{
const TypeLog log ("PromptViewModel: ");

bool saysItListens (const std::string& text) { return lowercased (text).find ("listening") != std::string::npos; }
} // namespace

void PromptViewModel::startRealtimeStreaming() { pipeline->autoMix().start(); }

void PromptViewModel::stopRealtimeStreaming() { pipeline->autoMix().stop(); }

void PromptViewModel::configureZorviAutoMixAgentToolExecutor() { pipeline->autoMix().installAgentHooks(); }

//==============================================================================
/** What the two services publish becomes the conversation's; neither
    publishes today, so these are the rules a future sender meets. */
struct PromptViewModel::RealtimeBindingSteps
{
    /** A reply saying the mix is complete; its id is kept when it is a real one. */
    static bool noteMixingComplete (PromptViewModel& vm, const ConversationItemText& item, bool fromVoice)
    {
        const bool done = lowercased (item.text).find ("mixing complete") != std::string::npos;
        if (! done)
            return false;
        const juce::Uuid id (juce::String (item.id));
        // Only a real id: juce::Uuid reads any other text as some id of its own.
        if (! id.isNull() && id.toDashedString().equalsIgnoreCase (utf8 (item.id)))
        {
            vm.autoMixMessageId = id;
            if (fromVoice)
                log (juce::String::fromUTF8 ("\xF0\x9F\x93\x9D Tracked 'Mixing complete' message ID: ") + id.toDashedString());
        }
        return true;
    }

    static void placeAssistant (PromptViewModel& vm, const ConversationItemText& item, bool fromVoice)
    {
        if (fromVoice)
            log ("Received assistant message: " + utf8 (item.text) + " (id: " + utf8 (item.id) + ")");
        else
            log ("Received assistant message from Zorvi Auto Mix: " + utf8 (item.text).substring (0, 100) + "...");
        const bool done = noteMixingComplete (vm, item, fromVoice);
        // The voice service's replies carry their actions.
        if (fromVoice)
            vm.parseAndExecuteActions (item.text).start();
        auto history = vm.conversationHistory.get();
        auto message = ConversationMessage::make (MessageRole::assistant, ConversationTextRules::filterResponseForDisplay (item.text));
        message.isMixingComplete = done;
        message.isListeningMessage = saysItListens (item.text);
        if (vm.trackedRealtimeItemIds.insert (item.id).second)
        {
            if (fromVoice)
                log ("Adding assistant message to conversation (total: " + juce::String ((int) history.size() + 1) + ")");
            history.push_back (std::move (message));
        }
        else
        {
            if (fromVoice)
                log ("Updating existing assistant message: " + utf8 (item.id));
            const auto last = std::find_if (history.rbegin(), history.rend(), [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; });
            if (last == history.rend() || (fromVoice && last->content == message.content))
                return;
            message.timestamp = last->timestamp;
            *last = std::move (message);
            if (fromVoice)
                log ("Updated assistant message at index " + juce::String ((int) (history.rend() - last) - 1));
        }
        vm.conversationHistory = std::move (history);
        vm.syncActiveChatStateFromPublished();
    }

    static void placeUser (PromptViewModel& vm, const ConversationItemText& item, bool fromVoice)
    {
        log ((fromVoice ? "Received user message: " : "Received user message from Zorvi Auto Mix: ") + utf8 (item.text) + " (id: " + utf8 (item.id) + ")");
        if (! vm.trackedRealtimeItemIds.insert (item.id).second)
        {
            if (fromVoice)
                log ("Skipping duplicate user message: " + utf8 (item.id));
            return;
        }
        auto history = vm.conversationHistory.get();
        if (fromVoice && ! history.empty() && history.back().role == MessageRole::user && history.back().content == item.text)
        {
            log ("Skipping duplicate content user message");
            return;
        }
        if (fromVoice)
            log ("Adding user message to conversation (total: " + juce::String ((int) history.size() + 1) + ")");
        history.push_back (ConversationMessage::make (MessageRole::user, item.text));
        vm.conversationHistory = std::move (history);
        vm.syncActiveChatStateFromPublished();
    }

    static void extendReply (PromptViewModel& vm, const ConversationItemText& item)
    {
        auto history = vm.conversationHistory.get();
        if (! history.empty() && history.back().role == MessageRole::assistant)
        {
            // A fragment grows the reply it belongs to: the same message (its
            // id, time and tool-call steps stay), so the panel keeps its row
            // and the steps already shown under it.
            auto& extended = history.back();
            extended.content += item.text;
            extended.isListeningMessage = saysItListens (extended.content);
        }
        else
        {
            auto m = ConversationMessage::make (MessageRole::assistant, item.text);
            m.isListeningMessage = saysItListens (item.text);
            history.push_back (std::move (m));
        }
        vm.conversationHistory = std::move (history);
        vm.syncActiveChatStateFromPublished();
    }

    template <typename Source>
    static void bind (PromptViewModel& vm, Source& source, bool fromVoice)
    {
        auto* self = &vm;
        vm.realtimeCancellables += source.errorMessage.onChange ([self] (const std::optional<std::string>& e) {
            if (e)
                self->errorMessage = *e;
        });
        vm.realtimeCancellables += source.newUserMessage.onChange ([self, fromVoice] (const std::optional<ConversationItemText>& m) {
            if (m)
                placeUser (*self, *m, fromVoice);
        });
        vm.realtimeCancellables += source.newAssistantMessage.onChange ([self, fromVoice] (const std::optional<ConversationItemText>& m) {
            if (m)
                placeAssistant (*self, *m, fromVoice);
        });
        vm.realtimeCancellables += source.updatedAssistantMessage.onChange ([self] (const std::optional<ConversationItemText>& m) {
            if (m)
                extendReply (*self, *m);
        });
    }
};

void PromptViewModel::setupRealtimeBindings()
{
    RealtimeBindingSteps::bind (*this, *autoMixService, false);
    RealtimeBindingSteps::bind (*this, *realtimeService, true);
    // Each context the conversation builds reaches the voice service.
    realtimeCancellables += musicContext.onChange ([this] (const std::optional<MusicContext>& c) {
        if (c)
            realtimeService->setMusicContext (c);
    });
}

} // namespace korimbale
