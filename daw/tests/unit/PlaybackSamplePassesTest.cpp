// The one-pass mix of a track's frames into a sum gives the samples and
// peaks of the two passes it replaces: the frames into the track's block
// (convertPcm16, or copyWithMultiply from floats), then the block into the
// sum (mixWithPeak, or copy and add without gains).
#include "daw/playback/SamplePasses.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace daw;

namespace
{

struct Case
{
    int srcChannels;
    // Not a multiple of 4 or 8: the tail too (1029 stereo: eight, then four,
    // then one at a time); stereo in whole eights takes a pass of its own.
    int frames;
    bool replace;
    bool gains;
    bool peaks;
    // At 0 dB the scale of 16-bit samples is a power of two, which a pass
    // may fold into the gain; not where that product would be subnormal.
    float clipGain = 0.7071f;
    float gainScale = 1.0f;
};

struct Sum
{
    std::vector<float> ch[2];
    explicit Sum (int n)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ch[c].push_back (0.01f * (float) ((i * 37 + c * 11) % 23 - 11));
        ch[0][1] = -0.0f; // a sum of nothing but negative zeros: adding a zero makes it +0
    }
    float* ptr[2] { nullptr, nullptr };
    float* const* pointers()
    {
        ptr[0] = ch[0].data();
        ptr[1] = ch[1].data();
        return ptr;
    }
    bool operator== (const Sum& o) const
    {
        for (int c = 0; c < 2; ++c)
            if (ch[c].size() != o.ch[c].size() || std::memcmp (ch[c].data(), o.ch[c].data(), sizeof (float) * ch[c].size()) != 0)
                return false;
        return true;
    }
};

// The two passes, from the track's block.
void twoPasses (const float* const* block, int n, Sum& sum, const Case& c, const float* g, float* peaks)
{
    using Ops = juce::FloatVectorOperations;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* into = sum.ch[ch].data();
        if (c.gains && c.peaks)
            peaks[ch] = std::max (peaks[ch], mixWithPeak (into, block[ch], g[ch], n, c.replace));
        else if (c.gains)
            c.replace ? Ops::copyWithMultiply (into, block[ch], g[ch], n) : Ops::addWithMultiply (into, block[ch], g[ch], n);
        else
            c.replace ? Ops::copy (into, block[ch], n) : Ops::add (into, block[ch], n);
    }
}

const Case cases[] {
    { 2, 1027, false, true, true },
    { 2, 1027, true, true, true },
    { 2, 1029, false, true, true },
    { 1, 1029, false, true, true },
    { 1, 1029, true, true, false },
    { 2, 515, false, true, false },
    { 2, 515, false, false, false },
    { 1, 3, true, false, false },
    { 2, 2, true, true, true },
    { 2, 512, false, true, true },
    { 2, 512, true, true, true },
    { 2, 1024, false, true, false },
    { 2, 16, true, false, false },
    { 2, 512, false, true, true, 1.0f },
    { 2, 512, true, true, false, 1.0f },
    { 2, 1024, false, true, true, 1.0f, 1.0e-36f },
    { 2, 1029, false, true, true, 1.0f },
};

TEST (PlaybackSamplePasses, OnePassGivesTheSamplesAndPeaksOfTheBlockAndTheMix)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.srcChannels << " channels, " << c.frames << " frames, replace " << c.replace
                                         << ", gains " << c.gains << ", peaks " << c.peaks << ", clip gain " << c.clipGain
                                         << ", gains times " << c.gainScale);
        const float clipGain = c.clipGain;
        const float g[] { 0.3162f * c.gainScale, 0.8913f * c.gainScale };
        const int n = c.frames;
        std::vector<std::int16_t> pcm ((size_t) (n * c.srcChannels));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = (std::int16_t) ((long) (i * 7919 % 60000) - 30000);
        std::vector<float> floats[2];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                floats[ch].push_back ((float) std::sin (0.01 * i * (ch + 1)) * 0.9f - 0.05f * (float) ch);
        // The loudest samples in the last of four (frames 7 and 11): each lane's peak counts.
        auto loudest = [&] (int frame, int ch, std::int16_t x, float f) {
            if (frame < n)
            {
                pcm[(size_t) (frame * c.srcChannels + std::min (ch, c.srcChannels - 1))] = x;
                floats[c.srcChannels == 1 ? 0 : ch][(size_t) frame] = f;
            }
        };
        loudest (7, 0, -32768, -0.99f);
        loudest (11, 1, 32767, 0.995f);

        // The track's block, as the reader writes it.
        std::vector<float> block[2] { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        float* blockPtr[] { block[0].data(), block[1].data() };
        const MixStage stage { c.gains ? g : nullptr, nullptr };

        {
            convertPcm16 (pcm.data(), c.srcChannels, n, blockPtr, 2, clipGain);
            Sum expected (n), got (n);
            float expectedPeaks[2] {}, gotPeaks[2] {};
            twoPasses (blockPtr, n, expected, c, g, expectedPeaks);
            mixPcm16 (pcm.data(), c.srcChannels, n, got.pointers(), clipGain, { stage.gains, c.peaks ? gotPeaks : nullptr },
                      c.replace);
            EXPECT_TRUE (got == expected) << "from 16 bits";
            EXPECT_EQ (gotPeaks[0], expectedPeaks[0]);
            EXPECT_EQ (gotPeaks[1], expectedPeaks[1]);
        }
        {
            const float* src[] { floats[0].data(), floats[c.srcChannels == 1 ? 0 : 1].data() };
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::copyWithMultiply (blockPtr[ch], src[ch], clipGain, n);
            Sum expected (n), got (n);
            float expectedPeaks[2] {}, gotPeaks[2] {};
            twoPasses (blockPtr, n, expected, c, g, expectedPeaks);
            mixFloat (src, n, got.pointers(), clipGain, { stage.gains, c.peaks ? gotPeaks : nullptr }, c.replace);
            EXPECT_TRUE (got == expected) << "from floats";
            EXPECT_EQ (gotPeaks[0], expectedPeaks[0]);
            EXPECT_EQ (gotPeaks[1], expectedPeaks[1]);
        }
        {
            std::fill (block[0].begin(), block[0].end(), 0.0f);
            std::fill (block[1].begin(), block[1].end(), 0.0f);
            Sum expected (n), got (n);
            float expectedPeaks[2] {};
            twoPasses (blockPtr, n, expected, c, g, expectedPeaks);
            mixSilence (got.pointers(), n, stage, c.replace);
            EXPECT_TRUE (got == expected) << "silence";
        }
    }
}

} // namespace
