// The engine's own editors of the edit engine's reverb, delay, chorus, phaser,
// compressor, pitch shifter, low/high-pass, equaliser and sampler, on the display: each opens in its
// plug-in's window at its size without changing the session, its controls write the plug-in's values and
// follow changes made elsewhere, removing the plug-in closes the window, and
// an editor that outlives its plug-in no longer reaches it.
// Before the test support, which brings in Xlib (whose macros the JUCE
// headers must not meet).
#include "core/SamplerEditor.h"
#include "EditorTestSupport.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/ReverbPlugin.h"
#include "daw/plugins/SamplerPlugin.h"

#include <functional>

using namespace zorvi::test;
using namespace zorvi::editors;

// Goes through the engine's public calls: add, show, compare the state, remove. Each row ends with
// no window showing, so the count of windows at the end of the next row speaks for that row alone.
TEST_F (EditorFixture, EachFamilyOpensItsEditorInItsWindowAndClosesWithThePlugin)
{
    struct Row
    {
        const char* name;
        int width, height;
        juce::uint32 accent;
    } rows[] = { { "Reverb", 500, 480, 0xff00e5ff }, { "Delay", 400, 280, 0xffff00e5 }, { "Chorus", 450, 420, 0xff00ffa0 }, { "Phaser", 400, 280, 0xffff00e5 }, { "Compressor", 720, 360, 0xffffb700 }, { "Pitch Shifter", 400, 300, 0xff39ff14 }, { "Low/High-Pass Filter", 400, 300, 0xffff6b35 }, { "Equaliser", 700, 520, 0xff00e5ff }, { "Sampler", 660, 480, 0xffff00e5 } };
    for (const auto& r : rows)
    {
        auto* p = add (r.name);
        ASSERT_NE (p, nullptr) << r.name;
        // Adding the plug-in is itself a change of the session. Messages it left behind are
        // handled first, so that the reset below leaves a clean start and later changes come from
        // opening the window.
        pumpMessagesFor (50);
        engine->getEdit()->resetChangedStatus();
        // The changed flag and the plug-in's XML are checked separately, so a write into the
        // plug-in's state shows up even if the flag stays down.
        const auto stateBefore = p->state.toXmlString();
        engine->showPluginUI (id.c_str(), r.name);
        pumpMessagesUntil ([&] { return engine->isPluginUIVisible (id.c_str(), r.name); });
        ASSERT_TRUE (engine->isPluginUIVisible (id.c_str(), r.name)) << r.name;
        // Looking at a plug-in is no change of the session.
        pumpMessagesFor (200);
        EXPECT_FALSE (engine->hasSessionChanged()) << r.name;
        EXPECT_EQ (p->state.toXmlString(), stateBefore) << r.name;
        auto* window = p->getWindowState().getWindow();
        ASSERT_NE (window, nullptr);
        // The window could hold another kind of editor, in which case this finds nothing. The size
        // and colour checks below need the real one.
        auto* editor = findChild<BuiltInEditor> (*window);
        ASSERT_NE (editor, nullptr) << r.name << " shows the engine's own editor";
        EXPECT_EQ (editor->getWidth(), r.width) << r.name;
        EXPECT_EQ (editor->getHeight(), r.height) << r.name;
        EXPECT_EQ (editor->accentColour.getARGB(), r.accent) << r.name;
        EXPECT_TRUE (editor->isShowing());
        // The slash and the spaces are taken out of the name, so "Low/High-Pass Filter" becomes
        // "LowHigh-PassFilter".
        snapshotIfAsked (*editor, juce::String (r.name).removeCharacters ("/ "));

        // Removing the plug-in while its window is open closes the window.
        EXPECT_TRUE (engine->removePluginFromTrack (id.c_str(), r.name));
        // The window may close from a later message, so the count is polled before it is checked.
        pumpMessagesUntil ([&] { return windowsShowing() == 0; });
        EXPECT_EQ (windowsShowing(), 0) << r.name;
    }
    // Plug-ins of other types keep the generic editor: no editor of the engine's own.
    auto& list = daw::getMasterPluginList (*engine->getEdit());
    // For a type without an editor of its own the factory answers null instead of making a
    // fallback, so its callers have to expect null.
    for (auto* type : { "gate", "stereoDelay", "ZorviStutterWrapperPlugin", "volume" })
    {
        auto other = list.insertPlugin (juce::ValueTree ("PLUGIN", { { "type", type } }), 0);
        ASSERT_NE (other, nullptr) << type;
        EXPECT_EQ (BuiltInPluginEditorFactory::createEditorFor (*other), nullptr) << type;
    }
}

// Unlike plug-ins added through the engine, these start with no stored values. An editor that
// wrote its knob positions while attaching would add properties to the XML and mark the session as
// changed, even though the sound stayed the same.
TEST_F (EditorFixture, EditorsOpenedOnASessionsOwnPluginsChangeNothingOfIt)
{
    // As a session file holds them: some with only their type, the rest of
    // their values at their defaults when they are read.
    struct Row
    {
        const char* type;
        const char* name;
    } rows[] = { { "reverb", "Reverb" }, { "delay", "Delay" }, { "chorus", "Chorus" }, { "phaser", "Phaser" }, { "compressor", "Compressor" }, { "pitchShifter", "Pitch Shifter" }, { "lowpass", "Low/High-Pass Filter" }, { "4bandEq", "Equaliser" }, { "sampler", "Sampler" } };
    juce::String xml = R"(<EDIT projectID="1/1"><TRACK id="1001" name="Fx">)";
    // Gives each plug-in an id of its own, 1100 to 1108 for the nine rows, apart from the track's
    // 1001.
    int pluginId = 1100;
    for (const auto& r : rows)
        xml << "<PLUGIN type=\"" << r.type << "\" id=\"" << pluginId++ << "\"/>";
    xml << "</TRACK></EDIT>";
    ASSERT_TRUE (engine->loadEdit (xml.toRawUTF8()));
    pumpMessagesFor (100);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // Loading and the previous row's window must not count against this one, so the flag is
        // cleared just before the editor opens.
        engine->getEdit()->resetChangedStatus();
        auto* p = engine->getPluginByName ("1001", r.name);
        ASSERT_NE (p, nullptr);
        const auto stateBefore = p->state.toXmlString();
        engine->showPluginUI ("1001", r.name);
        pumpMessagesUntil ([&] { return engine->isPluginUIVisible ("1001", r.name); });
        ASSERT_TRUE (engine->isPluginUIVisible ("1001", r.name));
        pumpMessagesFor (300);
        EXPECT_FALSE (engine->hasSessionChanged());
        EXPECT_EQ (p->state.toXmlString(), stateBefore);
        engine->hidePluginUI ("1001", r.name);
        // The next row starts only when this window has gone.
        pumpMessagesUntil ([&] { return windowsShowing() == 0; });
    }
}

TEST_F (EditorFixture, TheEditorsWriteInTheProgramsFace)
{
    // Held for the whole test, because the checks below compare pointers: the look must hand out
    // this very typeface, not an equal one.
    auto face = useTheProgramsFace();
    ASSERT_NE (face, nullptr) << "Inter is installed by the bootstrap";
    SciFiLookAndFeel look;
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f)).get(), face.get());
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (10.0f, juce::Font::bold)).get(), face.get()) << "every size and style";
}

TEST_F (EditorFixture, ControlsWriteThePluginAndFollowIt)
{
    // The editors here are made straight from the factory without a window. Each owner (e, l, c,
    // s) keeps its editor alive while the cast pointer reaches its controls.
    auto* phaser = dynamic_cast<daw::PhaserPlugin*> (add ("Phaser"));
    ASSERT_NE (phaser, nullptr);
    auto e = BuiltInPluginEditorFactory::createEditorFor (*phaser);
    auto* editor = dynamic_cast<PhaserEditor*> (e.get());
    ASSERT_NE (editor, nullptr);
    // The value 5 lies beyond the knob's range, so the knob shows its end. Opening must not write
    // that limited value back, or looking at the plug-in would change its sound.
    EXPECT_DOUBLE_EQ (editor->depth.slider.getValue(), 1.0) << "the stored depth of 5 shows at the knob's top";
    EXPECT_EQ (phaser->depth.get(), 5.0f) << "and stays until the knob moves";
    // The synchronous notification runs the write before setValue returns, so this direction needs
    // no message pumping.
    editor->depth.slider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (phaser->depth.get(), 0.3f);
    phaser->rate = 2.5f;
    // The other direction, from plug-in to knob, may arrive with a later message, so it is waited
    // for.
    pumpMessagesUntil ([&] { return editor->rate.slider.getValue() == 2.5; });
    EXPECT_DOUBLE_EQ (editor->rate.slider.getValue(), 2.5);
    auto& um = engine->getEdit()->getUndoManager();
    // Starts a fresh transaction so that the undo below takes back the feedback change alone, not
    // the edits made before it.
    um.beginNewTransaction();
    editor->feedback.slider.setValue (-0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (phaser->feedbackGain.get(), -0.5f);
    um.undo();
    EXPECT_FLOAT_EQ (phaser->feedbackGain.get(), 0.7f) << "written through the Edit's undo manager";

    auto* lowPass = dynamic_cast<daw::LowPassPlugin*> (add ("Low/High-Pass Filter"));
    ASSERT_NE (lowPass, nullptr);
    auto l = BuiltInPluginEditorFactory::createEditorFor (*lowPass);
    auto* lowPassEditor = dynamic_cast<LowPassEditor*> (l.get());
    ASSERT_NE (lowPassEditor, nullptr);
    EXPECT_FALSE (lowPassEditor->highPass.button.getToggleState());
    // triggerClick posts the click as a message instead of running it at once, hence the wait for
    // the mode.
    lowPassEditor->highPass.button.triggerClick();
    pumpMessagesUntil ([&] { return lowPass->mode.get() == "highpass"; });
    EXPECT_EQ (lowPass->mode.get(), "highpass");
    lowPassEditor->highPass.button.triggerClick();
    pumpMessagesUntil ([&] { return lowPass->mode.get() == "lowpass"; });
    EXPECT_EQ (lowPass->mode.get(), "lowpass");
    lowPassEditor->frequency.slider.setValue (1000.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (lowPass->frequency->getCurrentValue(), 1000.0f);
    // The knob is skewed: halfway round stands for 1 kHz, not for the arithmetic middle of its
    // range.
    EXPECT_NEAR (lowPassEditor->frequency.slider.valueToProportionOfLength (1000.0), 0.5, 1e-6) << "1 kHz at the middle of the knob";

    auto* compressor = dynamic_cast<daw::CompressorPlugin*> (add ("Compressor"));
    ASSERT_NE (compressor, nullptr);
    auto c = BuiltInPluginEditorFactory::createEditorFor (*compressor);
    auto* compressorEditor = dynamic_cast<CompressorEditor*> (c.get());
    ASSERT_NE (compressorEditor, nullptr);
    compressorEditor->threshold.slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (compressor->threshold->getCurrentValue(), 0.25f);
    compressor->ratio->setParameter (0.75f, juce::sendNotification);
    pumpMessagesUntil ([&] { return compressorEditor->ratio.slider.getValue() == 0.75; });
    EXPECT_DOUBLE_EQ (compressorEditor->ratio.slider.getValue(), 0.75);
    struct TextRow
    {
        // The threshold is a gain turned into decibels: 0.5 gives 20 * log10 (0.5), about -6.0,
        // and 0 shows -100.0 dB instead of minus infinity. The ratio is the reciprocal: 0.25 gives
        // 4.0:1, 0.95 gives 1.05, shown as 1.1:1, and 0 reads "Inf:1" rather than dividing by
        // zero.
        juce::String got, want;
    } texts[] = { { CompressorEditor::thresholdText (0.5), "-6.0 dB" }, { CompressorEditor::thresholdText (1.0), "0.0 dB" }, { CompressorEditor::thresholdText (0.0), "-100.0 dB" }, { CompressorEditor::ratioText (0.5), "2.0:1" }, { CompressorEditor::ratioText (0.25), "4.0:1" }, { CompressorEditor::ratioText (0.0), "Inf:1" }, { CompressorEditor::ratioText (0.95), "1.1:1" } };
    for (const auto& t : texts)
        EXPECT_EQ (t.got, t.want);
    compressorEditor->sidechainTrigger.button.triggerClick();
    // Read from the state tree directly. A property that is absent converts to false, so the wait
    // ends only once a true value has been written.
    pumpMessagesUntil ([&] { return (bool) compressor->state["sidechainTrigger"]; });
    EXPECT_TRUE ((bool) compressor->state["sidechainTrigger"]);

    auto* pitch = dynamic_cast<daw::PitchShiftPlugin*> (add ("Pitch Shifter"));
    ASSERT_NE (pitch, nullptr);
    auto s = BuiltInPluginEditorFactory::createEditorFor (*pitch);
    auto* pitchEditor = dynamic_cast<PitchShiftEditor*> (s.get());
    ASSERT_NE (pitchEditor, nullptr);
    pitchEditor->semitones.slider.setValue (30.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (pitch->semitones->getCurrentValue(), 24.0f) << "held at the top of the range";
}

namespace
{
/** Stands in for a component's image cache only to hear which parts of it
    are asked to be drawn again. */
struct RepaintRecorder final : juce::CachedComponentImage
{
    juce::RectangleList<int> invalidated;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Stands for the whole component: a square large enough to contain whatever point a test
        // asks about.
        invalidated.add ({ 0, 0, 1 << 20, 1 << 20 });
        // True lets the repaint carry on to the component's parent or window as usual, so
        // recording doesn't change what would be redrawn.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        invalidated.add (area);
        return true;
    }
    void releaseResources() override {}
};

/** The rightmost column of an image with a pixel brighter than `level`. */
int rightmostBright (const juce::Image& image, float level)
{
    // Scans columns from the right edge inwards and stops at the first hit, so the answer is the
    // rightmost one. An image with no pixel above the level gives -1.
    for (int x = image.getWidth(); --x >= 0;)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > level)
                return x;
    return -1;
}
} // namespace

TEST_F (EditorFixture, LabelsShowWholeAndPicturesFollowTheirSwitches)
{
    // The sampler's "Open-Ended" switch at the editor's own size: its label is
    // drawn whole, up to where the whole text ends, not cut to "OP...".
    auto* sampler = dynamic_cast<daw::SamplerPlugin*> (add ("Sampler"));
    ASSERT_NE (sampler, nullptr);
    auto e = BuiltInPluginEditorFactory::createEditorFor (*sampler);
    auto* samplerEditor = dynamic_cast<SamplerEditor*> (e.get());
    ASSERT_NE (samplerEditor, nullptr);
    auto& toggle = samplerEditor->openEndedToggle;
    // The editor has to have laid out its children by itself, as no window sizes it here. A toggle
    // of zero width would leave nothing to measure in the snapshot.
    ASSERT_GT (toggle.getWidth(), 0);
    const auto picture = toggle.createComponentSnapshot (toggle.getLocalBounds());
    // Where the label begins: a margin of 2, a switch 1.8 times as wide as its height (the
    // toggle's height less 4, at most 24), and a gap of 6. A toggle 24 high gives 2 + 36 + 6 = 44.
    // These numbers and the 12-point font must match the way the toggle is drawn.
    const float textStart = 2.0f + 1.8f * juce::jmin ((float) toggle.getHeight() - 4.0f, 24.0f) + 6.0f;
    const float textEnd = textStart + juce::Font (12.0f).getStringWidthFloat (toggle.button.getButtonText());
    // The 3 pixels allow for a last letter whose edge is fainter than the level. A label cut short
    // with dots would end much further left.
    EXPECT_GE ((float) rightmostBright (picture, 0.3f), textEnd - 3.0f) << "the label ends at " << rightmostBright (picture, 0.3f)
                                                                        << ", the whole text at " << textEnd;
    // Even a whole label needs room: the measured text must end inside the toggle.
    EXPECT_LE (textEnd, (float) toggle.getWidth());
    for (auto* knob : { &samplerEditor->gainKnob, &samplerEditor->maxKeyKnob })
        EXPECT_LE (knob->getRight(), toggle.getX()) << "the knobs leave the switch its room";

    // The low/high-pass picture is drawn from the mode: the switch redraws it
    // at once, and so does the mode changed elsewhere.
    auto* lowPass = dynamic_cast<daw::LowPassPlugin*> (add ("Low/High-Pass Filter"));
    ASSERT_NE (lowPass, nullptr);
    auto l = BuiltInPluginEditorFactory::createEditorFor (*lowPass);
    auto* lowPassEditor = dynamic_cast<LowPassEditor*> (l.get());
    ASSERT_NE (lowPassEditor, nullptr);
    // The component takes ownership of the recorder when it is set below. This pointer is good
    // until the image is replaced by null at the end of the test, which deletes it.
    auto* recorder = new RepaintRecorder();
    lowPassEditor->setVisible (true); // a hidden component asks for no drawing
    lowPassEditor->setCachedComponentImage (recorder);
    // The middle of the picture, below the switch (the knob lies over the
    // picture, which the editor draws).
    const juce::Point<int> curve (lowPassEditor->getWidth() / 2, lowPassEditor->highPass.getBottom() + 20);
    // A child's repaint passes through its parent too. If the point lay on the switch, the switch
    // redrawing itself would look like the curve being redrawn.
    ASSERT_FALSE (lowPassEditor->highPass.getBounds().contains (curve));
    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* mode;
    };
    // The steps depend on their order: the click goes from low-pass to high-pass, and the second
    // step goes back, so each one is a real change of mode.
    const Step steps[] { { "the switch clicked", [&] { lowPassEditor->highPass.button.triggerClick(); }, "highpass" },
                         { "the mode set elsewhere", [&] { lowPass->mode = "lowpass"; }, "lowpass" } };
    for (const auto& step : steps)
    {
        // Forgets what setup or the previous step had asked for, so that the point can be found
        // only through this step's repaint.
        recorder->invalidated.clear();
        step.change();
        // Waits for both, because the mode can change before the repaint that follows from it.
        pumpMessagesUntil ([&] { return lowPass->mode.get() == step.mode && recorder->invalidated.containsPoint (curve); });
        EXPECT_EQ (lowPass->mode.get(), step.mode) << step.what;
        EXPECT_TRUE (recorder->invalidated.containsPoint (curve)) << step.what << ": the curve is drawn again";
    }
    lowPassEditor->setCachedComponentImage (nullptr);
}

TEST_F (EditorFixture, TheChorusPictureEasesTowardsItsSettings)
{
    auto* chorus = dynamic_cast<daw::ChorusPlugin*> (add ("Chorus"));
    ASSERT_NE (chorus, nullptr);
    // The timer callback is called by hand and no messages are pumped meanwhile, so the number of
    // steps is exactly the number of calls.
    ChorusLfoDisplay display (*chorus);
    chorus->depthMs = 10.0f;
    chorus->speedHz = 0.0f;
    display.timerCallback();
    // One step covers 15 % of the remaining distance: 0 + 0.15 * (10 - 0) = 1.5.
    EXPECT_NEAR (display.smoothedDepth, 1.5f, 1e-5f) << "15 % of the way";
    EXPECT_EQ (display.phase, 0.0) << "speed 0 stands still";
    for (int i = 0; i < 100; ++i)
        display.timerCallback();
    // After 101 steps in all, 10 * 0.85^101 ms is left, less than a millionth of a millisecond, so
    // the tolerance is ample.
    EXPECT_NEAR (display.smoothedDepth, 10.0f, 1e-3f);
}

TEST_F (EditorFixture, AnEditorThatOutlivesItsPluginNoLongerReachesIt)
{
    auto& edit = *engine->getEdit();
    // Builds a plug-in of the type its argument points to. The pointer is null and is never
    // followed; it only carries the type.
    auto make = [&edit] (auto* tag) -> daw::Plugin::Ptr {
        using T = std::remove_pointer_t<decltype (tag)>;
        juce::ValueTree element ("PLUGIN");
        element.setProperty ("type", T::xmlTypeName, nullptr);
        return new T (daw::PluginCreationInfo { edit, element, true });
    };
    // Made outside the Edit's cache, so the reference here is the only one.
    const std::pair<const char*, std::function<daw::Plugin::Ptr()>> types[] = {
        { "chorus", [&] { return make ((daw::ChorusPlugin*) nullptr); } },
        { "phaser", [&] { return make ((daw::PhaserPlugin*) nullptr); } },
        { "compressor", [&] { return make ((daw::CompressorPlugin*) nullptr); } },
        { "pitchShifter", [&] { return make ((daw::PitchShiftPlugin*) nullptr); } },
        { "lowpass", [&] { return make ((daw::LowPassPlugin*) nullptr); } },
        { "4bandEq", [&] { return make ((daw::EqualiserPlugin*) nullptr); } },
        { "reverb", [&] { return make ((daw::ReverbPlugin*) nullptr); } },
        { "delay", [&] { return make ((daw::DelayPlugin*) nullptr); } },
        { "sampler", [&] { return make ((daw::SamplerPlugin*) nullptr); } },
    };
    for (const auto& [type, create] : types)
    {
        daw::Plugin::Ptr p = create();
        ASSERT_NE (p, nullptr) << type;
        auto editor = BuiltInPluginEditorFactory::createEditorFor (*p);
        ASSERT_NE (editor, nullptr) << type;
        auto* built = dynamic_cast<BuiltInEditor*> (editor.get());
        ASSERT_TRUE (built->isPluginAlive());
        // A ValueTree is a shared handle, so this keeps the plug-in's state readable after the
        // plug-in has gone and would show a late write by the editor.
        auto state = p->state;
        p = nullptr; // the last reference: the plug-in goes
        // Would stay true if the editor held a counted reference to the plug-in. It has to watch
        // the plug-in without keeping it alive.
        EXPECT_FALSE (built->isPluginAlive()) << type;
        // Every control still moves, and nothing reaches the plug-in that went.
        std::function<void (juce::Component&)> poke = [&] (juce::Component& c) {
            // Calls itself for each child, so controls nested inside knobs and panels are moved as
            // well.
            if (auto* s = dynamic_cast<juce::Slider*> (&c))
                s->setValue (s->getMinimum(), juce::sendNotificationSync);
            if (auto* b = dynamic_cast<juce::Button*> (&c))
                b->triggerClick();
            // Picks the last entry. For an empty box the index is -1, for which JUCE gives id 0,
            // meaning no selection.
            if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
                box->setSelectedId (box->getItemId (box->getNumItems() - 1), juce::sendNotificationSync);
            for (auto* child : c.getChildren())
                poke (*child);
        };
        // Taken after the plug-in has gone, so a difference later can come only from the controls
        // being moved.
        const auto before = state.toXmlString();
        poke (*editor);
        // Button clicks are posted as messages, so they reach their handlers here, before the
        // state is compared.
        pumpMessagesFor (100);
        editor->repaint();
        pumpMessagesFor (20);
        EXPECT_EQ (state.toXmlString(), before) << type;
    }
}

TEST_F (EditorFixture, AttachmentsTruncateSkipUnchangedWritesAndLeaveADraggedKnobAlone)
{
    juce::ValueTree tree ("PLUGIN");
    juce::UndoManager um;
    juce::CachedValue<int> count (tree, "count", &um, 0);
    juce::Slider intSlider;
    // No step size is given, so the slider passes on fractions and the attachment has to turn them
    // into whole numbers.
    intSlider.setRange (-5.0, 5.0);
    CachedValueAttachment<int> intAttachment (count, intSlider);
    struct Row
    {
        double slider;
        // The fraction is cut off towards zero: -2.9 is stored as -2, where rounding would give -3
        // and rounding down would give -3 too.
        int stored;
    } rows[] = { { 2.9, 2 }, { -2.9, -2 }, { 4.0, 4 } };
    for (const auto& r : rows)
    {
        intSlider.setValue (r.slider, juce::sendNotificationSync);
        EXPECT_EQ ((int) tree["count"], r.stored) << r.slider;
    }

    juce::CachedValue<float> level (tree, "level", &um, 1.0f);
    juce::Slider slider;
    slider.setRange (0.0, 2.0);
    CachedValueAttachment<float> attachment (level, slider);
    // Attaching a slider writes nothing: the tree still lacks the property although the value
    // reads as its default of 1.
    EXPECT_FALSE (tree.hasProperty ("level"));
    // Equality with the current value isn't enough to skip a write, since that value may be just
    // the default. Writing it makes the property explicit in the tree.
    writeCached (level, 1.0f);
    EXPECT_TRUE (tree.hasProperty ("level")) << "the value it holds, written when the property is absent";
    // A new transaction starts the count at zero, so a redundant write would show up as an action
    // to undo.
    um.beginNewTransaction();
    writeCached (level, 1.0f);
    EXPECT_EQ (um.getNumActionsInCurrentTransaction(), 0) << "and skipped when present";

    // While dragged, the knob is not pulled back; after the drag it follows again.
    slider.onDragStart();
    level = 0.25f;
    pumpMessagesUntil ([&] { return slider.getValue() == 1.0; });
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
    // The value set during the drag isn't lost. Ending the drag lets the slider catch up with the
    // 0.25 already stored.
    slider.onDragEnd();
    pumpMessagesUntil ([&] { return slider.getValue() == 0.25; });
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);

    // Detached: a slider change writes nothing.
    attachment.detach();
    // The slider moves to 1.5 while the tree keeps 0.25, so the link is cut in the writing
    // direction.
    slider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) tree["level"], 0.25f);
}

TEST_F (EditorFixture, TheEqualiserEditorAnalysesItsOutputWithoutAddingToTheEdit)
{
    auto* eq = dynamic_cast<daw::EqualiserPlugin*> (add ("Equaliser"));
    ASSERT_NE (eq, nullptr);
    ASSERT_NE (eq->getOwnerList(), nullptr);
    auto& list = *eq->getOwnerList();
    // Counted before the window opens, so a helper plug-in slipped into the list would raise it.
    const int pluginsBefore = list.size();
    engine->showPluginUI (id.c_str(), "Equaliser");
    pumpMessagesUntil ([&] { return engine->isPluginUIVisible (id.c_str(), "Equaliser"); });
    ASSERT_TRUE (engine->isPluginUIVisible (id.c_str(), "Equaliser"));
    auto* editor = findChild<EqualiserEditor> (*eq->getWindowState().getWindow());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (list.size(), pluginsBefore) << "the analyser is the editor's, not a plug-in put into the track";
    for (auto& p : list.getPlugins())
        EXPECT_NE (p->getName(), "Spectrum Probe");

    // What the equaliser plays reaches the editor's analyser: a 1 kHz tone
    // stands out of the spectrum there and nowhere else.
    const double rate = 48000.0;
    // Prepares the equaliser by hand for 48 kHz and blocks of 512, matching the blocks fed to it
    // below.
    eq->baseClassInitialise ({ rate, 512, {} });
    editor->getCapture().setSampleRate ((float) rate);
    juce::AudioBuffer<float> block (2, 512);
    // Sixteen blocks of 512 samples. The sine is computed from start + i, so its phase runs on
    // across blocks; a restart in each block would add clicks that smear the spectrum.
    for (int start = 0; start < 8192; start += 512)
    {
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (start + i) / rate));
        daw::PluginRenderContext rc;
        rc.destBuffer = &block;
        rc.bufferStartSample = 0;
        rc.bufferNumSamples = 512;
        // Works on the block in place, which is why the loop fills it afresh each time round.
        eq->applyToBufferWithAutomation (rc);
    }
    std::vector<float> spectrum (256);
    editor->getCapture().getSpectrumData (spectrum.data(), (int) spectrum.size(), rate);
    const auto loudest = (int) (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin());
    // The 256 points are spaced logarithmically from 20 Hz upwards: point 145 is 20 *
    // 1000^(145/256), about 1 kHz. Neighbours are about 0.04 octaves apart, so the 0.1 allowed
    // below is roughly two points.
    const double loudestFrequency = 20.0 * std::pow (1000.0, loudest / (double) spectrum.size());
    EXPECT_NEAR (std::log2 (loudestFrequency / 1000.0), 0.0, 0.1) << loudestFrequency << " Hz";
    // Point 10 lies near 26 Hz, more than five octaves below the tone.
    EXPECT_LT (spectrum[10], spectrum[(size_t) loudest] - 40.0f) << "quiet far below the tone";

    // The curve drawn is the one the equaliser sounds.
    eq->bands[1].freq->setParameter (1000.0f, juce::sendNotificationSync);
    eq->bands[1].gain->setParameter (12.0f, juce::sendNotificationSync);
    eq->bands[3].gain->setParameter (-6.0f, juce::sendNotificationSync);
    for (double f : { 30.0, 200.0, 1000.0, 5000.0, 19000.0 })
        EXPECT_NEAR (editor->computeCombinedDB (f), 20.0 * std::log10 (eq->getMagnitudeAt (f)), 0.01) << f << " Hz";

    // Closing the window takes the analyser out again.
    engine->hidePluginUI (id.c_str(), "Equaliser");
    pumpMessagesUntil ([&] { return list.size() == pluginsBefore; });
    EXPECT_EQ (list.size(), pluginsBefore);
}

TEST_F (EditorFixture, TheEqualiserHandlesDragWheelAndSelect)
{
    auto* eq = dynamic_cast<daw::EqualiserPlugin*> (add ("Equaliser"));
    ASSERT_NE (eq, nullptr);
    auto e = BuiltInPluginEditorFactory::createEditorFor (*eq);
    auto* editor = dynamic_cast<EqualiserEditor*> (e.get());
    ASSERT_NE (editor, nullptr);
    const auto plot = editor->getPlotArea();
    ASSERT_GT (plot.getWidth(), 100.0f);
    EXPECT_EQ (editor->getSelectedBand(), 1);
    // -1 means that no handle is near the point.
    EXPECT_EQ (editor->hitTestBand (plot.getTopLeft() + juce::Point<float> (2.0f, 2.0f)), -1) << "no handle in the corner";

    // A handle dragged to a place takes the frequency (logarithmic across
    // the plot, 20 Hz to 20 kHz) and gain (-20 dB at the bottom, +20 dB at
    // the top) of that place; dragging band 2 selects it.
    struct Row
    {
        int band;
        float x, y; // fractions of the plot
        // x gives the frequency as 20 * 1000^x and y gives the gain as 20 - 40 * y: 0.5 and 0.25
        // make 632.46 Hz and +10 dB. The row with 2.0 and -1.0 leaves the plot and must stop at
        // its corner, 20 kHz and +20 dB.
        double frequency, gain;
    } rows[] = { { 2, 0.5f, 0.25f, 632.46, 10.0 }, { 2, 1.0f, 0.0f, 20000.0, 20.0 }, { 0, 0.0f, 1.0f, 20.0, -20.0 }, { 3, 2.0f, -1.0f, 20000.0, 20.0 }, { 1, 1.0f / 3.0f, 0.5f, 200.0, 0.0 } };
    for (const auto& r : rows)
    {
        // Asked for anew in each row, because a handle moves with its band's values: the second
        // row picks up band 2 where the first one dropped it.
        const auto handle = editor->getBandPosition (r.band);
        // The press selects whatever handle lies under it, so the rest of the row makes sense only
        // if that is the band meant.
        ASSERT_EQ (editor->hitTestBand (handle), r.band) << r.band;
        editor->mouseDown (mouseAt (*editor, handle));
        EXPECT_EQ (editor->getSelectedBand(), r.band);
        EXPECT_TRUE (editor->knob (r.band, 0).isVisible()) << "the selected band's knobs show";
        const juce::Point<float> to { plot.getX() + r.x * plot.getWidth(), plot.getY() + r.y * plot.getHeight() };
        editor->mouseDrag (mouseAt (*editor, to));
        editor->mouseUp (mouseAt (*editor, to));
        // The tolerance is relative, a thousandth of the frequency, since one pixel spans far more
        // hertz at the top of a logarithmic axis than at the bottom.
        EXPECT_NEAR (eq->bands[(size_t) r.band].freq->getCurrentValue(), r.frequency, r.frequency * 1e-3) << r.band;
        EXPECT_NEAR (eq->bands[(size_t) r.band].gain->getCurrentValue(), r.gain, 1e-3) << r.band;
        for (int other = 0; other < 4; ++other)
        {
            if (other == r.band)
                continue;
            EXPECT_FALSE (editor->knob (other, 0).isVisible()) << other;
        }
    }

    // Shift moves the handle a quarter as far as the mouse.
    eq->bands[1].freq->setParameter (1000.0f, juce::sendNotificationSync);
    eq->bands[1].gain->setParameter (0.0f, juce::sendNotificationSync);
    for (int b : { 0, 2, 3 })
        eq->bands[(size_t) b].gain->setParameter (0.0f, juce::sendNotificationSync);
    const auto start = editor->getBandPosition (1);
    editor->mouseDown (mouseAt (*editor, start));
    // The mouse goes up by 0.4 of the height, a quarter of that is 0.1, and a tenth of the 40 dB
    // span is 4 dB.
    editor->mouseDrag (mouseAt (*editor, start + juce::Point<float> (0.0f, -0.4f * plot.getHeight()), juce::ModifierKeys::shiftModifier));
    editor->mouseUp (mouseAt (*editor, start));
    EXPECT_NEAR (eq->bands[1].gain->getCurrentValue(), 4.0, 0.05) << "a tenth of the height, four dB";
    EXPECT_NEAR (eq->bands[1].freq->getCurrentValue(), 1000.0, 5.0);

    // The wheel over a handle changes its Q, held to 0.1..18.
    struct WheelRow
    {
        float startQ, delta;
        bool shift;
        // A full turn adds 0.3, and Shift cuts that to a quarter: 1 - 0.075 = 0.925. The last two
        // rows would reach 18.2 and -0.1 and are held at the limits.
        float q;
    } wheels[] = { { 1.0f, 1.0f, false, 1.3f }, { 1.0f, -1.0f, true, 0.925f }, { 17.9f, 1.0f, false, 18.0f }, { 0.2f, -1.0f, false, 0.1f } };
    for (const auto& w : wheels)
    {
        // Each row sets its own starting Q, so the rows don't build on one another.
        eq->bands[1].q->setParameter (w.startQ, juce::sendNotificationSync);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = w.delta;
        editor->mouseWheelMove (mouseAt (*editor, editor->getBandPosition (1), w.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys()),
                                wheel);
        EXPECT_NEAR (eq->bands[1].q->getCurrentValue(), w.q, 1e-4f) << w.startQ << " " << w.delta;
    }

    // The phase toggle writes the equaliser's setting, and follows it.
    editor->phaseToggle.button.triggerClick();
    pumpMessagesUntil ([&] { return eq->phaseInvert.get(); });
    EXPECT_TRUE (eq->phaseInvert.get());
    // Written straight into the state tree, past the toggle, so the button can learn of it only by
    // following the plug-in.
    eq->state.setProperty ("phaseInvert", false, nullptr);
    pumpMessagesUntil ([&] { return ! (editor->phaseToggle.button.getToggleState()); });
    EXPECT_FALSE (editor->phaseToggle.button.getToggleState());
}
