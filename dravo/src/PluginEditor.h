#pragma once

#include "gui/DrumPanel.h"
#include "gui/DravoLookAndFeel.h"
#include "gui/HeaderPanel.h"
#include "gui/HostKeys.h"
#include "gui/SF2Panel.h"
#include "gui/SynthPanel.h"
#include "gui/components/KeyboardDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DravoProcessor;

// The plug-in's 900 x 600 window: the header, the panel of the active engine
// and the on-screen keyboard. It holds no musical state; a 30 Hz timer keeps
// it in step with the processor.
class DravoEditor : public juce::AudioProcessorEditor,
                    private juce::Timer
{
public:
    explicit DravoEditor (DravoProcessor&);
    ~DravoEditor() override;

    void updateVisiblePanel();
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;

    HeaderPanel& getHeader() noexcept { return header; }
    DrumPanel& getDrumPanel() noexcept { return drumPanel; }
    SF2Panel& getSF2Panel() noexcept { return sf2Panel; }
    SynthPanel& getSynthPanel() noexcept { return synthPanel; }
    KeyboardDisplay& getKeyboard() noexcept { return keyboard; }

private:
    DravoProcessor& processor;
    DravoLookAndFeel::DefaultScope fontScope;
    DravoLookAndFeel lookAndFeel;
    HeaderPanel header;
    DrumPanel drumPanel;
    SF2Panel sf2Panel;
    SynthPanel synthPanel;
    KeyboardDisplay keyboard;
    // Declared last: it reaches every child above.
    HostKeys::Forwarder hostKeys { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoEditor)
};
