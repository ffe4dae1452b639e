/*
 * Lays out the header strip and keeps its meter moving: a 30 Hz timer copies the processor's left
 * and right peaks into the level meter, while an attachment ties the meter's slider to the master
 * volume parameter.
 */
#include "gui/HeaderPanel.h"

#include "DravoProcessor.h"
#include "ParameterIDs.h"
#include "gui/DravoLookAndFeel.h"

HeaderPanel::HeaderPanel (DravoProcessor& p)
    : processor (p),
      presetBrowser (p)
{
    addAndMakeVisible (presetBrowser);
    addAndMakeVisible (levelMeter);
    volumeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.getAPVTS(), ParameterIDs::masterVolume, levelMeter.getSlider());
    startTimerHz (30);
}

HeaderPanel::~HeaderPanel()
{
    // Stops the callbacks before the members they use are destroyed.
    stopTimer();
}

void HeaderPanel::timerCallback()
{
    levelMeter.setLevels (processor.getPeakL(), processor.getPeakR());
}

void HeaderPanel::paint (juce::Graphics& g)
{
    g.fillAll (DravoLookAndFeel::getPanelColour());
    g.setColour (DravoLookAndFeel::getTextColour());
    g.setFont (DravoLookAndFeel::font (24.0f, true));
    g.drawText ("DRAVO", 20, 0, 100, getHeight(), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff404040));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void HeaderPanel::resized()
{
    auto area = getLocalBounds().reduced (10);
    // Leaves room for the title, which paint draws from x = 20 to 120.
    area.removeFromLeft (110);
    const auto meter = area.removeFromRight (150);
    levelMeter.setBounds (meter.getX(), 18, meter.getWidth(), 40);
    area.removeFromRight (10);
    // At 120 pixels or less the browser keeps its previous bounds.
    if (area.getWidth() > 120)
        presetBrowser.setBounds (area.getX(), (getHeight() - 32) / 2, area.getWidth(), 32);
}
