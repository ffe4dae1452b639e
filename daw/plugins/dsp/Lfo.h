#pragma once
// Musical lengths for tempo sync and the low-frequency oscillator that
// follows them.
#include <juce_audio_basics/juce_audio_basics.h>
#include "daw/plugins/dsp/Smoothing.h"

#include <optional>

namespace daw::dsp
{
//==============================================================================
/** A musical length: bars plus a note value in whole notes. */
struct TempoSyncInfo
{
    juce::String name;
    float bars = 0, wholeNotes = 0;

    double lengthInBeats (int numerator, int denominator) const noexcept { return bars * numerator + wholeNotes * denominator; }
    double lengthInSeconds (int numerator, int denominator, double bpm) const noexcept { return lengthInBeats (numerator, denominator) * 60.0 / bpm; }

    /** The 36 lengths from "32 bars" to "1/64t" and "Off"; the "Note"
        parameters store indexes into it, so its order is part of sessions. */
    static const juce::Array<TempoSyncInfo>& getTempoSyncPosibilities();
};
juce::String noteToString (float);
float noteFromString (const juce::String&);

/** What the plug-ins know of the host at a block's start. */
struct HostPosition
{
    double timeInSeconds = 0;
    double bpm = 120;
    int numerator = 4, denominator = 4;
    double ppqPosition = 0, ppqPositionOfLastBarStart = 0;
    bool isPlaying = false;
};

/** A low-frequency oscillator filling one control value per sample. */
class LFO
{
public:
    struct Parameters
    {
        float rateHz = 0, phaseOffset = 0, offset = 0;
        TempoSyncInfo syncInfo;
        int mode = 0;  // 0 free, 1 host-locked, 2 tempo-synced
        int shape = 0; // 0 sine, 1 triangle, 2 saw up, 3 saw down, 4 square, 5 random
        float pulseWidth = 0;
    };
    enum Mode
    {
        free = 0,
        hostLocked,
        tempoSynced
    };
    enum Shape
    {
        sine = 0,
        triangle,
        sawUp,
        sawDown,
        square,
        randomShape
    };

    void setParameters (const Parameters&) noexcept;
    void setSampleRate (float) noexcept;
    void processBlock (const std::optional<HostPosition>&, float* dest, int n) noexcept;
    void processBlockSmoothed (const std::optional<HostPosition>&, float* dest, int n) noexcept;

    double getPhase() const noexcept { return phase; }
    double getSyncIncrement() const noexcept { return syncIncrement; }

private:
    void startNextBlock (const std::optional<HostPosition>&, int n) noexcept;
    void advance() noexcept;
    float waveform() noexcept;
    bool syncIsZero() const noexcept { return parameters.syncInfo.bars == 0 && parameters.syncInfo.wholeNotes == 0; }
    bool anyRamping() const noexcept
    {
        return rateSmoother.isRamping() || phaseOffsetSmoother.isRamping() || offsetSmoother.isRamping() || amplitudeSmoother.isRamping();
    }

    Parameters parameters;
    LinearSmoothedValue rateSmoother, phaseOffsetSmoother, offsetSmoother, amplitudeSmoother;
    bool positionJumped = false, parametersChanged = true;
    float expectedTime = -1.0f;
    double phase = 0, targetPhase = 0, freeIncrement = 0, syncIncrement = 0;
    float sampleRate = 0;
    double lastRandomPhase = 1.0;
    float heldRandomValue = 0;
    bool hostPlaying = false;
    juce::Random random { 1 };
};
} // namespace daw::dsp
