#pragma once
// The render benchmarks' sources: a stereo 16-bit WAV of a sine pair of
// its own (110 Hz times index + 1 on the left, half as high again on the
// right, at -10 dB), `seconds` long at `rate`.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace bench
{
/** dir/source<index>.wav, or no file when it could not be written whole. */
inline juce::File writeSineSource (const juce::File& dir, int index, double rate, double seconds)
{
    auto f = dir.getChildFile ("source" + juce::String (index) + ".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (f.createOutputStream().release(), rate, 2, 16, {}, 0));
    if (w == nullptr)
        return {};
    const int block = 65536;
    juce::AudioBuffer<float> b (2, block);
    const double hz = 110.0 * (index + 1);
    for (juce::int64 done = 0; done < (juce::int64) (rate * seconds); done += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = (double) (done + i) / rate;
            b.setSample (0, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * t));
            b.setSample (1, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * 1.5 * t));
        }
        if (! w->writeFromAudioSampleBuffer (b, 0, block))
            return {};
    }
    return f;
}
} // namespace bench
