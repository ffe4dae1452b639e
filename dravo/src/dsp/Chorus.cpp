#include "dsp/Chorus.h"

#include <cmath>

void Chorus::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lineLength = static_cast<int> (11.0 * sampleRate / 1000.0) + 1;
    leftLine.assign (static_cast<size_t> (lineLength), 0.0f);
    rightLine.assign (static_cast<size_t> (lineLength), 0.0f);
    writeIndex = 0;
    leftPhase = 0.0;
    rightPhase = 0.25;
}

void Chorus::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (lineLength <= 0 || buffer.getNumChannels() < 1)
        return;

    const bool stereo = buffer.getNumChannels() >= 2;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;
    const double increment = static_cast<double> (rate) / sampleRate;

    auto readLine = [this] (const std::vector<float>& line, double phase) noexcept {
        const auto s = static_cast<float> (std::sin (2.0 * M_PI * phase));
        const auto delay = static_cast<float> ((static_cast<double> (s) * depth * 3.0 + 7.0) * sampleRate / 1000.0);
        float readPos = static_cast<float> (writeIndex) - delay;
        if (readPos < 0.0f)
            readPos += static_cast<float> (lineLength);
        const int i = static_cast<int> (readPos);
        const float f = readPos - static_cast<float> (i);
        const auto i0 = static_cast<size_t> (((i % lineLength) + lineLength) % lineLength);
        const auto i1 = static_cast<size_t> ((static_cast<int> (i0) + 1) % lineLength);
        return line[i0] * (1.0f - f) + line[i1] * f;
    };

    for (int n = startSample; n < startSample + numSamples; ++n)
    {
        const float inL = left[n];
        const float inR = stereo ? right[n] : inL;

        leftLine[static_cast<size_t> (writeIndex)] = inL;
        rightLine[static_cast<size_t> (writeIndex)] = inR;

        const float wetL = readLine (leftLine, leftPhase);
        const float wetR = readLine (rightLine, rightPhase);

        left[n] = inL * (1.0f - mix) + wetL * mix;
        if (stereo)
            right[n] = inR * (1.0f - mix) + wetR * mix;

        writeIndex = (writeIndex + 1) % lineLength;
        leftPhase += increment;
        if (leftPhase >= 1.0)
            leftPhase -= 1.0;
        rightPhase += increment;
        if (rightPhase >= 1.0)
            rightPhase -= 1.0;
    }
}
