#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The sound of one pad: it applies to its own note only, on any channel.
class DrumSound : public juce::SynthesiserSound
{
public:
    explicit DrumSound (int midiNote) : note (midiNote) {}
    bool appliesToNote (int n) override { return n == note; }
    bool appliesToChannel (int) override { return true; }
    int getNote() const noexcept { return note; }

private:
    int note;
};

// One pad's one-shot sample player. Note-offs are ignored; a retrigger is a
// steal of this same voice, so a pad never overlaps itself.
class DrumVoice : public juce::SynthesiserVoice
{
public:
    void prepare (double sampleRate) noexcept { playbackSampleRate = sampleRate; }
    void setSample (const juce::AudioBuffer<float>* buffer, double sampleRate) noexcept;
    void setVolume (float v) noexcept { volume = v; }
    void setPan (float p) noexcept { pan = p; }
    void setPitchShift (float semitones) noexcept;
    void setMuteGroup (int g) noexcept { muteGroup = g; }
    int getMuteGroup() const noexcept { return muteGroup; }
    void setAssignedNote (int n) noexcept { assignedNote = n; }

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // -1 when free or without a sample, else the fraction played. Safe to call
    // from the message thread: the audio thread publishes it after each change.
    float getPlaybackProgress() const noexcept { return publishedProgress.load (std::memory_order_relaxed); }

    float getPitchRatio() const noexcept { return pitchRatio; }

private:
    void publishProgress() noexcept;

    const juce::AudioBuffer<float>* sampleBuffer = nullptr;
    double sourceSampleRate = 44100.0;
    double playbackSampleRate = 44100.0;
    double playPosition = 0.0;
    bool isPlaying = false;
    float volume = 0.8f;
    float pan = 0.0f;
    float pitchRatio = 1.0f;
    int muteGroup = -1;
    int assignedNote = -1;
    float velocity = 0.0f;
    std::atomic<float> publishedProgress { -1.0f };
};
