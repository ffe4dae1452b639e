// The graph at play: each block's job over the playback threads, the
// tracks' own processing, their sums into one another and the master.
// Building the graph is RenderGraph.cpp's.
#include "daw/playback/RenderGraph.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Clip.h"
#include "daw/model/Edit.h"
#include "daw/model/Track.h"
#include "daw/playback/GuideNotes.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/SamplePasses.h"
#include "daw/plugins/LevelMeasurer.h"

#include <algorithm>
#include <cmath>

namespace daw
{

namespace
{

// Through the pointers: a view that took itself for clear would skip what is added into it later.
void clearBlock (juce::AudioBuffer<float>& block) noexcept
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (block.getWritePointer (ch), block.getNumSamples());
}
} // namespace

void RenderGraph::addClick (SamplePosition blockStart, juce::AudioBuffer<float>& out, int start, int n) noexcept
{
    constexpr double clickSeconds = 0.03;
    const SamplePosition blockEnd = blockStart + n;
    auto it = std::lower_bound (beats.begin(), beats.end(), blockStart,
                                [] (const Beat& b, SamplePosition s) { return b.sample < s; });
    int next = (it != beats.end() && it->sample < blockEnd) ? (int) (it->sample - blockStart) : n;
    for (int i = 0; i < n; ++i)
    {
        if (i == next)
        {
            clickSamplesLeft = (int) (clickSeconds * sampleRate);
            clickPhase = 0.0;
            clickFreq = it->barStart ? 1500.0f : 1000.0f;
            ++it;
            next = (it != beats.end() && it->sample < blockEnd) ? std::max (i + 1, (int) (it->sample - blockStart)) : n;
        }
        if (clickSamplesLeft > 0)
        {
            const float env = (float) clickSamplesLeft / (float) (clickSeconds * sampleRate);
            const float v = 0.5f * env * (float) std::sin (clickPhase);
            clickPhase += 2.0 * juce::MathConstants<double>::pi * clickFreq / sampleRate;
            --clickSamplesLeft;
            for (int ch = 0; ch < std::min (2, out.getNumChannels()); ++ch)
                out.addSample (ch, start + i, v);
        }
    }
}

void RenderGraph::primeAt (SamplePosition sample)
{
    for (auto& t : tracks)
        for (auto& w : t->waveClips)
            w->primeAt (sample);
}

void RenderGraph::prepareForLoop (SamplePosition loopStart, SamplePosition loopEnd)
{
    if (! (loopEnd > loopStart))
        return;
    constexpr double headSeconds = 0.5;
    for (auto& t : tracks)
        for (auto& w : t->waveClips)
            if (w->getStartSample() < loopEnd && w->getEndSample() > loopStart)
                w->keepHeadAt (std::max (w->getStartSample(), loopStart), headSeconds);
}

void RenderGraph::process (SamplePosition blockStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                           int numSamples, WorkerPool* workers) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (getSpanSize(), numSamples - done);
        processSpan (blockStart + done, playing, jumped && done == 0, out, start + done, n, workers);
        done += n;
    }
}

void RenderGraph::TrackShares::prepare (int numThreads) noexcept
{
    // Whole units (see linkTracks), as many to each share.
    const auto& units = graph.shareUnits;
    const int count = (int) units.size() - 1;
    numShares = std::clamp (numThreads, 1, maxShares);
    for (int k = 0; k < numShares; ++k)
    {
        shares[k].next.store (units[(size_t) (k * count / numShares)], std::memory_order_relaxed);
        shares[k].end = units[(size_t) ((k + 1) * count / numShares)];
    }
}

void RenderGraph::BlockJob::prepare (int numThreads) noexcept
{
    shares->prepare (numThreads);
}

void RenderGraph::BlockJob::work (int thread, int) noexcept
{
    shares->runAll (thread, [this] (int k) { graph->runTrackAndFollowers (k); });
}

void RenderGraph::runTrackAndFollowers (int k) noexcept
{
    for (;;)
    {
        auto& t = *tracks[(size_t) k];
        runTrack (t, 0, currentLength);
        // The thread that finishes the last of what a track waits for runs it.
        int next = -1;
        for (int s : t.successors)
            if (tracks[(size_t) s]->waitingFor.fetch_sub (1, std::memory_order_acq_rel) == 1)
            {
                if (next < 0)
                    next = s;
                else
                    runTrackAndFollowers (s);
            }
        if (next < 0)
            return;
        k = next;
    }
}

// One pass over the source: its gains (when it left them) applied as it is
// added, its peaks found on the way for a meter that left them to here.
void RenderGraph::mixIn (const TrackNode& source, float* const* into, int offset, int n, bool replace) const noexcept
{
    using Ops = juce::FloatVectorOperations;
    const auto& gains = source.gains (offset / blockSize);
    const float g[] { gains.left, gains.right };
    float peaks[2] {};
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* from = source.buffer.getReadPointer (ch, source.bufferOffset (offset));
        if (gains.measurer != nullptr)
            peaks[ch] = mixWithPeak (into[ch], from, g[ch], n, replace);
        else if (gains.pending)
            replace ? Ops::copyWithMultiply (into[ch], from, g[ch], n) : Ops::addWithMultiply (into[ch], from, g[ch], n);
        else
            replace ? Ops::copy (into[ch], from, n) : Ops::add (into[ch], from, n);
    }
    if (gains.measurer != nullptr)
        gains.measurer->processPeaks (peaks, 2, g);
}

void RenderGraph::sumInputs (const std::vector<int>& inputs, float* const* channels, int offset, int n) noexcept
{
    // The first input is written rather than added to a cleared block.
    if (inputs.empty())
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (channels[ch], n);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        auto& in = *tracks[(size_t) inputs[i]];
        // What the next plain tracks read first (their state, the frames
        // their clips read next) is on its way while this one is mixed, two
        // tracks ahead.
        constexpr size_t ahead = 2;
        for (size_t a = i == 0 ? 1 : i + ahead; a <= i + ahead && a < inputs.size(); ++a)
            if (tracks[(size_t) inputs[a]]->fused)
                prefetchTrack (inputs[a]);
        if (in.fused)
            runFused (in, channels, offset, n, i == 0);
        else
            mixIn (in, channels, offset, n, i == 0);
    }
}

void RenderGraph::renderBlock (TrackNode& t, SamplePosition blockStart, juce::AudioBuffer<float>& block, bool blank,
                               PluginRenderContext::PendingGains& later) noexcept
{
    const int n = block.getNumSamples();
    if (currentPlaying && t.audible)
    {
        for (auto& w : t.waveClips)
            if (w->render (blockStart, n, block, 0, blank))
                blank = false;
        for (auto& m : t.midiClips)
            m->render (blockStart, n, t.midi, 0, t.held);
    }
    if (blank)
        clearBlock (block);
    later = {};
    later.mayMeasureLater = t.mixedOn;
    for (size_t k = 0; k < t.chain.size(); ++k)
        t.chain[k]->process (block, t.midi, blockStart, currentPlaying, (int) k >= t.gainsLeftFrom ? &later : nullptr);
}

const PluginRenderContext::PendingGains& RenderGraph::leaveToMix (TrackNode& t, int offset, int n) noexcept
{
    const SamplePosition blockStart = currentStart + offset;
    const int at = t.bufferOffset (offset);
    float* const channels[] { t.buffer.getWritePointer (0, at), t.buffer.getWritePointer (1, at) };
    juce::AudioBuffer<float> block (channels, 2, n);
    auto& later = t.gains (offset / blockSize);
    // Its guide notes are taken as the track's usual way takes them (no
    // instrument hears them, but what was sent stays as it would be).
    if (offset > 0)
        t.midi.clear();
    if (t.guideNotes != nullptr)
        t.guideNotes->addChanges (t.midi, 0);

    // The chain first, with no audio in the block: the fader and meters only
    // note what they leave to the mix, or say that they need the audio.
    later = {};
    later.mayMeasureLater = t.mixedOn;
    later.audioDeferred = true;
    for (auto& step : t.chain)
    {
        step->process (block, t.midi, blockStart, currentPlaying, &later);
        if (later.needsAudio)
            break;
    }
    return later;
}

void RenderGraph::runFused (TrackNode& t, float* const* into, int offset, int n, bool replace) noexcept
{
    const SamplePosition blockStart = currentStart + offset;
    const int at = t.bufferOffset (offset);
    float* const channels[] { t.buffer.getWritePointer (0, at), t.buffer.getWritePointer (1, at) };
    juce::AudioBuffer<float> block (channels, 2, n);
    auto& later = t.gains (offset / blockSize);

    // The chain first, with no audio in the block.
    leaveToMix (t, offset, n);
    if (! later.needsAudio)
    {
        const float g[] { later.left, later.right };
        float peaks[2] {};
        const MixStage stage { later.pending ? g : nullptr, later.measurer != nullptr ? peaks : nullptr };
        bool mixed = true;
        if (currentPlaying)
            mixed = t.waveClips.front()->mixStraight (blockStart, n, into, stage, replace);
        else
            mixSilence (into, n, stage, replace);
        if (mixed)
        {
            if (later.measurer != nullptr)
                later.measurer->processPeaks (peaks, 2, g);
            return;
        }
        // The clip does not play this block straight: into the block, then
        // mixed on with what the chain left (the chain did not touch the audio).
        if (! (currentPlaying && t.waveClips.front()->render (blockStart, n, block, 0, true)))
            clearBlock (block);
        mixIn (t, into, offset, n, replace);
        return;
    }
    // A moving fader or a meter that reads the block: the track's usual way.
    renderBlock (t, blockStart, block, true, later);
    mixIn (t, into, offset, n, replace);
}

void RenderGraph::runTrack (TrackNode& t, int from, int to) noexcept
{
    for (int offset = from; offset < to; offset += blockSize)
    {
        const int n = std::min (blockSize, to - offset);
        const SamplePosition blockStart = currentStart + offset;
        // Through the pointers: the view must not take itself for clear when
        // clips are added into it below.
        float* const channels[] { t.buffer.getWritePointer (0, offset), t.buffer.getWritePointer (1, offset) };
        // A track fed by none holds nothing until its first clip writes the
        // block (rather than adding to a cleared one); cleared if none does.
        bool blank = t.inputs.empty() && ! t.sums;
        if (! blank)
            sumInputs (t.inputs, channels, offset, n);
        if (t.sums)
            continue;
        juce::AudioBuffer<float> block (channels, 2, n);
        if (offset > 0)
            t.midi.clear();

        if (currentRelease && (offset == 0 || ! currentPlaying))
            t.held.releaseAll (t.midi, 0);
        // Stopped or playing alike: the chain below runs either way.
        if (t.guideNotes != nullptr)
            t.guideNotes->addChanges (t.midi, 0);
        renderBlock (t, blockStart, block, blank, t.gains (offset / blockSize));
        t.compensation.process (channels, 2, n, true);
    }
}

void RenderGraph::runMaster (int from, int to, bool sum) noexcept
{
    for (int offset = from; offset < to; offset += blockSize)
    {
        const int n = std::min (blockSize, to - offset);
        float* const channels[] { masterInto[0] + offset, masterInto[1] + offset };
        if (sum)
            sumInputs (masterInputs, channels, offset, n);
        runMasterChain (channels, n, currentStart + offset);
    }
}

void RenderGraph::runMasterChain (float* const* channels, int n, SamplePosition at) noexcept
{
    juce::AudioBuffer<float> block (channels, 2, n);
    masterMidi.clear();
    for (auto& p : masterChain)
        p->process (block, masterMidi, at, currentPlaying);
}

void RenderGraph::beginSpan (SamplePosition spanStart, int length, bool playing, bool jumped, float* const* into) noexcept
{
    currentRelease = jumped || releaseRequested || ! playing;
    releaseRequested = false;
    currentStart = spanStart;
    currentLength = length;
    currentPlaying = playing;

    for (auto& t : tracks)
    {
        t->midi.clear();
        t->waitingFor.store (t->numDependencies, std::memory_order_relaxed);
    }

    // What the monitored inputs played since the last block, for their tracks' instruments.
    for (auto& route : liveRoutes)
    {
        TimedMidiFifo::Item item;
        for (int k = 0; k < 512 && route.fifo->pop (item); ++k)
            for (int node : route.nodes)
                tracks[(size_t) node]->midi.addEvent (item.bytes.data(), item.size, 0);
    }
    masterInto[0] = into != nullptr ? into[0] : masterBuffer.getWritePointer (0);
    masterInto[1] = into != nullptr ? into[1] : masterBuffer.getWritePointer (1);
}

void RenderGraph::endSpan (juce::AudioBuffer<float>& out, int start, int length, bool intoOut) noexcept
{
    const int outChannels = out.getNumChannels();
    for (int ch = 0; ch < outChannels; ++ch)
    {
        if (ch >= 2)
            out.clear (ch, start, length);
        else if (! intoOut)
            out.copyFrom (ch, start, masterBuffer, ch, 0, length);
    }
}

void RenderGraph::processSpan (SamplePosition spanStart, bool playing, bool jumped, juce::AudioBuffer<float>& out,
                               int start, int length, WorkerPool* workers) noexcept
{
    beginSpan (spanStart, length, playing, jumped, nullptr);
    if (workers != nullptr)
        workers->run (job, (int) startTracks.size() - 1);
    else
    {
        job.prepare (1);
        job.work (0, 1);
    }
    runMaster (0, length, true);
    endSpan (out, start, length, false);
}

} // namespace daw
