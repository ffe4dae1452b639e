/*
 * Plays one audio clip by mapping samples of the timeline to frames of its file and adding them,
 * with gain and fades, to a track's block or straight to the mix. create() settles how the file is
 * read, and prepare() has to run before any rendering, since it fixes the sample range, the rate
 * and the buffers. render() then chooses for each piece between a single pass into the track and a
 * route through the clip buffer, filled directly, by interpolation or by the stretcher. The
 * straight mixes skip the track's buffer and take only blocks without stretching, rate change or
 * fade; the shared ones also need their frames mapped. The unstretched ways find frames and loop
 * jumps through forEachSourceSegment().
 */
#include "daw/playback/WaveClipNode.h"

#include "daw/playback/FadeCurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace daw
{

std::unique_ptr<WaveClipNode> WaveClipNode::create (const WaveClipSettings& s, juce::AudioFormatManager& formats,
                                                    ReadAheadThread* thread, juce::String& error)
{
    const auto stamp = fileStampOf (s.file);
    if (! stamp)
    {
        error = "Audio file not found: " + s.file.getFullPathName();
        return nullptr;
    }
    // A short file is played from its one decoded copy (DecodedSources);
    // offline renders read their files as they always did.
    if (thread != nullptr)
        if (auto decoded = DecodedSources::shared().get (formats, s.file, *stamp))
            return std::unique_ptr<WaveClipNode> (new WaveClipNode (s, std::make_unique<ReadAheadReader> (std::move (decoded))));
    // Offline, a 16-bit WAV file is mapped from its header alone, with no format reader.
    if (thread == nullptr)
        if (auto mapped = MappedPcm16File::openWav (s.file))
            return std::unique_ptr<WaveClipNode> (new WaveClipNode (s, std::make_unique<ReadAheadReader> (std::move (mapped))));
    auto r = ReadAheadReader::openBuffered (formats, s.file);
    // The rate is a factor of the ratio that loop lengths are divided by, and channel indexes are
    // clamped to numChannels - 1, so a zero in either is refused here.
    if (r == nullptr || r->sampleRate <= 0 || r->numChannels == 0)
    {
        error = "Unreadable audio file: " + s.file.getFullPathName();
        return nullptr;
    }
    auto reader = std::make_unique<ReadAheadReader> (std::move (r), thread);
    if (thread == nullptr)
        reader->readMapped (s.file);
    return std::unique_ptr<WaveClipNode> (new WaveClipNode (s, std::move (reader)));
}

WaveClipNode::WaveClipNode (const WaveClipSettings& s, std::unique_ptr<ReadAheadReader> r)
    : settings (s),
      reader (std::move (r))
{
    // Written as a negated comparison so that NaN fails it too; zero, negative and infinite speeds
    // also become 1.
    if (! (settings.speed > 0.0) || ! std::isfinite (settings.speed))
        settings.speed = 1.0;
    settings.length = std::max (0.0, settings.length);
    // Each fade is held to the clip's length, 5 s in a 2 s clip becoming 2 s, but the two may
    // still overlap; their gains then multiply.
    settings.fadeIn = std::clamp (settings.fadeIn, 0.0, settings.length);
    settings.fadeOut = std::clamp (settings.fadeOut, 0.0, settings.length);
    // sourceTimeAt() takes a remainder by the loop length, so a loop without length plays as an
    // unlooped clip.
    if (settings.loopLength <= 0.0)
        settings.looping = false;
}

void WaveClipNode::prepare (double sr, int maxBlockSize, juce::AudioBuffer<float>* sharedBlock)
{
    sampleRate = sr > 0 ? sr : 44100.0;
    maxBlock = std::max (1, maxBlockSize);
    startSample = firstSampleAtOrAfter (settings.start, sampleRate);
    // The end is exclusive and rounds by the same rule as the start, so a clip that begins at the
    // time this one ends shares no sample with it and leaves no gap. At 48000 Hz a clip from 1.0 s
    // lasting 0.5 s covers 48000 to 71999, and endSample is 72000.
    endSample = std::max (startSample, firstSampleAtOrAfter (settings.start + settings.length, sampleRate));
    const int nch = reader->getNumChannels();
    // Source frames used per output sample: a 44100 Hz file at speed 1 on a 48000 Hz graph gives
    // 0.91875.
    const double ratio = settings.speed * reader->getSampleRate() / sampleRate;
    // Speed and rates count together: a 96000 Hz file at speed 0.5 on a 48000 Hz graph is also
    // read frame by frame.
    exactRate = std::abs (ratio - 1.0) < 1.0e-9;
    // The clip's samples sit in this block only from renderDirect() or renderStretched() to the
    // applyGainAndAdd() right after, so clips rendered in turn can use the same one. A block too
    // short or with fewer than two channels is declined, and the node allocates its own.
    shared = sharedBlock != nullptr && sharedBlock->getNumChannels() >= 2 && sharedBlock->getNumSamples() >= maxBlock ? sharedBlock : nullptr;
    if (shared != nullptr)
        ownBlock.setSize (0, 0);
    else
        ownBlock.setSize (nch, maxBlock);
    // Only a clip read at another rate interpolates between source frames:
    // a large session's clips at the file's own rate held thousands of
    // these for nothing.
    if (exactRate)
        sourceFrames.setSize (0, 0);
    else
        sourceFrames.setSize (nch, (int) std::ceil (maxBlock * ratio) + 8);

    stretcher.reset();
    // At a speed of practically 1 there is nothing to stretch; if the rates still differ,
    // interpolation alone converts them.
    if (settings.keepPitch && std::abs (settings.speed - 1.0) > 1.0e-6)
    {
        stretcher = std::make_unique<TimeStretcher> (sampleRate, nch, settings.stretchMode, maxBlock);
        // The stretcher takes file frames in and gives graph samples out, so the speed includes
        // the rate change. Left at pitch 1, a 44100 Hz file would sound sharp at 48000 Hz; the
        // factor 44100 / 48000 = 0.91875 brings it back down.
        stretcher->setSpeedAndPitch (ratio, reader->getSampleRate() / sampleRate);
    }
    // Differs from any sample at or after zero, so the first stretched piece resets the stretcher
    // and looks up its place in the file.
    expectedSample = -1;
}

double WaveClipNode::sourceTimeAt (double editTime) const noexcept
{
    // With start 10, offset 0.5 and speed 2, edit time 12 has played 4.5 s of source. In a loop of
    // 3 s starting at 1, the remainder is 1.5 and the answer 2.5 s.
    const double played = settings.offset + (editTime - settings.start) * settings.speed;
    if (! settings.looping)
        return played;
    // A looped clip plays its loop range over and over, `offset` into the loop.
    double rel = std::fmod (played, settings.loopLength);
    // fmod keeps the sign of its first argument, so a negative offset needs one loop length added:
    // -0.5 in a loop of 3 s becomes 2.5.
    if (rel < 0.0)
        rel += settings.loopLength;
    return settings.loopStart + rel;
}

void WaveClipNode::primeAt (SamplePosition sample)
{
    // A position outside the clip is moved to its nearest edge, so a playhead ahead of the clip
    // primes the clip's beginning.
    const double t = std::clamp (secondsAt (sample), settings.start, settings.start + settings.length);
    // Interpolation reads one frame before the one a time falls in; the second is to spare.
    const auto frame = (juce::int64) std::floor (sourceTimeAt (t) * reader->getSampleRate()) - 2;
    reader->primeAt (std::max<juce::int64> (0, frame));
}

void WaveClipNode::keepHeadAt (SamplePosition sample, double seconds)
{
    const double t = std::clamp (secondsAt (sample), settings.start, settings.start + settings.length);
    const double fileRate = reader->getSampleRate();
    const auto frame = (juce::int64) std::floor (sourceTimeAt (t) * fileRate) - 2;
    // `seconds` is time on the timeline, so a faster clip needs more frames: 0.5 s at speed 2 from
    // a 44100 Hz file is 44100. The 8 extra cover the two frames of lead and the interpolation's
    // reach past the end.
    reader->keepHeadAt (frame, (int) std::ceil (seconds * fileRate * std::max (1.0, settings.speed)) + 8);
}

bool WaveClipNode::render (SamplePosition blockStart, int numSamples, juce::AudioBuffer<float>& out, int outStart,
                           bool replace) noexcept
{
    // False means that nothing of the clip falls in the block. `out` is then left as it was, even
    // with `replace`, so clearing it is up to the caller.
    if (numSamples <= 0 || endSample <= startSample)
        return false;
    if (blockStart + numSamples <= startSample || blockStart >= endSample)
        return false;

    // Samples of this block that fall inside the clip.
    const int i0 = (int) std::clamp<SamplePosition> (startSample - blockStart, 0, numSamples);
    // For a block of 512 at 1000 and a clip from 1200 to 1400, i0 is 200 and i1 is 400. The clamp
    // runs on 64-bit positions, so the cast to int can't overflow however far away the clip's edge
    // is.
    const int i1 = (int) std::clamp<SamplePosition> (endSample - blockStart, 0, numSamples);
    const int total = i1 - i0;
    if (total <= 0)
        return false;
    auto silence = [&] (int from, int n) {
        // Nothing to clear asks for no pointer: one at the block's very end
        // makes JUCE's checked build assert (and log) on the audio thread.
        if (n <= 0)
            return;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clear (out.getWritePointer (ch, outStart + from), n);
    };
    // Only the parts outside the clip are cleared here; each piece inside deals with its own
    // samples, so none is cleared just to be overwritten.
    if (replace)
    {
        silence (0, i0);
        silence (i1, numSamples - i1);
    }

    // Blocks longer than prepared are taken in pieces.
    for (int done = 0; done < total;)
    {
        const int m = std::min (maxBlock, total - done);
        const SamplePosition first = blockStart + i0 + done;
        // Decided piece by piece, so a fade sends only the pieces it touches through the clip
        // buffer.
        if (addsStraight (first, m, out))
            addDirect (first, m, out, outStart + i0 + done, replace);
        else
        {
            // applyGainAndAdd() can only add, so replacing means clearing the piece first.
            if (replace)
                silence (i0 + done, m);
            if (stretcher != nullptr)
                renderStretched (first, m, 0);
            else
                renderDirect (first, m, 0);
            applyGainAndAdd (first, m, out, outStart + i0 + done);
        }
        done += m;
    }
    return true;
}

std::pair<int, int> WaveClipNode::soundingPart (SamplePosition blockStart, int numSamples) const noexcept
{
    // None: the block is silence.
    const bool sounds = endSample > startSample && blockStart + numSamples > startSample && blockStart < endSample;
    // With nothing sounding both ends become numSamples: the silence before the clip then covers
    // the whole block and the silence after it is empty.
    const int i0 = sounds ? (int) std::clamp<SamplePosition> (startSample - blockStart, 0, numSamples) : numSamples;
    const int i1 = sounds ? (int) std::clamp<SamplePosition> (endSample - blockStart, 0, numSamples) : numSamples;
    return { i0, i1 };
}

bool WaveClipNode::playsStraight (SamplePosition blockStart, int i0, int i1) const noexcept
{
    // An empty part counts as straight, because only silence has to be mixed.
    return i1 <= i0 || (stretcher == nullptr && isExactRate() && ! fadesWithin (blockStart + i0, i1 - i0));
}

template <typename MixSegment>
void WaveClipNode::mixBlockStraight (SamplePosition blockStart, int numSamples, float* const* into, const MixStage& stage,
                                     bool replace, MixSegment&& mixSegment) const noexcept
{
    const auto [i0, i1] = soundingPart (blockStart, numSamples);
    auto at = [into] (int offset) { return std::array<float*, 2> { into[0] + offset, into[1] + offset }; };
    // Silence goes through the stage as well, so every sample of the block is dealt with exactly
    // once, whether it replaces or adds.
    mixSilence (at (0).data(), i0, stage, replace);
    if (i1 > i0)
        forEachSourceSegment (blockStart + i0, i1 - i0, [&] (int done, double p, int seg) {
            // Frames advance one per sample here, so a segment's distance from whole frames stays
            // the same throughout and rounding its first frame places all of it: p = 1000.4 reads
            // from frame 1000 on.
            mixSegment ((juce::int64) std::llround (p), seg, at (i0 + done).data());
        });
    mixSilence (at (std::max (i0, i1)).data(), numSamples - std::max (i0, i1), stage, replace);
}

bool WaveClipNode::mixStraight (SamplePosition blockStart, int numSamples, float* const* into, const MixStage& stage,
                                bool replace) noexcept
{
    if (numSamples <= 0 || numSamples > maxBlock)
        return false;
    const auto [i0, i1] = soundingPart (blockStart, numSamples);
    // Refused before anything is written, so the caller can still render the block another way.
    if (! playsStraight (blockStart, i0, i1))
        return false;
    mixBlockStraight (blockStart, numSamples, into, stage, replace, [&] (juce::int64 frame, int seg, float* const* to) {
        // Frames not read ahead yet are silence, as in the track's block.
        if (! reader->mixFrames (frame, seg, to, settings.gain, stage, replace))
            mixSilence (to, seg, stage, replace);
    });
    return true;
}

bool WaveClipNode::mixesStraightShared (SamplePosition blockStart, int numSamples) const noexcept
{
    // No spare frames are needed: this test rounds the first frame exactly as the mix of the same
    // block will.
    return numSamples <= maxBlock && readsMappedStraight (blockStart, numSamples, 0);
}

bool WaveClipNode::mixesStraightSharedThroughout (SamplePosition first, int numSamples) const noexcept
{
    // Each block rounds its own first frame: a frame to spare either side.
    return readsMappedStraight (first, numSamples, 1);
}

juce::int64 WaveClipNode::straightSharedFor (SamplePosition first, juce::int64 numSamples, int blockSize) const noexcept
{
    // All at once where that shows it, else in halves of whole blocks
    // (only the halves at the file's ends, a fade or a jump need looking
    // into), down to single blocks; the first that does not ends it.
    if (numSamples <= 0 || blockSize <= 0)
        return 0;
    // The comparison with the int range comes first because the cast would cut off a longer
    // stretch.
    if (numSamples <= std::numeric_limits<int>::max() && mixesStraightSharedThroughout (first, (int) numSamples))
        return numSamples;
    if (numSamples <= blockSize)
        return mixesStraightShared (first, (int) numSamples) ? numSamples : 0;
    // Rounds up to whole blocks and takes half of them: 2500 samples in blocks of 512 are 5
    // blocks, so the front gets 2, or 1024 samples. More than one block is left at this point, so
    // both halves are shorter than the whole and the recursion ends.
    const juce::int64 half = (numSamples + blockSize - 1) / blockSize / 2 * blockSize;
    const auto front = straightSharedFor (first, half, blockSize);
    // The back half counts only when the front is straight to its end, so the answer is one
    // unbroken length from `first`, in whole blocks unless it reaches the end of the stretch.
    return front < half ? front : half + straightSharedFor (first + half, numSamples - half, blockSize);
}

bool WaveClipNode::readsMappedStraight (SamplePosition first, int numSamples, int spare) const noexcept
{
    if (numSamples <= 0 || reader->isRealtime())
        return false;
    // A fade reaches into a stretch only at its ends, so none at either end is none in any block of it.
    const auto [i0, i1] = soundingPart (first, numSamples);
    if (! playsStraight (first, i0, i1))
        return false;
    bool held = true;
    if (i1 > i0)
        forEachSourceSegment (first + i0, i1 - i0, [&] (int, double p, int seg) {
            // The spare widens the test on both sides: a segment of 512 frames from 1000 with one
            // to spare asks for 514 from 999.
            held = held && reader->holdsMapped ((juce::int64) std::llround (p) - spare, seg + 2 * spare);
        });
    return held;
}

void WaveClipNode::mixStraightShared (SamplePosition blockStart, int numSamples, float* const* into, const MixStage& stage,
                                      bool replace) const noexcept
{
    mixBlockStraight (blockStart, numSamples, into, stage, replace, [&] (juce::int64 frame, int seg, float* const* to) {
        // There is no silent fallback as in mixStraight(): mixesStraightShared(), or one of the
        // tests over longer stretches, must have said yes to this block first.
        reader->mixMappedFrames (frame, seg, to, settings.gain, stage, replace);
    });
}

void WaveClipNode::mixStraightSharedBlocks (SamplePosition first, int numSamples, int blockSize, float* const* into,
                                            const MixStage& stage, bool replace) const noexcept
{
    // A run may join several blocks in one call, which leaves no point at which to take each
    // block's own peak.
    jassert (stage.peaks == nullptr);
    // The run of frames not mixed yet: from `frame` of the file into `at` of into.
    juce::int64 frame = 0;
    int at = 0, length = 0;
    auto mixRun = [&] {
        if (length > 0)
        {
            float* const to[] { into[0] + at, into[1] + at };
            reader->mixMappedFrames (frame, length, to, settings.gain, stage, replace);
        }
        length = 0;
    };
    // Frames are still worked out block by block, so each block rounds its first frame as it would
    // if mixed alone; only the mixing itself is joined up.
    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        float* const block[] { into[0] + offset, into[1] + offset };
        // The silence either side of what sounds goes where no run goes: the
        // order of the two does not matter.
        mixBlockStraight (first + offset, std::min (blockSize, numSamples - offset), block, stage, replace,
                          [&] (juce::int64 from, int seg, float* const* to) {
                              const int where = (int) (to[0] - into[0]);
                              // A segment joins the run when it follows on both in the file and in
                              // the destination. After 512 frames from 1000, a segment from 1512
                              // at offset 512 makes a run of 1024; a jump back to the loop start
                              // mixes the run and begins another.
                              if (length > 0 && from == frame + length && where == at + length)
                              {
                                  length += seg;
                                  return;
                              }
                              mixRun();
                              frame = from;
                              at = where;
                              length = seg;
                          });
    }
    // The last run has no segment after it to set it off.
    mixRun();
}

bool WaveClipNode::fadesWithin (SamplePosition first, int m) const noexcept
{
    const double clipEnd = settings.start + settings.length;
    // Looking at the first and last sample is enough, as fades lie at the clip's ends. In a clip
    // from 10 to 20 s with a fade-out of 2 s, a stretch whose last sample is at 18.5 s is touched.
    return (settings.fadeIn > 0.0 && secondsAt (first) < settings.start + settings.fadeIn)
           || (settings.fadeOut > 0.0 && secondsAt (first + m - 1) > clipEnd - settings.fadeOut);
}

bool WaveClipNode::addsStraight (SamplePosition first, int m, const juce::AudioBuffer<float>& out) const noexcept
{
    // At the file's own rate, with one gain for the whole stretch: the
    // file's frames (the offline block's, or the ring's) go into the track in
    // one pass, with nothing between.
    return stretcher == nullptr && out.getNumChannels() == 2 && isExactRate() && ! fadesWithin (first, m);
}

void WaveClipNode::addDirect (SamplePosition first, int m, juce::AudioBuffer<float>& out, int outStart, bool replace) noexcept
{
    // render() has not cleared this piece, so with `replace` missing frames must be zeroed here;
    // when adding, leaving the destination alone is already silence.
    forEachSourceSegment (first, m, [&] (int done, double p, int seg) {
        float* dest[2] = { out.getWritePointer (0, outStart + done), out.getWritePointer (1, outStart + done) };
        // Frames not read ahead yet are silence.
        if (! reader->addFrames ((juce::int64) std::llround (p), seg, dest, 2, settings.gain, replace) && replace)
            for (auto* d : dest)
                juce::FloatVectorOperations::clear (d, seg);
    });
}

template <typename Use>
void WaveClipNode::forEachSourceSegment (SamplePosition first, int m, Use&& use) const noexcept
{
    // A looped clip goes back to its loop start within the block.
    const double fileRate = reader->getSampleRate();
    const double ratio = settings.speed * fileRate / sampleRate;
    int done = 0;
    while (done < m)
    {
        // Worked out afresh from the timeline for each segment, so rounding errors don't add up
        // from one loop pass to the next.
        const double s = sourceTimeAt (secondsAt (first + done));
        int seg = m - done;
        if (settings.looping)
        {
            const double framesToLoopEnd = (settings.loopStart + settings.loopLength - s) * fileRate;
            // Counts the output samples that start before the loop end: at ratio 1, 100.5 frames
            // left give 101 samples and 100 give 100. The small subtraction keeps a hair over 100
            // from becoming 101, and the lower bound of 1 makes sure the loop moves on.
            seg = std::clamp ((int) std::ceil (framesToLoopEnd / ratio - 1.0e-7), 1, seg);
        }
        use (done, s * fileRate, seg);
        done += seg;
    }
}

void WaveClipNode::renderDirect (SamplePosition first, int m, int outOffset) noexcept
{
    const double fileRate = reader->getSampleRate();
    const double ratio = settings.speed * fileRate / sampleRate;
    const bool exact = isExactRate();
    const int nch = reader->getNumChannels();

    forEachSourceSegment (first, m, [&] (int done, double p, int seg) {
        // For a mono file both pointers name channel 0, so the pair is valid whatever the file
        // has.
        float* dest[2] = { clipBuffer().getWritePointer (0, outOffset + done),
                           clipBuffer().getWritePointer (std::min (1, nch - 1), outOffset + done) };
        if (exact)
        {
            if (! reader->read ((juce::int64) std::llround (p), seg, dest))
                for (int ch = 0; ch < nch; ++ch)
                    std::fill_n (dest[ch], seg, 0.0f);
        }
        else
        {
            // Four-point Hermite interpolation between source frames.
            const auto first = (juce::int64) std::floor (p) - 1;
            // In this branch `first` is a source frame and hides the timeline sample of the same
            // name. The range reaches one frame before the first position and two past the last: p
            // = 10.3, ratio 0.5 and 4 samples end at 11.8, so frames 9 to 13 are read.
            const auto last = (juce::int64) std::floor (p + (seg - 1) * ratio) + 2;
            const int count = (int) std::min<juce::int64> (last - first + 1, sourceFrames.getNumSamples());
            float* src[2] = { sourceFrames.getWritePointer (0), sourceFrames.getWritePointer (std::min (1, nch - 1)) };
            if (! reader->read (first, count, src))
            {
                for (int ch = 0; ch < nch; ++ch)
                    std::fill_n (dest[ch], seg, 0.0f);
            }
            else
            {
                for (int ch = 0; ch < nch; ++ch)
                {
                    const float* x = src[ch];
                    float* y = dest[ch];
                    for (int i = 0; i < seg; ++i)
                    {
                        const double q = p + i * ratio - (double) first;
                        // Keeps all four neighbours, k - 1 to k + 2, inside the frames read, even
                        // when rounding pushes q to the edge.
                        const int k = std::clamp ((int) q, 1, count - 3);
                        const float f = (float) (q - k);
                        const float xm1 = x[k - 1], x0 = x[k], x1 = x[k + 1], x2 = x[k + 2];
                        const float c1 = 0.5f * (x1 - xm1);
                        const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
                        const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
                        // Gives exactly x0 at f = 0 and comes to x1 at f = 1, so the curve runs
                        // through the source frames and joins from one pair to the next.
                        y[i] = ((c3 * f + c2) * f + c1) * f + x0;
                    }
                }
            }
        }
    });
}

void WaveClipNode::renderStretched (SamplePosition first, int m, int outOffset) noexcept
{
    const double fileRate = reader->getSampleRate();
    // The stretcher carries sound over from call to call, so it may go on only where the last
    // piece ended. Any other start, such as after a jump, empties it and looks up the source
    // position anew.
    if (first != expectedSample)
    {
        stretcher->reset();
        // Set only on a restart. In between feedSource() moves it along, because the stretcher
        // takes input in amounts of its own that don't match the output piece by piece.
        nextSourceFrame = std::round (sourceTimeAt (secondsAt (first)) * fileRate);
    }
    expectedSample = first + m;

    const int nch = reader->getNumChannels();
    struct SourceFeed final : TimeStretcher::Feed
    {
        WaveClipNode& node;
        double fileRate;
        int nch;
        SourceFeed (WaveClipNode& n, double r, int c) : node (n),
                                                        fileRate (r),
                                                        nch (c) {}
        void operator() (float* const* dest, int n) noexcept override { node.feedSource (dest, n, fileRate, nch); }
    } feed (*this, fileRate, nch);
    float* dest[2] = { clipBuffer().getWritePointer (0, outOffset), clipBuffer().getWritePointer (std::min (1, nch - 1), outOffset) };
    stretcher->process (dest, m, feed);
}

void WaveClipNode::feedSource (float* const* dest, int n, double fileRate, int nch) noexcept
{
    int done = 0;
    while (done < n)
    {
        auto frame = (juce::int64) nextSourceFrame;
        int seg = n - done;
        if (settings.looping)
        {
            const auto loopBegin = (juce::int64) std::llround (settings.loopStart * fileRate);
            const auto loopEnd = (juce::int64) std::llround ((settings.loopStart + settings.loopLength) * fileRate);
            // Wraps a position at or past the loop end: in a loop from 1000 to 1500, frame 1700
            // becomes 1000 + 700 % 500 = 1200. The divisor is at least 1 for a loop that rounds to
            // no frames.
            if (frame >= loopEnd || frame < loopBegin)
                frame = loopBegin + (frame - loopBegin) % std::max<juce::int64> (1, loopEnd - loopBegin);
            // Stops at the loop end, where the next turn wraps; the minimum of 1 below keeps very
            // short loops moving.
            seg = (int) std::min<juce::int64> (seg, loopEnd - frame);
            seg = std::max (1, seg);
        }
        float* d[2] = { dest[0] + done, dest[std::min (1, nch - 1)] + done };
        if (! reader->read (frame, seg, d))
            for (int ch = 0; ch < nch; ++ch)
                std::fill_n (d[ch], seg, 0.0f);
        // Moves on even when the read failed and silence was fed, so the clip stays in time once
        // frames arrive.
        nextSourceFrame = (double) (frame + seg);
        done += seg;
    }
}

void WaveClipNode::applyGainAndAdd (SamplePosition first, int m, juce::AudioBuffer<float>& out, int outStart) noexcept
{
    const int nch = reader->getNumChannels();
    const int outCh = out.getNumChannels();
    const double clipEnd = settings.start + settings.length;
    const double inEnd = settings.start + settings.fadeIn;
    const double outBegin = clipEnd - settings.fadeOut;
    const bool anyFade = fadesWithin (first, m);

    for (int oc = 0; oc < outCh; ++oc)
    {
        const float* src = clipBuffer().getReadPointer (outCh == 1 ? 0 : std::min (oc, nch - 1));
        float* dst = out.getWritePointer (oc, outStart);
        if (outCh == 1 && nch > 1)
        {
            // Mono output: both channels of the clip, averaged.
            const float* r = clipBuffer().getReadPointer (1);
            // Averages in place: src is channel 0 of the same buffer, and each sample is read
            // before it is overwritten. The clip's samples are not needed again after this piece.
            for (int i = 0; i < m; ++i)
                clipBuffer().getWritePointer (0)[i] = 0.5f * (src[i] + r[i]);
        }
        if (! anyFade)
        {
            // Without a fade one gain holds for the whole piece, so the time of each sample need
            // not be worked out.
            juce::FloatVectorOperations::addWithMultiply (dst, src, settings.gain, m);
            continue;
        }
        for (int i = 0; i < m; ++i)
        {
            const double t = secondsAt (first + i);
            float g = settings.gain;
            // The curve gets the share of the fade gone by, from 0 at the clip's start: 0.5 s into
            // a fade of 2 s is 0.25. The fade-out counts back from the clip's end in the same way,
            // so 0.5 s before the end is 0.25 too.
            if (settings.fadeIn > 0.0 && t < inEnd)
                g *= fadeCurveGain (settings.fadeInType, (t - settings.start) / settings.fadeIn);
            if (settings.fadeOut > 0.0 && t > outBegin)
                g *= fadeCurveGain (settings.fadeOutType, (clipEnd - t) / settings.fadeOut);
            dst[i] += src[i] * g;
        }
    }
}

} // namespace daw
