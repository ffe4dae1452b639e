#pragma once

#include "dsp/WavetableData.h"
#include "engine/DrumEngine.h"
#include "engine/SF2Engine.h"
#include "engine/SoundEngine.h"
#include "engine/SynthEngine.h"
#include "presets/PresetManager.h"
#include "samples/SampleManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The instrument's audio processor: owns the parameters, the three engines and
// the presets, and shares lock-free readouts (peaks, note states, a spectrum
// ring) with the editor.
//
// Threads: every engine switch, every note cut and every preset application
// that reaches an engine happens on the audio thread. Requests from other
// threads (the editor's preset browser, a restored state) are handed over
// through atomics and carried out at the start of the next block, so no
// engine is ever touched by two threads at once and the audio thread never
// waits for a lock.
class DravoProcessor : public juce::AudioProcessor,
                       private juce::Timer
{
public:
    static constexpr int spectrumSize = 4096;

    DravoProcessor();
    ~DravoProcessor() override;

    const juce::String getName() const override { return "Dravo"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override { return programOf (programState.load()); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Stops the active engine's notes and makes the engine of `type` active
    // (0 drums, 1 sampler, 2 synth; other values only stop the notes). On the
    // audio thread this happens at once; from any other thread it is carried
    // out at the start of the next block.
    void switchEngine (int type);
    int getActiveEngineType() const noexcept;

    // The editor loads a preset itself (on the message thread) and then writes
    // its index to "preset_index"; called first, this makes the next block take
    // that index as applied instead of applying the preset a second time.
    void notePresetAppliedByEditor (int index) noexcept
    {
        // Re-choosing the preset "preset_index" already holds changes nothing there.
        editorAppliedProgram.store (static_cast<int> (presetValue->load()) != index ? index : -1);
    }

    // A program change applied on the audio thread is reported to the host and
    // the editor from the message thread; this does it now instead of at the
    // next tick of the processor's own timer.
    void announcePendingProgram();

    // Queues a message from the editor; it plays at the start of the next block.
    void addGuiMidiMessage (const juce::MidiMessage& message);

    float getPeakL() const noexcept { return peakL.load (std::memory_order_relaxed); }
    float getPeakR() const noexcept { return peakR.load (std::memory_order_relaxed); }
    int getNoteState (int note) const noexcept;
    int getDrumPadActivity() const noexcept { return drumEngine.getActivePadMask(); }

    // The shared reader of the spectrum ring (one caller at a time).
    int getSpectrumNumAvailable() const noexcept;
    int readSpectrumSamples (float* destination, int maxSamples) noexcept;
    // A reader with its own position, so several views each see the whole,
    // contiguous stream. `readPosition` starts from getSpectrumWritePosition().
    int readSpectrumSamples (float* destination, int maxSamples, int& readPosition) const noexcept;
    int getSpectrumWritePosition() const noexcept { return spectrumWrite.load (std::memory_order_acquire); }

    // Why the last state handed to setStateInformation was not restored, or
    // not wholly (empty when it was). Message thread.
    const juce::String& getLastStateRefusal() const noexcept { return lastStateRefusal; }
    // Whether that state was restored (perhaps without some of its tables,
    // as the refusal says) or left the plug-in as it was.
    bool wasLastStateApplied() const noexcept { return lastStateApplied; }

    juce::AudioProcessorValueTreeState& getAPVTS() noexcept { return apvts; }
    PresetManager& getPresetManager() noexcept { return presetManager; }
    SampleManager& getSampleManager() noexcept { return sampleManager; }
    DrumEngine& getDrumEngine() noexcept { return drumEngine; }
    SF2Engine& getSF2Engine() noexcept { return sf2Engine; }
    SynthEngine& getSynthEngine() noexcept { return synthEngine; }

private:
    bool isAudioThread() const noexcept { return std::this_thread::get_id() == audioThread.load(); }
    SoundEngine* engineFor (int type) noexcept;
    void performSwitch (int type);
    void takeGuiMidi (juce::MidiBuffer& into);
    // The restored state's program and engine become the processor's at once,
    // so the host and the editor see them before any block has run.
    void adoptRestoredProgram (const juce::String& savedPresetId);
    void timerCallback() override;
    juce::String saveCustomWavetables() const;
    struct SavedTable
    {
        int index = 0;
        DynamicTable table;
    };
    static std::optional<std::vector<SavedTable>> readCustomWavetables (const juce::String& saved);
    void restoreCustomWavetables (juce::ValueTree& state, std::vector<SavedTable> tables);
    void refuseState (const juce::String& why);

    juce::String lastStateRefusal;
    bool lastStateApplied = false;
    std::array<float, spectrumSize> spectrum {};
    std::atomic<int> spectrumWrite { 0 };
    std::atomic<int> spectrumRead { 0 };

    juce::AudioProcessorValueTreeState apvts;
    SampleManager sampleManager;
    DrumEngine drumEngine;
    SF2Engine sf2Engine;
    SynthEngine synthEngine;
    std::atomic<SoundEngine*> activeEngine { nullptr };
    PresetManager presetManager;

    std::atomic<float>* masterVolume = nullptr;
    std::atomic<float>* engineValue = nullptr;
    std::atomic<float>* presetValue = nullptr;

    // The program last applied (the low 32 bits, as a signed number; -1
    // before the first) and a restore count (the high 32 bits), odd while a
    // restore replaces the parameters. One word, so a block that applied a
    // program cannot overwrite what a restore that began meanwhile adopted:
    // it stores its program only where the word is as it read it.
    std::atomic<std::uint64_t> programState { packProgram (0, -1) };
    static constexpr std::uint64_t packProgram (std::uint32_t generation, int program) noexcept
    {
        return (std::uint64_t (generation) << 32) | std::uint32_t (program);
    }
    static constexpr int programOf (std::uint64_t state) noexcept { return int (std::int32_t (std::uint32_t (state))); }
    static constexpr std::uint32_t generationOf (std::uint64_t state) noexcept { return std::uint32_t (state >> 32); }
    // Restores come one at a time (never from the audio thread, which takes no lock).
    std::mutex restoreLock;
    std::atomic<int> editorAppliedProgram { -1 };
    // A program the audio thread applied silently and the host has not yet heard of.
    std::atomic<int> programToAnnounce { -1 };
    // The applied program the host was last told of (message thread only).
    int programShownToHost = -1;
    std::atomic<float> peakL { 0.0f }, peakR { 0.0f };
    std::array<std::atomic<uint8_t>, 128> noteStates {};

    // Engine change asked for off the audio thread (-1: none). Any value also
    // asks for the active engine's notes to stop.
    std::atomic<int> pendingEngine { -1 };
    std::atomic<std::thread::id> audioThread {};

    // The editor's MIDI: a single-reader FIFO of short messages. Producers
    // serialise among themselves; the audio thread never waits.
    struct ShortMessage
    {
        uint8_t bytes[3];
        uint8_t size;
    };
    static constexpr int guiFifoSize = 1024;
    juce::AbstractFifo guiFifo { guiFifoSize };
    std::array<ShortMessage, guiFifoSize> guiMessages {};
    juce::SpinLock guiProducerLock;

    // Host MIDI with the editor's merged in; sized ahead so a block never grows it.
    juce::MidiBuffer mergedMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoProcessor)
};
