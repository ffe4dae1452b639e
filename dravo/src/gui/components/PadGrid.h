#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The drum machine's 4 x 4 pads. A press selects a pad and strikes it with a
// velocity from how high on the pad it lands; the grid shows the selected
// pad, the pressed pad and the pads the engine holds.
class PadGrid : public juce::Component
{
public:
    static const juce::String padLabels[16];

    PadGrid (std::function<void (int)> onSelected, std::function<void (int, float)> onTriggered);
    ~PadGrid() override = default;

    void setSelectedPad (int pad);
    int getSelectedPad() const noexcept { return selectedPad; }
    int getPressedPad() const noexcept { return pressedPad; }
    void setTriggeredPads (unsigned short mask);
    bool isPadTriggered (int pad) const noexcept { return ((triggeredPads >> pad) & 1u) != 0; }

    juce::Rectangle<float> getPadBounds (int pad) const;
    int getPadAtPoint (juce::Point<int> point) const;
    // The velocity of a press at height y on a pad.
    float velocityAt (int pad, float y) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    std::function<void (int)> padSelectedCallback;
    std::function<void (int, float)> padTriggeredCallback;
    int selectedPad = 0;
    int pressedPad = -1;
    unsigned short triggeredPads = 0;
};
