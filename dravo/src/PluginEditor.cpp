#include "PluginEditor.h"

#include "DravoProcessor.h"

DravoEditor::DravoEditor (DravoProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      header (p),
      drumPanel (p),
      sf2Panel (p),
      synthPanel (p),
      keyboard (p)
{
    setLookAndFeel (&lookAndFeel);
    setSize (900, 600);
    addAndMakeVisible (header);
    addAndMakeVisible (drumPanel);
    addAndMakeVisible (sf2Panel);
    addAndMakeVisible (synthPanel);
    addAndMakeVisible (keyboard);
    updateVisiblePanel();
    hostKeys.attach();
    startTimerHz (30);
}

void DravoEditor::parentHierarchyChanged()
{
    // The host puts the editor into a window of its own after making it.
    hostKeys.attach();
}

DravoEditor::~DravoEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void DravoEditor::updateVisiblePanel()
{
    const int type = processor.getActiveEngineType();
    drumPanel.setVisible (type == 0);
    sf2Panel.setVisible (type == 1);
    synthPanel.setVisible (type == 2);
}

void DravoEditor::paint (juce::Graphics& g)
{
    g.fillAll (DravoLookAndFeel::getBackgroundColour());
}

void DravoEditor::resized()
{
    auto area = getLocalBounds();
    header.setBounds (area.removeFromTop (80));
    keyboard.setBounds (area.removeFromBottom (80));
    drumPanel.setBounds (area);
    sf2Panel.setBounds (area);
    synthPanel.setBounds (area);
}

void DravoEditor::timerCallback()
{
    updateVisiblePanel();
    keyboard.updateNoteStates();
    if (drumPanel.isVisible())
        drumPanel.updatePadActivity();
}
