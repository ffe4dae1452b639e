#pragma once
// Magnitude spectra of consecutive frames, for an analyser.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace daw::dsp
{
//==============================================================================
/** Magnitude spectra of consecutive, non-overlapping, unwindowed frames of
    2^order samples. The audio thread publishes each frame's magnitudes into
    atomics under a sequence count; readers on any thread copy the latest
    frame without a lock (a torn copy is retried). */
class FFTEngine
{
public:
    explicit FFTEngine (int order);
    /** Message thread: sizes the FIFO for blocks of up to blockSize. */
    void initialise (double sampleRate, int blockSize);
    void processBlock (const float* left, const float* right, int n) noexcept;
    void processBlock (const float* data, int n) noexcept;

    int getSize() const noexcept { return size; }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    /** Frames published so far. */
    juce::uint32 getNumFrames() const noexcept { return frames.load(); }
    /** Copies the latest frame's N/2 magnitudes; false when none was made yet. */
    bool copyLatestSpectrum (std::vector<float>& dest) const;

private:
    const int order, size;
    juce::dsp::FFT fft;
    std::vector<float> fifo, frame, mono;
    int fifoCount = 0, maxBlock = 0;
    std::atomic<double> sampleRate { 44100.0 };
    std::unique_ptr<std::atomic<float>[]> published;
    std::atomic<juce::uint32> sequence { 0 }, frames { 0 };
};
} // namespace daw::dsp
