// The engine's own editors of the delay, the reverb and the sampler: the
// delay's sync at the session's tempo, the reverb's presets, freeze switch and
// room picture, and the sampler's sounds, knobs, markers and dropped files,
// which go through the application's door for files from outside.
// Before the test support, whose X11 header defines names JUCE's audio
// utilities use.
#include "core/DelayReverbEditors.h"
#include "core/SamplerEditor.h"
#include "hosting/PluginWindowComponent.h"

#include "EditorTestSupport.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace zorvi::test;
using namespace zorvi::editors;

namespace
{
/** A one-second 440 Hz tone in a file of the given format. */
juce::File writeTone (const juce::File& file, juce::AudioFormat& format, double seconds = 1.0)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> b (1, (int) (seconds * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return file;
}
} // namespace

TEST_F (EditorFixture, TheDelaySyncsItsTimeToTheTempo)
{
    struct Row
    {
        const char* choice;
        double bpm;
        int ms;
    } rows[] = { { "1/4", 120.0, 500 }, { "1/1", 120.0, 2000 }, { "1/1", 60.0, 2000 }, { "1/8t", 90.0, 222 }, { "1/32", 300.0, 25 }, { "1/16t", 120.0, 83 }, { "1/2d", 100.0, 1800 } };

    auto* delay = dynamic_cast<daw::DelayPlugin*> (add ("Delay"));
    ASSERT_NE (delay, nullptr);
    auto e = BuiltInPluginEditorFactory::createEditorFor (*delay);
    auto* editor = dynamic_cast<DelayEditor*> (e.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->syncSelector.getText(), "Off");
    EXPECT_TRUE (editor->delayTime.isVisible());

    auto choose = [&] (const juce::String& text) {
        for (int i = 0; i < editor->syncSelector.getNumItems(); ++i)
            if (editor->syncSelector.getItemText (i) == text)
                editor->syncSelector.setSelectedId (editor->syncSelector.getItemId (i), juce::sendNotificationSync);
    };
    for (const auto& r : rows)
    {
        engine->setBpmDirect ((float) r.bpm);
        choose (r.choice);
        EXPECT_EQ (delay->lengthMs.get(), r.ms) << r.choice << " at " << r.bpm;
        EXPECT_FALSE (editor->delayTime.isVisible()) << "synced: no time slider";
    }

    // A synced delay follows a tempo change at the playhead within one tick.
    choose ("1/4");
    engine->setBpmDirect (160.0f);
    editor->timerCallback();
    EXPECT_EQ (delay->lengthMs.get(), 375);

    // "Off" keeps the last synced length and shows the slider again, which
    // then writes the time itself.
    choose ("Off");
    EXPECT_EQ (delay->lengthMs.get(), 375);
    EXPECT_TRUE (editor->delayTime.isVisible());
    editor->delayTime.slider.setValue (333.0, juce::sendNotificationSync);
    EXPECT_EQ (delay->lengthMs.get(), 333);
    editor->feedback.slider.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay->feedbackDb->getCurrentValue(), -12.0f);
    editor->mix.slider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay->mixProportion->getCurrentValue(), 0.75f);

    // Each editor starts unsynced, whatever an earlier one chose.
    choose ("1/8");
    e.reset();
    auto again = BuiltInPluginEditorFactory::createEditorFor (*delay);
    EXPECT_EQ (dynamic_cast<DelayEditor&> (*again).syncSelector.getText(), "Off");
}

TEST_F (EditorFixture, TheReverbsPresetsFreezeAndRoom)
{
    auto* reverb = dynamic_cast<daw::ReverbPlugin*> (add ("Reverb"));
    ASSERT_NE (reverb, nullptr);
    auto e = BuiltInPluginEditorFactory::createEditorFor (*reverb);
    auto* editor = dynamic_cast<ReverbEditor*> (e.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->preset.comboBox.getText(), "");
    EXPECT_EQ (editor->preset.comboBox.getTextWhenNothingSelected(), "Preset");
    EXPECT_FALSE (editor->preset.label.isVisible());

    // Each preset sets the five parameters, and the knobs follow.
    const auto& presets = ReverbEditor::reverbPresets();
    ASSERT_EQ (presets.size(), 6u);
    for (int id = 1; id <= 6; ++id)
    {
        const auto& p = presets[(size_t) (id - 1)];
        editor->preset.comboBox.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (editor->preset.comboBox.getText(), p.name);
        EXPECT_FLOAT_EQ (reverb->roomSize->getCurrentValue(), p.roomSize) << p.name;
        EXPECT_FLOAT_EQ (reverb->damping->getCurrentValue(), p.damping) << p.name;
        EXPECT_FLOAT_EQ (reverb->wetLevel->getCurrentValue(), p.wet) << p.name;
        EXPECT_FLOAT_EQ (reverb->dryLevel->getCurrentValue(), p.dry) << p.name;
        EXPECT_FLOAT_EQ (reverb->width->getCurrentValue(), p.width) << p.name;
    }
    editor->preset.comboBox.setSelectedId (4, juce::sendNotificationSync); // "Cathedral"
    pumpMessagesUntil ([&] { return std::abs ((editor->roomSize.slider.getValue()) - (0.95)) <= 1e-6; });
    EXPECT_NEAR (editor->roomSize.slider.getValue(), 0.95, 1e-6);
    EXPECT_NEAR (editor->wet.slider.getValue(), 0.7, 1e-6);

    // Automation of "mode" turns the switch on without sending anything back;
    // a click sends 1 or 0.
    reverb->mode->setParameter (0.8f, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_TRUE (editor->freeze.button.getToggleState());
    EXPECT_FLOAT_EQ (reverb->mode->getCurrentValue(), 0.8f);
    editor->freeze.button.triggerClick();
    pumpMessagesUntil ([&] { return reverb->mode->getCurrentValue() == 0.0f; });
    EXPECT_FLOAT_EQ (reverb->mode->getCurrentValue(), 0.0f);
    editor->freeze.button.triggerClick();
    pumpMessagesUntil ([&] { return reverb->mode->getCurrentValue() == 1.0f; });
    EXPECT_FLOAT_EQ (reverb->mode->getCurrentValue(), 1.0f);

    // The room listens to the track's meter: a loud block lights the rays,
    // silence lets them fade out.
    auto& display = editor->display;
    display.timerCallback();
    ASSERT_TRUE (display.isListening());
    auto* meter = daw::getLevelMeterPlugin (*daw::getAudioTracks (*engine->getEdit()).getLast());
    ASSERT_NE (meter, nullptr);
    juce::AudioBuffer<float> loud (2, 256);
    loud.clear();
    loud.setSample (0, 10, 1.0f);
    meter->measurer.processBuffer (loud, 0, 256);
    display.timerCallback();
    EXPECT_NEAR (display.level, 0.3f, 1e-4f) << "30 % of the way to full level";
    EXPECT_FALSE (display.rays.empty());
    for (int i = 0; i < 200; ++i)
        display.timerCallback();
    EXPECT_LT (display.level, 0.005f);
    EXPECT_TRUE (display.rays.empty()) << "a silent track draws no rays";

    // The spread follows the width: within +-5 degrees at 0, +-80 at 1.
    struct SpreadRow
    {
        float width, degrees;
    } spreads[] = { { 0.0f, 5.0f }, { 1.0f, 80.0f }, { 0.5f, 42.5f } };
    for (const auto& s : spreads)
    {
        display.level = 1.0f;
        display.smoothedWet = 1.0f;
        display.smoothedDamp = 0.0f;
        display.smoothedWidth = s.width;
        display.wavePhase = 0.0;
        display.computeRays();
        float widest = 0.0f;
        for (const auto& ray : display.rays)
        {
            ASSERT_FALSE (ray.segments.empty());
            const auto& first = ray.segments.front();
            EXPECT_FLOAT_EQ (first.startX, 0.5f);
            EXPECT_FLOAT_EQ (first.startY, 0.9f);
            widest = juce::jmax (widest, std::abs (juce::radiansToDegrees (std::atan2 (first.endX - first.startX, first.startY - first.endY))));
            EXPECT_LE (ray.segments.size(), 6u);
            for (const auto& seg : ray.segments)
            {
                EXPECT_GE (seg.intensity, 0.02f);
                for (float v : { seg.endX, seg.endY })
                {
                    EXPECT_GE (v, -1e-4f);
                    EXPECT_LE (v, 1.0f + 1e-4f);
                }
            }
        }
        EXPECT_NEAR (widest, s.degrees, 0.01f) << s.width;
    }
    snapshotIfAsked (*editor, "ReverbWithRays");

    e.reset();

    // The track goes, and its meter with it, while the reverb's window shows
    // a room listening to that meter: the window closes and nothing is left
    // registered with a meter that is gone.
    engine->showPluginUI (id.c_str(), "Reverb");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return reverb->getWindowState().getWindow() != nullptr; }));
    auto* shown = findChild<ReverbEditor> (*reverb->getWindowState().getWindow());
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shown->display.isListening(); }));
    ASSERT_TRUE (engine->deleteTrack (id.c_str()));
    pumpMessagesUntil ([&] { return windowsShowing() == 0; });
    EXPECT_EQ (windowsShowing(), 0);
}

TEST_F (EditorFixture, TheSamplersSoundsKnobsMarkersAndDrops)
{
    struct NameRow
    {
        int note;
        const char* name;
    } names[] = { { 60, "C4" }, { 0, "C-1" }, { 127, "G9" }, { 61, "C#4" }, { 128, "128" }, { -1, "-1" } };
    for (const auto& n : names)
        EXPECT_EQ (SamplerEditor::midiNoteToName (n.note), n.name);
    struct PanRow
    {
        double pan;
        const char* text;
    } pans[] = { { 0.0, "C" }, { 0.005, "C" }, { -0.5, "50L" }, { 0.25, "25R" }, { 1.0, "100R" } };
    for (const auto& p : pans)
        EXPECT_EQ (SamplerEditor::panText (p.pan), p.text);
    for (auto* ok : { "a.wav", "b.AIFF", "c.aif", "d.mp3", "e.flac", "f.Ogg" })
        EXPECT_TRUE (SamplerEditor::isValidAudioFile (ok)) << ok;
    for (auto* no : { "a.txt", "wav", "b.wav.zip", "" })
        EXPECT_FALSE (SamplerEditor::isValidAudioFile (no)) << no;

    auto* sampler = dynamic_cast<daw::SamplerPlugin*> (add ("Sampler"));
    ASSERT_NE (sampler, nullptr);
    auto e = BuiltInPluginEditorFactory::createEditorFor (*sampler);
    auto* editor = dynamic_cast<SamplerEditor*> (e.get());
    ASSERT_NE (editor, nullptr);
    snapshotIfAsked (*editor, "SamplerEmpty");

    // Without sounds: nothing selected, the knobs and "-" change nothing.
    EXPECT_EQ (editor->getSelectedSound(), -1);
    EXPECT_EQ (editor->soundList.getModel()->getNumRows(), 0);
    editor->gainKnob.slider.setValue (6.0, juce::sendNotificationSync);
    editor->removeButton.triggerClick();
    pumpMessagesFor (20);
    EXPECT_EQ (sampler->getNumSounds(), 0);

    // Dropped files: the audio ones become sounds, the last one selected.
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const auto a = writeTone (tmp.dir.getChildFile ("kick.wav"), wav);
    const auto b = writeTone (tmp.dir.getChildFile ("snare.flac"), flac, 2.0);
    const auto text = tmp.dir.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    const juce::StringArray dropped { a.getFullPathName(), text.getFullPathName(), b.getFullPathName() };
    EXPECT_TRUE (editor->isInterestedInFileDrag (dropped));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ text.getFullPathName() }));
    editor->filesDropped (dropped, 10, 10);
    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (editor->getSelectedSound(), 1);
    EXPECT_EQ (sampler->getSoundName (1), "snare");
    EXPECT_NEAR (editor->getFileLengthSeconds(), 2.0, 1e-3);
    EXPECT_EQ (editor->infoLabel.getText(), "File: snare   Start: 0.00s   Len: 2.00s") << "the whole file plays";

    // A file that only looks like audio is refused, and the editor says so.
    const auto fake = tmp.dir.getChildFile ("fake.wav");
    fake.replaceWithText ("not audio at all");
    editor->filesDropped ({ fake.getFullPathName() }, 10, 10);
    EXPECT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (editor->getSelectedSound(), 1) << "the selection stays";
    EXPECT_TRUE (editor->infoLabel.getText().startsWith ("Could not add fake.wav: ")) << editor->infoLabel.getText();
    editor->selectSound (1);

    // Knobs write the selected sound; the root reads as a note.
    editor->rootKnob.slider.setValue (60.0, juce::sendNotificationSync);
    EXPECT_EQ (sampler->getKeyNote (1), 60);
    EXPECT_EQ (editor->rootKnob.slider.getTextFromValue (60.0), "C4");
    editor->minKeyKnob.slider.setValue (80.0, juce::sendNotificationSync);
    editor->maxKeyKnob.slider.setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (sampler->getMinKey (1), 80) << "passed as given";
    EXPECT_EQ (sampler->getMaxKey (1), 20);
    editor->gainKnob.slider.setValue (-6.0, juce::sendNotificationSync);
    editor->panKnob.slider.setValue (-0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (1), -6.0f);
    EXPECT_FLOAT_EQ (sampler->getSoundPan (1), -0.5f);
    editor->openEndedToggle.button.triggerClick();
    pumpMessagesUntil ([&] { return sampler->isSoundOpenEnded (1); });
    EXPECT_TRUE (sampler->isSoundOpenEnded (1));

    // A knob being dragged is not pulled back by the poll; the others follow.
    editor->gainKnob.slider.onDragStart();
    sampler->setSoundGains (1, 3.0f, 0.25f);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (editor->gainKnob.slider.getValue(), -6.0);
    EXPECT_NEAR (editor->panKnob.slider.getValue(), 0.25, 1e-6);
    editor->gainKnob.slider.onDragEnd();
    editor->timerCallback();
    EXPECT_NEAR (editor->gainKnob.slider.getValue(), 3.0, 1e-6);

    // The markers: the start dragged onto the end stops 0.005 of the file
    // before it; released at the very ends the excerpt is the whole file.
    editor->setSize (660, 480);
    const auto area = editor->getWaveformArea();
    ASSERT_GT (area.getWidth(), 100);
    const float y = (float) area.getCentreY();
    auto drag = [&] (double from, float toX) {
        const juce::Point<float> start (editor->markerX (from), y), end (toX, y);
        editor->mouseDown (mouseAt (*editor, start));
        editor->mouseDrag (mouseAt (*editor, end));
        editor->mouseUp (mouseAt (*editor, end));
    };
    drag (0.0, (float) area.getRight());
    EXPECT_NEAR (editor->getExcerptStart(), 0.995, 1e-9);
    EXPECT_NEAR (sampler->getSoundStartTime (1), 2.0 * 0.995, 1e-3);
    EXPECT_NEAR (sampler->getSoundLength (1), 2.0 * 0.005, 1e-3);
    drag (editor->getExcerptStart(), (float) area.getX());
    EXPECT_EQ (editor->getExcerptStart(), 0.0);
    EXPECT_EQ (sampler->getSoundStartTime (1), 0.0);
    EXPECT_EQ (sampler->getSoundLength (1), 0.0);
    EXPECT_EQ (editor->infoLabel.getText(), "File: snare   Start: 0.00s   Len: 2.00s");
    drag (1.0, (float) area.getX() + 4 + 0.5f * (area.getWidth() - 8));
    EXPECT_NEAR (editor->getExcerptEnd(), 0.5, 0.01);
    EXPECT_NEAR (sampler->getSoundLength (1), 1.0, 0.02);
    snapshotIfAsked (*editor, "SamplerWithSounds");

    // Sounds added and removed elsewhere show within one tick.
    sampler->addSound (a.getFullPathName(), "third", 0.0, 0.0, 0.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->soundList.getModel()->getNumRows(), 3);
    editor->selectSound (2);
    sampler->removeSound (2);
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedSound(), 1) << "the last sound, once the selected one is gone";

    // "-": removing the last of three selects the new last; the only one
    // clears the selection and the information line.
    sampler->addSound (a.getFullPathName(), "third", 0.0, 0.0, 0.0f);
    editor->timerCallback();
    editor->selectSound (2);
    editor->removeButton.triggerClick();
    pumpMessagesUntil ([&] { return sampler->getNumSounds() == 2; });
    EXPECT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (editor->getSelectedSound(), 1);
    sampler->removeSound (0);
    editor->timerCallback();
    editor->selectSound (0);
    editor->removeButton.triggerClick();
    pumpMessagesUntil ([&] { return sampler->getNumSounds() == 0; });
    EXPECT_EQ (sampler->getNumSounds(), 0);
    EXPECT_EQ (editor->getSelectedSound(), -1);
    EXPECT_TRUE (editor->infoLabel.getText().isEmpty());
}

// The information line gives the length that plays: a sound set to play to
// the end of its file (length 0) gives the file's length from its start,
// within what the sampler reads of a file; a long one is a silent file of
// 327 s (a header over a sparse file) and one past that bound.
TEST_F (EditorFixture, TheSamplersInformationLineGivesTheLengthThatPlays)
{
    auto* sampler = dynamic_cast<daw::SamplerPlugin*> (add ("Sampler"));
    ASSERT_NE (sampler, nullptr);
    const auto silence = [&] (const juce::String& name, int seconds) {
        const auto file = tmp.dir.getChildFile (name);
        const int rate = 8000;
        const juce::int64 bytes = (juce::int64) seconds * rate * 2;
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        header.writeInt ((int) (36 + bytes));
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1);
        header.writeShort (1);
        header.writeInt (rate);
        header.writeInt (rate * 2);
        header.writeShort (2);
        header.writeShort (16);
        header.write ("data", 4);
        header.writeInt ((int) bytes);
        file.replaceWithData (header.getData(), header.getDataSize());
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (44 + bytes)), 0);
        return file;
    };
    const struct
    {
        const char* what;
        juce::File file;
        double start, length;
        const char* line;
    } rows[] = {
        { "a long take, whole", silence ("long take.wav", 327), 0.0, 0.0, "File: long take   Start: 0.00s   Len: 327.00s" },
        { "from 27 s to its end", silence ("tail.wav", 327), 27.0, 0.0, "File: tail   Start: 27.00s   Len: 300.00s" },
        { "an excerpt set", silence ("part.wav", 327), 10.0, 5.5, "File: part   Start: 10.00s   Len: 5.50s" },
        { "past what the sampler reads", silence ("hour.wav", 700), 100.0, 0.0, "File: hour   Start: 100.00s   Len: 500.00s" },
    };
    for (const auto& row : rows)
    {
        ASSERT_TRUE (sampler->addSound (row.file.getFullPathName(), row.file.getFileNameWithoutExtension(), row.start, row.length, 0.0f).isEmpty())
            << row.what;
        auto e = BuiltInPluginEditorFactory::createEditorFor (*sampler);
        auto* editor = dynamic_cast<SamplerEditor*> (e.get());
        ASSERT_NE (editor, nullptr);
        editor->selectSound (sampler->getNumSounds() - 1);
        EXPECT_EQ (editor->infoLabel.getText(), row.line) << row.what;
    }
}

// A file dropped on the sampler's window goes through the application's
// door, which the engine hands every such file: the sound plays from the
// file the door keeps, named after the file dropped; what the door refuses,
// and what the sampler cannot read of what it keeps, is said on the
// information line, and the door hears it so that it removes its copy.
TEST_F (EditorFixture, TheSamplerWindowTakesFilesInThroughTheSessionsDoor)
{
    auto* sampler = dynamic_cast<daw::SamplerPlugin*> (add ("Sampler"));
    ASSERT_NE (sampler, nullptr);
    struct Handed
    {
        juce::File source;
        zorvi::SoundKept kept;
        zorvi::SoundRefused refused;
    };
    std::vector<Handed> handed;
    engine->setSessionSoundDoor ([&handed] (const juce::File& source, zorvi::SoundKept kept, zorvi::SoundRefused refused) {
        handed.push_back ({ source, std::move (kept), std::move (refused) });
    });
    // The window the engine makes for the sampler, as the plug-in's slot opens it.
    auto window = engine->createPluginUI (id.c_str(), "Sampler");
    auto* content = dynamic_cast<zorvi::PluginWindowComponent*> (window.get());
    ASSERT_NE (content, nullptr);
    auto* editor = dynamic_cast<SamplerEditor*> (content->getEditor());
    ASSERT_NE (editor, nullptr);

    juce::WavAudioFormat wav;
    for (auto* folder : { "Downloads", "Song/Audio" })
        ASSERT_TRUE (tmp.dir.getChildFile (folder).createDirectory().wasOk());
    const auto dropped = writeTone (tmp.dir.getChildFile ("Downloads/kick.wav"), wav);
    const auto copy = writeTone (tmp.dir.getChildFile ("Song/Audio/kick 2.wav"), wav);
    editor->filesDropped ({ dropped.getFullPathName() }, 10, 10);
    ASSERT_EQ (handed.size(), 1u);
    EXPECT_EQ (handed[0].source, dropped);
    EXPECT_EQ (sampler->getNumSounds(), 0) << "nothing until the door answers";
    EXPECT_EQ (handed[0].kept (copy), "");
    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (sampler->getSoundFile (0), copy) << "the sound plays from the door's copy";
    EXPECT_EQ (sampler->getSoundName (0), "kick");
    EXPECT_EQ (editor->getSelectedSound(), 0);

    // A copy the sampler cannot read is answered back (the door removes it).
    const auto text = tmp.dir.getChildFile ("Song/Audio/notes.wav");
    text.replaceWithText ("not audio at all");
    editor->filesDropped ({ tmp.dir.getChildFile ("notes.wav").getFullPathName(), text.getFullPathName() }, 10, 10);
    ASSERT_EQ (handed.size(), 2u) << "a file that does not exist is not handed on";
    EXPECT_TRUE (handed[1].kept (text).isNotEmpty());
    EXPECT_EQ (sampler->getNumSounds(), 1);
    EXPECT_TRUE (editor->infoLabel.getText().startsWith ("Could not add notes.wav: ")) << editor->infoLabel.getText();

    // What the door refuses is said where the person looks.
    const auto pipe = tmp.dir.getChildFile ("stream.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    editor->filesDropped ({ pipe.getFullPathName() }, 10, 10);
    ASSERT_EQ (handed.size(), 3u);
    handed[2].refused ("it is not a regular file");
    EXPECT_EQ (editor->infoLabel.getText(), "Could not add stream.wav: it is not a regular file");
    EXPECT_EQ (sampler->getNumSounds(), 1);

    // Several files of one drop go to the door one after the other, each
    // once the one before was answered, so the last of them ends up selected.
    const auto snare = writeTone (tmp.dir.getChildFile ("Downloads/snare.wav"), wav);
    const auto hat = writeTone (tmp.dir.getChildFile ("Downloads/hat.wav"), wav);
    const auto snareCopy = writeTone (tmp.dir.getChildFile ("Song/Audio/snare.wav"), wav);
    const auto hatCopy = writeTone (tmp.dir.getChildFile ("Song/Audio/hat.wav"), wav);
    editor->filesDropped ({ snare.getFullPathName(), pipe.getFullPathName(), hat.getFullPathName() }, 10, 10);
    ASSERT_EQ (handed.size(), 4u) << "one at a time";
    EXPECT_EQ (handed[3].source, snare);
    EXPECT_EQ (handed[3].kept (snareCopy), "");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return handed.size() == 5; }));
    EXPECT_EQ (handed[4].source, pipe);
    handed[4].refused ("it is not a regular file");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return handed.size() == 6; }));
    EXPECT_EQ (handed[5].source, hat);
    EXPECT_EQ (handed[5].kept (hatCopy), "");
    ASSERT_EQ (sampler->getNumSounds(), 3);
    EXPECT_EQ (editor->getSelectedSound(), 2);
    EXPECT_EQ (sampler->getSoundName (2), "hat");

    // The "+" chooser's file goes the same way.
    editor->addSoundFromFile (dropped);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return handed.size() == 7; }));
    EXPECT_EQ (handed[6].source, dropped);

    // An answer that comes once the window has gone takes nothing.
    window.reset();
    EXPECT_TRUE (handed[6].kept (copy).isNotEmpty());
    EXPECT_EQ (sampler->getNumSounds(), 3);
    engine->removeSessionSoundDoor();
}

// Without a door (an engine on its own), a file is used where it lies, and
// only a regular file: a device or a named pipe named like a sound, or a
// folder, is refused without being opened; a large file is not copied.
TEST_F (EditorFixture, WithoutADoorTheSamplerTakesOnlyARegularFileWhereItLies)
{
    auto* sampler = dynamic_cast<daw::SamplerPlugin*> (add ("Sampler"));
    ASSERT_NE (sampler, nullptr);
    const auto sessionFile = tmp.dir.getChildFile ("Sessions/Song.dravoedit");
    sessionFile.getParentDirectory().createDirectory();
    engine->setEditFilePath (sessionFile.getFullPathName().toRawUTF8());
    auto e = BuiltInPluginEditorFactory::createEditorFor (*sampler);
    auto* editor = dynamic_cast<SamplerEditor*> (e.get());
    ASSERT_NE (editor, nullptr);

    juce::WavAudioFormat wav;
    const auto pipe = tmp.dir.getChildFile ("stream.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = tmp.dir.getChildFile ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    const auto folder = tmp.dir.getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto text = tmp.dir.getChildFile ("notes.wav");
    text.replaceWithText ("not audio at all");
    // Past the largest sound file copied, taking no disk.
    const auto large = tmp.dir.getChildFile ("large.wav");
    ASSERT_TRUE (large.create().wasOk());
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), (off_t) 5 << 30), 0);
    const auto tone = writeTone (tmp.dir.getChildFile ("tone.wav"), wav);
    struct Case
    {
        const char* what;
        juce::File file;
        const char* said; // the start of the information line, or null: taken
    };
    const Case cases[] = {
        { "a named pipe", pipe, "Could not add stream.wav: it is not a regular file" },
        { "a device", device, "Could not add zero.wav: it is not a regular file" },
        { "a folder", folder, "Could not add folder.wav: it is a folder" },
        { "a text", text, "Could not add notes.wav: " },
        { "a large file of no sound", large, "Could not add large.wav: " },
        { "a sound", tone, nullptr },
    };
    int sounds = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->filesDropped ({ c.file.getFullPathName() }, 10, 10);
        sounds += c.said == nullptr ? 1 : 0;
        EXPECT_EQ (sampler->getNumSounds(), sounds);
        if (c.said != nullptr)
        {
            EXPECT_TRUE (editor->infoLabel.getText().startsWith (c.said)) << editor->infoLabel.getText();
        }
    }
    EXPECT_EQ (sampler->getSoundFile (0), tone) << "where it lies";
    EXPECT_FALSE (tmp.dir.getChildFile ("Sessions/Song/Audio").exists()) << "the engine copies nothing itself";
}
