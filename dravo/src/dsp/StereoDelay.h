/*
 * Declares a stereo delay whose setters only store values that process picks up at its next block,
 * while prepare sizes the lines.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// Feedback delay of up to one second, its feedback cross-fed 80/20 between
// the channels.
class StereoDelay
{
public:
    void prepare (double sampleRate);
    void setTime (float ms) noexcept { timeMs = ms; }
    // The 80/20 shares add up to 1, so this cap keeps the loop gain below 1 for positive feedback;
    // NaN fails the compare and gives 0.95.
    void setFeedback (float fb) noexcept { feedback = fb < 0.95f ? fb : 0.95f; }
    void setMix (float m) noexcept { mix = m; }
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    float getFeedback() const noexcept { return feedback; }
    int getLineLength() const noexcept { return lineLength; }

private:
    double sampleRate = 44100.0;
    float timeMs = 300.0f;
    float feedback = 0.4f;
    float mix = 0.3f;
    std::vector<float> leftLine, rightLine;
    int lineLength = 0;
    int writeIndex = 0;
};
