#pragma once

#include "gui/components/ADSRDisplay.h"
#include "gui/components/SpectrumAnalyzer.h"
#include "gui/components/WaveformSelector.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class DravoProcessor;

// The synth engine's page: the current preset's name and category, four tabs
// (OSC, FILTER, MOD, FX) over every synth parameter, and the spectrum while no
// tab is selected. Every control is bound to its parameter; the panel keeps no
// values of its own.
class SynthPanel : public juce::Component,
                   private juce::Timer
{
public:
    enum Tab : int
    {
        spectrumTab = 0,
        oscTab = 1,
        filterTab = 2,
        modTab = 3,
        fxTab = 4
    };

    // Knobs, in declaration order, with the caption the knob draws and the
    // page it sits on.
    enum Knob : int
    {
        osc1Level,
        osc2Level,
        osc2Detune,
        oscMix,
        osc1Pos,
        osc2Pos,
        subLevel,
        noiseLevel,
        unisonVoices,
        unisonDetune,
        unisonSpread,
        shaperDrive,
        filterCutoff,
        filterReso,
        filterEnvAmt,
        filterDrive,
        filtAttack,
        filtDecay,
        filtSustain,
        filtRelease,
        ampAttack,
        ampDecay,
        ampSustain,
        ampRelease,
        lfoRate,
        lfoDepth,
        lfo2Rate,
        lfo2Depth,
        glideTime,
        chorusRate,
        chorusDepth,
        chorusMix,
        delayTime,
        delayFeedback,
        delayMix,
        reverbSize,
        reverbDamping,
        reverbMix,
        numKnobs
    };
    enum Combo : int
    {
        oscModeBox,
        osc1TableBox,
        osc2TableBox,
        subOctaveBox,
        shaperTypeBox,
        filterTypeBox,
        lfoShapeBox,
        lfoDestBox,
        lfo2ShapeBox,
        lfo2DestBox,
        numCombos
    };
    enum Toggle : int
    {
        glideOnToggle,
        glideLegatoToggle,
        chorusOnToggle,
        delayOnToggle,
        reverbOnToggle,
        numToggles
    };

    struct Binding
    {
        const char* parameterId;
        const char* caption;
        Tab page;
    };
    static const Binding knobBindings[numKnobs];
    static const Binding comboBindings[numCombos];
    static const Binding toggleBindings[numToggles];

    explicit SynthPanel (DravoProcessor&);
    ~SynthPanel() override;

    void selectTab (Tab);
    Tab getCurrentTab() const noexcept { return currentTab; }
    void updatePresetDisplay();
    void loadWavetableForOsc (int oscillator);
    void refreshWavetableComboBoxes();
    // What the load buttons do once a file is chosen: answers whether a table
    // was added; when not, getLastLoadError() says why (empty for no file).
    bool addWavetableFromFile (int oscillator, const juce::File&);
    const juce::String& getLastLoadError() const noexcept { return lastLoadError; }
    // The category the header shows for a preset's instrument tags.
    static juce::String categoryForTags (const std::map<juce::String, std::vector<juce::String>>& tags);

    juce::Slider& getKnob (Knob k) noexcept { return knobs[static_cast<size_t> (k)]; }
    juce::ComboBox& getCombo (Combo c) noexcept { return combos[static_cast<size_t> (c)]; }
    juce::ToggleButton& getToggle (Toggle t) noexcept { return toggles[static_cast<size_t> (t)]; }
    juce::TextButton& getTabButton (Tab t) noexcept { return tabButtons[static_cast<size_t> (t - 1)]; }
    juce::Component& getPage (Tab t) noexcept { return pages[static_cast<size_t> (t)]; }
    WaveformSelector& getWaveformSelector (int oscillator) noexcept { return oscillator == 1 ? osc1Wave : osc2Wave; }
    ADSRDisplay& getFilterEnvelopeDisplay() noexcept { return filterEnvelope; }
    ADSRDisplay& getAmpEnvelopeDisplay() noexcept { return ampEnvelope; }
    juce::Label& getSectionCaption (int i) noexcept { return sectionCaptions[static_cast<size_t> (i)]; }
    juce::String getPresetName() const { return presetNameLabel.getText(); }
    juce::String getCategory() const { return categoryLabel.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The background of an effect on the FX page.
    struct FxCard : public juce::Component
    {
        void paint (juce::Graphics&) override;
    };

private:
    juce::String lastLoadError;
    // Binds a wavetable list one to one: item k stands for table k, whatever
    // the length of the list; a value past the end selects nothing.
    struct TableBinding
    {
        TableBinding (juce::RangedAudioParameter&, juce::ComboBox&);
        ~TableBinding();
        juce::ComboBox& box;
        juce::ParameterAttachment attachment;
    };

    void setupSlider (juce::Slider&, const juce::String& caption, juce::Component& parent);
    void setupLabel (juce::Label&, juce::Component& parent);
    void setupToggle (juce::ToggleButton&, juce::Component& parent);
    void fillCombo (Combo, const juce::StringArray& items, juce::Component& parent);
    void bindTableCombos();
    void layoutOscPage();
    void layoutFilterPage();
    void layoutModPage();
    void layoutFxPage();

    DravoProcessor& processor;
    Tab currentTab = spectrumTab;
    std::array<juce::TextButton, 4> tabButtons;
    std::array<juce::Component, 5> pages;
    SpectrumAnalyzer spectrumAnalyzer;
    juce::Label categoryLabel, presetNameLabel;
    int lastPresetIndex = -1;

    WaveformSelector osc1Wave, osc2Wave;
    std::array<juce::Slider, numKnobs> knobs;
    std::array<juce::ComboBox, numCombos> combos;
    juce::TextButton osc1LoadButton { "..." }, osc2LoadButton { "..." };
    ADSRDisplay filterEnvelope, ampEnvelope;
    std::array<FxCard, 3> fxCards;
    std::array<juce::ToggleButton, numToggles> toggles;
    std::array<juce::Label, 15> sectionCaptions;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> sliderAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>, numCombos> comboAttachments;
    std::unique_ptr<TableBinding> osc1TableBinding, osc2TableBinding;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, numToggles> buttonAttachments;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPanel)
};
