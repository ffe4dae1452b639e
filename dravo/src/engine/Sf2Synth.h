#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <utility>

// A SoundFont 2 player over FluidSynth with just the calls the SoundFont
// engine makes, all on one synthesiser channel. FluidSynth's own reverb and
// chorus are off (the engine adds its own), and its internal API lock is off:
// the engine serialises every call on the audio thread itself.
//
// FluidSynth renders in 64-sample steps, so an event given between two render
// calls sounds from the next such step (up to 63 samples late).
class Sf2Synth
{
public:
    Sf2Synth();
    ~Sf2Synth();

    Sf2Synth (const Sf2Synth&) = delete;
    Sf2Synth& operator= (const Sf2Synth&) = delete;

    // Parses the bank from memory (the bytes are kept). False when it is not a
    // SoundFont FluidSynth can read; the player is then empty.
    bool loadFromMemory (const void* data, size_t size, int sampleRate);
    void close();
    bool isLoaded() const noexcept { return synth != nullptr && soundFontId >= 0; }

    // Rebuilds the synthesiser when the rate changes (never during a block).
    void setOutput (int sampleRate);
    int getSampleRate() const noexcept { return rate; }

    // Exact pair when the bank has it, else bank 0 of the same program; with
    // neither the current preset stays. Returns the pair now selected, or
    // {-1, -1} when nothing could be selected.
    std::pair<int, int> setBankPreset (int bank, int program);

    // Writes (overwrites) frames of stereo into two separate channels, the
    // way the library produces them: no interleaving, no copy of its own.
    void renderPlanar (float* left, float* right, int frames) noexcept;

    void noteOn (int key, float velocity) noexcept;
    void noteOff (int key) noexcept;
    void setSustain (bool down) noexcept;
    void setPitchWheel (int value) noexcept;
    void soundsOffAll() noexcept;
    void reset() noexcept;
    void setMaxVoices (int count) noexcept;

    // Preset table, fixed at load time; safe to read from any thread.
    int getPresetCount() const noexcept { return static_cast<int> (presets.size()); }
    bool hasPreset (int bank, int program) const noexcept { return presets.count ({ bank, program }) != 0; }
    juce::String getPresetName (int bank, int program) const;

private:
    bool build (int sampleRate);
    void destroy();

    juce::MemoryBlock bytes;
    void* settings = nullptr;
    void* synth = nullptr;
    int soundFontId = -1;
    int rate = 44100;
    std::map<std::pair<int, int>, juce::String> presets; // (bank, program) -> name
};
