/*
 * Builds the synth's controls on five overlaid pages and shows one page at a time. Binding tables
 * give the parameter ids of the controls, and the constructor walks them to create the controls'
 * attachments; the layout methods then place the same controls by enumerator. The two wavetable
 * boxes are bound separately, because their list grows while the program runs: loading a file adds
 * a table to the shared store, refills both boxes and then selects the new table through the
 * oscillator's parameter. A 10 Hz timer follows the preset index for the name and category labels.
 */
#include "gui/SynthPanel.h"

#include "DravoProcessor.h"
#include "ParameterIDs.h"
#include "dsp/WavetableData.h"
#include "dsp/WavetableLoader.h"
#include "gui/DravoLookAndFeel.h"

namespace
{
constexpr int knobSize = 55;

// Indexed by Section, so the texts must stay in the enumerators' order.
const char* const sectionTexts[15] = { "OSC 1", "OSC 2", "SUB", "NOISE", "UNISON", "SHAPER", "FILTER", "FILTER ENV",
                                       "AMP ENVELOPE", "LFO 1", "LFO 2", "GLIDE", "CHORUS", "DELAY", "REVERB" };
// The order carries meaning beyond the index: the constructor picks a caption's page by comparing
// its value with the last caption of a page. A new section belongs among those of its page, with
// its text at the same place and the counts of 15 raised.
enum Section
{
    osc1Caption,
    osc2Caption,
    subCaption,
    noiseCaption,
    unisonCaption,
    shaperCaption,
    filterCaption,
    filterEnvCaption,
    ampCaption,
    lfo1Caption,
    lfo2Caption,
    glideCaption,
    chorusCaption,
    delayCaption,
    reverbCaption
};

// The size is not limited to the cell, so a larger control sticks out evenly on both sides. A 55
// by 69 control in a 100 by 90 cell starts 22 pixels in and 10 down.
juce::Rectangle<int> centred (juce::Rectangle<int> cell, int w, int h)
{
    return cell.withSizeKeepingCentre (w, h);
}
} // namespace

// Row k describes knobs[k] and sliderAttachments[k]. The layout methods reach the same knobs
// through Knob enumerators, so a row inserted out of step would tie a knob to its neighbour's
// parameter. The third column decides which page becomes the knob's parent.
const SynthPanel::Binding SynthPanel::knobBindings[numKnobs] = {
    { "synth_osc1_level", "Level", oscTab },
    { "synth_osc2_level", "Level", oscTab },
    { "synth_osc2_detune", "Detune", oscTab },
    { "synth_osc_mix", "Mix", oscTab },
    { "synth_osc1_wt_pos", "Pos", oscTab },
    { "synth_osc2_wt_pos", "Pos", oscTab },
    { "synth_sub_level", "Level", oscTab },
    { "synth_noise_level", "Level", oscTab },
    { "synth_unison_voices", "Voices", oscTab },
    { "synth_unison_detune", "Detune", oscTab },
    { "synth_unison_spread", "Spread", oscTab },
    { "synth_shaper_drive", "Drive", filterTab },
    { "synth_filter_cutoff", "Cutoff", filterTab },
    { "synth_filter_reso", "Reso", filterTab },
    { "synth_filter_env_amt", "Env Amt", filterTab },
    { "synth_filter_drive", "Drive", filterTab },
    { "synth_filt_attack", "A", filterTab },
    { "synth_filt_decay", "D", filterTab },
    { "synth_filt_sustain", "S", filterTab },
    { "synth_filt_release", "R", filterTab },
    { "synth_amp_attack", "A", modTab },
    { "synth_amp_decay", "D", modTab },
    { "synth_amp_sustain", "S", modTab },
    { "synth_amp_release", "R", modTab },
    { "synth_lfo_rate", "Rate", modTab },
    { "synth_lfo_depth", "Depth", modTab },
    { "synth_lfo2_rate", "Rate", modTab },
    { "synth_lfo2_depth", "Depth", modTab },
    { "synth_glide_time", "Time", modTab },
    { "synth_chorus_rate", "Rate", fxTab },
    { "synth_chorus_depth", "Depth", fxTab },
    { "synth_chorus_mix", "Mix", fxTab },
    { "synth_delay_time", "Time", fxTab },
    { "synth_delay_feedback", "Fdbk", fxTab },
    { "synth_delay_mix", "Mix", fxTab },
    { "synth_reverb_size", "Size", fxTab },
    { "synth_reverb_damping", "Damp", fxTab },
    { "synth_reverb_mix", "Mix", fxTab },
};

// Row c belongs to combos[c], in the order of the Combo enumerators. The constructor passes over
// the two wavetable rows when it makes attachments, as bindTableCombos ties those boxes to their
// parameters.
const SynthPanel::Binding SynthPanel::comboBindings[numCombos] = {
    { "synth_osc_mode", "", oscTab },
    { "synth_osc1_wt_table", "", oscTab },
    { "synth_osc2_wt_table", "", oscTab },
    { "synth_sub_octave", "", oscTab },
    { "synth_shaper_type", "", filterTab },
    { "synth_filter_type", "", filterTab },
    { "synth_lfo_shape", "", modTab },
    { "synth_lfo_dest", "", modTab },
    { "synth_lfo2_shape", "", modTab },
    { "synth_lfo2_dest", "", modTab },
};

// Row t belongs to toggles[t]; here the caption becomes the button's visible text.
const SynthPanel::Binding SynthPanel::toggleBindings[numToggles] = {
    { "synth_glide_on", "Glide", modTab },
    { "synth_glide_legato", "Legato", modTab },
    { "synth_chorus_on", "Chorus", fxTab },
    { "synth_delay_on", "Delay", fxTab },
    { "synth_reverb_on", "Reverb", fxTab },
};

// Ties a box to a parameter whose value is the item index itself. JUCE's ComboBoxAttachment
// instead spreads the items over the parameter's whole range: with 11 items on a range of 0 to
// 100, item 5 would be stored as 50, and its meaning would shift with each table added.
SynthPanel::TableBinding::TableBinding (juce::RangedAudioParameter& parameter, juce::ComboBox& b)
    : box (b),
      attachment (
          parameter,
          [this] (float value) {
              // An index with no item yet clears the selection but leaves the parameter alone, so
              // the choice appears once the list holds that table. Neither branch notifies, which
              // keeps this update from being written back to the parameter.
              const int index = static_cast<int> (value);
              if (index >= 0 && index < box.getNumItems())
                  box.setSelectedItemIndex (index, juce::dontSendNotification);
              else
                  box.setSelectedId (0, juce::dontSendNotification);
          },
          nullptr)
{
    box.onChange = [this] {
        // -1 means nothing is selected, and then the parameter keeps its value. A choice is sent
        // as a complete gesture, so the host sees its beginning and end as one edit.
        const int index = box.getSelectedItemIndex();
        if (index >= 0)
            attachment.setValueAsCompleteGesture (static_cast<float> (index));
    };
    // Shows the parameter's present value; the box has to be filled before this point.
    attachment.sendInitialUpdate();
}

SynthPanel::TableBinding::~TableBinding()
{
    // The box outlives the binding, and its callback holds a pointer to the binding, so the
    // callback must be removed here.
    box.onChange = nullptr;
}

void SynthPanel::FxCard::paint (juce::Graphics& g)
{
    // The one-pixel inset keeps the outline inside the component, where it is not clipped.
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillRoundedRectangle (r, 2.0f);
    g.setColour (juce::Colour (0xff404040));
    g.drawRoundedRectangle (r, 2.0f, 1.0f);
}

SynthPanel::SynthPanel (DravoProcessor& p)
    : processor (p),
      spectrumAnalyzer (p),
      osc1Wave (p.getAPVTS(), ParameterIDs::synthOsc1Wave),
      osc2Wave (p.getAPVTS(), ParameterIDs::synthOsc2Wave),
      filterEnvelope (p.getAPVTS(), ParameterIDs::synthFiltAttack, ParameterIDs::synthFiltDecay,
                      ParameterIDs::synthFiltSustain, ParameterIDs::synthFiltRelease),
      ampEnvelope (p.getAPVTS(), ParameterIDs::synthAmpAttack, ParameterIDs::synthAmpDecay,
                   ParameterIDs::synthAmpSustain, ParameterIDs::synthAmpRelease)
{
    auto& tree = processor.getAPVTS();
    const char* const tabTexts[4] = { "OSC", "FILTER", "MOD", "FX" };
    // Tab values 1 to 4 have the buttons 0 to 3. The spectrum page has no button of its own.
    for (int t = 1; t <= 4; ++t)
    {
        auto& button = tabButtons[static_cast<size_t> (t - 1)];
        button.setButtonText (tabTexts[t - 1]);
        // A click must not flip the button by itself, because selectTab sets all four states from
        // the current tab.
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::buttonColourId, DravoLookAndFeel::getKnobColour());
        button.setColour (juce::TextButton::textColourOffId, DravoLookAndFeel::getTextColour());
        button.setColour (juce::TextButton::textColourOnId, DravoLookAndFeel::getTextColour());
        // Pressing the button of the open tab goes back to the spectrum page.
        button.onClick = [this, t] { selectTab (currentTab == t ? spectrumTab : static_cast<Tab> (t)); };
        addAndMakeVisible (button);
    }

    // Added hidden; selectTab at the end of the constructor makes one of them visible.
    for (auto& page : pages)
        addChildComponent (page);

    categoryLabel.setFont (DravoLookAndFeel::font (11.0f, true));
    categoryLabel.setColour (juce::Label::textColourId, DravoLookAndFeel::getDimTextColour());
    categoryLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (categoryLabel);
    presetNameLabel.setFont (DravoLookAndFeel::font (26.0f));
    presetNameLabel.setColour (juce::Label::textColourId, DravoLookAndFeel::getTextColour());
    presetNameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (presetNameLabel);

    pages[spectrumTab].addAndMakeVisible (spectrumAnalyzer);
    pages[oscTab].addAndMakeVisible (osc1Wave);
    pages[oscTab].addAndMakeVisible (osc2Wave);

    // The FX cards first, so they lie behind the controls of their page.
    for (auto& card : fxCards)
        pages[fxTab].addAndMakeVisible (card);

    for (int k = 0; k < numKnobs; ++k)
    {
        const auto& b = knobBindings[k];
        // The control becomes a child of its page, so hiding the page hides it, and its bounds are
        // in the page's coordinates.
        setupSlider (knobs[static_cast<size_t> (k)], b.caption, pages[static_cast<size_t> (b.page)]);
        sliderAttachments[static_cast<size_t> (k)] =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, b.parameterId, knobs[static_cast<size_t> (k)]);
    }

    // Both LFOs share these lists. The attachments match items to parameter values by position, so
    // the number and order of the entries must agree with the parameters' choices.
    const juce::StringArray shapes { "Sine", "Tri", "Saw", "Sqr", "S&H", "Rnd" };
    const juce::StringArray destinations { "Pitch", "Filter", "Amp", "WT Pos", "Osc2 Det", "Pan Spr" };
    fillCombo (oscModeBox, { "MIX", "RING", "AM", "FM" }, pages[oscTab]);
    // The two table boxes start empty and get their names from refreshWavetableComboBoxes.
    fillCombo (osc1TableBox, {}, pages[oscTab]);
    fillCombo (osc2TableBox, {}, pages[oscTab]);
    fillCombo (subOctaveBox, { "-1 Oct", "-2 Oct" }, pages[oscTab]);
    fillCombo (shaperTypeBox, { "Off", "Soft", "Hard", "Fold", "Crush" }, pages[filterTab]);
    fillCombo (filterTypeBox, { "LP", "HP", "BP" }, pages[filterTab]);
    fillCombo (lfoShapeBox, shapes, pages[modTab]);
    fillCombo (lfoDestBox, destinations, pages[modTab]);
    fillCombo (lfo2ShapeBox, shapes, pages[modTab]);
    fillCombo (lfo2DestBox, destinations, pages[modTab]);
    // Runs after the boxes are filled, because a new attachment selects the current item at once
    // and would find none in an empty box.
    for (int c = 0; c < numCombos; ++c)
        if (c != osc1TableBox && c != osc2TableBox)
            comboAttachments[static_cast<size_t> (c)] = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
                tree, comboBindings[c].parameterId, combos[static_cast<size_t> (c)]);
    // Every table the store holds, also those loaded in an earlier window or
    // restored with a session, so a saved table choice shows at once.
    refreshWavetableComboBoxes();

    osc1LoadButton.onClick = [this] { loadWavetableForOsc (1); };
    osc2LoadButton.onClick = [this] { loadWavetableForOsc (2); };
    pages[oscTab].addAndMakeVisible (osc1LoadButton);
    pages[oscTab].addAndMakeVisible (osc2LoadButton);

    pages[filterTab].addAndMakeVisible (filterEnvelope);
    pages[modTab].addAndMakeVisible (ampEnvelope);

    for (int t = 0; t < numToggles; ++t)
    {
        auto& toggle = toggles[static_cast<size_t> (t)];
        toggle.setButtonText (toggleBindings[t].caption);
        // The parent page and colours are set before the attachment brings the button to its
        // parameter's state.
        setupToggle (toggle, pages[static_cast<size_t> (toggleBindings[t].page)]);
        buttonAttachments[static_cast<size_t> (t)] =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, toggleBindings[t].parameterId, toggle);
    }

    for (int i = 0; i < 15; ++i)
    {
        auto& label = sectionCaptions[static_cast<size_t> (i)];
        label.setText (sectionTexts[i], juce::dontSendNotification);
        // Tests the page limits in rising order: lfo1Caption is 9, which is above unisonCaption
        // (4) and filterEnvCaption (7) but not above glideCaption (11), so it goes to the
        // modulation page.
        const Tab page = i <= unisonCaption ? oscTab : i <= filterEnvCaption ? filterTab
                                                   : i <= glideCaption       ? modTab
                                                                             : fxTab;
        setupLabel (label, pages[static_cast<size_t> (page)]);
        // Overrides the left alignment from setupLabel, since the effect captions stand centred on
        // their cards.
        if (page == fxTab)
            label.setJustificationType (juce::Justification::centred);
    }

    updatePresetDisplay();
    // Comes after the pages and buttons are filled and gives the panel its first visible page.
    selectTab (spectrumTab);
    startTimerHz (10);
}

SynthPanel::~SynthPanel()
{
    // No tick may arrive while the labels and attachments are being destroyed.
    stopTimer();
}

// The caption is stored as the slider's name; no separate label is made for it.
void SynthPanel::setupSlider (juce::Slider& slider, const juce::String& caption, juce::Component& parent)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setName (caption);
    parent.addAndMakeVisible (slider);
}

void SynthPanel::setupLabel (juce::Label& label, juce::Component& parent)
{
    label.setFont (DravoLookAndFeel::font (10.0f, true));
    label.setColour (juce::Label::textColourId, DravoLookAndFeel::getDimTextColour());
    label.setJustificationType (juce::Justification::centredLeft);
    parent.addAndMakeVisible (label);
}

void SynthPanel::setupToggle (juce::ToggleButton& toggle, juce::Component& parent)
{
    toggle.setColour (juce::ToggleButton::textColourId, DravoLookAndFeel::getTextColour());
    toggle.setColour (juce::ToggleButton::tickColourId, DravoLookAndFeel::getAccentColour());
    parent.addAndMakeVisible (toggle);
}

// Item ids start at 1 because JUCE reserves 0 for "nothing selected". The index, which the
// bindings use, still starts at 0.
void SynthPanel::fillCombo (Combo c, const juce::StringArray& items, juce::Component& parent)
{
    auto& box = combos[static_cast<size_t> (c)];
    for (int i = 0; i < items.size(); ++i)
        box.addItem (items[i], i + 1);
    parent.addAndMakeVisible (box);
}

// Expects filled boxes and no live bindings. A parameter that the tree does not know leaves its
// box unbound.
void SynthPanel::bindTableCombos()
{
    auto& tree = processor.getAPVTS();
    if (auto* p1 = tree.getParameter (ParameterIDs::synthOsc1WtTable))
        osc1TableBinding = std::make_unique<TableBinding> (*p1, combos[osc1TableBox]);
    if (auto* p2 = tree.getParameter (ParameterIDs::synthOsc2WtTable))
        osc2TableBinding = std::make_unique<TableBinding> (*p2, combos[osc2TableBox]);
}

void SynthPanel::refreshWavetableComboBoxes()
{
    auto& store = WavetableData::getInstance();
    const int n = store.getNumTables();
    // The old bindings must be gone before bindTableCombos makes new ones. If a new binding were
    // assigned over a live one, the old destructor would run last and clear the callback the new
    // one had just installed.
    osc1TableBinding.reset();
    osc2TableBinding.reset();
    for (auto c : { osc1TableBox, osc2TableBox })
    {
        auto& box = combos[static_cast<size_t> (c)];
        // Both boxes list the same tables in store order, so an item's index is the table's index
        // in the store. The parameters are untouched while the lists are rebuilt.
        box.clear (juce::dontSendNotification);
        for (int i = 0; i < n; ++i)
            box.addItem (store.getTableName (i), i + 1);
    }
    bindTableCombos();
}

// Loads a WAV file into the shared store and selects it for one oscillator. On failure it returns
// false with the parameter unchanged. lastLoadError then holds the reason, except for a path that
// is no existing file, where it stays empty.
bool SynthPanel::addWavetableFromFile (int oscillator, const juce::File& file)
{
    lastLoadError.clear();
    if (! file.existsAsFile())
        return false;
    DynamicTable table;
    if (! WavetableLoader::loadFromWav (file, table, lastLoadError))
        return false;
    // The table is handed over to the store, so it must not be used after this call. A negative
    // index means the store did not take it.
    const int index = WavetableData::getInstance().addReachableTable (std::move (table));
    if (index < 0)
    {
        lastLoadError = WavetableData::storeFullMessage();
        return false;
    }
    // The lists are refilled before the parameter moves. In the other order, index 12 would meet a
    // box holding items 0 to 11 and clear its selection.
    refreshWavetableComboBoxes();
    // Any number other than 1 selects the second oscillator.
    const auto id = oscillator == 1 ? ParameterIDs::synthOsc1WtTable : ParameterIDs::synthOsc2WtTable;
    // The host-facing setter takes a value from 0 to 1, so the index is converted first: on a
    // linear range of 0 to 100, index 25 is sent as 0.25. Both the host and the box's binding then
    // hear of the change.
    if (auto* parameter = processor.getAPVTS().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    return true;
}

void SynthPanel::loadWavetableForOsc (int oscillator)
{
    // Held in a member because the chooser must stay alive while its window is open; launchAsync
    // returns at once. Opening another chooser replaces the earlier one.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Wavetable", juce::File(), "*.wav", true, false, nullptr);
    juce::Component::SafePointer<SynthPanel> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe, oscillator] (const juce::FileChooser& chooser) {
                                  // The panel may have been closed while the chooser was open, so
                                  // the safe pointer is tested first. A cancelled choice arrives
                                  // as an empty File.
                                  if (safe == nullptr || chooser.getResult() == juce::File())
                                      return;
                                  // A file that gave no table says why.
                                  if (! safe->addWavetableFromFile (oscillator, chooser.getResult()) && safe->lastLoadError.isNotEmpty())
                                      juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Wavetable not loaded",
                                                                              chooser.getResult().getFileName() + ": " + safe->lastLoadError);
                              });
}

// Uses the first value of the "instrument" tag in capitals: the values "bass" and "pad" give
// "BASS". A missing tag or an empty list gives "SYNTH".
juce::String SynthPanel::categoryForTags (const std::map<juce::String, std::vector<juce::String>>& tags)
{
    if (const auto it = tags.find ("instrument"); it != tags.end() && ! it->second.empty())
        return it->second.front().toUpperCase();
    return "SYNTH";
}

void SynthPanel::updatePresetDisplay()
{
    auto& manager = processor.getPresetManager();
    const int index = static_cast<int> (processor.getAPVTS().getRawParameterValue (ParameterIDs::presetIndex)->load());
    presetNameLabel.setText (manager.getPresetName (index), juce::dontSendNotification);
    juce::String category = "SYNTH";
    const auto& catalogue = manager.getPresetCatalog();
    // An index outside the catalogue keeps the default category instead of reading past the end.
    if (index >= 0 && static_cast<size_t> (index) < catalogue.size())
        category = categoryForTags (catalogue[static_cast<size_t> (index)].tags);
    categoryLabel.setText (category, juce::dontSendNotification);
}

// Polling catches changes of the preset index from whatever source, including the host, and keeps
// the label updates on the message thread.
void SynthPanel::timerCallback()
{
    const int index = static_cast<int> (processor.getAPVTS().getRawParameterValue (ParameterIDs::presetIndex)->load());
    if (index != lastPresetIndex)
    {
        lastPresetIndex = index;
        updatePresetDisplay();
    }
}

void SynthPanel::selectTab (Tab tab)
{
    currentTab = tab;
    // Shows exactly one of the five pages; the others keep their bounds and control values while
    // hidden.
    for (int i = 0; i < 5; ++i)
        pages[static_cast<size_t> (i)].setVisible (i == tab);
    // On the spectrum page none of the four buttons matches, so all appear off.
    for (int t = 1; t <= 4; ++t)
        tabButtons[static_cast<size_t> (t - 1)].setToggleState (tab == t, juce::dontSendNotification);
    repaint();
}

void SynthPanel::paint (juce::Graphics& g)
{
    g.fillAll (DravoLookAndFeel::getBackgroundColour());
}

void SynthPanel::resized()
{
    auto area = getLocalBounds().reduced (20);
    auto header = area.removeFromTop (knobSize + 16);
    // The strip is 286 pixels wide: three buttons take 70 each, and the last takes the remaining
    // 76, before the 2-pixel insets.
    auto strip = header.removeFromRight (4 * 70 + 6);
    auto tabRow = centred (strip, strip.getWidth(), 26);
    for (int t = 0; t < 3; ++t)
        tabButtons[static_cast<size_t> (t)].setBounds (tabRow.removeFromLeft (70).reduced (2, 0));
    tabButtons[3].setBounds (tabRow.reduced (2, 0));
    categoryLabel.setBounds (header.removeFromTop (20));
    presetNameLabel.setBounds (header);
    area.removeFromTop (8);
    // All pages get the same area, visible or not, so switching tabs needs no new layout. This has
    // to come before the layout methods, which read their page's local bounds.
    for (auto& page : pages)
        page.setBounds (area);
    spectrumAnalyzer.setBounds (pages[spectrumTab].getLocalBounds());

    layoutOscPage();
    layoutFilterPage();
    layoutModPage();
    layoutFxPage();
}

void SynthPanel::layoutOscPage()
{
    auto content = pages[oscTab].getLocalBounds().reduced (4);
    const int w = content.getWidth();
    // The height is divided by five, but four rows are laid out, so a fifth of the page stays free
    // at the bottom.
    const int rowH = content.getHeight() / 5;
    const int selW = w * 2 / 5;

    // Takes its row from `content` by reference, so the order of the calls is the order on the
    // screen. With w = 800 the caption takes 50 and the selector 320. The remaining 430 make three
    // columns of 107, and the last knob is centred in the 109 left over.
    auto oscRow = [&] (Section caption, WaveformSelector& selector, Knob level, Knob second, Combo table,
                       juce::TextButton& load, Knob position) {
        auto row = content.removeFromTop (rowH);
        sectionCaptions[static_cast<size_t> (caption)].setBounds (row.removeFromLeft (50));
        selector.setBounds (row.removeFromLeft (selW).reduced (4));
        const int colW = row.getWidth() / 4;
        knobs[static_cast<size_t> (level)].setBounds (centred (row.removeFromLeft (colW), knobSize, knobSize + 14));
        knobs[static_cast<size_t> (second)].setBounds (centred (row.removeFromLeft (colW), knobSize, knobSize + 14));
        auto cell = row.removeFromLeft (colW);
        // A quarter of the height is cut from the top and bottom, so the box and button are half
        // as high as the row.
        const int inset = cell.getHeight() / 4;
        // The table box leaves 28 pixels of the column for the load button: a 107-pixel column
        // splits into 79 and 28 before the insets.
        combos[static_cast<size_t> (table)].setBounds (cell.withWidth (cell.getWidth() - 28).reduced (4, inset));
        load.setBounds (cell.withTrimmedLeft (cell.getWidth() - 28).reduced (2, inset));
        knobs[static_cast<size_t> (position)].setBounds (centred (row, knobSize, knobSize + 14));
    };
    // The third knob argument differs on purpose of layout only in place: the mix knob sits in the
    // first row where the second row has detune.
    oscRow (osc1Caption, osc1Wave, osc1Level, oscMix, osc1TableBox, osc1LoadButton, osc1Pos);
    oscRow (osc2Caption, osc2Wave, osc2Level, osc2Detune, osc2TableBox, osc2LoadButton, osc2Pos);

    auto row3 = content.removeFromTop (rowH);
    // Thirds are taken of the full width w, with the last cell receiving any rounding remainder.
    auto cell1 = row3.removeFromLeft (w / 3);
    auto cell2 = row3.removeFromLeft (w / 3);
    auto cell3 = row3;
    sectionCaptions[subCaption].setBounds (cell1.removeFromLeft (50));
    knobs[subLevel].setBounds (cell1.removeFromLeft (knobSize + 10).reduced (4));
    combos[subOctaveBox].setBounds (cell1.removeFromLeft (80).reduced (4, cell1.getHeight() / 4));
    sectionCaptions[noiseCaption].setBounds (cell2.removeFromLeft (50));
    knobs[noiseLevel].setBounds (cell2.removeFromLeft (knobSize + 10).reduced (4));
    combos[oscModeBox].setBounds (cell3.reduced (4, cell3.getHeight() / 4).removeFromLeft (80));

    auto row4 = content.removeFromTop (rowH);
    sectionCaptions[unisonCaption].setBounds (row4.removeFromLeft (50));
    // Measured after the caption is removed, so the three unison knobs share only the width beside
    // it.
    const int col = row4.getWidth() / 3;
    knobs[unisonVoices].setBounds (centred (row4.removeFromLeft (col), knobSize, knobSize + 14));
    knobs[unisonDetune].setBounds (centred (row4.removeFromLeft (col), knobSize, knobSize + 14));
    knobs[unisonSpread].setBounds (centred (row4, knobSize, knobSize + 14));
}

void SynthPanel::layoutFilterPage()
{
    auto content = pages[filterTab].getLocalBounds().reduced (4);

    // 89 pixels: a 20-pixel caption and 69 for the type box and drive knob.
    auto shaper = content.removeFromTop (knobSize + 34);
    sectionCaptions[shaperCaption].setBounds (shaper.removeFromTop (20));
    combos[shaperTypeBox].setBounds (shaper.removeFromLeft (100).reduced (2, shaper.getHeight() / 4));
    knobs[shaperDrive].setBounds (shaper.removeFromLeft (knobSize + 10).reduced (2));

    // 117 pixels: a 20-pixel caption, 28 for the type box and 69 for the knobs.
    auto filter = content.removeFromTop (knobSize + 62);
    sectionCaptions[filterCaption].setBounds (filter.removeFromTop (20));
    auto typeRow = filter.removeFromTop (28);
    combos[filterTypeBox].setBounds (typeRow.removeFromLeft (80).reduced (2));
    const int col = filter.getWidth() / 4;
    // The order of this list is the order from left to right; the columns are equal, so no knob
    // depends on its row in the binding table.
    for (auto k : { filterCutoff, filterReso, filterEnvAmt, filterDrive })
        knobs[static_cast<size_t> (k)].setBounds (filter.removeFromLeft (col).reduced (2));

    // The envelope takes whatever height the two fixed sections leave. After its caption and
    // 60-pixel display, the knobs get the rest.
    auto envelope = content;
    sectionCaptions[filterEnvCaption].setBounds (envelope.removeFromTop (20));
    filterEnvelope.setBounds (envelope.removeFromTop (60).reduced (5));
    auto knobRow = envelope.reduced (2);
    const int envCol = knobRow.getWidth() / 4;
    for (auto k : { filtAttack, filtDecay, filtSustain, filtRelease })
        knobs[static_cast<size_t> (k)].setBounds (knobRow.removeFromLeft (envCol).reduced (1));
}

void SynthPanel::layoutModPage()
{
    // The amplitude envelope gets the room its caption, display and four
    // knobs need (a quarter of the page would leave the knobs no height); the
    // LFOs and glide share the rest.
    auto content = pages[modTab].getLocalBounds().reduced (4);
    // With the 55-pixel knob this is 108 for the LFOs, and glide needs 75. A content height of 400
    // therefore leaves 217 for the amplitude envelope; below 183 the jmax stops that height from
    // going negative.
    const int lfoHeight = 20 + 28 + knobSize + 5;
    const int glideHeight = 20 + knobSize;
    const int ampHeight = juce::jmax (0, content.getHeight() - lfoHeight - glideHeight);

    auto amp = content.removeFromTop (ampHeight);
    sectionCaptions[ampCaption].setBounds (amp.removeFromTop (20));
    // The display takes at most half of what the caption leaves, so the knobs keep some height on
    // a low page: 197 pixels give it 50, but 60 pixels give it 30.
    ampEnvelope.setBounds (amp.removeFromTop (juce::jmin (50, amp.getHeight() / 2)).reduced (5));
    auto knobRow = amp.reduced (2);
    const int col = knobRow.getWidth() / 4;
    for (auto k : { ampAttack, ampDecay, ampSustain, ampRelease })
        knobs[static_cast<size_t> (k)].setBounds (knobRow.removeFromLeft (col).reduced (1));

    auto lfo = content.removeFromTop (lfoHeight);
    auto lfo1 = lfo.removeFromLeft (lfo.getWidth() / 2);
    auto lfo2 = lfo;
    // `half` is passed by value, so cutting pieces from it for one LFO leaves the other's area
    // untouched.
    auto layoutLfo = [&] (juce::Rectangle<int> half, Section caption, Combo shape, Combo dest, Knob rate, Knob depth) {
        sectionCaptions[static_cast<size_t> (caption)].setBounds (half.removeFromTop (20));
        auto combosRow = half.removeFromTop (28);
        combos[static_cast<size_t> (shape)].setBounds (combosRow.removeFromLeft (80).reduced (2));
        combos[static_cast<size_t> (dest)].setBounds (combosRow.removeFromLeft (80).reduced (2));
        knobs[static_cast<size_t> (rate)].setBounds (half.removeFromLeft (knobSize).reduced (2));
        knobs[static_cast<size_t> (depth)].setBounds (half.removeFromLeft (knobSize).reduced (2));
    };
    layoutLfo (lfo1, lfo1Caption, lfoShapeBox, lfoDestBox, lfoRate, lfoDepth);
    layoutLfo (lfo2, lfo2Caption, lfo2ShapeBox, lfo2DestBox, lfo2Rate, lfo2Depth);

    // The LFO and envelope areas have already been cut off, so what remains here is the glide row.
    auto glide = content;
    sectionCaptions[glideCaption].setBounds (glide.removeFromTop (20));
    toggles[glideOnToggle].setBounds (glide.removeFromLeft (70).reduced (2));
    knobs[glideTime].setBounds (glide.removeFromLeft (knobSize).reduced (2));
    toggles[glideLegatoToggle].setBounds (glide.removeFromLeft (80).reduced (2));
}

void SynthPanel::layoutFxPage()
{
    auto content = pages[fxTab].getLocalBounds().reduced (4);
    const int col = content.getWidth() / 3;
    juce::Rectangle<int> columns[3];
    // The first two columns have equal width and the third absorbs the rounding remainder.
    columns[0] = content.removeFromLeft (col);
    columns[1] = content.removeFromLeft (col);
    columns[2] = content;
    // These three lists run in parallel: index i must name the same effect in all of them, as it
    // also picks the card and column.
    const Section captions[3] = { chorusCaption, delayCaption, reverbCaption };
    const Toggle switches[3] = { chorusOnToggle, delayOnToggle, reverbOnToggle };
    const Knob effectKnobs[3][3] = { { chorusRate, chorusDepth, chorusMix },
                                     { delayTime, delayFeedback, delayMix },
                                     { reverbSize, reverbDamping, reverbMix } };
    for (int i = 0; i < 3; ++i)
    {
        const auto card = columns[i].reduced (4, 0);
        // The card is a sibling of the controls, not their parent, so the controls are placed in
        // page coordinates inside its rectangle.
        fxCards[static_cast<size_t> (i)].setBounds (card);
        auto inner = card.reduced (10, 12);
        sectionCaptions[static_cast<size_t> (captions[i])].setBounds (inner.removeFromTop (24));
        toggles[static_cast<size_t> (switches[i])].setBounds (centred (inner.removeFromTop (30), 90, 26));
        inner.removeFromTop (8);
        // Knob cells are a third of the card's inner width, but the knobs keep 60 by 74 pixels; in
        // cells narrower than 60 their bounds overlap.
        const int k = inner.getWidth() / 3;
        knobs[static_cast<size_t> (effectKnobs[i][0])].setBounds (centred (inner.removeFromLeft (k), 60, 74));
        knobs[static_cast<size_t> (effectKnobs[i][1])].setBounds (centred (inner.removeFromLeft (k), 60, 74));
        knobs[static_cast<size_t> (effectKnobs[i][2])].setBounds (centred (inner, 60, 74));
    }
}
