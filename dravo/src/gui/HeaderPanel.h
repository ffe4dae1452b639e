#pragma once

#include "gui/components/LevelMeter.h"
#include "gui/components/PresetBrowser.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DravoProcessor;

// The strip across the top of the editor: the title, the preset browser and
// the output meter, whose slider sets the master volume.
class HeaderPanel : public juce::Component,
                    private juce::Timer
{
public:
    explicit HeaderPanel (DravoProcessor&);
    ~HeaderPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    PresetBrowser& getPresetBrowser() noexcept { return presetBrowser; }
    LevelMeter& getLevelMeter() noexcept { return levelMeter; }

private:
    DravoProcessor& processor;
    PresetBrowser presetBrowser;
    LevelMeter levelMeter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderPanel)
};
