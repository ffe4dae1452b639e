/*
 * Delays a block in place through two circular lines, reading between samples and feeding the
 * result back across the channels. prepare allocates and empties the lines and must run before
 * process, which does nothing while their length is 0.
 */
#include "dsp/StereoDelay.h"

#include <algorithm>

void StereoDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The extra sample lets a delay of exactly one second fit, as the longest is lineLength - 1.
    lineLength = static_cast<int> (1000.0 * sampleRate / 1000.0) + 1;
    leftLine.assign (static_cast<size_t> (lineLength), 0.0f);
    rightLine.assign (static_cast<size_t> (lineLength), 0.0f);
    writeIndex = 0;
}

void StereoDelay::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (lineLength <= 0 || buffer.getNumChannels() < 1)
        return;

    const bool stereo = buffer.getNumChannels() >= 2;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // The lines hold one second: a longer (or negative) time would read
    // outside them, so the delay is held within the line.
    const float D = std::clamp (timeMs * static_cast<float> (sampleRate) / 1000.0f,
                                0.0f, static_cast<float> (lineLength - 1));
    // At 44.1 kHz a time of 0.5 ms is 22.05 samples: 22 whole ones, with 0.05 of the next older
    // sample.
    const int Di = static_cast<int> (D);
    const float f = D - static_cast<float> (Di);

    for (int n = startSample; n < startSample + numSamples; ++n)
    {
        const float inL = left[n];
        // A mono buffer feeds both lines the same signal.
        const float inR = stereo ? right[n] : inL;

        // Adding the length first keeps the remainder from going negative.
        const int r0 = (writeIndex - Di + lineLength) % lineLength;
        const int r1 = (r0 - 1 + lineLength) % lineLength;

        const float dl = leftLine[static_cast<size_t> (r0)] * (1.0f - f) + leftLine[static_cast<size_t> (r1)] * f;
        const float dr = rightLine[static_cast<size_t> (r0)] * (1.0f - f) + rightLine[static_cast<size_t> (r1)] * f;

        leftLine[static_cast<size_t> (writeIndex)] = inL + (dl * feedback) * 0.8f + (dr * feedback) * 0.2f;
        rightLine[static_cast<size_t> (writeIndex)] = inR + (dr * feedback) * 0.8f + (dl * feedback) * 0.2f;

        left[n] = inL * (1.0f - mix) + dl * mix;
        if (stereo)
            right[n] = inR * (1.0f - mix) + dr * mix;

        writeIndex = (writeIndex + 1) % lineLength;
    }
}
