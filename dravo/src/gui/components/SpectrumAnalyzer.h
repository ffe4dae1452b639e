#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class DravoProcessor;

// The magnitude spectrum of the instrument's output over a log frequency axis
// (20 Hz to 20 kHz) and a level axis from -80 to 0 dB.
//
// Each analyser reads the processor's spectrum ring with a read position of
// its own, so two analysers (the SoundFont and synth panels each own one) both
// see the whole stream instead of splitting it between them. A hidden analyser
// does no work; when it shows again it starts from the newest samples.
class SpectrumAnalyzer : public juce::Component,
                         private juce::Timer
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr float minDB = -80.0f;

    explicit SpectrumAnalyzer (DravoProcessor&);
    ~SpectrumAnalyzer() override;

    void paint (juce::Graphics&) override;

    // One analysis step: takes the new samples, runs the FFT when a block has
    // filled, smooths the levels. Called by the timer while showing.
    void analyse();

    static float frequencyToX (float frequency, float width) noexcept;
    static float dbToY (float db, float height) noexcept;

    float getBinLevel (int bin) const noexcept { return spectrum[static_cast<size_t> (bin)]; }

private:
    void timerCallback() override;
    void drawGrid (juce::Graphics&, juce::Rectangle<float> area);
    void drawSpectrum (juce::Graphics&, juce::Rectangle<float> area);

    DravoProcessor& processor;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { static_cast<size_t> (fftSize),
                                                 juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::array<float, fftSize> fifo {};
    int fifoIndex = 0;
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, numBins> spectrum {};
    std::array<float, 4096> incoming {};
    bool blockReady = false;
    int readPosition = 0;
    bool wasShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
