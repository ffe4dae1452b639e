#pragma once

#include "AttachmentViews.h"
#include "AudioPlayerView.h"
#include "MessageText.h"
#include "ToolCallStepsView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** What a message row reads and writes of the conversation besides its
    message: the typewriter's two sets of message ids and the auto-mix
    comparison. */
struct MessageRowContext
{
    std::function<bool (const juce::Uuid& id)> hasAnimated;
    std::function<void (const juce::Uuid& id)> markAnimated;
    std::function<bool (const juce::Uuid& id)> hasFinished;
    std::function<void (const juce::Uuid& id)> markFinished;
    std::function<bool()> isAutoMixEnabled;
    std::function<void()> toggleAutoMix;
    std::function<void (const juce::Uuid& messageId, const PluginOption&)> onPluginSelected;
    std::function<void()> onTextUpdate;
    Scheduler* scheduler = &Scheduler::shared();
    Clock* clock = &Clock::shared();
    GeneratedAudioOutput* audioOutput = &GeneratedAudioOutput::shared();
    /** The engine's peak reader for a card of generated audio, asked when the card is made. */
    std::function<WaveformPeakReader()> waveformPeaks;
    AssistantPanelRules::MidiDragFiles* midiFiles = nullptr;
};

/** One row of the conversation: an assistant message as a column (generated
    audio, generated MIDI, the text, the ORIGINAL/MIXED switch, tool-call
    steps, plug-in choices; an error in a dark red box), or a user or system
    message as a right-aligned bubble with its selection label. Updated in
    place while its message keeps its id. Ids: `assistant.message.<n>` and
    `.text`, `.bubble`, `.label`, `.audio`, `.midi`, `.steps`, `.plugins`,
    `.switch` under it. */
class ConversationMessageView final : public juce::Component
{
public:
    ConversationMessageView (ConversationMessage message, int index, bool isLastMessage, MessageRowContext& context);
    ~ConversationMessageView() override;

    /** The row's message changed (same id), or it stopped or started being the last. */
    void update (const ConversationMessage& message, int index, bool isLastMessage);
    /** The typewriter finished elsewhere, or the auto-mix state changed. */
    void refreshSwitch();

    const ConversationMessage& message() const noexcept { return current; }
    bool isError() const noexcept { return error; }
    bool isShimmering() const;
    int heightForWidth (int width);
    /** Told when the row's height may have changed. */
    std::function<void()> onHeightChanged;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class MixSwitch;
    void rebuild();
    void layout (int width, bool apply, int& height);
    juce::String id (const juce::String& part) const;
    void heightChanged();

    ConversationMessage current;
    int index;
    bool last;
    bool error = false;
    MessageRowContext& context;
    std::unique_ptr<AudioPlayerView> audio;
    std::unique_ptr<MidiPreviewView> midi;
    std::unique_ptr<MessageTextView> streamingText;
    std::unique_ptr<StreamingCursorView> cursor;
    std::unique_ptr<TypewriterTextView> typewriter;
    std::unique_ptr<juce::Component> textRow;
    std::unique_ptr<Shimmer> shimmer;
    std::unique_ptr<MixSwitch> mixSwitch;
    std::unique_ptr<ToolCallStepsView> steps;
    std::unique_ptr<PluginSelectionButtons> plugins;
    std::unique_ptr<MessageTextView> bubbleText;
    std::unique_ptr<juce::Label> label;
    juce::Rectangle<int> bubbleBounds, errorBox;
};

} // namespace korimbale
