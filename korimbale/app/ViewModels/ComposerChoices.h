#pragma once
// What the assistant's composer offers and has chosen, owned by its view
// model: the words being written, the request mode, the providers and the
// one chosen, the selection chip and the suggestions, and the rules by which
// the arrangement's selection sets the mode (and holds it), the chip and the
// suggestions.
#include "../Utils/Reactive/Published.h"
#include "ConversationTextRules.h"
#include "SelectionContextManager.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{
class AIService;
class Analytics;
class EditViewModel;
class EnvUserDefaults;

class ComposerChoices
{
public:
    using SelectionContextDisplay = ConversationTextRules::SelectionContextDisplay;
    using SuggestionsContext = ConversationTextRules::SuggestionsContext;

    explicit ComposerChoices (Signal<>& changed);

    /** The composer's words, what a request sends unless it is given its own. */
    Published<std::string> promptText;
    /** "chat", "midi" or "audio", in any letter case (a selection writes
        "Audio" and "MIDI"). */
    Published<std::string> mode;
    Published<bool> isAudioMode;
    Published<std::string> currentProvider;
    Published<std::vector<std::string>> availableProviders;
    Published<std::vector<std::string>> availableAudioProviders;
    Published<std::optional<SelectionContextDisplay>> selectionContextDisplay;
    Published<std::vector<std::string>> suggestions;

    //==============================================================================
    // Providers

    /** The service's lists and the provider that answers: the person's
        choice, else the default or the one keyed provider (AIService). */
    void loadProviders (const AIService& service);
    /** The lists read again, and the provider that answers now (the
        person's choice stays). */
    void refreshProviders (const AIService& service);
    /** An audio provider selects audio mode; a language-model provider is
        made the service's primary one. What went wrong when it cannot be
        (the choice then stays as it was). */
    std::optional<std::string> setProvider (const std::string& name, AIService& service);

    /** What following the mode did to the provider choice. */
    struct ModeSelection
    {
        /** The backend agent was chosen: its preferred model may follow. */
        bool agentChosen = false;
        std::optional<std::string> error;
    };
    /** Audio mode takes an audio provider; the other modes take the agent
        when it is offered and no language-model provider was chosen. */
    ModeSelection applyModeSelection (AIService& service);
    /** "ai_mode_changed" for a mode other than the one before. */
    void noteModeChange (const std::string& now, Analytics& analytics);
    /** The mode in force before "auto-mix" was last chosen. */
    const std::string& modeBeforeAutoMix() const noexcept { return beforeAutoMix; }

    /** The chip's label a request's message keeps, in audio and MIDI mode. */
    std::optional<std::string> selectionLabelForMessage() const;

    //==============================================================================
    // The selection

    /** A time range of positive length is selected. */
    static bool hasActiveRange (const EditViewModel* edit);
    /** Whether a clip (of the selected tracks, when tracks are selected)
        reaches into the active time range by more than 0.1 ms at both ends. */
    static bool selectionRangeContainsClips (const EditViewModel& edit);
    /** The mode word a selection target asks for; none when the mode stays. */
    std::optional<std::string> modeForTarget (const SelectionContextManager::SelectionTarget& target, const EditViewModel& edit) const;
    /** The mode the selected tracks and range ask for; true when it assigned `mode`. */
    bool updateModeFromSelection (const EditViewModel* edit);
    /** The chip: the selected tracks and the bars of the range (or the cursor) in audio and MIDI mode only. */
    void updateChip (const EditViewModel* edit);
    /** What the suggestions are for: the first selected track. */
    static SuggestionsContext suggestionsContext (const EditViewModel* edit);
    void recomputeSuggestions (const EditViewModel* edit);

    /** The mode stays as it is while the selection stays as it is now: a run
        that aims the selection itself (a MIDI regeneration at its clip) keeps
        the mode it set; the person's next selection is read as usual. */
    void holdModeFor (const EditViewModel* edit);
    /** True while the hold applies; a selection that moved on ends it. */
    bool modeIsHeld (const EditViewModel* edit);

private:
    struct HeldSelection
    {
        bool active = false;
        float start = 0.0f, end = 0.0f;
        std::set<std::int64_t> tracks;
        bool operator== (const HeldSelection&) const = default;
    };
    static HeldSelection selectionOf (const EditViewModel& edit);

    std::string previousMode = "chat";
    std::optional<HeldSelection> modeHeldFor;
    std::string beforeAutoMix = "chat";
};
} // namespace korimbale
