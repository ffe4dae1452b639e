#pragma once

#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

class DravoProcessor;

// The header's preset selector: "<", the current preset's name, "..." and ">".
// The menu lists the catalogue in three columns (synth, drums, sampler),
// grouped by instrument category; the arrows step through the same order.
class PresetBrowser : public juce::Component,
                      private juce::Timer
{
public:
    explicit PresetBrowser (DravoProcessor&);
    ~PresetBrowser() override;

    // The grouping rules, on any catalogue.
    static juce::String categoryOf (const Preset&);
    using Groups = std::map<juce::String, std::vector<int>>;
    struct EngineGroups
    {
        Groups synth, drums, sampler;
    };
    static EngineGroups group (const std::vector<Preset>&);
    static std::vector<int> displayOrder (const std::vector<Preset>&);
    static juce::String displayText (const std::vector<Preset>&, int index);
    static juce::PopupMenu buildMenu (const std::vector<Preset>&, int currentIndex);

    void updateDisplay();
    void showPresetMenu();
    std::vector<int> buildDisplayOrder() const;
    void loadPresetAtIndex (int index);
    void step (int direction);

    int getCurrentIndex() const noexcept { return currentIndex; }
    juce::String getDisplayedText() const { return nameLabel.getText(); }
    juce::Label& getNameLabel() noexcept { return nameLabel; }

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    DravoProcessor& processor;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton menuButton;
    juce::Label nameLabel;
    int currentIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
