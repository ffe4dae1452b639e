/*
 * Shows which SoundFont instrument is selected and ties two knobs to the sampler's volume and
 * reverb parameters. The knobs follow their parameters through attachments, but the labels have
 * none: a 30 Hz timer compares the program and bank parameters with the last pair seen and
 * rewrites the labels when either differs. The family comes from the program number alone, the
 * name from the engine's preset for program and bank.
 */
#include "gui/SF2Panel.h"

#include "DravoProcessor.h"
#include "ParameterIDs.h"
#include "gui/DravoLookAndFeel.h"

SF2Panel::SF2Panel (DravoProcessor& p)
    : processor (p),
      spectrumAnalyzer (p)
{
    categoryLabel.setFont (DravoLookAndFeel::font (11.0f, true));
    categoryLabel.setColour (juce::Label::textColourId, DravoLookAndFeel::getDimTextColour());
    categoryLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (categoryLabel);

    nameLabel.setFont (DravoLookAndFeel::font (26.0f));
    nameLabel.setColour (juce::Label::textColourId, DravoLookAndFeel::getTextColour());
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);

    setupSlider (volumeKnob, {});
    setupSlider (reverbKnob, {});
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    volumeAttachment = std::make_unique<Attachment> (processor.getAPVTS(), ParameterIDs::samplerVolume, volumeKnob);
    reverbAttachment = std::make_unique<Attachment> (processor.getAPVTS(), ParameterIDs::samplerReverb, reverbKnob);

    for (auto* caption : { &volumeCaption, &reverbCaption })
    {
        caption->setFont (DravoLookAndFeel::font (10.0f));
        caption->setColour (juce::Label::textColourId, DravoLookAndFeel::getTextColour().withAlpha (0.6f));
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*caption);
    }

    addAndMakeVisible (spectrumAnalyzer);
    // Fills the labels at once, so they are not blank until the first timer tick.
    updateInstrumentDisplay();
    startTimerHz (30);
}

SF2Panel::~SF2Panel()
{
    stopTimer();
}

void SF2Panel::setupSlider (juce::Slider& slider, const juce::String& name)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setName (name);
    addAndMakeVisible (slider);
}

// An unknown id reads as 0, and the cast drops any fraction. Relaxed order is enough because the
// value is used alone, with no other data depending on it.
int SF2Panel::readInt (const juce::String& id) const
{
    if (auto* raw = processor.getAPVTS().getRawParameterValue (id))
        return static_cast<int> (raw->load (std::memory_order_relaxed));
    return 0;
}

// Eight consecutive programs share a family: program 40 gives 40 / 8 = 5, "STRINGS". Numbers
// outside 0 to 127 are clamped, so -1 gives "PIANO" and 200 gives "SOUND EFFECTS".
juce::String SF2Panel::getCategoryForProgram (int program)
{
    static const char* const families[16] = { "PIANO", "CHROMATIC PERCUSSION", "ORGAN", "GUITAR",
                                              "BASS", "STRINGS", "ENSEMBLE", "BRASS",
                                              "REED", "PIPE", "SYNTH LEAD", "SYNTH PAD",
                                              "SYNTH EFFECTS", "ETHNIC", "PERCUSSIVE", "SOUND EFFECTS" };
    return families[juce::jlimit (0, 127, program) / 8];
}

// The bank's own preset is tried only for a bank other than 0, since bank 0 is the fallback
// anyway.
juce::String SF2Panel::nameForProgram (int program, int bank) const
{
    auto& engine = processor.getSF2Engine();
    if (bank != 0 && engine.hasPreset (program, bank))
        return engine.getPresetName (program, bank);
    return engine.getPresetName (program, 0);
}

void SF2Panel::updateInstrumentDisplay()
{
    const int program = readInt (ParameterIDs::samplerProgram);
    const int bank = readInt (ParameterIDs::samplerBank);
    nameLabel.setText (nameForProgram (program, bank), juce::dontSendNotification);
    categoryLabel.setText (getCategoryForProgram (program), juce::dontSendNotification);
}

void SF2Panel::timerCallback()
{
    const int program = readInt (ParameterIDs::samplerProgram);
    const int bank = readInt (ParameterIDs::samplerBank);
    // Both stored numbers start at -1, so the first tick refreshes the labels again. Only a change
    // of number is noticed here; code that changes the names behind the same numbers has to call
    // updateInstrumentDisplay itself.
    if (program != lastShownProgram || bank != lastShownBank)
    {
        lastShownProgram = program;
        lastShownBank = bank;
        updateInstrumentDisplay();
    }
}

void SF2Panel::paint (juce::Graphics& g)
{
    g.fillAll (DravoLookAndFeel::getBackgroundColour());
}

void SF2Panel::resized()
{
    constexpr int knob = 55;
    auto area = getLocalBounds().reduced (20);
    // The top strip is a 55-pixel knob plus its 16-pixel caption. On its right, 130 pixels hold
    // two knobs and the 20-pixel gap between them; the labels share the rest.
    auto top = area.removeFromTop (knob + 16);
    auto knobs = top.removeFromRight (knob * 2 + 20);
    auto column = knobs.removeFromLeft (knob);
    volumeKnob.setBounds (column.removeFromTop (knob));
    volumeCaption.setBounds (column.removeFromTop (16));
    knobs.removeFromLeft (20);
    column = knobs.removeFromLeft (knob);
    reverbKnob.setBounds (column.removeFromTop (knob));
    reverbCaption.setBounds (column.removeFromTop (16));
    // The family takes 20 of the strip's 71 pixels, which leaves 51 for the large name.
    categoryLabel.setBounds (top.removeFromTop (20));
    nameLabel.setBounds (top);
    area.removeFromTop (8);
    spectrumAnalyzer.setBounds (area);
}
