#pragma once

// Linear attack-decay-sustain-release envelope, one step per sample.
// Rates are recomputed only at noteOn and noteOff; sustain is read live.
class ADSREnvelope
{
public:
    struct Parameters
    {
        float attack = 0.01f; // seconds
        float decay = 0.1f;   // seconds
        float sustain = 0.8f; // level 0..1
        float release = 0.3f; // seconds
    };

    enum class Stage : int
    {
        Idle = 0,
        Attack = 1,
        Decay = 2,
        Sustain = 3,
        Release = 4
    };

    void setSampleRate (double newRate) noexcept { sampleRate = newRate; }
    void setParameters (const Parameters& p) noexcept { parameters = p; }
    const Parameters& getParameters() const noexcept { return parameters; }

    void noteOn() noexcept;
    void noteOff() noexcept;
    float process() noexcept;
    void reset() noexcept;

    bool isActive() const noexcept { return stage != Stage::Idle; }
    Stage getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }

private:
    void recalcRates() noexcept;

    double sampleRate = 44100.0;
    Parameters parameters;
    Stage stage = Stage::Idle;
    float level = 0.0f;
    float attackRate = 0.0f;
    float decayRate = 0.0f;
    float releaseRate = 0.0f;
};
