#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Two horizontal peak bars (left above right) with an invisible slider over
// them that the owner binds to the master volume; the slider shows only as a
// white marker.
class LevelMeter : public juce::Component
{
public:
    LevelMeter();
    ~LevelMeter() override = default;

    // New peaks: a higher value replaces the shown level, otherwise the shown
    // level falls by 8 %.
    void setLevels (float left, float right);
    juce::Slider& getSlider() noexcept { return slider; }

    float getLeftLevel() const noexcept { return leftLevel; }
    float getRightLevel() const noexcept { return rightLevel; }
    // The bar colour for a level.
    static juce::Colour colourForLevel (float level);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
    juce::Slider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
