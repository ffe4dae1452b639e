#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace daw
{

/**
    An audio device without hardware and without a thread of its own: whoever
    holds it (a test, an offline tool) drives it one block at a time with
    processBlock(), which calls the device callback exactly like a real driver.
*/
class NullAudioIODevice final : public juce::AudioIODevice
{
public:
    static constexpr const char* typeName = "Null";
    static constexpr const char* deviceName = "Null Device";

    NullAudioIODevice (int numInputs, int numOutputs);
    ~NullAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs one callback of the current buffer size. `input` holds one channel
        per device input channel (may be null for silence); `output` receives one
        channel per device output channel. Answers false when not started. */
    bool processBlock (const juce::AudioBuffer<float>* input, juce::AudioBuffer<float>& output);
    /** The same with a block of another length than announced, as some drivers do. */
    bool processBlock (const juce::AudioBuffer<float>* input, juce::AudioBuffer<float>& output, int numSamples);

    int getNumDeviceInputs() const noexcept { return numIns; }
    int getNumDeviceOutputs() const noexcept { return numOuts; }

private:
    const int numIns, numOuts;
    bool opened = false;
    double sampleRate = 48000.0;
    int bufferSize = 256;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioBuffer<float> inScratch, outScratch;
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
};

/** The device type that offers one NullAudioIODevice. */
class NullAudioIODeviceType final : public juce::AudioIODeviceType
{
public:
    NullAudioIODeviceType (int numInputs = 2, int numOutputs = 2);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    int numIns, numOuts;
};

} // namespace daw
