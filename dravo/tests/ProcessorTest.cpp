// The processor's block processing, programs, engine switching and saved state.
#include "ProcessorTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace dravotest;

namespace
{
// A buffer with a single note-on on channel 1. The position is a sample offset inside the block
// the buffer is passed with.
juce::MidiBuffer noteOn (int note, int velocity, int position = 0)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), position);
    return m;
}

// The block a host would store with its session, taken without rendering first, so it shows the
// state exactly as the test left it.
juce::MemoryBlock saveState (DravoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads the XML without going through the processor's own restore. The result is null when the
// text does not parse, so the tests check it before use.
std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
{
    // "VC2!", a 32-bit length, the text, a zero byte.
    const auto* bytes = static_cast<const char*> (block.getData());
    // 8 bytes of header in front and the zero byte at the end make 9: a block of 109 bytes holds
    // 100 bytes of text.
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, int (block.getSize()) - 9));
}
} // namespace

// A new instance reports program -1 until a block has run, though its engine is already the synth.
// Its first block then applies entry 0 like a program change.
TEST (ProcessorPrograms, AFreshInstanceAppliesEntryZeroAtItsFirstBlock)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getNumPrograms(), 227);
    EXPECT_EQ (p->getProgramName (226), "FM Sweep Pad");
    // 227 is one past the last entry and gives an empty name.
    EXPECT_TRUE (p->getProgramName (227).isEmpty());
    EXPECT_EQ (p->getCurrentProgram(), -1);
    EXPECT_EQ (p->getActiveEngineType(), 2);

    // Set before the first block on purpose: Init Pad's 0.3 must replace it. This is why the other
    // tests render a block before they set values of their own.
    set (*p, "synth_amp_attack", 2.0f);
    renderBlocks (*p);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_NEAR (value (*p, "synth_amp_attack"), 0.3f, 1e-4) << "Init Pad was applied";
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "init_pad");
}

// setCurrentProgram only moves "preset_index"; the preset itself is loaded by the next
// processBlock. Between the two calls the parameter already shows the new program while
// getCurrentProgram() and the engine still show the old one.
TEST (ProcessorPrograms, AProgramChangeTakesEffectAtTheNextBlockOnce)
{
    auto p = makeProcessor();
    renderBlocks (*p);

    p->setCurrentProgram (100); // Stereo Grand
    EXPECT_EQ (value (*p, "preset_index"), 100.0f);
    EXPECT_EQ (p->getCurrentProgram(), 0) << "nothing is applied before the block";
    EXPECT_EQ (p->getActiveEngineType(), 2);
    renderBlocks (*p);
    EXPECT_EQ (p->getCurrentProgram(), 100);
    EXPECT_EQ (p->getActiveEngineType(), 1);
    EXPECT_EQ (value (*p, "engine_select"), 1.0f);

    // An unchanged "preset_index" applies nothing again.
    set (*p, "sampler_volume", 0.1f);
    // The volume would go back to the preset's value if the block loaded program 100 a second
    // time.
    renderBlocks (*p);
    EXPECT_NEAR (value (*p, "sampler_volume"), 0.1f, 1e-6);

    // Several changes within one block: only the last one seen is applied.
    p->setCurrentProgram (57);
    p->setCurrentProgram (210);
    renderBlocks (*p);
    EXPECT_EQ (p->getCurrentProgram(), 210);
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "fm_bell");
    EXPECT_EQ (p->getActiveEngineType(), 2);

    // Beyond the catalogue: remembered, nothing loaded; clamped to the range.
    p->setCurrentProgram (400);
    renderBlocks (*p);
    // 400 fits the parameter's range of 0 to 511 but not the catalogue's 0 to 226, so the program
    // number moves on while the preset id stays that of the last real load.
    EXPECT_EQ (p->getCurrentProgram(), 400);
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "fm_bell");
    p->setCurrentProgram (9999);
    EXPECT_EQ (value (*p, "preset_index"), 511.0f);
}

// Loading through the manager, unlike a program change, shows the new engine at once, even before
// the audio thread has run a block. The later blocks must then agree with it and not fall back to
// the engine that was playing.
TEST (ProcessorEngines, AnEngineSwitchFromAnotherThreadHappensAtTheNextBlock)
{
    auto p = makeProcessor();
    renderBlocks (*p);

    // Another thread than the one rendering chooses a drum preset.
    std::thread editor ([&p] { p->getPresetManager().loadPresetByIndex (50); });
    // Joined before the checks, so the load is complete and its writes are visible to this thread.
    editor.join();
    EXPECT_EQ (p->getActiveEngineType(), 0) << "the editor sees the engine it chose";
    EXPECT_EQ (value (*p, "engine_select"), 0.0f);

    renderBlocks (*p);
    EXPECT_EQ (p->getActiveEngineType(), 0);
    renderBlocks (*p, 2);
    EXPECT_EQ (p->getActiveEngineType(), 0) << "no flip back once the parameter has landed";
}

// 160 loads run against a thread that renders without pause. The outcome may not depend on how
// they interleave: after a whole block that began later than the last load, engine and preset id
// must both be those of entry 120.
TEST (ProcessorEngines, PresetLoadsRacingTheAudioThreadEndOnTheLastChoice)
{
    auto p = makeProcessor();
    renderBlocks (*p);

    std::atomic<bool> running { true };
    // Counts finished blocks, so it is raised after processBlock returns and not before.
    std::atomic<int> blocksDone { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        int note = 40;
        while (running.load())
        {
            auto midi = noteOn (note, 100);
            // Walks through the notes 40 to 80 and starts over, so each block brings a new note
            // while the engines change.
            note = note == 80 ? 40 : note + 1;
            p->processBlock (buffer, midi);
            ++blocksDone;
        }
    });
    const int choices[] = { 50, 100, 3, 75, 150, 210, 60, 120 };
    for (int round = 0; round < 20; ++round)
        for (int index : choices)
            p->getPresetManager().loadPresetByIndex (index);
    // The block under way may have begun before the last load; the one after
    // it began after every load had been handed over.
    const int wholeBlockAfterLoads = blocksDone.load() + 2;
    // A limit, so that a stalled audio thread fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // With 10 blocks done at the reading above, block 11 may have been under way already; block 12
    // surely began later, so the wait is for 12.
    while (blocksDone.load() < wholeBlockAfterLoads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The thread is joined before the ASSERT below: that one may leave the function, and
    // destroying a std::thread that is still joinable ends the program.
    running = false;
    audio.join();
    ASSERT_GE (blocksDone.load(), wholeBlockAfterLoads) << "the audio thread ran no block after the loads";

    EXPECT_EQ (p->getActiveEngineType(), 1); // the last choice, 120, is a sampler preset
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), p->getPresetManager().getPresetCatalog()[120].id);
}

// Each gain gets a fresh processor and the same note, so the renders differ in nothing but the
// master volume and their RMS ratio is the gain itself.
TEST (ProcessorBlocks, MasterVolumeScalesTheOutputLinearly)
{
    auto render = [] (float gain) {
        auto p = makeProcessor();
        renderBlocks (*p);
        // After the first block, so the volume is set once the pending entry 0 has been applied,
        // and before the note starts.
        set (*p, "master_volume", gain);
        juce::AudioBuffer<float> out (2, blockSize * 8);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < 8; ++b)
        {
            // The note starts in the first of the eight blocks and is held; the rest get empty
            // MIDI.
            auto midi = b == 0 ? noteOn (60, 100) : juce::MidiBuffer();
            p->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
        }
        return out;
    };
    const auto full = render (1.0f);
    const auto half = render (0.5f);
    const auto silent = render (0.0f);
    // Without this guard the ratios below could be a division by almost nothing.
    ASSERT_GT (rms (full, 0), 1e-3) << "the synth sounds";
    EXPECT_NEAR (rms (half, 0) / rms (full, 0), 0.5, 1e-4);
    EXPECT_NEAR (rms (half, 1) / rms (full, 1), 0.5, 1e-4);
    // Exactly zero and not merely quiet: a gain of 0 may leave no residue.
    EXPECT_EQ (silent.getMagnitude (0, silent.getNumSamples()), 0.0f);
}

// Peaks and spectrum samples are both taken after the master volume. The peaks describe the latest
// block alone, while the spectrum ring collects the mean of both channels until it is read.
TEST (ProcessorBlocks, PeaksAndSpectrumFollowThePostGainOutput)
{
    auto p = makeProcessor();
    renderBlocks (*p);
    std::vector<float> drain (DravoProcessor::spectrumSize);
    // Empties the ring of what the block above put there, so that the counts below start from
    // zero.
    p->readSpectrumSamples (drain.data(), DravoProcessor::spectrumSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto midi = noteOn (64, 110);
    p->processBlock (buffer, midi);
    midi.clear();
    p->processBlock (buffer, midi);

    // The buffer now holds the second block, the first having been overwritten, and the peaks must
    // match that one.
    EXPECT_FLOAT_EQ (p->getPeakL(), buffer.getMagnitude (0, 0, blockSize));
    EXPECT_FLOAT_EQ (p->getPeakR(), buffer.getMagnitude (1, 0, blockSize));
    EXPECT_GT (p->getPeakL(), 0.0f);

    ASSERT_EQ (p->getSpectrumNumAvailable(), 2 * blockSize);
    std::vector<float> ring (3 * blockSize);
    EXPECT_EQ (p->readSpectrumSamples (ring.data(), 3 * blockSize), 2 * blockSize) << "only what is waiting";
    // The ring returns the oldest samples first, so the second block, the one still in the buffer,
    // starts at offset blockSize.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (ring[size_t (blockSize + i)], (buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5f);
    // Reading consumes the samples.
    EXPECT_EQ (p->getSpectrumNumAvailable(), 0);

    // A block longer than the ring wraps inside the block.
    juce::AudioBuffer<float> longBlock (2, DravoProcessor::spectrumSize + 100);
    p->processBlock (longBlock, midi);
    // The ring was empty before, and a full lap of spectrumSize samples brings the write position
    // back to where it began, so only the 100 beyond it count as waiting.
    EXPECT_EQ (p->getSpectrumNumAvailable(), 100);

    set (*p, "master_volume", 0.0f);
    // Drained again after the volume change, so the zeros checked below come from the silent
    // block.
    p->readSpectrumSamples (drain.data(), DravoProcessor::spectrumSize);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->getPeakL(), 0.0f);
    EXPECT_EQ (p->getPeakR(), 0.0f);
    ASSERT_EQ (p->readSpectrumSamples (drain.data(), blockSize), blockSize);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (drain[size_t (i)], 0.0f);
}

// With one output channel the right peak repeats the left, and the spectrum gets the samples as
// they are, without the halving that the mean of two channels brings.
TEST (ProcessorBlocks, MonoOutputCopiesThePeakAndFeedsChannelZero)
{
    auto p = makeProcessor (1);
    renderBlocks (*p, 1, 1);
    std::vector<float> drain (DravoProcessor::spectrumSize);
    p->readSpectrumSamples (drain.data(), DravoProcessor::spectrumSize);

    juce::AudioBuffer<float> buffer (1, blockSize);
    auto midi = noteOn (60, 100);
    p->processBlock (buffer, midi);
    midi.clear();
    p->processBlock (buffer, midi);
    EXPECT_GT (p->getPeakL(), 0.0f);
    EXPECT_EQ (p->getPeakR(), p->getPeakL());
    ASSERT_EQ (p->readSpectrumSamples (drain.data(), 2 * blockSize), 2 * blockSize);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (drain[size_t (blockSize + i)], buffer.getSample (0, i));

    DravoProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (p->isBusesLayoutSupported (layout));
    // The one bus is replaced in place, so the layout differs from the accepted one in its channel
    // set alone.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (p->isBusesLayoutSupported (layout));
}

// Note states are kept per note number and not per channel: note 60 starts on channel 3 and is
// ended by a note-off on channel 5. They hold the velocity, with 0 for a note that is not held.
TEST (ProcessorBlocks, NoteStatesFollowHostAndEditorMidi)
{
    auto p = makeProcessor();
    renderBlocks (*p);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, juce::uint8 (90)), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, juce::uint8 (0)), 20);
    // Controller 123 is "all notes off", yet the state of note 60 is expected to stay at 90: only
    // note events change the states.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 30);
    // Queued by the editor and merged into the next processBlock, next to the host's own events.
    p->addGuiMidiMessage (juce::MidiMessage::noteOn (1, 64, juce::uint8 (77)));
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->getNoteState (60), 90);
    EXPECT_EQ (p->getNoteState (62), 0) << "velocity 0 is a note-off";
    EXPECT_EQ (p->getNoteState (64), 77) << "the editor's note played";
    EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f);

    p->setCurrentProgram (50); // engine switch and preset load keep the note states
    midi.clear();
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->getNoteState (60), 90);

    midi.addEvent (juce::MidiMessage::noteOff (5, 60), 0);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->getNoteState (60), 0);
}

// The saved XML holds more than the parameters: the root also carries the id of the loaded preset,
// empty until a block or a load has set one, and the whole catalogue as JSON text in an attribute.
TEST (ProcessorState, ABlockIsBinaryXmlWithTheCatalogueAndTheCurrentId)
{
    auto p = makeProcessor();
    auto fresh = stateXml (saveState (*p));
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (fresh->getStringAttribute ("currentPresetId").isEmpty());

    renderBlocks (*p);
    const auto block = saveState (*p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // Two saves in a row give equal bytes, so saving neither applies a pending program nor alters
    // the parameters.
    EXPECT_EQ (block, saveState (*p)) << "saving changes nothing";

    auto xml = stateXml (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DRAVO_PARAMS");
    EXPECT_EQ (xml->getStringAttribute ("currentPresetId"), "init_pad");
    const auto catalogue = juce::JSON::parse (xml->getStringAttribute ("presetCatalog"));
    ASSERT_TRUE (catalogue.isArray());
    EXPECT_EQ (catalogue.size(), 227);
    EXPECT_EQ (catalogue[210]["name"].toString(), "FM Bell");
    // One child for each of the 111 parameters, those at their defaults included.
    EXPECT_EQ (xml->getNumChildElements(), 111);
}

// A restore moves "preset_index" from 0 to 210, which looks like a program change. The blocks
// after it must not load FM Bell again, as that would wipe out the values the user had edited.
TEST (ProcessorState, RestoringKeepsTheUsersEditedValues)
{
    auto original = makeProcessor();
    original->setCurrentProgram (210); // FM Bell
    // Rendered before the edits, or the pending preset would overwrite them.
    renderBlocks (*original);
    set (*original, "synth_filter_cutoff", 3333.0f);   // named by the preset
    set (*original, "synth_reverb_mix", 0.9f);         // named by the preset
    set (*original, ParameterIDs::drumPan (2), -0.5f); // named by none
    const auto block = saveState (*original);

    auto restored = makeProcessor();
    restored->setStateInformation (block.getData(), int (block.getSize()));
    // Two blocks, so that a late reload of the preset in the second would be caught too.
    renderBlocks (*restored, 2);

    EXPECT_NEAR (value (*restored, "synth_filter_cutoff"), 3333.0f, 0.5f);
    EXPECT_NEAR (value (*restored, "synth_reverb_mix"), 0.9f, 1e-5);
    EXPECT_NEAR (value (*restored, ParameterIDs::drumPan (2)), -0.5f, 1e-5);
    EXPECT_EQ (value (*restored, "preset_index"), 210.0f);
    EXPECT_EQ (restored->getCurrentProgram(), 210);
    EXPECT_EQ (restored->getPresetManager().getCurrentPresetId(), "fm_bell");
    EXPECT_EQ (restored->getActiveEngineType(), 2);

    for (int i = 0; i < original->getParameters().size(); ++i)
        EXPECT_NEAR (restored->getParameters()[i]->getValue(), original->getParameters()[i]->getValue(), 1e-6) << i;

    // A later program change still applies its preset.
    restored->setCurrentProgram (0);
    renderBlocks (*restored);
    // Init Pad's cutoff replaces the 3333 Hz, so the restore has held back only its own program
    // and not the ones chosen later.
    EXPECT_NEAR (value (*restored, "synth_filter_cutoff"), 5000.0f, 0.5f);
}

// The restore marks program 210 as already applied, and the program change follows before a block
// has taken up either. The later call must win, with its preset applied in full: cutoff 5000 and
// not the saved 3333.
TEST (ProcessorState, AProgramChangeRightAfterARestoreStillApplies)
{
    auto original = makeProcessor();
    original->setCurrentProgram (210);
    renderBlocks (*original);
    set (*original, "synth_filter_cutoff", 3333.0f);
    const auto block = saveState (*original);

    auto p = makeProcessor();
    p->setStateInformation (block.getData(), int (block.getSize()));
    p->setCurrentProgram (0); // before any block
    renderBlocks (*p);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_NEAR (value (*p, "synth_filter_cutoff"), 5000.0f, 0.5f);
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "init_pad");
}

// The target has already played entry 0 on the synth, so the restore has to change the engine of a
// running instance. Kit 33 is the user's value and must not be replaced by that of preset 60.
TEST (ProcessorState, RestoringAnotherEnginesStateSwitchesToIt)
{
    auto original = makeProcessor();
    original->setCurrentProgram (60);
    renderBlocks (*original);
    set (*original, "drum_kit", 33.0f);
    const auto block = saveState (*original);

    auto restored = makeProcessor();
    renderBlocks (*restored);
    restored->setStateInformation (block.getData(), int (block.getSize()));
    renderBlocks (*restored);
    EXPECT_EQ (restored->getActiveEngineType(), 0);
    EXPECT_EQ (value (*restored, "drum_kit"), 33.0f);
}

// Program, engine and preset id must be right as soon as setStateInformation returns, since a host
// or editor may ask before the audio starts.
TEST (ProcessorState, ARestoredProgramAndEngineAreTheProcessorsBeforeAnyBlock)
{
    // A drum preset with a value of the user's, and a synth preset.
    auto drums = makeProcessor();
    drums->setCurrentProgram (60);
    renderBlocks (*drums);
    set (*drums, "drum_kit", 33.0f);
    const auto drumState = saveState (*drums);
    auto synth = makeProcessor();
    synth->setCurrentProgram (210);
    renderBlocks (*synth);
    const auto synthState = saveState (*synth);

    // A session opened without a sound device: no block runs.
    auto p = makeProcessor();
    p->setStateInformation (drumState.getData(), int (drumState.getSize()));
    // Read without a block in between; a restore that left the work to processBlock would still
    // report -1 here.
    EXPECT_EQ (p->getCurrentProgram(), 60);
    EXPECT_EQ (p->getActiveEngineType(), 0);
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), drums->getPresetManager().getCurrentPresetId());

    // An undo back to the synth preset, still without a block.
    p->setStateInformation (synthState.getData(), int (synthState.getSize()));
    // A second restore replaces the first one completely, though no block has taken that one up.
    EXPECT_EQ (p->getCurrentProgram(), 210);
    EXPECT_EQ (p->getActiveEngineType(), 2);
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "fm_bell");

    // And forward again; when the sound starts, it plays what was restored.
    p->setStateInformation (drumState.getData(), int (drumState.getSize()));
    renderBlocks (*p, 2);
    EXPECT_EQ (p->getCurrentProgram(), 60);
    EXPECT_EQ (p->getActiveEngineType(), 0);
    EXPECT_EQ (value (*p, "drum_kit"), 33.0f) << "the preset is not applied over the user's value";
}

// The saved block pairs "preset_index" 60 with the id of what was loaded before, empty or
// "fm_bell". Here, unlike after a normal restore, the preset has not been applied yet, so the next
// block must load it.
TEST (ProcessorState, AProgramChangeSavedBeforeABlockTookItUpComesAtTheNextBlock)
{
    struct Case
    {
        const char* what;
        // The second case matters because its state names a real preset, just not the one the
        // index points to.
        int appliedBefore; // -1: none
    };
    for (const auto& c : { Case { "on a new instance", -1 }, Case { "after another preset", 210 } })
    {
        // The host chose the drum preset; no block ran before the state was saved.
        auto original = makeProcessor();
        if (c.appliedBefore >= 0)
        {
            original->setCurrentProgram (c.appliedBefore);
            renderBlocks (*original);
        }
        // No block follows before the save, so the program change is still pending in the stored
        // state.
        original->setCurrentProgram (60);
        const auto block = saveState (*original);

        auto p = makeProcessor();
        p->setStateInformation (block.getData(), int (block.getSize()));
        // The restored instance keeps the change pending as well and does not claim program 60
        // before its preset is loaded.
        EXPECT_EQ (p->getCurrentProgram(), -1) << c.what << ": not applied yet";
        renderBlocks (*p);
        EXPECT_EQ (p->getCurrentProgram(), 60) << c.what;
        EXPECT_EQ (p->getActiveEngineType(), 0) << c.what << ": the drum preset's engine";
        EXPECT_EQ (value (*p, ParameterIDs::engineSelect), 0.0f) << c.what;
        EXPECT_EQ (p->getPresetManager().getCurrentPresetIndex(), 60) << c.what;
    }
}

// A restore writes many parameters while blocks run, so a block may meet a half-written state.
// Whatever it does with that, the values, program, engine and id must end as those of one state
// and not a mixture.
TEST (ProcessorState, RestoresRacingTheAudioThreadEndOnTheLastStateRestored)
{
    auto drums = makeProcessor();
    drums->setCurrentProgram (60);
    renderBlocks (*drums);
    set (*drums, "drum_kit", 33.0f);
    const auto drumState = saveState (*drums);
    auto synth = makeProcessor();
    synth->setCurrentProgram (210);
    renderBlocks (*synth);
    set (*synth, "synth_filter_cutoff", 3333.0f);
    const auto synthState = saveState (*synth);

    auto p = makeProcessor();
    std::atomic<bool> running { true };
    // Renders without pause, so the restores land at arbitrary points of a block.
    std::thread audio ([&] {
        while (running)
            renderBlocks (*p);
    });
    for (int i = 0; i < 100; ++i)
    {
        // Even rounds restore the drums and odd ones the synth, so the last round, i = 99, leaves
        // the synth state.
        const auto& state = i % 2 == 0 ? drumState : synthState;
        p->setStateInformation (state.getData(), int (state.getSize()));
    }
    running = false;
    audio.join();
    // Run on this thread after the join, so whatever the last restore left pending is taken up
    // before the checks.
    renderBlocks (*p, 2);

    // The last was the synth state: its program, its engine and every value it holds.
    EXPECT_EQ (p->getCurrentProgram(), 210);
    EXPECT_EQ (p->getActiveEngineType(), 2);
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "fm_bell");
    // Compared with the instance that was saved, in normalised form, so traces of the drum state
    // such as kit 33 would show in their own parameter.
    for (int i = 0; i < synth->getParameters().size(); ++i)
        EXPECT_NEAR (p->getParameters()[i]->getValue(), synth->getParameters()[i]->getValue(), 1e-6) << i;
}

// Input that is not this processor's state leaves the parameters as they are. A state with the
// right root is taken even when it names just one known parameter, and children it does not know
// are written out again at the next save.
TEST (ProcessorState, ForeignOrBrokenBlocksAreIgnoredAndUnknownParamsKept)
{
    auto p = makeProcessor();
    renderBlocks (*p);
    // Neither the default nor a value used in the texts below, so a partial restore or a reset
    // would be seen.
    set (*p, "master_volume", 0.42f);

    // Packs the text into the binary form a host would hand over, so what is tried here is the
    // content and not the wrapping.
    auto tryRestore = [&p] (const juce::String& xmlText) {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
        p->setStateInformation (block.getData(), int (block.getSize()));
    };

    tryRestore ("<OTHER><PARAM id=\"master_volume\" value=\"0.1\"/></OTHER>");
    EXPECT_NEAR (value (*p, "master_volume"), 0.42f, 1e-6);

    const char junk[] = "VC2!garbage";
    // The mark is right, but "garb" stands where the length belongs and the rest is no XML.
    p->setStateInformation (junk, int (sizeof (junk)));
    // Only the mark is left, without a length or text.
    p->setStateInformation (junk, 4);
    EXPECT_NEAR (value (*p, "master_volume"), 0.42f, 1e-6);

    // Letter case of the root tag does not matter; unknown children survive.
    tryRestore ("<dravo_params presetCatalog=\"[]\" currentPresetId=\"nope\">"
                "<PARAM id=\"master_volume\" value=\"0.25\"/><PARAM id=\"from_the_future\" value=\"3\"/></dravo_params>");
    // The lower-case root was accepted, as the value it carries has arrived.
    EXPECT_NEAR (value (*p, "master_volume"), 0.25f, 1e-6);
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "init_pad") << "an unknown saved id changes nothing";

    auto xml = stateXml (saveState (*p));
    ASSERT_NE (xml, nullptr);
    bool kept = false;
    for (auto* child : xml->getChildIterator())
        kept = kept || child->getStringAttribute ("id") == "from_the_future";
    EXPECT_TRUE (kept);
    // The restored text brought an empty catalogue, which must not replace the built-in one.
    EXPECT_EQ (juce::JSON::parse (xml->getStringAttribute ("presetCatalog")).size(), 227) << "the instance's own catalogue";
}

// From program to audible output for the three engines, with a second synth preset for the FM
// mode.
TEST (ProcessorEngines, EachEnginesPresetSoundsThroughTheProcessor)
{
    struct Case
    {
        int program;
        int engine;
        int note;
    };
    // Program, expected engine and note. The drum case plays 36, the kick, and the others play
    // notes from a melodic range.
    const Case cases[] = { { 50, 0, 36 }, { 100, 1, 60 }, { 0, 2, 60 }, { 210, 2, 72 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);
        auto p = makeProcessor();
        p->setCurrentProgram (c.program);
        renderBlocks (*p);
        // Checked before rendering, so sound from a wrong engine cannot pass for that of the right
        // one.
        ASSERT_EQ (p->getActiveEngineType(), c.engine);

        juce::AudioBuffer<float> buffer (2, blockSize);
        // Summed over 20 blocks, so that a preset with a slow attack has time to be heard.
        double energy = 0.0;
        for (int b = 0; b < 20; ++b)
        {
            auto midi = b == 0 ? noteOn (c.note, 110) : juce::MidiBuffer();
            p->processBlock (buffer, midi);
            energy += rms (buffer, 0) + rms (buffer, 1);
        }
        EXPECT_GT (energy, 1e-3);
    }
}

// Changing the engine silences the old one instead of letting it ring out: with a release of 1 s,
// a pad that was merely released would still sound in the next block.
TEST (ProcessorEngines, SwitchingAwayCutsTheNotesAtOnce)
{
    auto p = makeProcessor();
    p->setCurrentProgram (0); // Init Pad: a 1 s release and no effects, so only voices sound
    renderBlocks (*p);
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto midi = noteOn (60, 100);
    for (int b = 0; b < 10; ++b)
    {
        p->processBlock (buffer, midi);
        // The note-on goes out with the first block only; the rest hold it until the attack has
        // brought the pad up.
        midi.clear();
    }
    ASSERT_GT (buffer.getMagnitude (0, blockSize), 0.0f);

    // Set directly and not through a preset, so only the engine changes. No note-off is sent
    // either: the cut must come from the switch.
    set (*p, "engine_select", 0.0f); // to the drums, which play nothing
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);

    set (*p, "engine_select", 2.0f); // back: the pad's notes are gone
    p->processBlock (buffer, midi);
    // Two blocks, of which the second is measured, so the engine change itself lies outside the
    // measurement.
    p->processBlock (buffer, midi);
    EXPECT_LT (buffer.getMagnitude (0, blockSize), 1e-4f);
}
