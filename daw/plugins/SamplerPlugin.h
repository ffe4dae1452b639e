#pragma once

#include "daw/plugins/Plugin.h"
#include "daw/rt/AudioThreadSlot.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace daw
{

/**
    The engine's sampler ("sampler"): plays audio files from MIDI notes.

    Each sound is a SOUND element inside the PLUGIN element, so sessions keep
    the sounds and undo reaches them: "source" (the file: an absolute path,
    or a path relative to the folder of the Edit's file), "name",
    "startTime" and "length" (the excerpt in seconds; length 0 plays to the
    end of the file), "gainDb", "pan" (-1..1, the fader's pan law),
    "keyNote" (the note that plays the file at its own pitch), "minNote" and
    "maxNote" (the notes that play it, inclusive) and "openEnded" (the sound
    plays to the end of its excerpt whatever the note-off says; otherwise a
    note-off fades it out over releaseSeconds). When the transport stops,
    every sound fades out.

    A note plays every sound whose range holds it, at 2^((note - keyNote) / 12)
    times the file's speed, at the note's velocity (velocity / 127, linear).
    The output is added to the audio that reaches the plug-in.

    The files are read on the message thread when the sounds change (up to
    maxSoundSeconds of each, its first two channels) and handed to the audio
    thread as one immutable set; the audio thread neither allocates nor
    locks. A sound whose file cannot be read stays in the state, silent.
*/
class SamplerPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "sampler";
    static constexpr int maxVoices = 32;
    static constexpr double maxSoundSeconds = 600.0;
    static constexpr double releaseSeconds = 0.01;

    explicit SamplerPlugin (const PluginCreationInfo&);
    ~SamplerPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Sampler"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Sampler"; }

    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override { resetPending.store (true); }
    void applyToBuffer (const PluginRenderContext&) override;

    //==============================================================================
    // The sounds, by index in element order. Message thread.

    /** Adds a sound read from `source`; answers an error text, empty when it
        was added. A file that cannot be read is not added. */
    juce::String addSound (const juce::String& source, const juce::String& name, double startTime, double length,
                           float gainDb, int keyNote = 60, int minNote = 0, int maxNote = 127);
    void removeSound (int index);

    int getNumSounds() const;
    juce::String getSoundName (int index) const;
    void setSoundName (int index, const juce::String&);
    juce::String getSoundSource (int index) const;
    /** The file the source names, resolved against the Edit's file. */
    juce::File getSoundFile (int index) const;
    double getSoundStartTime (int index) const;
    double getSoundLength (int index) const;
    float getSoundGainDb (int index) const;
    float getSoundPan (int index) const;
    int getKeyNote (int index) const;
    int getMinKey (int index) const;
    int getMaxKey (int index) const;
    bool isSoundOpenEnded (int index) const;

    void setSoundOpenEnded (int index, bool);
    /** Gain in dB (-100..24) and pan (-1..1). */
    void setSoundGains (int index, float gainDb, float pan);
    /** Notes are held within 0..127; a minimum above the maximum plays nothing. */
    void setSoundParams (int index, int keyNote, int minNote, int maxNote);
    void setSoundExcerpt (int index, double startTime, double length);

    /** Whether the sound's file was read. */
    bool isSoundReadable (int index) const;
    /** Where a voice playing the sound is, as a fraction of its excerpt
        (0..1), or -1 when none plays it. */
    float getPlaybackProgress (int index) const;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

private:
    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double rate = 44100.0;
    };
    /** What the audio thread plays of one sound. */
    struct Playable
    {
        int soundId = 0;
        std::shared_ptr<const Audio> audio; // null: the file was not read
        juce::int64 first = 0, end = 0;     // samples of the file
        float leftGain = 1.0f, rightGain = 1.0f;
        int keyNote = 60, minNote = 0, maxNote = 127;
        bool openEnded = false;
    };
    struct SoundSet
    {
        std::vector<Playable> sounds;
    };
    struct Voice
    {
        int soundId = -1; // -1: free
        int note = 0, channel = 1;
        double position = 0.0, step = 1.0;
        float velocityGain = 1.0f, envelope = 1.0f, releaseStep = 0.0f;
        bool releasing = false;
        juce::uint32 started = 0;
    };

    juce::ValueTree soundState (int index) const;
    int soundIdFor (const juce::ValueTree&) const;
    std::shared_ptr<const Audio> readAudio (const juce::File&);
    void rebuildSounds();
    bool isSoundElement (const juce::ValueTree&) const;

    void startNote (const SoundSet&, int channel, int note, float velocity) noexcept;
    void releaseVoice (Voice&) noexcept;
    void renderVoices (const SoundSet&, float* left, float* right, int numSamples) noexcept;
    static const Playable* findSound (const SoundSet&, int soundId) noexcept;

    // Message thread.
    mutable std::vector<std::pair<juce::ValueTree, int>> soundIds;
    mutable int nextSoundId = 1;
    std::map<juce::String, std::pair<juce::Time, std::shared_ptr<const Audio>>> audioCache;
    juce::StringArray filesRead; // each sound's file, as last resolved

    AudioThreadSlot<SoundSet> sounds;

    // Audio thread.
    std::array<Voice, maxVoices> voices;
    juce::uint32 noteCounter = 0;
    double rate = 44100.0;
    bool prepared = false, wasPlaying = false;
    std::atomic<bool> resetPending { false };

    // Written by the audio thread, read by getPlaybackProgress.
    std::array<std::atomic<int>, maxVoices> voiceSound {};
    std::array<std::atomic<float>, maxVoices> voiceProgress {};
};

} // namespace daw
