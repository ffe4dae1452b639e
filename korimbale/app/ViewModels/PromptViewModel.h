#pragma once

#include "../Assistant/AIService.h"
#include "SelectionContextManager.h"
#include "TransportViewModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The view model behind the assistant pane of one session window: the
    request mode and the selection chip that follow what is selected in the
    arrangement, the provider lists and choice, the chat threads and the
    suggestions. The window creates it with nothing bound and binds the
    session's objects with `setDependencies` once it is shown, and again when
    the session changes (a new session name starts a new conversation).

    Everything runs on the message thread. */
class PromptViewModel
{
public:
    /** Makes the assistant service (its providers) each time the view model
        is re-bound. */
    using ServiceFactory = std::function<std::unique_ptr<AIService>()>;

    struct Services
    {
        Scheduler& scheduler = Scheduler::shared();
        Analytics& analytics = Analytics::shared();
        EnvUserDefaults& settings = EnvUserDefaults::shared();
        /** Empty: a service with no providers. */
        ServiceFactory makeService;
    };

    /** One entry of a chat. */
    struct ConversationMessage
    {
        enum class Role
        {
            user,
            assistant,
            system
        };
        juce::Uuid id;
        Role role = Role::user;
        std::string content;
        juce::Time timestamp;
        bool operator== (const ConversationMessage&) const = default;
    };

    /** One chat tab with its own history and suggestions. */
    struct ChatThread
    {
        juce::Uuid id;
        std::string title;
        juce::Time createdAt;
        std::string agentSessionId;
        std::vector<ConversationMessage> conversationHistory;
        std::vector<std::string> suggestions;
    };

    /** The selection chip of the composer: the selected tracks (ascending)
        and the bars of the time range, or of the cursor without one. */
    struct SelectionContextDisplay
    {
        std::string mode;
        std::vector<std::int64_t> trackIndices;
        std::int64_t startBar = 1, endBar = 1;
        bool hasRange = false;
        bool operator== (const SelectionContextDisplay&) const = default;
    };

    /** What the suggestions are for: the first selected track. */
    struct SuggestionsContext
    {
        enum class Kind
        {
            none,
            audioTrack,
            midiTrack
        };
        Kind kind = Kind::none;
        std::int64_t trackIndex = -1;
        std::string trackName;
        bool hasClips = false;
    };

    PromptViewModel (EditViewModel* editViewModel = nullptr, TransportViewModel* transportViewModel = nullptr,
                     std::optional<std::string> sessionName = std::nullopt, ZorviEngineManager* engineManager = nullptr);
    PromptViewModel (Services services, EditViewModel* editViewModel, TransportViewModel* transportViewModel,
                     std::optional<std::string> sessionName, ZorviEngineManager* engineManager);
    ~PromptViewModel();

    PromptViewModel (const PromptViewModel&) = delete;
    PromptViewModel& operator= (const PromptViewModel&) = delete;

    Signal<> changed;
    Published<std::string> promptText { {}, changed };
    Published<bool> isProcessing { false, changed };
    Published<std::vector<ConversationMessage>> conversationHistory { {}, changed };
    Published<std::vector<std::string>> suggestions { {}, changed };
    Published<std::optional<std::string>> errorMessage { std::nullopt, changed };
    Published<std::vector<std::string>> availableProviders { {}, changed };
    Published<std::vector<std::string>> availableAudioProviders { {}, changed };
    Published<std::string> currentProvider { {}, changed };
    Published<bool> isAudioMode { false, changed };
    /** "chat", "midi" or "audio", in any letter case (a selection writes
        "Audio" and "MIDI"). */
    Published<std::string> mode { "chat", changed };
    Published<std::optional<SelectionContextDisplay>> selectionContextDisplay { std::nullopt, changed };
    Published<std::vector<ChatThread>> chatThreads { {}, changed };
    Published<juce::Uuid> activeChatId { juce::Uuid(), changed };

    /** Stores what the assistant works on and re-wires it: a new assistant
        service, the provider lists, the mode, the selection bindings (no
        edit view model: no chip) and the suggestions. A session name other
        than the one bound before (binding the first is none) starts the
        conversation afresh. */
    void setDependencies (ZorviEngineManager* engineManager, EditViewModel* editViewModel, TransportViewModel* transportViewModel,
                          std::optional<std::string> sessionName, SelectionContextManager* selectionManager);

    /** Follows the window's selection target, each value on a later turn of
        the queue; binding the manager already bound does nothing. */
    void bindSelectionContextManager (SelectionContextManager& manager);
    void handleSelectionTarget (const SelectionContextManager::SelectionTarget& target);
    /** Follows the edit view model's time range, selected tracks and tempo. */
    void bindEditSelection (EditViewModel& editViewModel);
    /** True when it assigned `mode`. */
    bool updateModeFromSelection();
    void updateSelectionContextDisplay();

    /** An audio provider selects audio mode; a language-model provider is
        made the service's primary one ("Failed to set provider: ..." when it
        cannot be). */
    void setProvider (const std::string& name);

    SuggestionsContext currentSuggestionsContext() const;
    static std::vector<std::string> computeSuggestions (const SuggestionsContext& context);
    /** Whether a clip (of the selected tracks, when tracks are selected)
        reaches into the active time range by more than 0.1 ms at both ends. */
    static bool selectionRangeContainsClips (const EditViewModel& editViewModel);

    AIService& service() noexcept { return *aiService; }
    EditViewModel* boundEditViewModel() const noexcept { return editViewModel.get(); }
    TransportViewModel* boundTransportViewModel() const noexcept { return transportViewModel; }
    const std::optional<std::string>& boundSessionName() const noexcept { return sessionName; }

private:
    void makeService();
    void loadAvailableProviders();
    void applyModeSelection();
    void modeChanged (const std::string& now);
    void setModeLater (std::string word);
    void recomputeSuggestions();
    void syncActiveChatStateFromPublished();
    void bootstrapInitialChatThreadIfNeeded();
    void resetChatState();
    bool hasActiveRange() const;

    Services services;
    std::unique_ptr<AIService> aiService;
    WeakRef<EditViewModel> editViewModel;
    TransportViewModel* transportViewModel = nullptr;
    ZorviEngineManager* engineManager = nullptr;
    std::optional<std::string> sessionName;
    SelectionContextManager* selectionManager = nullptr;
    Connection selectionManagerCancellable;
    ConnectionBag editSelectionCancellable;
    ConnectionBag cancellables;
    std::string previousMode = "chat";
    WeakSelf<PromptViewModel> weakSelf { *this };
};

} // namespace korimbale
