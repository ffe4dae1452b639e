/*
 * Pulls time-stretched audio out of Rubber Band: the caller asks for a number of output frames,
 * and process() feeds input through the Feed until that many have come out. A reset pushes silence
 * in and notes how many output frames to throw away, which process() does before it delivers
 * anything. After a jump in the source the caller has to reset, or the frames from before it blend
 * into those after.
 */
#include "daw/playback/TimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>

namespace daw
{

namespace
{
// Sizes the input buffer, is declared to Rubber Band as its largest process size, and caps the
// padding and each request below, so these have to change together.
constexpr int kMaxInputChunk = 4096;
}

TimeStretcher::TimeStretcher (double sampleRate, int numChannels, Mode mode, int maxBlockSize)
    : channels (numChannels),
      maxBlock (maxBlockSize)
{
    using RB = RubberBand::RubberBandStretcher;
    RB::Options options = RB::OptionProcessRealTime | RB::OptionEngineFaster | RB::OptionThreadingNever
                          | RB::OptionPitchHighConsistency;
    options |= mode == Mode::percussive ? (RB::OptionTransientsCrisp | RB::OptionDetectorPercussive)
                                        : (RB::OptionTransientsSmooth | RB::OptionDetectorCompound);
    rb = std::make_unique<RB> ((size_t) std::max (1.0, sampleRate), (size_t) channels, options, 1.0, 1.0);
    rb->setMaxProcessSize ((size_t) kMaxInputChunk);
    input.setSize (channels, kMaxInputChunk);
    discard.setSize (channels, std::max (kMaxInputChunk, maxBlock));
    reset();
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::setSpeedAndPitch (double speed, double pitch) noexcept
{
    speed = std::clamp (speed, 0.05, 20.0);
    // The time ratio is output length over input length, the inverse of speed: speed 2.0 gives
    // 0.5.
    rb->setTimeRatio (1.0 / speed);
    rb->setPitchScale (std::clamp (pitch, 0.05, 20.0));
}

void TimeStretcher::reset() noexcept
{
    rb->reset();
    // Padding first lets the first real input frame come out at once.
    int pad = (int) rb->getPreferredStartPad();
    input.clear();
    while (pad > 0)
    {
        // Padding longer than the input buffer goes in pieces: 5000 frames as 4096 and then 904.
        const int n = std::min (pad, kMaxInputChunk);
        rb->process (input.getArrayOfReadPointers(), (size_t) n, false);
        pad -= n;
    }
    framesToDrop = (int) rb->getStartDelay();
}

void TimeStretcher::process (float* const* out, int numFrames, Feed& feed) noexcept
{
    int produced = 0;
    int guard = 0;
    // Dropping, delivering and feeding each cost a turn; the limit of 64 keeps a stretcher that
    // yields nothing from holding the audio thread, and the fill at the end zeroes what is
    // missing.
    while (produced < numFrames && guard++ < 64)
    {
        int avail = rb->available();
        if (avail > 0 && framesToDrop > 0)
        {
            const int n = std::min ({ avail, framesToDrop, discard.getNumSamples() });
            rb->retrieve (discard.getArrayOfWritePointers(), (size_t) n);
            framesToDrop -= n;
            continue;
        }
        if (avail > 0)
        {
            const int n = std::min (avail, numFrames - produced);
            float* dest[2] = { out[0] + produced, out[std::min (1, channels - 1)] + produced };
            rb->retrieve (dest, (size_t) n);
            produced += n;
            continue;
        }
        int req = (int) rb->getSamplesRequired();
        // At least one frame, so that a turn which requires none still moves the stretcher on.
        req = std::clamp (req, 1, kMaxInputChunk);
        feed (input.getArrayOfWritePointers(), req);
        rb->process (input.getArrayOfReadPointers(), (size_t) req, false);
    }
    for (int ch = 0; ch < channels; ++ch)
        std::fill (out[ch] + produced, out[ch] + numFrames, 0.0f);
}

} // namespace daw
