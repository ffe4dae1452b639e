/*
 * Cuts a WAV file into single-cycle frames and derives band-limited copies of each. loadFromWav
 * checks the file, asks detectFrameSize how long a cycle is, copies the samples into mip level 0
 * and has generateMipLevels build the other levels by FFT. The work is done in a local table that
 * is moved to the caller last, so an early return leaves the caller's table alone.
 */
#include "dsp/WavetableLoader.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace WavetableLoader
{
int detectFrameSize (juce::AudioFormatReader& reader, int total)
{
    const auto clm = reader.metadataValues.getValue ("clm ", {});
    if (clm.isNotEmpty())
    {
        // A length from the metadata counts only if it divides the file evenly; otherwise the
        // candidates below decide.
        const int value = clm.trimStart().getIntValue();
        if (value >= 64 && value <= 8192 && total % value == 0)
            return value;
    }

    // The order is the priority: 8192 samples divide by 2048 and by 256, and become 4 frames of
    // 2048. With 1048576 samples, 2048 would give 512 frames, over the limit, and the first fit is
    // 4096 with 256 frames.
    for (int candidate : { 2048, 256, 512, 1024, 4096 })
    {
        if (total % candidate == 0)
        {
            const int frames = total / candidate;
            if (frames >= 1 && frames <= 256)
                return candidate;
        }
    }

    // Nothing fits, so loadFromWav drops the remainder: 3000 samples give one frame of 2048, while
    // 1000 give none and end in its error.
    return 2048;
}

void generateMipLevels (DynamicTable& table)
{
    const int frameSize = table.frameSize;
    if (frameSize <= 0 || table.numFrames <= 0)
        return;

    int order = 0;
    while ((1 << order) < frameSize)
        ++order;
    const int N = 1 << order;

    juce::dsp::FFT fft (order);
    std::vector<float> spectrum (static_cast<size_t> (2 * N));
    std::vector<float> work (static_cast<size_t> (2 * N));

    for (int f = 0; f < table.numFrames; ++f)
    {
        std::fill (spectrum.begin(), spectrum.end(), 0.0f);
        std::copy_n (table.getFrame (0, f), frameSize, spectrum.begin());
        fft.performRealOnlyForwardTransform (spectrum.data());

        for (int m = 1; m < DynamicTable::numMipLevels; ++m)
        {
            // The inverse transform overwrites its input, so each level starts from a fresh copy
            // of the spectrum.
            work = spectrum;
            // Each level halves the bandwidth: for N = 2048, levels 1, 2 and 3 keep the bins below
            // 512, 256 and 128.
            const int cut = (N / 2) >> m;
            for (int bin = cut; bin <= N / 2; ++bin)
            {
                work[static_cast<size_t> (2 * bin)] = 0.0f;
                work[static_cast<size_t> (2 * bin + 1)] = 0.0f;
            }
            fft.performRealOnlyInverseTransform (work.data());
            std::copy_n (work.begin(), frameSize, table.getFrame (m, f));
        }
    }
}

bool loadFromWav (const juce::File& file, DynamicTable& table, juce::String& error)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto stream = file.createInputStream())
        reader.reset (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
    {
        error = "Could not read WAV file.";
        return false;
    }

    if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels < 1)
    {
        error = "Could not read WAV file.";
        return false;
    }

    const auto total = static_cast<int> (reader->lengthInSamples);
    if (total < 64)
    {
        error = "WAV file too short for a wavetable.";
        return false;
    }

    const int frameSize = detectFrameSize (*reader, total);
    int numFrames = total / frameSize;
    if (numFrames < 1)
    {
        error = "Could not detect valid wavetable frames.";
        return false;
    }
    numFrames = std::min (numFrames, 256);

    juce::AudioBuffer<float> source (1, total);
    source.clear();
    // The two flags select the left channel alone, so the right side of a stereo file is ignored.
    reader->read (&source, 0, total, 0, true, false);

    DynamicTable result;
    result.frameSize = frameSize;
    result.numFrames = numFrames;
    result.name = file.getFileNameWithoutExtension();
    result.allocate();

    const float* src = source.getReadPointer (0);
    for (int i = 0; i < numFrames; ++i)
    {
        float* dst = result.getFrame (0, i);
        for (int j = 0; j < frameSize; ++j)
        {
            const int s = i * frameSize + j;
            dst[j] = s < total ? src[s] : 0.0f;
        }
    }

    generateMipLevels (result);
    table = std::move (result);
    return true;
}
} // namespace WavetableLoader
