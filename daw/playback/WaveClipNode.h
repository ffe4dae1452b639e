#pragma once
// Plays one wave clip into a track's buffer: the file read ahead, the clip's
// offset and gain, its fades, its loop, the file's own sample rate brought to
// the device rate, and tempo following through the time stretcher.
#include "daw/playback/ReadAheadReader.h"
#include "daw/playback/SampleTime.h"
#include "daw/playback/TimeStretcher.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <utility>

namespace daw
{

struct WaveClipSettings
{
    juce::File file;
    double start = 0.0;                 // Edit time of the clip's start, seconds
    double length = 0.0;                // seconds on the timeline
    double offset = 0.0;                // source seconds skipped at the clip's start
    float gain = 1.0f;                  // linear
    double fadeIn = 0.0, fadeOut = 0.0; // seconds
    int fadeInType = 1, fadeOutType = 1;
    bool looping = false;
    double loopStart = 0.0, loopLength = 0.0; // in the source, seconds
    double speed = 1.0;                       // source seconds played per timeline second
    bool keepPitch = false;                   // stretch (Rubber Band) rather than varispeed when speed != 1
    TimeStretcher::Mode stretchMode = TimeStretcher::Mode::melodic;
};

class WaveClipNode : public InLargePages
{
public:
    // Message thread. Fails with a readable message when the file is missing
    // or unreadable. A null thread makes an offline node (direct reads).
    static std::unique_ptr<WaveClipNode> create (const WaveClipSettings&, juce::AudioFormatManager&,
                                                 ReadAheadThread* readAheadThread, juce::String& error);

    // Message thread, before use: size every buffer for the device. A block
    // given here (two channels of maxBlockSize at least) stands in for the
    // clip's own block of audio before its gain: the clips of one track
    // render one after another, never at once, and a large session's
    // thousands of clips each held one.
    void prepare (double sampleRate, int maxBlockSize, juce::AudioBuffer<float>* sharedBlock = nullptr);

    // Message thread, before the node is handed to the audio thread: have the
    // frames for this timeline sample ready.
    void primeAt (SamplePosition);

    // Message thread, before handing over: keep the frames that sound from
    // this timeline sample on at hand, for a loop that comes back there.
    void keepHeadAt (SamplePosition, double seconds);

    // Adds the clip's sound for the timeline samples [blockStart, blockStart + numSamples)
    // into out[outStart, outStart + numSamples). Stereo out; a mono file feeds both.
    // With `replace` (out holds nothing yet), writes that part of out
    // instead, silence where the clip does not sound. Answers whether it
    // touched out: false when the clip has nothing in these samples.
    bool render (SamplePosition blockStart, int numSamples, juce::AudioBuffer<float>& out, int outStart,
                 bool replace = false) noexcept;

    // For a track with this clip alone: what render() with
    // `replace` would write into the track's block, mixed straight into the
    // two channels of `into` with what the track's fader and meter left to
    // that mix (see MixStage), in one pass. False (nothing done) where the
    // clip does not play the block straight from the file (a fade in it,
    // another rate, a stretch, a block longer than prepared).
    bool mixStraight (SamplePosition blockStart, int numSamples, float* const* into, const MixStage&,
                      bool replace) noexcept;

    // Whether mixStraight of this block would read nothing but the clip's
    // settings and a mapped file (ReadAheadReader::holdsMapped), so that
    // mixStraightShared can do it.
    bool mixesStraightShared (SamplePosition blockStart, int numSamples) const noexcept;
    // Whether every block of [first, first + numSamples), as long as
    // prepared, mixes straight shared: asked of all of it at once, so it
    // keeps a frame clear of the file's ends (each block asked on its own
    // may still, where this says no).
    bool mixesStraightSharedThroughout (SamplePosition first, int numSamples) const noexcept;
    // How many of the frames [first, first + numSamples) from `first` on
    // are in blocks that mix straight shared (blocks of blockSize, as long
    // as prepared at most, from `first`; the last may be shorter), up to
    // the first block that does not: numSamples when all do.
    juce::int64 straightSharedFor (SamplePosition first, juce::int64 numSamples, int blockSize) const noexcept;
    // mixStraight of such a block, the same samples, touching no state of
    // the clip or its reader: different blocks of the clip may be mixed on
    // different threads at once.
    void mixStraightShared (SamplePosition blockStart, int numSamples, float* const* into, const MixStage&,
                            bool replace) const noexcept;
    // mixStraightShared of each block of blockSize samples (the last may be
    // short) of [first, first + numSamples) in turn, with one stage for all
    // and no peaks: blocks whose frames follow on in the file are mixed in
    // one pass, the same frames with the same gains as block by block.
    void mixStraightSharedBlocks (SamplePosition first, int numSamples, int blockSize, float* const* into,
                                  const MixStage&, bool replace) const noexcept;

    // The timeline samples the clip covers, [start, end) (known once prepared).
    SamplePosition getStartSample() const noexcept { return startSample; }
    SamplePosition getEndSample() const noexcept { return endSample; }

    const WaveClipSettings& getSettings() const noexcept { return settings; }
    // See ReadAheadReader::setNextFramesSlot.
    void setNextFramesSlot (ReadAheadReader::NextFrames* slot) noexcept { reader->setNextFramesSlot (slot); }
    double getFileSampleRate() const noexcept { return reader->getSampleRate(); }
    // The reader, for what a track about to run should fetch ahead.
    const ReadAheadReader& getReader() const noexcept { return *reader; }
    // Offline, by the thread that rendered it, once it renders no more (see
    // ReadAheadReader::closeFile).
    void closeFile() noexcept { reader->closeFile(); }
    int getNumMisses() const noexcept { return reader->getNumMisses(); }

private:
    WaveClipNode (const WaveClipSettings&, std::unique_ptr<ReadAheadReader>);

    double sourceTimeAt (double editTime) const noexcept;
    double secondsAt (SamplePosition s) const noexcept { return sampleToSeconds (s, sampleRate); }
    void renderDirect (SamplePosition first, int numSamples, int outOffset) noexcept;
    void renderStretched (SamplePosition first, int numSamples, int outOffset) noexcept;
    void feedSource (float* const* dest, int n, double fileRate, int nch) noexcept;
    void applyGainAndAdd (SamplePosition first, int numSamples, juce::AudioBuffer<float>& out, int outStart) noexcept;
    bool isExactRate() const noexcept { return exactRate; }
    bool fadesWithin (SamplePosition first, int numSamples) const noexcept;
    bool addsStraight (SamplePosition first, int numSamples, const juce::AudioBuffer<float>& out) const noexcept;
    void addDirect (SamplePosition first, int numSamples, juce::AudioBuffer<float>& out, int outStart, bool replace) noexcept;
    // Calls use (offset in the block, source frame, frames) for each stretch
    // of the block that plays the source forwards without a jump.
    template <typename Use>
    void forEachSourceSegment (SamplePosition first, int numSamples, Use&& use) const noexcept;
    // The samples of a block that fall inside the clip, [first, second) of it.
    std::pair<int, int> soundingPart (SamplePosition blockStart, int numSamples) const noexcept;
    bool playsStraight (SamplePosition blockStart, int i0, int i1) const noexcept;
    // Whether [first, first + numSamples) plays straight from frames the
    // mapping holds, with `spare` frames more either side of each segment.
    bool readsMappedStraight (SamplePosition first, int numSamples, int spare) const noexcept;
    // The block mixed straight: silence outside the clip, and mixSegment
    // (source frame, frames, destinations) for each segment of the clip.
    template <typename MixSegment>
    void mixBlockStraight (SamplePosition blockStart, int numSamples, float* const* into, const MixStage&, bool replace,
                           MixSegment&& mixSegment) const noexcept;

    WaveClipSettings settings;
    std::unique_ptr<ReadAheadReader> reader;
    std::unique_ptr<TimeStretcher> stretcher;
    double sampleRate = 44100.0;
    int maxBlock = 0;
    bool exactRate = false; // plays the file's frames one for one (set when prepared)
    SamplePosition startSample = 0, endSample = 0;
    juce::AudioBuffer<float> ownBlock;          // this block's clip output before gain, unless shared
    juce::AudioBuffer<float>* shared = nullptr; // the track's, when given
    juce::AudioBuffer<float>& clipBuffer() noexcept { return shared != nullptr ? *shared : ownBlock; }
    juce::AudioBuffer<float> sourceFrames;
    // Stretching is sequential; these say where the stream stands.
    SamplePosition expectedSample = -1;
    double nextSourceFrame = 0.0;
};

} // namespace daw
