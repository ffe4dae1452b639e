#pragma once
// Tempo-following playback of audio: Rubber Band in real-time mode, pulled
// block by block. Input frames come from a feed function, so the caller owns
// where they come from (a file ring, a loop). Everything is sized in
// prepare(); process() does not allocate.
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace daw
{

class TimeStretcher
{
public:
    enum class Mode
    {
        melodic,
        percussive
    };

    // Feed: fill dest[0..channels) with the next n input frames.
    struct Feed
    {
        virtual ~Feed() = default;
        virtual void operator() (float* const* dest, int n) noexcept = 0;
    };

    TimeStretcher (double sampleRate, int numChannels, Mode mode, int maxBlockSize);
    ~TimeStretcher();

    // speed: input frames consumed per output frame. pitch: pitch factor
    // applied on top (1 = keep the pitch).
    void setSpeedAndPitch (double speed, double pitch) noexcept;

    // Start afresh: the next output frame is the first input frame fed after this.
    void reset() noexcept;

    void process (float* const* out, int numFrames, Feed& feed) noexcept;

    int getNumChannels() const noexcept { return channels; }

private:
    std::unique_ptr<RubberBand::RubberBandStretcher> rb;
    int channels = 0;
    int maxBlock = 0;
    juce::AudioBuffer<float> input, discard;
    int framesToDrop = 0;
};

} // namespace daw
