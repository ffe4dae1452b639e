#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The three sound engines of the instrument. The numbers are also the values
// of "engine_select" and of a preset's engine, so they must never change.
enum class EngineType : int
{
    Drums = 0,
    Sampler = 1,
    Synth = 2
};

// One sound engine behind the processor. The processor holds one of each,
// prepares all of them and renders only the active one.
//
// Calling contract:
//  - prepare() is called on every engine, active or not, never while a block
//    is being rendered.
//  - renderNextBlock() runs on the audio thread, once per block, on the active
//    engine only. The buffer (one or two channels) has been cleared by the
//    caller; the engine ADDS its sound into [startSample, startSample + n)
//    and applies no output gain of its own. Parameters are read once, at the
//    start of the call.
//  - allNotesOff() silences every sounding note at once, without release.
//    No engine locks, so it must run on the audio thread (or while no block
//    is rendered): a switch requested from the message thread has to be
//    handed to the audio thread and carried out there before the next render.
//  - An inactive engine renders nothing and keeps its state (voices, effect
//    tails, preset), so switching back resumes from that state.
class SoundEngine
{
public:
    virtual ~SoundEngine() = default;

    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void renderNextBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                  int startSample, int numSamples) = 0;
    virtual void allNotesOff() = 0;
    virtual void setNumVoices (int numVoices) = 0;
    virtual EngineType getType() const = 0;
};
