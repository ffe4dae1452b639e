#pragma once
// Small generated fixtures for the playback and render tests.
#include "daw/devices/DeviceManager.h"
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/Renderer.h"
#include "MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

namespace daw::test
{

// An engine on the null audio device (stereo out, driven block by block by
// the test) with its plug-in types, and an empty Edit; the engine's user
// interface is the one given, or none.
struct NullDeviceEdit
{
    Engine engine;
    std::shared_ptr<DeviceManager> devices;
    std::shared_ptr<PluginManager> plugins = std::make_shared<PluginManager>();
    std::unique_ptr<Edit> edit;
    double rate = 0;
    int block = 0;

    explicit NullDeviceEdit (const char* applicationName, std::unique_ptr<UIBehaviour> ui = nullptr)
        : engine (applicationName, std::move (ui))
    {
        DeviceManager::Options o;
        o.useHardwareDeviceTypes = false;
        o.useNullDevice = true;
        o.scanMidiDevices = false;
        devices = std::make_shared<DeviceManager> (o);
        devices->initialise (0, 2);
        engine.setDeviceManager (devices);
        plugins->initialise();
        engine.setPluginManager (plugins);
        rate = devices->getSampleRate();
        block = devices->getBlockSize();
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
    }

    // Runs blocks of the device; the output of all of them, channels 0 and 1.
    juce::AudioBuffer<float> runBlocks (int n)
    {
        juce::AudioBuffer<float> all (2, n * block), out (2, block);
        for (int i = 0; i < n; ++i)
        {
            out.clear();
            EXPECT_TRUE (devices->getNullDevice()->processBlock (nullptr, out));
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, i * block, out, ch, 0, block);
        }
        return all;
    }

    ~NullDeviceEdit()
    {
        edit.reset();
        devices->closeDevices();
        pumpMessagesFor (10);
    }
};

// A temporary folder removed when the test ends.
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("daw-playback-test");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
};

// Writes a WAV (float, or PCM of `bits` bits) whose sample n of channel c is fn(c, n).
inline juce::File writeWav (const juce::File& f, double rate, int channels, int frames,
                            const std::function<float (int, int)>& fn, int bits = 32)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < frames; ++n)
            b.setSample (c, n, fn (c, n));
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (
        wav.createWriterFor (f.createOutputStream().release(), rate, (unsigned) channels, bits, {}, 0));
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return f;
}

inline juce::File writeSine (const juce::File& f, double rate, double hz, double seconds, float amp = 0.5f,
                             int channels = 1)
{
    return writeWav (f, rate, channels, (int) std::lround (rate * seconds), [=] (int, int n) {
        return amp * (float) std::sin (2.0 * std::numbers::pi * hz * n / rate);
    });
}

// A ramp makes every frame's position visible in its value: frame n is n / scale.
inline juce::File writeRamp (const juce::File& f, double rate, int frames, float scale = 100000.0f, int channels = 1)
{
    return writeWav (f, rate, channels, frames, [=] (int c, int n) { return (c == 0 ? 1.0f : -1.0f) * (float) n / scale; });
}

inline juce::AudioBuffer<float> readWav (const juce::File& f, double* rate = nullptr, int* bits = nullptr,
                                         bool* isFloat = nullptr)
{
    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (fm.createReaderFor (f));
    if (r == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    if (rate)
        *rate = r->sampleRate;
    if (bits)
        *bits = (int) r->bitsPerSample;
    if (isFloat)
        *isFloat = r->usesFloatingPointData;
    return b;
}

// The first `seconds` of the Edit rendered into `file` (32-bit float, at `rate`).
inline juce::AudioBuffer<float> renderFromStart (Edit& edit, const juce::File& file, double rate, double seconds)
{
    Renderer::Parameters p (edit);
    p.destFile = file;
    p.time = TimeRange (TimePosition(), TimeDuration::fromSeconds (seconds));
    p.bitDepth = 32;
    p.sampleRateForAudio = rate;
    auto r = EditRenderer::renderBlocking (p);
    EXPECT_TRUE (r.succeeded) << r.error;
    return readWav (r.file);
}

// Rising zero crossings per second of a channel, a robust pitch estimate for sines.
inline double estimateFrequency (const float* x, int n, double rate)
{
    int crossings = 0, first = -1, last = -1;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * rate / (last - first);
}

// The same channels and samples, to the bit.
inline bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

inline double rms (const float* x, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

} // namespace daw::test
