// The view model as its request pipeline's surface: what a request reads of
// the composer, and what the views show of it as it runs.
#include "PromptViewModel.h"
#include "RequestPipelineRequest.h"

namespace korimbale
{
using assistant::AssistantTask;

std::string PromptViewModel::composerText() const
{
    return promptText.get();
}

// Setting the text here starts nothing; a request begins only through the pipeline's start or
// submit.
void PromptViewModel::setComposerText (std::string text)
{
    promptText = std::move (text);
}

std::string PromptViewModel::requestMode() const
{
    return mode.get();
}

std::string PromptViewModel::chosenProvider() const
{
    return currentProvider.get();
}

bool PromptViewModel::audioModeChosen() const
{
    return isAudioMode.get();
}

bool PromptViewModel::realtimeStreaming() const
{
    return isRealtimeStreaming.get();
}

std::optional<std::string> PromptViewModel::selectionLabelForMessage() const
{
    return composer.selectionLabelForMessage();
}

bool PromptViewModel::asksForAudioWithNoSelection (const std::string& words) const
{
    return shouldDefaultToAudioGenerationWhenNoSelection (words);
}

std::optional<std::string> PromptViewModel::defaultAudioProvider() const
{
    return resolveDefaultAudioProviderName();
}

// The prompt depends on the streaming flag as well as the context: buildAgentSystemPrompt reads
// isRealtimeStreaming at the moment of the call, so a change through showStreaming must come first
// to count.
std::string PromptViewModel::agentSystemPrompt (const MusicContext& context) const
{
    return buildAgentSystemPrompt (context);
}

// Hands out a reference to the published list, not a copy. A caller that wants to edit takes its
// own copy and gives it back through showConversation, as appendMessage does with the same
// property.
const std::vector<ConversationMessage>& PromptViewModel::conversation() const
{
    return conversationHistory.get();
}

// Replaces the whole list and does no sync with the active chat. Follow it with
// conversationChanged once the edit is complete.
void PromptViewModel::showConversation (std::vector<ConversationMessage> messages)
{
    conversationHistory = std::move (messages);
}

void PromptViewModel::conversationChanged()
{
    syncActiveChatStateFromPublished();
}

std::optional<std::string> PromptViewModel::activeTitle() const
{
    return threads.activeTitle();
}

void PromptViewModel::restoreActiveTitle (const std::string& title)
{
    threads.restoreActiveTitle (title);
}

void PromptViewModel::titleActiveFrom (const std::string& words)
{
    threads.titleActiveFrom (words);
}

// The id is written to the settings only when the thread list answers true, so a call it turns
// down costs no save.
void PromptViewModel::agentConversationContinues (const std::string& id)
{
    if (threads.setActiveAgentSessionId (id))
        saveChatSessionId (id);
}

// This flag decides whether sendPrompt starts or cancels, and whether changing tabs cancels first.
// Left true after a request ends, it would turn the next send into a stop.
void PromptViewModel::showProcessing (bool processing)
{
    isProcessing = processing;
}

void PromptViewModel::showError (std::optional<std::string> text)
{
    errorMessage = std::move (text);
}

void PromptViewModel::showResponse (const AIResponse& response)
{
    lastResponse = response;
}

void PromptViewModel::showSuggestions (std::vector<std::string> list)
{
    suggestions = std::move (list);
}

void PromptViewModel::showBuildingContext (bool building)
{
    isBuildingContext = building;
}

// Replaces both halves of the context; showSessionContext replaces the session half alone and
// leaves the music context as it was.
void PromptViewModel::showMusicContext (MusicContext music, SessionContext session)
{
    musicContext = std::move (music);
    currentContext = std::move (session);
}

std::optional<MusicContext> PromptViewModel::shownMusicContext() const
{
    return musicContext.get();
}

std::optional<SessionContext> PromptViewModel::shownSessionContext() const
{
    return currentContext.get();
}

void PromptViewModel::showSessionContext (SessionContext session)
{
    currentContext = std::move (session);
}

// Writes the provider property directly and turns audio mode on with it, whereas chooseProvider
// goes through setProvider.
void PromptViewModel::showAudioProvider (const std::string& name)
{
    currentProvider = name;
    isAudioMode = true;
}

void PromptViewModel::chooseProvider (const std::string& name)
{
    setProvider (name);
}

void PromptViewModel::chooseRequestMode (const std::string& word)
{
    mode = word;
}

void PromptViewModel::holdModeForSelection()
{
    holdModeForCurrentSelection();
}

// The label must be the same at start and completion: handleToolCallStep closes the newest open
// step with an equal label, and adds an already finished step if it finds none.
void PromptViewModel::showToolCallStep (const std::string& label, bool isComplete, bool success)
{
    handleToolCallStep (label, isComplete, success);
}

void PromptViewModel::leaveAutoMixMode()
{
    // Acts only while the mode is still auto-mix, so a mode chosen in the meantime is not
    // overwritten by the remembered one.
    if (mode.get() == "auto-mix")
        mode = composer.modeBeforeAutoMix();
}

void PromptViewModel::showStreaming (bool streaming)
{
    isRealtimeStreaming = streaming;
}

void PromptViewModel::stopRequest()
{
    cancelCurrentPrompt();
}

} // namespace korimbale
