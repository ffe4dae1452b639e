#pragma once

#include "../../Layout/Assistant/AssistantPanelRules.h"
#include "../PianoRoll/MiniPianoRollView.h"
#include "PanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace korimbale
{

/** The process's MIDI drag files, in the "MIDI" folder of the program's root folder. */
AssistantPanelRules::MidiDragFiles& sharedMidiDragFiles();

/** A generated MIDI clip as a card like a clip of the arrangement (colour,
    name strip, notes), above "12 notes • 4.0s". When it appears it writes
    its message's drag file (once per message) and from then on drags out
    as that file, which the arrangement's lanes take. Ids: `<prefix>`,
    `<prefix>.summary`; the card's accessibility value is the file's path. */
class MidiPreviewView final : public juce::Component
{
public:
    static constexpr int previewWidth = 300, clipHeight = 60, headerHeight = 18, height = 80;

    MidiPreviewView (std::string messageId, std::vector<MidiNote> notes, double clipLength, std::optional<std::string> description,
                     std::optional<std::string> trackColour, juce::String idPrefix,
                     AssistantPanelRules::MidiDragFiles& files = sharedMidiDragFiles());

    const std::optional<juce::File>& dragFile() const noexcept { return tempFile; }
    juce::Colour clipColour() const noexcept { return colour; }
    juce::String summary() const;
    /** Writes (or finds) the message's drag file; done when the card appears. */
    void createTempFile();

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    std::string messageId;
    std::vector<MidiNote> notes;
    double clipLength;
    std::optional<std::string> description;
    juce::Colour colour;
    AssistantPanelRules::MidiDragFiles& files;
    std::optional<juce::File> tempFile;
    MiniPianoRollView roll;
    bool dragging = false;
};

/** "Select a plugin:" over a two-column grid of the offered plug-ins; once
    one is chosen every button is disabled and the chosen one is marked.
    Ids: `<prefix>.option.<n>`. */
class PluginSelectionButtons final : public juce::Component
{
public:
    PluginSelectionButtons (std::vector<PluginOption> options, std::optional<juce::Uuid> selectedOptionId,
                            std::function<void (const PluginOption&)> onPluginSelected, juce::String idPrefix);
    ~PluginSelectionButtons() override;

    void setSelected (std::optional<juce::Uuid> selectedOptionId);
    int heightForWidth (int width) const;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    class OptionButton;
    void select (const PluginOption& option);

    std::vector<PluginOption> options;
    std::optional<juce::Uuid> selected;
    std::function<void (const PluginOption&)> onPluginSelected;
    std::vector<std::unique_ptr<OptionButton>> buttons;
};

/** The list of what the assistant can do: one row per action family. */
class AvailableActionsPopover final : public juce::Component
{
public:
    static constexpr int width = 260, height = 220;
    AvailableActionsPopover();
    ~AvailableActionsPopover() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::StringArray rowLabels() const;

private:
    juce::Viewport viewport;
    juce::Component rows;
    juce::OwnedArray<juce::Label> labels;
};

} // namespace korimbale
