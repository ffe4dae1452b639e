#pragma once

#include "../../../Layout/Assistant/AssistantPanelRules.h"
#include "../../Utils/InstantHelp.h"
#include "../MessageText.h"
#include "../PanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace korimbale
{

/** The selection the next request is about, as the chip shows it. */
struct SelectionChipValue
{
    std::string mode;
    std::vector<std::int64_t> trackIndices;
    std::int64_t startBar = 1, endBar = 1;
    bool hasRange = false;
    bool operator== (const SelectionChipValue&) const = default;
};

/** The composer's chip: mode, tracks and bars, with a clear button.
    Ids: `<prefix>.selection`, `<prefix>.selection.clear`. */
class SelectionContextChip final : public juce::Component
{
public:
    SelectionContextChip (juce::String idPrefix, std::function<void()> onDismiss);
    void setSelection (const SelectionChipValue& value);
    const SelectionChipValue& selection() const noexcept { return value; }
    juce::String labelText() const;
    int idealWidth() const;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class ClearButton;
    SelectionChipValue value;
    std::unique_ptr<ClearButton> clear;
    InstantHelp help { *this, "Current selection context" };
    std::unique_ptr<InstantHelp> clearHelp;
};

/** The round headphones button that selects the auto-mix mode and starts
    or stops a run; its colour tells the mode, a run and the sign-in. */
class StreamingModeButton final : public juce::Button
{
public:
    StreamingModeButton();
    void setState (std::string mode, bool isRealtimeStreaming, bool isAuthenticated, bool isProcessing, bool runAvailable);
    /** The tooltip: where the build has no account service, that it needs one. */
    void setHasAccountService (bool has);
    const juce::String& helpText() const noexcept { return help.getText(); }
    AssistantPanelRules::Tint tint() const;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    std::function<void (std::string)> setMode;
    std::function<void()> onToggleStreaming;

private:
    void clicked() override;
    std::string mode;
    bool streaming = false, authenticated = false;
    InstantHelp help { *this, "Auto-mix" };
};

/** The composer's text field: its keys go to the panel first, and a paste
    from its menu appends the clipboard's plain text at the end. */
class ComposerField final : public juce::TextEditor
{
public:
    ComposerField();
    /** Answers true when it handled the key. */
    std::function<bool (const juce::KeyPress&)> interceptKey;
    std::function<void (bool focused)> onFocusChange;
    bool keyPressed (const juce::KeyPress&) override;
    void performPopupMenuAction (int menuItemID) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    /** Appends the clipboard's plain text, when it holds some, at the end. */
    void appendClipboard();
};

/** The provider the next request goes to, and the menu to choose another:
    the providers that can answer, those without a key shown but not
    choosable, and a last row to the keys and hosts in Settings. Id:
    `<prefix>.provider` (its text the face, its value the chosen key). */
class ProviderPicker final : public juce::Button
{
public:
    explicit ProviderPicker (juce::String id);
    void setState (std::vector<AssistantPanelRules::ProviderPickerEntry> entries, std::string currentKey, std::string currentName = {});
    juce::String faceText() const;
    int idealWidth() const;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** Read when the menu opens, so it lists what can answer at that moment. */
    std::function<std::vector<AssistantPanelRules::ProviderPickerEntry>()> currentEntries;
    std::function<void (const std::string& key)> onChoose;
    std::function<void()> onOpenSettings;

private:
    void clicked() override;
    std::vector<AssistantPanelRules::ProviderPickerEntry> entries;
    std::string current, currentName;
    InstantHelp help { *this, "Provider" };
};

/** What a composer shows and does. */
struct ComposerState
{
    std::string text;
    bool isProcessing = false;
    std::string mode = "chat";
    bool isRealtimeStreaming = false;
    bool isAuthenticated = false;
    bool runAvailable = false;
    bool hasAccountService = true;
    std::optional<SelectionChipValue> selection;
    std::vector<AssistantPanelRules::ProviderPickerEntry> providers;
    std::string currentProvider;
    std::string currentProviderName;
};

/** The box where a request is written: the field with its placeholder
    "Ask anything...", and under it the selection chip, the auto-mix mode
    button and the round send/stop button, with the provider picker before
    them. Ids: `<prefix>.field`, `<prefix>.placeholder`, `<prefix>.send`,
    `<prefix>.autoMix`, `<prefix>.provider`. */
class PromptComposer final : public juce::Component
{
public:
    static constexpr int height = 110;

    struct Actions
    {
        std::function<void (std::string)> setText;
        std::function<void (std::string)> setMode;
        std::function<void()> onSubmit, onStop, onToggleStreaming, onClearSelection;
        std::function<bool (const juce::KeyPress&)> interceptKey;
        std::function<void (bool)> onFocusChange;
        std::function<std::vector<AssistantPanelRules::ProviderPickerEntry>()> currentProviders;
        std::function<void (const std::string&)> onChooseProvider;
        std::function<void()> onOpenProviderSettings;
    };

    PromptComposer (juce::String idPrefix, Actions actions);
    ~PromptComposer() override;

    void setState (const ComposerState& state);
    ComposerField& field() noexcept { return textField; }
    juce::Button& sendButton() noexcept;
    StreamingModeButton& autoMixButton() noexcept { return streamingButton; }
    ProviderPicker& providerPicker() noexcept { return picker; }
    bool showsPlaceholder() const { return placeholder.isVisible(); }
    SelectionContextChip* chip() noexcept { return selectionChip.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class SendButton;
    juce::String prefix;
    Actions actions;
    ComposerState state;
    /** The text last told to or by the owner: a field holding another has an edit whose notice is still on its way. */
    std::string reportedText;
    ComposerField textField;
    juce::Label placeholder;
    std::unique_ptr<SelectionContextChip> selectionChip;
    StreamingModeButton streamingButton;
    ProviderPicker picker;
    std::unique_ptr<SendButton> send;
};

/** "Suggestions" over a two-column grid of suggestion chips. Ids:
    `assistant.suggestion.<n>`. */
class SuggestionsSection final : public juce::Component
{
public:
    explicit SuggestionsSection (std::function<void (const std::string&)> onSelectSuggestion);
    void setSuggestions (const std::vector<std::string>& suggestions);
    const std::vector<std::string>& suggestions() const noexcept { return texts; }
    int heightForWidth (int width) const;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::function<void (const std::string&)> onSelect;
    std::vector<std::string> texts;
    std::vector<std::unique_ptr<SuggestionButton>> buttons;
};

/** The sign-in gate: the composer's box, inactive, with "Sign in to
    continue..." and a "Sign In" button that opens the account settings.
    Ids: `assistant.signInGate`, `assistant.signIn`. */
class LoginRequiredView final : public juce::Component
{
public:
    static constexpr int height = 110;
    explicit LoginRequiredView (std::function<void()> openAccountSettings);
    ~LoginRequiredView() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::Button& signInButton() noexcept;

private:
    class SignInButton;
    std::unique_ptr<SignInButton> button;
};

} // namespace korimbale
