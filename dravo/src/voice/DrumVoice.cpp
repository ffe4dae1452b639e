/*
 * Plays one drum sample from start to end, resampling by linear interpolation and adding the
 * result to the output. A note start rewinds the fractional read position, and each rendered frame
 * moves it by a step that combines the two sample rates with the pitch ratio. Changes of state are
 * published as a progress value that another thread can read.
 */
#include "voice/DrumVoice.h"

#include <algorithm>
#include <cmath>

void DrumVoice::setSample (const juce::AudioBuffer<float>* buffer, double sampleRate) noexcept
{
    sampleBuffer = buffer;
    sourceSampleRate = sampleRate;
    publishProgress();
}

void DrumVoice::setPitchShift (float semitones) noexcept
{
    pitchRatio = std::pow (2.0f, semitones / 12.0f);
}

bool DrumVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    auto* drum = dynamic_cast<DrumSound*> (sound);
    return drum != nullptr && drum->getNote() == assignedNote;
}

void DrumVoice::startNote (int midiNoteNumber, float newVelocity, juce::SynthesiserSound*, int)
{
    assignedNote = midiNoteNumber;
    playPosition = 0.0;
    isPlaying = true;
    velocity = newVelocity;
    publishProgress();
}

void DrumVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
        return; // one-shot: the sample plays to its end

    // A hard stop silences the voice at once, with no fade, and frees it for the synthesiser.
    isPlaying = false;
    clearCurrentNote();
    publishProgress();
}

void DrumVoice::publishProgress() noexcept
{
    float progress = -1.0f;
    if (isPlaying && sampleBuffer != nullptr && sampleBuffer->getNumSamples() > 0)
        progress = static_cast<float> (playPosition / static_cast<double> (sampleBuffer->getNumSamples()));
    publishedProgress.store (progress, std::memory_order_relaxed);
}

void DrumVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (! isPlaying || sampleBuffer == nullptr || sampleBuffer->getNumSamples() <= 0
        || sampleBuffer->getNumChannels() <= 0 || output.getNumChannels() <= 0)
        return;

    // Source frames per output frame: a 44100 Hz sample on a 48000 Hz host moves 0.91875 frames,
    // and 1.8375 when pitched up 12 semitones.
    const double step = sourceSampleRate / playbackSampleRate * static_cast<double> (pitchRatio);
    // Pan only attenuates the far side: at 0.5 the left gain is halved and the right stays full,
    // while at centre both are full.
    const float leftGain = volume * velocity * std::min (1.0f - pan, 1.0f);
    const float rightGain = volume * velocity * std::min (1.0f + pan, 1.0f);
    const float monoGain = volume * velocity;

    const int frames = sampleBuffer->getNumSamples();
    const int c = std::min (output.getNumChannels(), sampleBuffer->getNumChannels());
    const float* srcL = sampleBuffer->getReadPointer (0);
    // A mono sample feeds both sides from channel 0.
    const float* srcR = sampleBuffer->getReadPointer (c >= 2 ? 1 : 0);
    const bool stereoOut = output.getNumChannels() >= 2;
    float* outL = output.getWritePointer (0);
    float* outR = stereoOut ? output.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const int i0 = static_cast<int> (playPosition);
        // Past the end the voice frees itself and leaves the rest of the block as it was.
        if (i0 >= frames || i0 < 0)
        {
            isPlaying = false;
            clearCurrentNote();
            break;
        }

        // The last frame interpolates with itself instead of reading beyond the buffer.
        const int i1 = std::min (i0 + 1, frames - 1);
        const auto frac = static_cast<float> (playPosition - i0);

        const float l = srcL[i0] * (1.0f - frac) + srcL[i1] * frac;
        if (! stereoOut)
        {
            outL[startSample + i] += l * monoGain;
        }
        else
        {
            const float r = srcR[i0] * (1.0f - frac) + srcR[i1] * frac;
            outL[startSample + i] += l * leftGain;
            outR[startSample + i] += r * rightGain;
        }

        playPosition += step;
    }

    publishProgress();
}
