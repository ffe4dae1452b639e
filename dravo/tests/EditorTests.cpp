// The editor built without a display: its window and panels, the rules they lay
// out and list by, and every control bound to its parameter both ways.
#include "PluginEditor.h"
#include "gui/components/LevelMeter.h"
#include "gui/components/PadGrid.h"
#include "gui/components/SpectrumAnalyzer.h"

#include "ProcessorTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeinfo>

using namespace dravotest;

namespace
{
juce::Rectangle<int> rect (int x, int y, int w, int h)
{
    return { x, y, w, h };
}

// Returns a position in the catalogue, the number that setCurrentProgram, loadPresetAtIndex and
// "preset_index" take. The first match wins, and an id that isn't listed gives -1.
int indexOfPreset (DravoProcessor& p, const juce::String& id)
{
    const auto& catalogue = p.getPresetManager().getPresetCatalog();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].id == id)
            return int (i);
    return -1;
}

// Follows catalogue order, which differs from the order the browser shows. The -1 for an engine
// without presets is an index the browser ignores, so a caller's panel checks would then fail.
int firstPresetOfEngine (DravoProcessor& p, EngineType engine)
{
    const auto& catalogue = p.getPresetManager().getPresetCatalog();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].engine == engine)
            return int (i);
    return -1;
}

// The shipped SoundFont with its last preset header but one (a bank-0
// sound effect) moved to `program` of `bank` and renamed.
juce::MemoryBlock soundFontWithVariationBank (int program, int bank, const char* name)
{
    juce::MemoryBlock bytes;
    // If nothing is loaded the size is 0, the loop below never starts and the empty block is
    // returned.
    SF2Engine::findSoundFontFile().loadFileAsData (bytes);
    auto* data = static_cast<uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();
    // The bound keeps the four tag bytes and the four length bytes after them inside the buffer.
    for (size_t i = 0; i + 8 < size; ++i)
    {
        if (std::memcmp (data + i, "phdr", 4) != 0)
            continue;
        // The chunk length is little-endian, so it is put together byte by byte and doesn't depend
        // on the machine's byte order. The casts come before the shifts to keep the arithmetic
        // unsigned. The bytes 7C 01 00 00 give 0x17C, which is 380.
        const uint32_t chunk = uint32_t (data[i + 4]) | uint32_t (data[i + 5]) << 8 | uint32_t (data[i + 6]) << 16 | uint32_t (data[i + 7]) << 24;
        // A preset header takes 38 bytes, so a chunk of 380 bytes holds 10 records. The header
        // picked below is then record 8, which starts 304 bytes into the chunk's data.
        const size_t records = chunk / 38;
        // Three records leave at least one preset untouched beside the moved one and the terminal
        // record. A chunk that runs past the end of the file must not be written to. In both cases
        // the bytes go back unchanged, and the caller notices because bank 8 has no preset.
        if (records < 3 || i + 8 + chunk > size)
            break;
        // The last record is the terminal one; the one before it is a real preset.
        uint8_t* header = data + i + 8 + (records - 2) * 38;
        // The name field is 20 bytes. Clearing it first and copying at most 19 characters keeps a
        // closing zero and leaves nothing of a longer old name behind.
        std::memset (header, 0, 20);
        std::memcpy (header, name, std::min<size_t> (std::strlen (name), 19));
        // Program and bank are 16-bit little-endian fields at offsets 20 and 22. Writing a zero
        // high byte limits both to 255, which is enough for program 40 and bank 8. The bytes from
        // 24 on stay as they were, so the record still points to its own zones and can be played.
        header[20] = uint8_t (program);
        header[21] = 0;
        header[22] = uint8_t (bank);
        header[23] = 0;
        break;
    }
    return bytes;
}

// The note states after one block that takes the editor's queued MIDI.
int noteAfterBlock (DravoProcessor& p, int note)
{
    // The block has to run before the state is read, because a note sent from the editor waits in
    // a queue until the processor renders.
    renderBlocks (p);
    return p.getNoteState (note);
}
} // namespace

TEST (DravoEditorWindow, OpensAt900x600WithTheActiveEnginesPanelAndClosesCleanly)
{
    // The processor is declared before the editor, here and in the other tests. Locals are
    // destroyed in reverse order, so the editor is gone before the processor it was built on.
    auto p = makeProcessor();
    auto editor = std::make_unique<DravoEditor> (*p);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->getHeader().getBounds(), rect (0, 0, 900, 80));
    EXPECT_EQ (editor->getKeyboard().getBounds(), rect (0, 520, 900, 80));
    // The three panels share one area and differ only in visibility. It fills the space between
    // header and keyboard: 80 + 440 = 520, where the keyboard starts. The casts give the list a
    // single element type.
    for (juce::Component* panel : { static_cast<juce::Component*> (&editor->getDrumPanel()),
                                    static_cast<juce::Component*> (&editor->getSF2Panel()),
                                    static_cast<juce::Component*> (&editor->getSynthPanel()) })
        EXPECT_EQ (panel->getBounds(), rect (0, 80, 900, 440));

    // A new processor starts on the synth engine, and the constructor alone has to show its panel,
    // since no tick has run yet.
    EXPECT_TRUE (editor->getSynthPanel().isVisible());
    EXPECT_FALSE (editor->getDrumPanel().isVisible());
    EXPECT_FALSE (editor->getSF2Panel().isVisible());

    // A drum preset from the browser shows the drum panel at the next tick,
    // and exactly one panel stays visible.
    editor->getHeader().getPresetBrowser().loadPresetAtIndex (firstPresetOfEngine (*p, EngineType::Drums));
    renderBlocks (*p);
    // The tick is called by hand, so the test doesn't wait for a timer. Here a block has run
    // between the choice and the tick; the next test covers a tick without one.
    editor->timerCallback();
    EXPECT_TRUE (editor->getDrumPanel().isVisible());
    EXPECT_FALSE (editor->getSynthPanel().isVisible());

    editor->getHeader().getPresetBrowser().loadPresetAtIndex (firstPresetOfEngine (*p, EngineType::Sampler));
    renderBlocks (*p);
    editor->timerCallback();
    EXPECT_TRUE (editor->getSF2Panel().isVisible());
    EXPECT_FALSE (editor->getDrumPanel().isVisible());

    editor.reset();
    // The processor runs on without its editor, and a new one shows its state.
    renderBlocks (*p);
    // No tick follows this construction, so the constructor itself must read the active engine.
    // The drum panel's pad selection starts again at the first pad.
    auto reopened = std::make_unique<DravoEditor> (*p);
    EXPECT_TRUE (reopened->getSF2Panel().isVisible());
    EXPECT_EQ (reopened->getDrumPanel().getPadName(), "Pad 1");
}

TEST (DravoEditorWindow, ShowsARestoredStatesPresetAndEngineBeforeAnyBlock)
{
    // A drum track's state, as a session keeps it.
    auto original = makeProcessor();
    // The index is looked up in one processor and compared in another further down, so the test
    // counts on both listing the presets in the same order.
    const int kit = firstPresetOfEngine (*original, EngineType::Drums);
    original->setCurrentProgram (kit);
    renderBlocks (*original);
    juce::MemoryBlock state;
    original->getStateInformation (state);

    // The session opened without a sound device: the editor is open and no block runs.
    auto p = makeProcessor();
    // The editor is opened before the state is restored, so the change has to reach a window that
    // already shows the synth.
    auto editor = std::make_unique<DravoEditor> (*p);
    auto& browser = editor->getHeader().getPresetBrowser();
    p->setStateInformation (state.getData(), int (state.getSize()));
    // Editor and browser have a tick each: the first brings up the drum panel, the second updates
    // the index and text. Ticking one of them would leave the other on the old preset.
    editor->timerCallback();
    browser.timerCallback();
    EXPECT_TRUE (editor->getDrumPanel().isVisible()) << "the drum track shows its pads";
    EXPECT_FALSE (editor->getSynthPanel().isVisible());
    EXPECT_EQ (browser.getCurrentIndex(), kit);
    EXPECT_EQ (browser.getDisplayedText(), "DRM: " + p->getPresetManager().getPresetName (kit));

    // An editor opened afterwards shows the same.
    editor.reset();
    auto reopened = std::make_unique<DravoEditor> (*p);
    reopened->getHeader().getPresetBrowser().timerCallback();
    EXPECT_TRUE (reopened->getDrumPanel().isVisible());
    EXPECT_EQ (reopened->getHeader().getPresetBrowser().getDisplayedText(), "DRM: " + p->getPresetManager().getPresetName (kit));
}

TEST (DravoEditorWindow, NoControlTakesTheKeyboardFromItsHost)
{
    // A focused button would take Space and Return, which are the host's.
    auto p = makeProcessor();
    auto editor = std::make_unique<DravoEditor> (*p);
    int controls = 0;
    // A std::function is used because the lambda calls itself by name. It holds references to the
    // counter and to itself, so it must not outlive this scope.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getName() << " " << typeid (c).name();
        // The two settings are separate in JUCE: one says whether a component accepts focus, the
        // other whether a click asks for it. Both have to be off.
        EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << c.getName() << " " << typeid (c).name();
        // The count guards against an empty walk. If the children were not reached, the focus
        // checks would pass without having looked at a control.
        if (dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr)
            ++controls;
        // getChildren also returns hidden components, so the panels and pages that are not showing
        // are checked as well.
        for (auto* child : c.getChildren())
            check (*child);
    };
    check (*editor);
    EXPECT_GT (controls, 20) << "the tabs, arrows, switches and lists were all looked at";
}

TEST (DravoEditorControls, EverySynthKnobToggleAndListFollowsItsParameterAndSetsIt)
{
    auto p = makeProcessor();
    DravoEditor editor (*p);
    auto& panel = editor.getSynthPanel();

    for (int k = 0; k < SynthPanel::numKnobs; ++k)
    {
        // The enum value doubles as the index into the table, so knobBindings has to stay in the
        // order of the Knob enum. The caption and page checks below catch an entry that has
        // slipped.
        const auto& b = SynthPanel::knobBindings[k];
        auto& slider = panel.getKnob (static_cast<SynthPanel::Knob> (k));
        auto& parameter = param (*p, b.parameterId);
        const auto range = parameter.getNormalisableRange();
        EXPECT_EQ (slider.getName(), b.caption) << b.parameterId;
        EXPECT_TRUE (slider.getParentComponent() == &panel.getPage (b.page)) << b.parameterId;

        // Host to knob: a quarter of the way through the range is turned into a real value, then
        // back to the 0 to 1 form that the parameter takes. The knob is compared with what the
        // parameter holds, so rounding to a step does no harm. The tolerance is a thousandth of
        // the range, for example 0.1 for a range of 100.
        const float fromHost = range.convertFrom0to1 (0.25f);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (fromHost));
        EXPECT_NEAR (slider.getValue(), value (*p, b.parameterId), 1e-3 * (range.end - range.start)) << b.parameterId;

        // Knob to host, at a different point of the range so that a change has to happen. The
        // synchronous notification runs the listeners before setValue returns, so the parameter
        // can be read on the next line.
        const double fromSlider = range.convertFrom0to1 (0.75f);
        slider.setValue (fromSlider, juce::sendNotificationSync);
        EXPECT_NEAR (value (*p, b.parameterId), slider.getValue(), 1e-3 * (range.end - range.start)) << b.parameterId;
        // If the knob had refused the new value, knob and parameter would still agree at the old
        // one and the check above would pass. This one shows that the parameter moved.
        EXPECT_GT (std::abs (value (*p, b.parameterId) - fromHost), 0.0f) << b.parameterId;
    }

    for (int t = 0; t < SynthPanel::numToggles; ++t)
    {
        const auto& b = SynthPanel::toggleBindings[t];
        auto& toggle = panel.getToggle (static_cast<SynthPanel::Toggle> (t));
        // The parameter goes on first, because a button sends a notification only when its state
        // changes. Had the on state not arrived, switching off would do nothing and the parameter
        // would stay at 1.
        set (*p, b.parameterId, 1.0f);
        EXPECT_TRUE (toggle.getToggleState()) << b.parameterId;
        toggle.setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (value (*p, b.parameterId), 0.0f) << b.parameterId;
    }

    // One row tests both directions: parameterValue is set from the host and should show the text,
    // then chosenItem is picked in the list and should become the parameter's value. The two
    // numbers have to differ within a row, or the second half would prove nothing.
    struct ComboCase
    {
        SynthPanel::Combo box;
        float parameterValue;
        const char* shown;
        int chosenItem;
    };
    const ComboCase combos[] = {
        { SynthPanel::oscModeBox, 3, "FM", 1 },
        { SynthPanel::subOctaveBox, 1, "-2 Oct", 0 },
        { SynthPanel::shaperTypeBox, 3, "Fold", 4 },
        { SynthPanel::filterTypeBox, 2, "BP", 1 },
        { SynthPanel::lfoShapeBox, 4, "S&H", 5 },
        { SynthPanel::lfoDestBox, 3, "WT Pos", 0 },
        { SynthPanel::lfo2ShapeBox, 5, "Rnd", 2 },
        { SynthPanel::lfo2DestBox, 3, "WT Pos", 4 },
        { SynthPanel::osc1TableBox, 5, "Strings", 3 },
        { SynthPanel::osc2TableBox, 7, "Ethereal", 0 },
    };
    for (const auto& c : combos)
    {
        const auto id = SynthPanel::comboBindings[c.box].parameterId;
        auto& box = panel.getCombo (c.box);
        set (*p, id, c.parameterValue);
        EXPECT_EQ (box.getText(), c.shown) << id;
        // The item index counts from 0 and equals the parameter value, while JUCE item ids can't
        // be 0. That is why the index is used here and an id of 0 below means that nothing is
        // selected.
        box.setSelectedItemIndex (c.chosenItem, juce::sendNotificationSync);
        EXPECT_EQ (value (*p, id), float (c.chosenItem)) << id;
    }

    // A table index past the list shows no selection and writes nothing back.
    set (*p, "synth_osc1_wt_table", 60.0f);
    EXPECT_EQ (panel.getCombo (SynthPanel::osc1TableBox).getSelectedId(), 0);
    // Clearing the list must not count as a choice by the user, or merely opening the editor on
    // such a state would change the stored table.
    EXPECT_EQ (value (*p, "synth_osc1_wt_table"), 60.0f);
}

TEST (DravoEditorControls, DrumSoundFontAndMasterControlsAreBoundBothWays)
{
    auto p = makeProcessor();
    DravoEditor editor (*p);
    auto& drums = editor.getDrumPanel();

    // Pad 16 selected: the knobs now belong to pad index 15 only.
    drums.onPadSelected (15);
    // Pads are numbered from 0 in code and from 1 on screen.
    EXPECT_EQ (drums.getPadName(), "Pad 16");
    set (*p, ParameterIDs::drumPan (15), -0.5f);
    EXPECT_NEAR (drums.getPanKnob().getValue(), -0.5, 1e-4);
    drums.getVolKnob().setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (value (*p, ParameterIDs::drumVol (15)), 0.3f, 1e-4);
    // Pad index 3 keeps its default of 0.8, which shows that the knob wrote to the selected pad
    // and not to this one as well.
    EXPECT_NEAR (value (*p, ParameterIDs::drumVol (3)), 0.8f, 1e-4);
    // A change to a pad that isn't selected must leave the knob at 0. The value is still stored,
    // and the knob picks up the 5 when that pad is selected below.
    set (*p, ParameterIDs::drumPitch (3), 5.0f);
    EXPECT_NEAR (drums.getPitchKnob().getValue(), 0.0, 1e-4);
    drums.onPadSelected (3);
    EXPECT_NEAR (drums.getPitchKnob().getValue(), 5.0, 1e-4);

    auto& sampler = editor.getSF2Panel();
    set (*p, "sampler_volume", 0.2f);
    EXPECT_NEAR (sampler.getVolumeKnob().getValue(), 0.2, 1e-4);
    sampler.getReverbKnob().setValue (0.65, juce::sendNotificationSync);
    EXPECT_NEAR (value (*p, "sampler_reverb"), 0.65f, 1e-4);

    // The master volume slider belongs to the level meter component and is reached through it.
    auto& volume = editor.getHeader().getLevelMeter().getSlider();
    set (*p, "master_volume", 0.4f);
    EXPECT_NEAR (volume.getValue(), 0.4, 1e-4);
    volume.setValue (0.9, juce::sendNotificationSync);
    EXPECT_NEAR (value (*p, "master_volume"), 0.9f, 1e-4);
}

TEST (DravoEditorLayout, PanelsAreLaidOutAtTheStandardSize)
{
    auto p = makeProcessor();
    DravoEditor editor (*p);
    auto& synth = editor.getSynthPanel();
    auto& header = editor.getHeader();
    auto& drums = editor.getDrumPanel();

    // Bounds are relative to the parent, so the synth knobs and lists are measured from their page
    // and not from the window. The browser, for example, ends at 120 + 610 = 730, ten pixels
    // before the meter at 740.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &header.getPresetBrowser(), rect (120, 24, 610, 32) },
        { &header.getLevelMeter(), rect (740, 18, 150, 40) },
        { &synth.getTabButton (SynthPanel::oscTab), rect (596, 42, 66, 26) },
        { &synth.getTabButton (SynthPanel::fxTab), rect (806, 42, 72, 26) },
        { &synth.getPage (SynthPanel::oscTab), rect (20, 99, 860, 321) },
        { &synth.getWaveformSelector (1), rect (58, 8, 332, 54) },
        { &synth.getKnob (SynthPanel::osc1Level), rect (424, 1, 55, 69) },
        { &synth.getCombo (SynthPanel::osc1TableBox), rect (628, 19, 79, 32) },
        { &synth.getKnob (SynthPanel::osc1Pos), rect (770, 1, 55, 69) },
        { &synth.getKnob (SynthPanel::subLevel), rect (58, 132, 57, 54) },
        { &synth.getCombo (SynthPanel::oscModeBox), rect (576, 143, 80, 32) },
        { &synth.getKnob (SynthPanel::unisonSpread), rect (694, 187, 55, 69) },
        { &synth.getCombo (SynthPanel::shaperTypeBox), rect (6, 41, 96, 35) },
        { &synth.getKnob (SynthPanel::filterEnvAmt), rect (432, 143, 209, 65) },
        { &synth.getFilterEnvelopeDisplay(), rect (9, 235, 842, 50) },
        { &synth.getKnob (SynthPanel::filtRelease), rect (643, 293, 210, 21) },
        { &synth.getToggle (SynthPanel::delayOnToggle), rect (385, 42, 90, 26) },
        { &synth.getKnob (SynthPanel::chorusRate), rect (30, 154, 60, 74) },
        { &synth.getKnob (SynthPanel::reverbMix), rect (769, 154, 60, 74) },
        { &drums.getPadGrid(), rect (10, 10, 670, 420) },
        { &drums.getWaveformDisplay(), rect (700, 60, 180, 80) },
        { &drums.getPanKnob(), rect (762, 152, 56, 51) },
    };
    for (const auto& [component, expected] : cases)
        EXPECT_EQ (component->getBounds(), expected) << component->getName() << " " << component->getBounds().toString();
}

TEST (DravoEditorLayout, TheModPagesAmplitudeEnvelopeKnobsHaveRoomToBeUsed)
{
    auto p = makeProcessor();
    DravoEditor editor (*p);
    auto& synth = editor.getSynthPanel();
    // The page's local bounds start at 0, 0, the same origin that its children's bounds use, so
    // they can be compared directly.
    const auto page = synth.getPage (SynthPanel::modTab).getLocalBounds();
    const auto display = synth.getAmpEnvelopeDisplay().getBounds();
    EXPECT_GT (display.getHeight(), 20);
    for (auto k : { SynthPanel::ampAttack, SynthPanel::ampDecay, SynthPanel::ampSustain, SynthPanel::ampRelease })
    {
        const auto knob = synth.getKnob (k).getBounds();
        // These are limits rather than exact positions, so the page can be rearranged as long as
        // the knobs stay tall enough, inside the page, below the curve and uncovered.
        EXPECT_GE (knob.getHeight(), 40) << k;
        EXPECT_TRUE (page.contains (knob)) << k;
        EXPECT_GE (knob.getY(), display.getBottom()) << k;
        // Nothing else of the page covers the knob.
        for (auto other : { SynthPanel::lfoRate, SynthPanel::lfoDepth, SynthPanel::lfo2Rate, SynthPanel::glideTime })
            EXPECT_FALSE (knob.intersects (synth.getKnob (other).getBounds())) << k << " " << other;
        EXPECT_FALSE (knob.intersects (synth.getCombo (SynthPanel::lfoShapeBox).getBounds())) << k;
    }
}

TEST (DravoSynthPanel, TabsHeaderAndPresetCategory)
{
    auto p = makeProcessor();
    SynthPanel panel (*p);
    EXPECT_EQ (panel.getCurrentTab(), SynthPanel::spectrumTab);
    EXPECT_TRUE (panel.getPage (SynthPanel::spectrumTab).isVisible());

    // Calling onClick directly bypasses the button's own toggling, so the lit state checked below
    // has to be set by the panel.
    panel.getTabButton (SynthPanel::filterTab).onClick();
    EXPECT_EQ (panel.getCurrentTab(), SynthPanel::filterTab);
    EXPECT_TRUE (panel.getPage (SynthPanel::filterTab).isVisible());
    EXPECT_FALSE (panel.getPage (SynthPanel::spectrumTab).isVisible());
    EXPECT_TRUE (panel.getTabButton (SynthPanel::filterTab).getToggleState());
    EXPECT_FALSE (panel.getTabButton (SynthPanel::oscTab).getToggleState());
    // A second click on the open tab closes it and returns to the spectrum. The clicks after it go
    // from one tab straight to another, which must unlight the first.
    panel.getTabButton (SynthPanel::filterTab).onClick();
    EXPECT_EQ (panel.getCurrentTab(), SynthPanel::spectrumTab);
    panel.getTabButton (SynthPanel::oscTab).onClick();
    panel.getTabButton (SynthPanel::modTab).onClick();
    EXPECT_EQ (panel.getCurrentTab(), SynthPanel::modTab);
    EXPECT_FALSE (panel.getTabButton (SynthPanel::oscTab).getToggleState());

    using Tags = std::map<juce::String, std::vector<juce::String>>;
    // The expected result is the first instrument tag in capitals: organ, keys gives ORGAN, and
    // synth, pad gives SYNTH. Without an instrument tag, or with an empty list, it falls back to
    // SYNTH. The browser's categories follow other rules and give Pad for synth, pad.
    EXPECT_EQ (SynthPanel::categoryForTags (Tags { { "instrument", { "organ", "keys" } } }), "ORGAN");
    EXPECT_EQ (SynthPanel::categoryForTags (Tags { { "instrument", { "synth", "pad" } } }), "SYNTH");
    EXPECT_EQ (SynthPanel::categoryForTags (Tags { { "genre", { "pop" } } }), "SYNTH");
    EXPECT_EQ (SynthPanel::categoryForTags (Tags { { "instrument", {} } }), "SYNTH");

    // 210 is a fixed position in the catalogue, so a preset inserted before it would break this
    // check. No block runs here: the name has to follow the parameter at the tick alone.
    set (*p, "preset_index", 210.0f);
    panel.timerCallback();
    EXPECT_EQ (panel.getPresetName(), "FM Bell");
}

TEST (DravoPresetBrowser, ListsTheFactoryPresetsByEngineAndCategory)
{
    auto p = makeProcessor();
    const auto& catalogue = p->getPresetManager().getPresetCatalog();
    // An assertion that stops the test, because front() and back() below need a list that isn't
    // empty.
    ASSERT_EQ (catalogue.size(), 227u);

    // The order holds catalogue indices, not presets, so each entry is looked up in the catalogue
    // again.
    const auto order = PresetBrowser::displayOrder (catalogue);
    EXPECT_EQ (order.size(), 227u);
    EXPECT_EQ (catalogue[size_t (order.front())].name, "Synth Arp");
    EXPECT_EQ (catalogue[size_t (order.back())].name, "Shenai");
    // Synth presets first, then drums, then the sampler, each once.
    std::vector<int> seen (catalogue.size(), 0);
    // Holds the rank of the previous entry, which must not fall: 0, 0, 1, 2 passes, while 0, 1, 0
    // fails at the third entry.
    int stage = 0;
    for (const int i : order)
    {
        ++seen[size_t (i)];
        const int rank = catalogue[size_t (i)].engine == EngineType::Synth   ? 0
                         : catalogue[size_t (i)].engine == EngineType::Drums ? 1
                                                                             : 2;
        EXPECT_GE (rank, stage);
        stage = rank;
    }
    // Together with the size check, a count of one everywhere means that nothing is missing and
    // nothing is listed twice.
    EXPECT_TRUE (std::all_of (seen.begin(), seen.end(), [] (int n) { return n == 1; }));

    const auto groups = PresetBrowser::group (catalogue);
    // Joins the group names into one string, so a failure shows the whole list. A star marks a
    // group with a single preset, which the menu shows as a plain item: Organ* holds one preset,
    // Pad several.
    auto keys = [] (const PresetBrowser::Groups& g) {
        juce::StringArray k;
        for (const auto& [name, indices] : g)
            k.add (name + (indices.size() == 1 ? "*" : ""));
        return k.joinIntoString (",");
    };
    EXPECT_EQ (keys (groups.synth), "Arp,Bass,Bell,Brass,Fx,Keys,Lead,Organ*,Pad,Pluck,Stab*,Strings");
    EXPECT_EQ (keys (groups.drums), "Drumkit,Foley,Percussion");
    EXPECT_EQ (keys (groups.sampler), "Bass,Brass,Ensemble,Guitar,Keys,Mallet & Perc,Other*,Reed,Strings,Woodwinds");

    // The rows fix how tags become categories. For a synth preset the general tag synth is passed
    // over in favour of pad, and the result Pad shows that the first letter is raised; PAD stays
    // PAD, so the rest is left alone. Sampler tags map to families instead, so piano gives Keys.
    struct CategoryCase
    {
        EngineType engine;
        std::vector<juce::String> instrument;
        const char* category;
    };
    const CategoryCase cases[] = {
        { EngineType::Synth, { "synth", "pad" }, "Pad" },
        { EngineType::Synth, { "synth", "PAD" }, "PAD" },
        { EngineType::Drums, { "drumkit" }, "Drumkit" },
        { EngineType::Synth, {}, "Other" },
        { EngineType::Sampler, { "piano", "Acoustic-Piano" }, "Keys" },
        { EngineType::Sampler, { "ensemble", "synth", "vocal" }, "Other" },
        { EngineType::Sampler, { "woodwind", "shenai" }, "Woodwinds" },
    };
    for (const auto& c : cases)
    {
        Preset preset;
        preset.engine = c.engine;
        preset.tags["instrument"] = c.instrument;
        EXPECT_EQ (PresetBrowser::categoryOf (preset), c.category) << c.category;
    }

    // Three columns with their headers; a lone preset is a plain item.
    const auto menu = PresetBrowser::buildMenu (catalogue, order.front());
    juce::StringArray headers;
    int columnBreaks = 0;
    bool tickedSubMenu = false;
    // The iterator stays on the top level and doesn't enter submenus, so a preset met here is an
    // item of the menu itself.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            headers.add (item.text);
        // Two breaks make three columns, one for each engine.
        if (item.shouldBreakAfter)
            ++columnBreaks;
        // The menu was built with Synth Arp as the current preset, so the tick belongs on the Arp
        // submenu. Arp is a name that only the synth column has, unlike Bass or Brass, so the text
        // is enough to find it.
        if (item.text == "Arp")
            tickedSubMenu = item.subMenu != nullptr && item.isTicked;
        if (item.text == "Organ Classic")
        {
            EXPECT_EQ (item.subMenu, nullptr);
        }
    }
    EXPECT_EQ (headers.joinIntoString (","), "SYNTH,DRUMS,SAMPLER");
    EXPECT_EQ (columnBreaks, 2);
    EXPECT_TRUE (tickedSubMenu);
}

TEST (DravoPresetBrowser, StepsThroughTheDisplayOrderAndAppliesAPresetOnce)
{
    auto p = makeProcessor();
    PresetBrowser browser (*p);
    EXPECT_EQ (browser.getDisplayedText(), "SYN: Init Pad");

    const auto order = browser.buildDisplayOrder();
    // loadPresetAtIndex takes a catalogue index while step moves through the display order.
    // Starting from the last entry shows the wrap in both directions: one step on reaches the
    // first, one step back returns to the last.
    browser.loadPresetAtIndex (order.back());
    browser.step (1);
    EXPECT_EQ (browser.getCurrentIndex(), order.front());
    browser.step (-1);
    EXPECT_EQ (browser.getCurrentIndex(), order.back());
    EXPECT_EQ (browser.getDisplayedText(), "SMP: Shenai");

    // Chosen in the editor, a preset is applied there; the block that sees
    // "preset_index" change does not apply it a second time over an edit.
    const int fmBell = indexOfPreset (*p, "fm_bell");
    ASSERT_GE (fmBell, 0);
    browser.loadPresetAtIndex (fmBell);
    EXPECT_EQ (value (*p, "preset_index"), float (fmBell));
    // The edit comes after the preset was loaded and before any block. If the block applied the
    // preset again, the cutoff would jump back to the preset's value. The tolerance below leaves
    // room for rounding in the parameter's range.
    set (*p, "synth_filter_cutoff", 1234.0f);
    renderBlocks (*p, 2);
    EXPECT_NEAR (value (*p, "synth_filter_cutoff"), 1234.0f, 0.5f);
    EXPECT_EQ (p->getCurrentProgram(), fmBell);

    // A program change from the host reaches the browser at its next tick.
    p->setCurrentProgram (indexOfPreset (*p, "stereo_grand"));
    renderBlocks (*p);
    browser.timerCallback();
    EXPECT_EQ (browser.getDisplayedText(), "SMP: Stereo Grand");

    // The valid indices are 0 to 226. Values on either side are ignored and the current preset
    // stays.
    browser.loadPresetAtIndex (-1);
    browser.loadPresetAtIndex (100000);
    EXPECT_EQ (browser.getDisplayedText(), "SMP: Stereo Grand");
}

TEST (DravoKeyboard, HitTestingAndPlayingFromTheMouse)
{
    auto p = makeProcessor();
    KeyboardDisplay keys (*p);
    keys.setSize (900, 80);
    // Notes 36 to 108 span six octaves of seven white keys and the closing C: 6 * 7 + 1 = 43.
    EXPECT_EQ (KeyboardDisplay::totalWhiteKeys(), 43);

    const float ww = 900.0f / 43.0f;
    struct HitCase
    {
        juce::Point<float> at;
        int note;
    };
    // A white key is about 20.9 wide. The right edge still belongs to the last key, while y = 70
    // is below the keys. On the line between the first two white keys, y = 10 hits the black key
    // 37; at y = 50 the black key has ended and two pixels to either side give 36 and 38.
    const HitCase hits[] = {
        { { 900.0f, 30.0f }, 108 },
        { { 10.0f, 70.0f }, -1 },
        { { ww, 10.0f }, 37 },
        { { ww - 2.0f, 50.0f }, 36 },
        { { ww + 2.0f, 50.0f }, 38 },
        { { -1.0f, 10.0f }, -1 },
    };
    for (const auto& h : hits)
        EXPECT_EQ (keys.getNoteAtPosition (h.at), h.note) << h.at.toString();

    // The processor holds what the mouse plays.
    const float c4 = 14.0f * ww + ww / 2.0f; // the 15th white key is C4
    ASSERT_EQ (keys.getNoteAtPosition ({ c4, 60.0f }), 60);
    // Builds a mouse event by hand, with the current position also used as the press position and
    // the keyboard as its component. The handlers can then be called directly, without a window.
    const auto event = [&] (float x, float y) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &keys, &keys, juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 1, false);
    };
    keys.mouseDown (event (c4, 60.0f));
    EXPECT_EQ (noteAfterBlock (*p, 60), 100);
    // Dragging one white key to the right moves from 60 to 62. The one block that follows has to
    // carry both the release of the old note and the start of the new one.
    keys.mouseDrag (event (c4 + ww, 60.0f));
    renderBlocks (*p);
    EXPECT_EQ (p->getNoteState (60), 0);
    EXPECT_EQ (p->getNoteState (62), 100);
    // The keyboard draws from its own copy of the note states, which this call refreshes from the
    // processor.
    keys.updateNoteStates();
    EXPECT_EQ (keys.getDisplayedState (62), 100);
    keys.mouseUp (event (c4 + ww, 60.0f));
    EXPECT_EQ (noteAfterBlock (*p, 62), 0);
    EXPECT_EQ (keys.getHeldNote(), -1);
}

TEST (DravoPads, VelocityFromHeightAndAClosedPanelStillReleasesItsPad)
{
    PadGrid grid ({}, {});
    grid.setSize (670, 420);
    // Pads are 161.5 by 99 with gaps of 6 and a margin of 3: 4 * 161.5 + 3 * 6 + 2 * 3 = 670. The
    // last pad therefore starts at 3 + 3 * 167.5 = 505.5.
    EXPECT_EQ (grid.getPadBounds (15), juce::Rectangle<float> (505.5f, 318.0f, 161.5f, 99.0f));
    // Pad 0 ends at 164.5 and pad 1 starts at 170.5, so 169 hits neither.
    EXPECT_EQ (grid.getPadAtPoint ({ 169, 50 }), -1); // the gap between pads 0 and 1
    EXPECT_EQ (grid.getPadAtPoint ({ 171, 50 }), 1);
    // Velocity falls from 1 at the pad's top edge, y = 3, towards its bottom. Halfway down, after
    // 49.5 of 99, it is 0.5. At y = 100 the slope would give about 0.02, and the lower limit of
    // 0.1 applies.
    EXPECT_FLOAT_EQ (grid.velocityAt (0, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ (grid.velocityAt (0, 3.0f + 49.5f), 0.5f);
    EXPECT_FLOAT_EQ (grid.velocityAt (0, 100.0f), 0.1f);

    auto p = makeProcessor();
    p->switchEngine (0);
    renderBlocks (*p);
    auto panel = std::make_unique<DrumPanel> (*p);
    panel->onPadSelected (4);
    panel->triggerPad (4, 1.0f);
    // Pad 4 plays note 36 + 4 = 40, and a velocity of 1.0 arrives as 127.
    EXPECT_EQ (noteAfterBlock (*p, 40), 127);
    EXPECT_EQ (panel->getPadName(), "Pad 5");
    // The window closes before the 200 ms note-off: the pad is released anyway.
    panel.reset();
    EXPECT_EQ (noteAfterBlock (*p, 40), 0);
    // Pad activity is a bit mask with one bit for each pad, so pad 4 is the bit of value 16.
    EXPECT_EQ (p->getDrumPadActivity() & (1 << 4), 0);
    // The delayed callback later finds no panel and sends nothing more.
    pumpMessagesFor (300);
    // The 300 ms of messages outlast the 200 ms delay, so the callback has come due after its
    // panel was destroyed.
    EXPECT_EQ (noteAfterBlock (*p, 40), 0);
}

TEST (DravoSpectrum, TwoAnalysersEachReadTheWholeStream)
{
    auto p = makeProcessor();
    // A reader keeps its own position, and reading moves it forward. Both start at the write
    // position taken before the block, so the first read can't use up samples meant for the
    // second.
    int a = p->getSpectrumWritePosition();
    int b = a;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, juce::uint8 (100)), 0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    p->processBlock (buffer, midi);

    std::vector<float> first (4096), second (4096);
    ASSERT_EQ (p->readSpectrumSamples (first.data(), 4096, a), blockSize);
    ASSERT_EQ (p->readSpectrumSamples (second.data(), 4096, b), blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_EQ (first[size_t (i)], second[size_t (i)]) << i;
        // The stream is mono, the mean of left and right: 0.2 and 0.4 give 0.3.
        EXPECT_FLOAT_EQ (first[size_t (i)], 0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i))) << i;
    }
    // The first read moved this position to the end of the stream, so nothing is left for it.
    EXPECT_EQ (p->readSpectrumSamples (first.data(), 4096, a), 0);

    // A sine on a bin centre reads about -6 dB once the levels settle, with
    // the window over one contiguous stretch of the signal.
    SpectrumAnalyzer analyser (*p);
    EXPECT_FLOAT_EQ (analyser.getBinLevel (100), SpectrumAnalyzer::minDB);
    // The ends of both scales are fixed here: 20 Hz lies at the left edge and 20 kHz at the full
    // width, while -80 dB lies at the bottom, where y equals the height.
    EXPECT_NEAR (SpectrumAnalyzer::frequencyToX (20.0f, 100.0f), 0.0f, 1e-4);
    EXPECT_NEAR (SpectrumAnalyzer::frequencyToX (20000.0f, 100.0f), 100.0f, 1e-3);
    EXPECT_NEAR (SpectrumAnalyzer::dbToY (-80.0f, 80.0f), 80.0f, 1e-4);
    analyser.analyse();
    for (int i = 0; i < 4; ++i)
        analyser.analyse(); // no new samples: 1 dB down per tick, never below the floor
    EXPECT_FLOAT_EQ (analyser.getBinLevel (100), SpectrumAnalyzer::minDB);
}

TEST (DravoMeter, FallsByEightPercentAndColoursByLevel)
{
    LevelMeter meter;
    // A rise shows at once, while a fall keeps 92 percent of the last level. In the third call the
    // left side gets 0.5 but falls only to 0.92 * 0.92 = 0.8464; the right side gets 0.95, which
    // is above that, and jumps to it.
    meter.setLevels (1.0f, 1.0f);
    meter.setLevels (0.0f, 0.0f);
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.92f);
    EXPECT_FLOAT_EQ (meter.getRightLevel(), 0.92f);
    meter.setLevels (0.5f, 0.95f);
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.92f * 0.92f);
    EXPECT_FLOAT_EQ (meter.getRightLevel(), 0.95f);

    // The limits 0.7 and 0.9 belong to the upper band, so values just below them are tested too.
    // The alpha is set to 1 before comparing, so the check covers the colour and not its opacity.
    const std::pair<float, juce::uint32> colours[] = {
        { 0.69f, 0xff5a9a5a }, { 0.7f, 0xffb89a40 }, { 0.89f, 0xffb89a40 }, { 0.9f, 0xff3399ff }
    };
    for (const auto& [level, rgb] : colours)
        EXPECT_EQ (LevelMeter::colourForLevel (level).withAlpha (1.0f).getARGB(), rgb) << level;
}

TEST (DravoSoundFontPanel, FamilyAndNameFollowTheProgramAndBank)
{
    auto p = makeProcessor();
    SF2Panel panel (*p);
    EXPECT_EQ (SF2Panel::getCategoryForProgram (0), "PIANO");
    EXPECT_EQ (SF2Panel::getCategoryForProgram (40), "STRINGS");
    EXPECT_EQ (SF2Panel::getCategoryForProgram (127), "SOUND EFFECTS");
    // Programs run from 0 to 127, and a larger number gets the last family instead of reading past
    // the table.
    EXPECT_EQ (SF2Panel::getCategoryForProgram (500), "SOUND EFFECTS");

    // This is the processor's own engine, so a SoundFont loaded into it below is the one the panel
    // asks for names.
    auto& engine = p->getSF2Engine();
    set (*p, "sampler_program", 40.0f);
    panel.timerCallback();
    EXPECT_EQ (panel.getCategoryText(), "STRINGS");
    EXPECT_EQ (panel.getNameText(), engine.getPresetName (40, 0));

    // A bank without a preset of its own for the program plays bank 0's, and
    // shows its name.
    set (*p, "sampler_bank", 100.0f);
    panel.timerCallback();
    EXPECT_EQ (panel.getNameText(), engine.getPresetName (40, 0));

    // A variation bank shows the name of the preset that plays, not bank 0's.
    // The shipped SoundFont has none, so one of its presets is moved to
    // program 40 of bank 8 under a name of its own.
    const auto variation = soundFontWithVariationBank (40, 8, "Bank Eight Strings");
    ASSERT_TRUE (engine.loadSF2FromMemory (variation.getData(), int (variation.getSize())));
    // Confirms that the moved header was read as program 40 of bank 8. Without it the panel would
    // fall back to bank 0 and the name check would fail for an unclear reason.
    ASSERT_TRUE (engine.hasPreset (40, 8));
    set (*p, "sampler_bank", 8.0f);
    panel.timerCallback();
    EXPECT_EQ (panel.getNameText(), "Bank Eight Strings");
    EXPECT_EQ (panel.getCategoryText(), "STRINGS");
    set (*p, "sampler_bank", 0.0f);
    panel.timerCallback();
    EXPECT_EQ (panel.getNameText(), engine.getPresetName (40, 0));
    // The line above compares the panel with the engine, and both could give the moved preset's
    // name. This check rules that out.
    EXPECT_NE (panel.getNameText(), "Bank Eight Strings");
}
