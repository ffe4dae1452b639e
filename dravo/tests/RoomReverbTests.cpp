// The instrument's room against JUCE's reverb, which presets were voiced
// with: the same samples for every rate, layout and parameter path.
#include "dsp/RoomReverb.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// One run of the comparison; rate is in Hz and block is the largest number of samples per call.
struct Case
{
    const char* name;
    double rate;
    bool stereo;
    int block;
};

// Bursts of noise with silence between, so the tails ring out and come back.
std::vector<float> bursts (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> s ((size_t) length, 0.0f);
    // The pattern repeats every 9000 samples: 0 to 2999 are noise, 3000 to 8999 are zero, and 9000
    // starts the next burst. A fixed seed gives the same input on every run.
    for (int i = 0; i < length; ++i)
        if ((i / 3000) % 3 == 0)
            s[(size_t) i] = 0.5f * noise (random);
    return s;
}

// The parameter changes the engines make while playing, at fixed blocks.
RoomReverb::Parameters parametersAt (int blockIndex)
{
    RoomReverb::Parameters p;
    // Each case starts from default parameters and changes just the fields it names, so nothing
    // carries over from the step before. Index 7 gives case 2, for example.
    switch (blockIndex % 5)
    {
        case 0:
            p.wetLevel = 0.3f;
            p.dryLevel = 0.7f;
            break;
        case 1:
            p.wetLevel = 1.0f;
            p.dryLevel = 0.0f;
            p.roomSize = 0.9f;
            p.damping = 0.1f;
            break;
        case 2:
            p.wetLevel = 0.0f;
            p.dryLevel = 1.0f;
            p.width = 0.3f;
            break;
        case 3:
            p.freezeMode = 1.0f;
            p.wetLevel = 0.6f;
            break;
        default:
            p.roomSize = 0.2f;
            p.damping = 0.9f;
            p.width = 0.0f;
            break;
    }
    return p;
}

TEST (RoomReverb, GivesTheSamplesOfTheReverbPresetsWereVoicedWith)
{
    const Case cases[] = {
        { "44.1 kHz stereo", 44100.0, true, 512 },
        { "48 kHz stereo, odd blocks", 48000.0, true, 97 },
        { "22.05 kHz mono", 22050.0, false, 256 },
        { "96 kHz mono", 96000.0, false, 1024 },
        { "192 kHz stereo", 192000.0, true, 2048 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Three quarters of a second gives at least 65 blocks in every case (33075 samples in
        // blocks of 512 make 65), enough to pass through all five parameter sets and the reset at
        // block 40.
        const int length = (int) (c.rate * 0.75);
        auto left = bursts (length, 1), right = bursts (length, 2);
        // Both reverbs work in place, so each needs its own copy of the same input.
        auto refLeft = left, refRight = right;

        RoomReverb room;
        juce::Reverb reference;
        room.setSampleRate (c.rate);
        reference.setSampleRate (c.rate);
        for (int start = 0, block = 0; start < length; start += c.block, ++block)
        {
            // The last block may be shorter: 33075 samples leave 307 after 64 blocks of 512.
            const int n = std::min (c.block, length - start);
            if (block % 7 == 0)
            {
                // Both get the change before the same block, so any gain ramps start on the same
                // sample.
                room.setParameters (parametersAt (block / 7));
                reference.setParameters (parametersAt (block / 7));
            }
            // Resets in the middle of the run, so both must also agree on the state they restart
            // from.
            if (block == 40)
            {
                room.reset();
                reference.reset();
            }
            if (c.stereo)
            {
                room.processStereo (left.data() + start, right.data() + start, n);
                reference.processStereo (refLeft.data() + start, refRight.data() + start, n);
            }
            else
            {
                room.processMono (left.data() + start, n);
                reference.processMono (refLeft.data() + start, n);
            }
        }
        float loudest = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // Exact equality, with no tolerance: a difference in the last bit fails.
            ASSERT_EQ (left[(size_t) i], refLeft[(size_t) i]) << "left " << i;
            if (c.stereo)
            {
                ASSERT_EQ (right[(size_t) i], refRight[(size_t) i]) << "right " << i;
            }
            loudest = std::max (loudest, std::abs (left[(size_t) i]));
        }
        // Two silent outputs would match as well, so the run must also have produced sound.
        EXPECT_GT (loudest, 0.01f);
    }
}

TEST (RoomReverb, ANewRateResizesTheLinesAndStartsSilent)
{
    RoomReverb room;
    RoomReverb::Parameters wetOnly;
    // With the dry path off, what comes out is the reverb's own sound and not the input impulse.
    wetOnly.wetLevel = 1.0f;
    wetOnly.dryLevel = 0.0f;
    room.setParameters (wetOnly);
    room.setSampleRate (44100.0);
    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
    l[0] = r[0] = 1.0f;
    room.processStereo (l.data(), r.data(), 4096);
    float echoes = 0.0f;
    for (size_t i = 1000; i < l.size(); ++i)
        echoes += std::abs (l[i]);
    EXPECT_GT (echoes, 0.01f); // the first echoes

    // No reset() is called here: the rate change itself has to empty the lines, while the tail of
    // the impulse is still in them.
    room.setSampleRate (96000.0);
    std::vector<float> silence (8192, 0.0f), silenceR (8192, 0.0f);
    room.processStereo (silence.data(), silenceR.data(), 8192);
    for (size_t i = 0; i < silence.size(); ++i)
        ASSERT_EQ (silence[i], 0.0f) << i; // nothing of the old tail
}
} // namespace
