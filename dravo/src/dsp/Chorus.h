#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// Two modulated delay lines swinging in quadrature around 7 ms.
class Chorus
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void setRate (float hz) noexcept { rate = hz; }
    void setDepth (float d) noexcept { depth = d; }
    void setMix (float m) noexcept { mix = m; }
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    int getLineLength() const noexcept { return lineLength; }

private:
    double sampleRate = 44100.0;
    float rate = 1.0f;
    float depth = 0.5f;
    float mix = 0.5f;
    std::vector<float> leftLine, rightLine;
    int lineLength = 0;
    int writeIndex = 0;
    double leftPhase = 0.0;
    double rightPhase = 0.25;
};
