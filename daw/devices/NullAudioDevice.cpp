/*
 * Implements an audio device whose blocks are computed inside the caller's processBlock() call.
 * open() fixes the channel masks, rate and scratch sizes, start() announces the device to a
 * callback and stores it, and processBlock() passes audio through the scratch buffers and that
 * callback. The stored callback pointer doubles as the playing state. No lock guards any of this,
 * so calls on one device must not overlap.
 */
#include "NullAudioDevice.h"

namespace daw
{

NullAudioIODevice::NullAudioIODevice (int numInputs, int numOutputs)
    : juce::AudioIODevice (deviceName, typeName),
      numIns (numInputs),
      numOuts (numOutputs)
{
}

NullAudioIODevice::~NullAudioIODevice()
{
    stop();
    close();
}

juce::StringArray NullAudioIODevice::getOutputChannelNames()
{
    juce::StringArray names;
    // Closed channels are named too, so a name's index matches its bit in the channel mask.
    for (int i = 0; i < numOuts; ++i)
        names.add ("Output " + juce::String (i + 1));
    return names;
}

juce::StringArray NullAudioIODevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < numIns; ++i)
        names.add ("Input " + juce::String (i + 1));
    return names;
}

juce::Array<double> NullAudioIODevice::getAvailableSampleRates() { return { 44100.0, 48000.0, 88200.0, 96000.0 }; }
juce::Array<int> NullAudioIODevice::getAvailableBufferSizes() { return { 64, 128, 256, 512, 1024 }; }

juce::String NullAudioIODevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                      double newRate, int newBufferSize)
{
    // A running callback is stopped before the buffers it works on are resized.
    close();
    activeInputs = inputChannels;
    // Drops mask bits beyond the device's channels: with 2 inputs and bits 0 to 4 set, 3 bits from
    // bit 2 on are cleared. An empty mask has highest bit -1, so the count is held at 0.
    activeInputs.setRange (numIns, juce::jmax (0, activeInputs.getHighestBit() + 1 - numIns), false);
    activeOutputs = outputChannels;
    activeOutputs.setRange (numOuts, juce::jmax (0, activeOutputs.getHighestBit() + 1 - numOuts), false);
    sampleRate = newRate > 0 ? newRate : 48000.0;
    bufferSize = newBufferSize > 0 ? newBufferSize : getDefaultBufferSize();

    // Everything the callback needs is sized here, never while processing.
    inScratch.setSize (juce::jmax (1, numIns), bufferSize);
    outScratch.setSize (juce::jmax (1, numOuts), bufferSize);
    inPtrs.assign ((size_t) juce::jmax (1, numIns), nullptr);
    outPtrs.assign ((size_t) juce::jmax (1, numOuts), nullptr);
    opened = true;
    return {};
}

void NullAudioIODevice::close()
{
    stop();
    opened = false;
}

void NullAudioIODevice::start (juce::AudioIODeviceCallback* cb)
{
    // Starting the running callback again does nothing, so it isn't told to prepare twice. A null
    // callback leaves the current one playing.
    if (! opened || cb == nullptr || callback == cb)
        return;
    stop();
    // The callback prepares before it is stored, so isPlaying() turns true only once it is ready
    // for blocks.
    cb->audioDeviceAboutToStart (this);
    callback = cb;
}

void NullAudioIODevice::stop()
{
    // The pointer is cleared before the call, so repeated stops, as in the destructor and close(),
    // notify the callback once.
    if (auto* cb = std::exchange (callback, nullptr))
        cb->audioDeviceStopped();
}

bool NullAudioIODevice::processBlock (const juce::AudioBuffer<float>* input, juce::AudioBuffer<float>& output)
{
    return processBlock (input, output, bufferSize);
}

bool NullAudioIODevice::processBlock (const juce::AudioBuffer<float>* input, juce::AudioBuffer<float>& output, int numSamples)
{
    if (callback == nullptr || numSamples <= 0)
        return false;

    // Driven from a test or tool thread, not a real-time one: growing is fine.
    if (numSamples > inScratch.getNumSamples())
    {
        // The old contents may go, as both buffers are filled again below. bufferSize keeps the
        // announced length.
        inScratch.setSize (inScratch.getNumChannels(), numSamples);
        outScratch.setSize (outScratch.getNumChannels(), numSamples);
    }

    // Like a driver: only the open channels are handed over, packed in order.
    int nIn = 0;
    for (int ch = 0; ch < numIns; ++ch)
    {
        if (! activeInputs[ch])
            continue;
        auto* dst = inScratch.getWritePointer (ch);
        if (input != nullptr && ch < input->getNumChannels())
            juce::FloatVectorOperations::copy (dst, input->getReadPointer (ch), juce::jmin (numSamples, input->getNumSamples()));
        else
            juce::FloatVectorOperations::clear (dst, numSamples);
        // With inputs 0 and 2 open, slots 0 and 1 point to channels 0 and 2.
        inPtrs[(size_t) nIn++] = dst;
    }

    // Cleared first: the pointers taken after clear() mark the buffer as written.
    outScratch.clear();
    int nOut = 0;
    for (int ch = 0; ch < numOuts; ++ch)
        if (activeOutputs[ch])
            outPtrs[(size_t) nOut++] = outScratch.getWritePointer (ch);
    callback->audioDeviceIOCallbackWithContext (inPtrs.data(), nIn, outPtrs.data(), nOut, numSamples, {});

    // The output has a channel for every device output, and closed ones come out silent because
    // the scratch was cleared.
    output.setSize (numOuts, numSamples, false, false, true);
    for (int ch = 0; ch < numOuts; ++ch)
        output.copyFrom (ch, 0, outScratch, ch, 0, numSamples);
    return true;
}

//==============================================================================
NullAudioIODeviceType::NullAudioIODeviceType (int numInputs, int numOutputs)
    : juce::AudioIODeviceType (NullAudioIODevice::typeName),
      numIns (numInputs),
      numOuts (numOutputs)
{
}

juce::StringArray NullAudioIODeviceType::getDeviceNames (bool) const
{
    return { NullAudioIODevice::deviceName };
}

int NullAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return dynamic_cast<NullAudioIODevice*> (device) != nullptr ? 0 : -1;
}

juce::AudioIODevice* NullAudioIODeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String& inputDeviceName)
{
    // The output name wins when both are given; two empty names also get the device.
    const auto wanted = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    if (wanted.isNotEmpty() && wanted != NullAudioIODevice::deviceName)
        return nullptr;
    // The caller owns the new device.
    return new NullAudioIODevice (numIns, numOuts);
}

} // namespace daw
