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
#include "daw/rt/PauseBriefly.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace daw
{

namespace
{

// Two channels of n floats that another thread reads a good while later:
// written past the cache, so the old lines are not read in first and
// nothing of this thread's is pushed out for them, and fenced, so whoever
// is told of them after this sees them.
void streamOut (float* const* to, const float* const* from, int n) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = to[ch];
        const float* s = from[ch];
        int left = n;
#if defined(__x86_64__) || defined(__i386__)
        for (; left > 0 && (reinterpret_cast<std::uintptr_t> (d) & 15) != 0; --left)
            *d++ = *s++;
        for (; left >= 4; left -= 4, d += 4, s += 4)
            _mm_stream_ps (d, _mm_loadu_ps (s));
#endif
        std::copy (s, s + left, d);
    }
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence();
#endif
}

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

void RenderGraph::BlockJob::prepare (int numThreads) noexcept
{
    // Whole units (see linkTracks), as many to each share.
    const auto& units = graph->shareUnits;
    const int count = (int) units.size() - 1;
    numShares = std::clamp (numThreads, 1, maxShares);
    for (int k = 0; k < numShares; ++k)
    {
        shares[k].next.store (units[(size_t) (k * count / numShares)], std::memory_order_relaxed);
        shares[k].end = units[(size_t) ((k + 1) * count / numShares)];
    }
}

void RenderGraph::BlockJob::runShare (Share& share, bool own) noexcept
{
    // In its own share the thread most likely takes the next tracks too:
    // what they touch first is on its way meanwhile, two tracks ahead.
    constexpr int ahead = 2;
    bool first = true;
    for (int i = share.next.fetch_add (1, std::memory_order_relaxed); i < share.end;
         i = share.next.fetch_add (1, std::memory_order_relaxed))
    {
        if (own)
            for (int a = first ? i + 1 : i + ahead; a <= i + ahead && a < share.end; ++a)
                graph->prefetchTrack (graph->startTracks[(size_t) a]);
        first = false;
        if (graph->spanSteps > 1)
            graph->runStepAndFollowers (graph->startTracks[(size_t) i], 0);
        else
            graph->runTrackAndFollowers (graph->startTracks[(size_t) i]);
    }
}

void RenderGraph::BlockJob::work (int thread, int) noexcept
{
    // A master that sums no track of its own waits only for its own steps.
    if (graph->spanSteps > 1 && graph->masterDependencies == 0 && ! masterTaken.exchange (true, std::memory_order_acq_rel))
        graph->runStepAndFollowers (kMasterNode, 0);
    // Its own share first, then whatever the others have not taken yet.
    const int own = thread % numShares;
    for (int k = 0; k < numShares; ++k)
        runShare (shares[(own + k) % numShares], k == 0);
    if (graph->splits.empty() || graph->spanSteps <= 1)
        return;
    // Then the chunks of the sums' steps as they come, until the span is done.
    const auto now = [] { return std::chrono::steady_clock::now(); };
    auto idleSince = now();
    for (int spins = 0; ! spanDone.load (std::memory_order_acquire)
                        && ! (graph->abandon != nullptr && graph->abandon->load (std::memory_order_relaxed));)
    {
        if (graph->helpSplits())
        {
            spins = 0;
            idleSince = now();
            continue;
        }
        if ((++spins & 63) == 0 && now() - idleSince > std::chrono::nanoseconds (idleNanoseconds))
            break;
        pauseBriefly();
    }
    // A master step left here by a thread still in the span is taken by that
    // thread if no other does; one left by this thread, here.
    while (graph->runReadyMaster())
    {
    }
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

void RenderGraph::runStepAndFollowers (int k, int step, bool ran) noexcept
{
    const int stepFrames = stepBlocks * blockSize;
    const int steps = (currentLength + stepFrames - 1) / stepFrames;
    for (;;)
    {
        if (abandon != nullptr && abandon->load (std::memory_order_relaxed))
            return;
        const int from = step * stepFrames, to = std::min (currentLength, from + stepFrames);
        // As in runTrackAndFollowers: the thread that finishes the last of
        // what a step waits for runs it, the first such here next.
        int nextTrack = 0, nextStep = -1;
        auto done = [&] (std::atomic<int>& waiting, int track, int s) {
            if (waiting.fetch_sub (1, std::memory_order_acq_rel) != 1)
                return;
            if (nextStep < 0)
            {
                nextTrack = track;
                nextStep = s;
            }
            else if (track == kMasterNode && ! splits.empty() && job.numShares > 1)
                job.masterReady.store (s, std::memory_order_release); // for an idle thread, so this one goes on with its sum
            else
                runStepAndFollowers (track, s);
        };
        if (k == kMasterNode)
        {
            runMaster (from, to);
            if (step + 1 < steps)
                done (masterStepWaiting[(size_t) step + 1], kMasterNode, step + 1);
            else
                job.spanDone.store (true, std::memory_order_release);
        }
        else
        {
            auto& t = *tracks[(size_t) k];
            if (ran)
                ran = false;
            else if (t.split == nullptr)
                runTrack (t, from, to);
            else if (const int finished = runSplitStep (t, step, from, to); finished >= 0)
                step = finished; // this one, or a later one that others armed meanwhile
            else
                return; // the thread that mixes its last chunk goes on from there
            // Its own next step first: this thread has the track at hand.
            if (step + 1 < steps)
                done (t.stepWaiting[(size_t) step + 1], k, step + 1);
            for (int s : t.successors)
                done (tracks[(size_t) s]->stepWaiting[(size_t) step], s, step);
            if (t.feedsMaster)
                done (masterStepWaiting[(size_t) step], kMasterNode, step);
        }
        if (nextStep < 0)
            return;
        k = nextTrack;
        step = nextStep;
    }
}

void RenderGraph::armSteps() noexcept
{
    for (auto& t : tracks)
        for (int s = 0; s < spanSteps; ++s)
            t->stepWaiting[(size_t) s].store (t->numDependencies + (s > 0 ? 1 : 0), std::memory_order_relaxed);
    for (int s = 0; s < spanSteps; ++s)
        masterStepWaiting[(size_t) s].store (masterDependencies + (s > 0 ? 1 : 0), std::memory_order_relaxed);
    if (masterSumInChunks)
    {
        const int stepFrames = stepBlocks * blockSize;
        for (int i = 0; i < spanSteps * chunksPerStep; ++i)
            masterChunks[(size_t) i].store (0, std::memory_order_relaxed);
        for (int s = 0; s < spanSteps; ++s)
        {
            const int frames = std::clamp (currentLength - s * stepFrames, 0, stepFrames);
            masterChunksLeft[(size_t) s].store ((frames + splitChunkFrames() - 1) / splitChunkFrames(), std::memory_order_relaxed);
        }
    }
    job.masterTaken.store (false, std::memory_order_relaxed);
    job.spanDone.store (false, std::memory_order_relaxed);
    job.masterReady.store (-1, std::memory_order_relaxed);
    // No chunk is left from a span abandoned half way.
    for (auto* split : splits)
    {
        for (auto& slot : split->slots)
        {
            slot.word.store (0, std::memory_order_relaxed);
            slot.left.store (0, std::memory_order_relaxed);
        }
        split->preparedStep = -1;
        split->early = -1;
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

int RenderGraph::splitChunkFrames() const noexcept
{
    // Whole blocks (each block's peaks found by one thread), about
    // GraphBuildOptions::splitChunkFrames.
    return std::max (1, chunkFramesWanted / blockSize) * blockSize;
}

bool RenderGraph::leavesSameGainsAgain (const TrackNode& t, const PluginRenderContext::PendingGains& later) const noexcept
{
    // Guide notes go through the chain block by block, as they come.
    return later.pending && ! later.needsAudio && t.guideNotes == nullptr
           && std::all_of (t.chain.begin(), t.chain.end(), [] (const auto& step) { return step->leavesSameGainsAgain(); });
}

int RenderGraph::leaveGainsToSplit (TrackNode& sum, int from, int to) noexcept
{
    // The inputs' chains, block by block as the sum would run them; the
    // chunks stop before the first block that one of them does not mix
    // straight from its mapped file (a moving fader, a fade, the file's
    // end), which goes the usual way, with the rest of the step.
    // A chain that is steady in the step's first block (its fader still, no
    // curve on it) leaves the same gains for the step's other blocks: they
    // are copied. Its objects, out of the cache since the step before
    // (other tracks' frames went through it), are then read once a step
    // rather than once a block. Nothing but automation moves a fader within
    // a render, and the next step looks again.
    // A clip that mixes straight over the whole step is asked once, not
    // block by block. (Six interleaved renders each through bench/MixStems:
    // processor time 64 stems x 180 s 0.77-0.79 -> 0.74-0.77 s, 256 x 45 s
    // 0.60-0.65 -> 0.58-0.61 s, 16 x 180 s 0.26-0.27 -> 0.25-0.26 s.)
    for (int in : sum.inputs)
    {
        auto& t = *tracks[(size_t) in];
        t.gainsOfStepFrom = -1;
        t.straightThroughStep = currentPlaying && t.waveClips.front()->mixesStraightSharedThroughout (currentStart + from, to - from);
    }
    for (int offset = from; offset < to; offset += blockSize)
    {
        const int n = std::min (blockSize, to - offset);
        const int block = offset / blockSize;
        for (int in : sum.inputs)
        {
            auto& t = *tracks[(size_t) in];
            if (t.gainsOfStepFrom >= 0)
                t.gains (block) = t.gains (t.gainsOfStepFrom);
            else if (const auto& later = leaveToMix (t, offset, n); later.needsAudio)
                return offset;
            else if (offset == from && leavesSameGainsAgain (t, later))
                t.gainsOfStepFrom = block;
            if (currentPlaying && ! t.straightThroughStep && ! t.waveClips.front()->mixesStraightShared (currentStart + offset, n))
                return offset;
        }
    }
    return to;
}

int RenderGraph::runSplitStep (TrackNode& sum, int step, int from, int to) noexcept
{
    auto& split = *sum.split;
    split.olderSlot.store (step & 1, std::memory_order_relaxed);
    if (split.early == step)
    {
        // Armed while the step before was mixed: its turn now. The next
        // step's chains first, while it cannot end (see Split).
        split.early = -1;
        if (to < currentLength)
            prepareNextSplitStep (sum, step, to);
        return letSplitStepGo (split, step);
    }
    // A sum of sums has no chains to run: its inputs' steps are done, every block of them ready to add.
    const int end = split.ofSums                 ? to
                    : split.preparedStep == step ? split.preparedEnd
                                                 : leaveGainsToSplit (sum, from, to);
    split.preparedStep = -1;
    split.into[0] = sum.buffer.getWritePointer (0);
    split.into[1] = sum.buffer.getWritePointer (1);
    if (end == from)
    {
        auto& slot = split.slots[(size_t) (step & 1)];
        slot.step = step;
        slot.from = slot.end = from;
        slot.to = to;
        finishSplit (split, slot);
        return step;
    }
    armSplitStep (split, step, from, end, to);
    // While the others mix, the next step's chains, unless this one has
    // blocks left to go the usual way (their chains must run first).
    if (! split.ofSums && end == to && to < currentLength)
        prepareNextSplitStep (sum, step, to);
    return letSplitStepGo (split, step);
}

void RenderGraph::armSplitStep (Split& split, int step, int from, int end, int to) noexcept
{
    auto& slot = split.slots[(size_t) (step & 1)];
    slot.step = step;
    slot.from = from;
    slot.end = end;
    slot.to = to;
    const int chunks = (end - from + splitChunkFrames() - 1) / splitChunkFrames();
    slot.left.store (chunks + 1, std::memory_order_relaxed);
    // Published with what the chunks read: a thread that takes one sees it all.
    slot.word.store ((std::uint64_t) chunks << 32, std::memory_order_release);
}

int RenderGraph::letSplitStepGo (Split& split, int step) noexcept
{
    auto& slot = split.slots[(size_t) (step & 1)];
    if (slot.left.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        finishSplit (split, slot);
        return step;
    }
    // The chunks it takes may be of a later step, when the threads that
    // finished this one and the next went on meanwhile.
    int finished = -1;
    return takeChunks (split, finished) == 2 ? finished : -1;
}

void RenderGraph::prepareNextSplitStep (TrackNode& sum, int step, int to) noexcept
{
    auto& split = *sum.split;
    const int next = step + 1;
    const int nextTo = std::min (currentLength, to + stepBlocks * blockSize);
    split.preparedEnd = leaveGainsToSplit (sum, to, nextTo);
    split.preparedStep = next;
    if (split.preparedEnd < nextTo)
        return; // blocks of it go the usual way, after this step: armed in its turn
    // Its slot is free: the step before this one is done.
    armSplitStep (split, next, to, nextTo, nextTo);
    split.preparedStep = -1;
    split.early = next;
}

int RenderGraph::takeChunks (Split& split, int& finished) noexcept
{
    // The older step first: the master and the sum's next step wait for it.
    const int older = split.olderSlot.load (std::memory_order_relaxed);
    int took = 0;
    for (int k = 0; k < 2; ++k)
    {
        const int taken = takeSlotChunks (split, split.slots[(size_t) ((older + k) & 1)], finished);
        if (taken == 2)
            return 2;
        took = std::max (took, taken);
    }
    return took;
}

int RenderGraph::takeSlotChunks (Split& split, Split::Slot& slot, int& finished) noexcept
{
    int took = 0;
    for (;;)
    {
        auto word = slot.word.load (std::memory_order_relaxed);
        if ((std::uint32_t) word >= (word >> 32))
            return took;
        word = slot.word.fetch_add (1, std::memory_order_acq_rel);
        const auto taken = (std::uint32_t) word, count = (std::uint32_t) (word >> 32);
        if (taken >= count)
            return took;
        // The even chunks first, then the odd: the first takers of a step
        // fault in different stretches of its files rather than one after
        // another in the same. (Eight interleaved renders each through
        // bench/MixStems, load 1 to 2: 64 x 180 s 0.070-0.075 s on the clock
        // rather than 0.072-0.076, processor time 0.81-0.83 s rather than
        // 0.82-0.84; 256 x 45 s the same.)
        const auto half = (count + 1) / 2;
        const auto chunk = taken < half ? taken * 2 : (taken - half) * 2 + 1;
        took = 1;
        // Whole if it mixes every frame of its chunk of the step; the rest of a part one comes in finishSplit.
        const int chunkEnd = std::min (slot.to, slot.from + ((int) chunk + 1) * splitChunkFrames());
        const bool whole = split.masterSlot >= 0 && chunkEnd <= slot.end;
        if (! (whole && mixChunkForMaster (split, slot, (int) chunk)))
        {
            float* const into[] { split.into[0], split.into[1] };
            mixChunk (split, slot, (int) chunk, into, 0);
            if (whole)
                chunkDoneForMaster (slot.step, (int) chunk, split.masterSlot);
        }
        if (slot.left.fetch_sub (1, std::memory_order_acq_rel) == 1)
        {
            // Nobody arms the slot again before this thread goes on from its step.
            finished = slot.step;
            finishSplit (split, slot);
            return 2;
        }
    }
}

void RenderGraph::mixChunk (Split& split, Split::Slot& slot, int chunk, float* const* to, int toFrom) noexcept
{
    const auto& sum = *tracks[(size_t) split.node];
    const auto [first, last] = chunkFrames (slot, chunk);
    // Frame `offset` of the span goes to to[ch] + offset - toFrom.
    auto at = [&] (int offset) { return std::array<float*, 2> { to[0] + (offset - toFrom), to[1] + (offset - toFrom) }; };
    if (split.ofSums)
    {
        for (int offset = first; offset < last; offset += blockSize)
        {
            const int n = std::min (blockSize, last - offset);
            const auto into = at (offset);
            // As runTrack sums them, block by block: sums leave no gains or meters to the mix.
            for (size_t i = 0; i < sum.inputs.size(); ++i)
                mixIn (*tracks[(size_t) sum.inputs[i]], into.data(), offset, n, i == 0);
        }
        return;
    }
    // One input after another over the whole chunk, block by block (its
    // gains and peaks are a block's): each file read in one stretch rather
    // than a block of each in turn, and every sample still takes its inputs
    // in their order, the first replacing. (Six interleaved renders each
    // through bench/MixStems, load 1 to 2: 16 stems x 180 s 0.036-0.038 s on
    // the clock rather than 0.039-0.041, processor time 6 % less; 64 x 180 s
    // as fast with 2 to 3 % less, 256 x 45 s 1 to 3 % less; the same mixes
    // to the byte.)
    for (size_t i = 0; i < sum.inputs.size(); ++i)
    {
        const auto& t = *tracks[(size_t) sum.inputs[i]];
        float* peaks = slot.peaks.data() + i * (size_t) stepBlocks * 2 + (size_t) (first - slot.from) / (size_t) blockSize * 2;
        if (currentPlaying && mixesInOnePass (t, first, last))
        {
            // Its meter's peaks are read by nobody: left as silence.
            std::fill (peaks, peaks + (size_t) (last - first + blockSize - 1) / (size_t) blockSize * 2, 0.0f);
            const auto& later = t.gains (first / blockSize);
            const float g[] { later.left, later.right };
            const auto into = at (first);
            t.waveClips.front()->mixStraightSharedBlocks (currentStart + first, last - first, blockSize, into.data(),
                                                          MixStage { later.pending ? g : nullptr, nullptr }, i == 0);
            continue;
        }
        for (int offset = first; offset < last; offset += blockSize, peaks += 2)
        {
            const int n = std::min (blockSize, last - offset);
            const auto into = at (offset);
            const auto& later = t.gains (offset / blockSize);
            const float g[] { later.left, later.right };
            peaks[0] = peaks[1] = 0.0f;
            const MixStage stage { later.pending ? g : nullptr, later.measurer != nullptr ? peaks : nullptr };
            if (currentPlaying)
                t.waveClips.front()->mixStraightShared (currentStart + offset, n, into.data(), stage, i == 0);
            else
                mixSilence (into.data(), n, stage, i == 0);
        }
    }
}

RenderGraph::Frames RenderGraph::chunkFrames (const Split::Slot& slot, int chunk) const noexcept
{
    const int first = slot.from + chunk * splitChunkFrames();
    return { first, std::min (slot.end, first + splitChunkFrames()) };
}

bool RenderGraph::mixesInOnePass (const TrackNode& t, int first, int last) const noexcept
{
    // One stage for every block: the same gains throughout, and no meter
    // that anyone reads (a block's peaks are its own).
    const auto& a = t.gains (first / blockSize);
    for (int offset = first; offset < last; offset += blockSize)
    {
        const auto& b = t.gains (offset / blockSize);
        if ((b.measurer != nullptr && b.measurer->hasClients()) || b.pending != a.pending
            || (b.pending && (b.left != a.left || b.right != a.right)))
            return false;
    }
    return true;
}

void RenderGraph::finishSplit (Split& split, Split::Slot& slot) noexcept
{
    auto& sum = *tracks[(size_t) split.node];
    // The peaks its inputs' meters left (a sum of sums has no such meters).
    if (! split.ofSums)
        for (int offset = slot.from; offset < slot.end; offset += blockSize)
        {
            const float* peaks = slot.peaks.data() + (size_t) (offset - slot.from) / (size_t) blockSize * 2;
            for (size_t i = 0; i < sum.inputs.size(); ++i, peaks += (size_t) stepBlocks * 2)
            {
                const auto& later = tracks[(size_t) sum.inputs[i]]->gains (offset / blockSize);
                const float g[] { later.left, later.right };
                if (later.measurer != nullptr)
                    later.measurer->processPeaks (peaks, 2, g);
            }
        }
    if (slot.end < slot.to)
        runTrack (sum, slot.end, slot.to);
    if (split.masterSlot >= 0)
        restDoneForMaster (split, slot);
}

void RenderGraph::restDoneForMaster (const Split& split, const Split::Slot& slot) noexcept
{
    // The chunks its chunks left whole were counted as they were mixed.
    const int stepChunks = (slot.to - slot.from + splitChunkFrames() - 1) / splitChunkFrames();
    const int whole = slot.end >= slot.to ? stepChunks : (slot.end - slot.from) / splitChunkFrames();
    for (int chunk = whole; chunk < stepChunks; ++chunk)
        chunkDoneForMaster (slot.step, chunk, split.masterSlot);
}

void RenderGraph::chunkDoneForMaster (int step, int chunk, int slot) noexcept
{
    auto& state = masterChunks[(size_t) (step * chunksPerStep + chunk)];
    const auto inputs = (std::uint32_t) masterInputs.size();
    const auto bit = ChunkWord (1) << slot;
    auto word = state.fetch_or (bit, std::memory_order_acq_rel) | bit;
    std::uint32_t added = 0;
    // Take the chunk when nobody adds to it and the next input is done.
    for (;;)
    {
        added = (std::uint32_t) ((word >> kAddedShift) & 0xff);
        if ((word & kAdding) != 0 || added >= inputs || (word & (ChunkWord (1) << added)) == 0)
            return;
        if (state.compare_exchange_weak (word, word | kAdding, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    addOnToMaster (step, chunk, added);
}

bool RenderGraph::mixChunkForMaster (Split& split, Split::Slot& slot, int chunk) noexcept
{
    const auto [first, last] = chunkFrames (slot, chunk);
    const auto input = (std::uint32_t) split.masterSlot;
    if (input > 0 && last - first > kScratchFrames)
        return false;
    auto& state = masterChunks[(size_t) (slot.step * chunksPerStep + chunk)];
    // Its turn: every input before it added, and nobody adding.
    auto takeTurn = [&] {
        auto word = state.load (std::memory_order_relaxed);
        do
        {
            if ((word & kAdding) != 0 || ((word >> kAddedShift) & 0xff) != input)
                return false;
        } while (! state.compare_exchange_weak (word, word | kAdding, std::memory_order_acq_rel, std::memory_order_relaxed));
        return true;
    };
    if (input == 0)
    {
        // Always its turn (nobody adds to the chunk before its first input
        // is done). The master's first input is copied as it is: its sum is
        // made where the copy would go.
        if (! takeTurn())
            return false;
        mixChunk (split, slot, chunk, masterInto, 0);
        addOnToMaster (slot.step, chunk, 1);
        return true;
    }
    // Made first, and only then asked whether its turn has come: the sums
    // before it had that long to be added. (Twelve interleaved rounds each
    // through bench/MixStems, load 2 to 3, 64 stems x 180 s: 0.081 s on the
    // clock, median, rather than 0.086 s asked before it is made, processor
    // time 0.98 s rather than 1.03 s; put in the sum's buffer through the
    // cache rather than past it, 0.084 s. Fourteen more at load 1.9: 0.065 s
    // rather than 0.069 s, 0.79 s of processor time rather than 0.84 s.)
    alignas (64) float scratch[2][kScratchFrames];
    float* const made[] { scratch[0], scratch[1] };
    mixChunk (split, slot, chunk, made, first);
    if (takeTurn())
    {
        // Added from this thread's cache, as it would be added from the sum's own buffer.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::add (masterInto[ch] + first, scratch[ch], last - first);
        addOnToMaster (slot.step, chunk, input + 1);
        return true;
    }
    // Not yet: into the sum's buffer, where whoever adds the sum before it takes it in turn.
    float* const to[] { split.into[0] + first, split.into[1] + first };
    streamOut (to, made, last - first);
    chunkDoneForMaster (slot.step, chunk, (int) input);
    return true;
}

void RenderGraph::addOnToMaster (int step, int chunk, std::uint32_t added) noexcept
{
    auto& state = masterChunks[(size_t) (step * chunksPerStep + chunk)];
    const auto inputs = (std::uint32_t) masterInputs.size();
    constexpr ChunkWord doneBits = (ChunkWord (1) << kAddedShift) - 1;
    const int stepFrames = stepBlocks * blockSize;
    const int first = step * stepFrames + chunk * splitChunkFrames();
    const int last = std::min ({ currentLength, (step + 1) * stepFrames, first + splitChunkFrames() });
    for (; added < inputs; ++added)
    {
        // On while the next is done; else leave the chunk to whoever finishes it.
        auto word = state.load (std::memory_order_acquire);
        bool next = (word & (ChunkWord (1) << added)) != 0;
        while (! next)
        {
            if (state.compare_exchange_weak (word, (word & doneBits) | ((ChunkWord) added << kAddedShift), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
                return;
            next = (word & (ChunkWord (1) << added)) != 0;
        }
        const auto& in = *tracks[(size_t) masterInputs[added]];
        for (int offset = first; offset < last; offset += blockSize)
        {
            float* const into[] { masterInto[0] + offset, masterInto[1] + offset };
            mixIn (in, into, offset, std::min (blockSize, last - offset), added == 0);
        }
    }
    // The chunk is the master's whole sum there: the last of the step's lets the master's step go.
    if (masterChunksLeft[(size_t) step].fetch_sub (1, std::memory_order_acq_rel) == 1
        && masterStepWaiting[(size_t) step].fetch_sub (1, std::memory_order_acq_rel) == 1)
        runStepAndFollowers (kMasterNode, step);
}

bool RenderGraph::runReadyMaster() noexcept
{
    // Looked at before it is taken: idle threads ask all the time, and an
    // exchange each time would take the line from every other one.
    if (job.masterReady.load (std::memory_order_relaxed) < 0)
        return false;
    const int step = job.masterReady.exchange (-1, std::memory_order_acq_rel);
    if (step >= 0)
        runStepAndFollowers (kMasterNode, step);
    return step >= 0;
}

bool RenderGraph::helpSplits() noexcept
{
    bool took = runReadyMaster();
    for (auto* split : splits)
    {
        int finished = -1;
        const int taken = takeChunks (*split, finished);
        if (taken == 2)
            runStepAndFollowers (split->node, finished, true);
        took = took || taken > 0;
    }
    return took;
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

void RenderGraph::runMaster (int from, int to) noexcept
{
    for (int offset = from; offset < to; offset += blockSize)
    {
        const int n = std::min (blockSize, to - offset);
        float* const channels[] { masterInto[0] + offset, masterInto[1] + offset };
        juce::AudioBuffer<float> block (channels, 2, n);
        if (! masterSumInChunks)
            sumInputs (masterInputs, channels, offset, n);
        masterMidi.clear();
        for (auto& p : masterChain)
            p->process (block, masterMidi, currentStart + offset, currentPlaying);
    }
}

void RenderGraph::processSpan (SamplePosition spanStart, bool playing, bool jumped, juce::AudioBuffer<float>& out,
                               int start, int length, WorkerPool* workers) noexcept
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

    // With steps the master takes its steps inside the job, beside the tracks.
    const bool stepped = spanSteps > 1;
    if (stepped)
        armSteps();
    // Offline, the master's steps write straight into the caller's block,
    // rather than into a span of its own copied there once the threads are
    // done (while they wait for the next span).
    const bool intoOut = stepped && out.getNumChannels() >= 2;
    auto& into = intoOut ? out : masterBuffer;
    const int at = intoOut ? start : 0;
    masterInto[0] = into.getWritePointer (0, at);
    masterInto[1] = into.getWritePointer (1, at);
    if (workers != nullptr)
    {
        // Split sums share their steps' chunks with whichever threads come:
        // about two threads for each. (At 16 stems, two sums, 7 helpers took
        // 0.17 s and 1.15 times the processor time of 4: 0.13 to 0.14 s;
        // 3 were slower again. More only wait on memory and each other.)
        int helpers = (int) startTracks.size() - 1 + (stepped && masterDependencies == 0 ? 1 : 0);
        if (stepped && ! splits.empty())
            helpers = std::max (helpers, 2 * (int) splits.size());
        workers->run (job, helpers);
    }
    else
    {
        job.prepare (1);
        job.work (0, 1);
    }
    if (! stepped)
        runMaster (0, length);
    // A span abandoned in the middle is left unfinished: it reads as silence.
    if (stepped && abandon != nullptr && abandon->load (std::memory_order_relaxed))
        for (float* channel : masterInto)
            juce::FloatVectorOperations::clear (channel, length);

    const int outChannels = out.getNumChannels();
    for (int ch = 0; ch < outChannels; ++ch)
    {
        if (ch >= 2)
            out.clear (ch, start, length);
        else if (! intoOut)
            out.copyFrom (ch, start, masterBuffer, ch, 0, length);
    }
}

} // namespace daw
