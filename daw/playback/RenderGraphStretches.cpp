// Offline: a mix of plain tracks with still faders rendered in stretches
// across its sums (see RenderGraph::renderInStretches).
#include "daw/playback/RenderGraph.h"

#include "daw/playback/SamplePasses.h"
#include "daw/playback/WaveClipNode.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/rt/PauseBriefly.h"

#include <algorithm>
#include <limits>

namespace daw
{

bool RenderGraph::mixesInStretches (SamplePosition first, juce::int64 numSamples) noexcept
{
    const int stretch = stepBlocks * blockSize;
    if (! (spanSteps > 1 && masterSumInChunks && readsDirectly && latencySamples == 0) || numSamples <= 0 || stretch > kMostStretchFrames)
        return false;
    const auto lastAt = (numSamples - 1) / stretch * stretch; // where the last stretch starts
    // Looked at before any chain runs, so a mix of another kind is left as it was.
    for (int k : masterInputs)
    {
        const auto& sum = *tracks[(size_t) k];
        if (sum.split == nullptr || sum.split->ofSums || ! sum.chain.empty())
            return false;
        for (int in : sum.inputs)
        {
            const auto& t = *tracks[(size_t) in];
            if (! t.fused || t.waveClips.size() != 1 || t.guideNotes != nullptr
                || ! std::all_of (t.chain.begin(), t.chain.end(), [] (const auto& step) { return step->leavesSameGainsAgain(); }))
                return false;
            // Every block straight from its file, as a stretch's one pass
            // takes it. Asked of a whole stretch at once where that holds
            // (it asks for a frame held either side: not so at the file's
            // ends), else block by block.
            const auto& clip = *t.waveClips.front();
            auto blocksStraight = [&] (juce::int64 from, juce::int64 to) {
                for (auto b = from; b < to; b += blockSize)
                    if (! clip.mixesStraightShared (first + b, (int) std::min<juce::int64> (blockSize, to - b)))
                        return false;
                return true;
            };
            auto straight = [&] (juce::int64 from, juce::int64 to) {
                return to <= from || clip.mixesStraightSharedThroughout (first + from, (int) (to - from)) || blocksStraight (from, to);
            };
            if (! blocksStraight (0, std::min<juce::int64> (blockSize, numSamples)) || ! blocksStraight (std::max<juce::int64> (lastAt, blockSize), numSamples))
                return false;
            // The middle at once, or stretch by stretch.
            const bool middle = lastAt <= blockSize
                                || (lastAt - blockSize <= std::numeric_limits<int>::max()
                                    && clip.mixesStraightSharedThroughout (first + blockSize, (int) (lastAt - blockSize)));
            for (juce::int64 at = 0; ! middle && at < lastAt; at += stretch)
                if (! straight (std::max<juce::int64> (at, blockSize), std::min (at + stretch, lastAt)))
                    return false;
        }
    }
    // The chains of the first block leave the gains every block takes.
    currentStart = first;
    currentLength = (int) std::min<juce::int64> (numSamples, getSpanSize());
    currentPlaying = true;
    for (int k : masterInputs)
        for (int in : tracks[(size_t) k]->inputs)
        {
            auto& t = *tracks[(size_t) in];
            const auto& later = leaveToMix (t, 0, (int) std::min<juce::int64> (blockSize, numSamples));
            if (later.needsAudio || ! leavesSameGainsAgain (t, later) || (later.measurer != nullptr && later.measurer->hasClients()))
                return false;
        }
    return true;
}

bool RenderGraph::renderInStretches (SamplePosition first, juce::int64 numSamples, StretchSink& sink, WorkerPool* workers) noexcept
{
    if (! mixesInStretches (first, numSamples))
        return false;
    auto& j = stretchJob;
    j.graph = this;
    j.sink = &sink;
    j.first = first;
    j.total = numSamples;
    j.spanFrames = getSpanSize();
    j.stretchFrames = stepBlocks * blockSize;
    j.stretchesPerSpan = spanSteps;
    j.spans = (int) ((numSamples + j.spanFrames - 1) / j.spanFrames);
    j.stretches = (int) ((numSamples + j.stretchFrames - 1) / j.stretchFrames);
    // The last stretches go in parts: whole, they left the threads that
    // finished first waiting up to a stretch's time for the last one.
    const int helpers = workers != nullptr ? std::min ({ workers->getNumWorkers(), j.stretches - 1, 2 * (int) masterInputs.size() }) : 0;
    const bool inParts = j.stretchFrames % (StretchJob::kParts * blockSize) == 0;
    j.wholeStretches = inParts ? std::max (0, j.stretches - (helpers + 1)) : j.stretches;
    j.next.store (0, std::memory_order_relaxed);
    j.takeable.store (0, std::memory_order_relaxed);
    j.chainFront.store (0, std::memory_order_relaxed);
    j.chainTaken.store (false, std::memory_order_relaxed);
    j.stop.store (false, std::memory_order_relaxed);
    j.mixed = std::vector<std::atomic<std::uint8_t>> ((size_t) j.stretches);
    j.lentSpans = j.doneSpans = 0;
    masterMidi.clear();
    // About two threads for each sum, as a span in steps takes: more only wait on memory.
    if (workers != nullptr)
        workers->run (j, helpers);
    else
        j.work (0, 1);
    return true;
}

juce::int64 RenderGraph::StretchJob::spanLength (int span) const noexcept
{
    return std::min<juce::int64> (spanFrames, total - (juce::int64) span * spanFrames);
}

bool RenderGraph::StretchJob::lend() noexcept
{
    auto* block = sink->blockFor (lentSpans, (int) spanLength (lentSpans));
    if (block == nullptr || block->getNumChannels() < 2 || block->getNumSamples() < spanLength (lentSpans))
        return false;
    for (int ch = 2; ch < block->getNumChannels(); ++ch)
        block->clear (ch, 0, (int) spanLength (lentSpans));
    auto& l = lent[lentSpans % (kStretchSpansLent + 1)];
    l.channels[0] = block->getWritePointer (0);
    l.channels[1] = block->getWritePointer (1);
    ++lentSpans;
    takeable.store (std::min (stretches, lentSpans * stretchesPerSpan), std::memory_order_release);
    return true;
}

bool RenderGraph::StretchJob::takeAndMix() noexcept
{
    int task = next.load (std::memory_order_relaxed);
    const int k = stretchOf (task);
    if (k >= takeable.load (std::memory_order_acquire) || ! next.compare_exchange_weak (task, task + 1, std::memory_order_relaxed))
        return false;
    const auto& l = lent[k / stretchesPerSpan % (kStretchSpansLent + 1)];
    const int part = k < wholeStretches ? -1 : (task - wholeStretches) % kParts;
    graph->mixStretch (*this, k, part, l.channels);
    // The last of its parts makes a stretch mixed.
    if (mixed[(size_t) k].fetch_add (1, std::memory_order_seq_cst) + 1 == partsOf (k))
        runChain();
    return true;
}

void RenderGraph::StretchJob::runChain() noexcept
{
    // Whoever finds the next stretch mixed runs the master's chain over it,
    // one thread at a time, in order. A thread that finds the chain taken
    // leaves it: the holder looks again once it lets go (both sequentially
    // consistent, so one of them sees the other's stretch).
    while (! chainTaken.exchange (true, std::memory_order_seq_cst))
    {
        int front = chainFront.load (std::memory_order_relaxed);
        for (; front < stretches && mixed[(size_t) front].load (std::memory_order_acquire) == partsOf (front); ++front)
        {
            const int span = front / stretchesPerSpan;
            const auto& l = lent[span % (kStretchSpansLent + 1)];
            const int from = (front - span * stretchesPerSpan) * stretchFrames;
            const int to = (int) std::min<juce::int64> (from + stretchFrames, spanLength (span));
            for (int offset = from; offset < to; offset += graph->blockSize)
            {
                const int n = std::min (graph->blockSize, to - offset);
                float* const channels[] { l.channels[0] + offset, l.channels[1] + offset };
                juce::AudioBuffer<float> block (channels, 2, n);
                graph->masterMidi.clear();
                for (auto& p : graph->masterChain)
                    p->process (block, graph->masterMidi, first + (juce::int64) span * spanFrames + offset, true);
            }
            // Offered before the span can be handed back.
            sink->spanPart (span, to);
            chainFront.store (front + 1, std::memory_order_release);
        }
        chainTaken.store (false, std::memory_order_seq_cst);
        if (front >= stretches || mixed[(size_t) front].load (std::memory_order_seq_cst) != partsOf (front))
            return;
    }
}

void RenderGraph::StretchJob::work (int thread, int) noexcept
{
    const auto abandoned = [this] { return graph->abandon != nullptr && graph->abandon->load (std::memory_order_relaxed); };
    if (thread != 0)
    {
        // Until every stretch (or part) is taken, or the render stops.
        while (next.load (std::memory_order_relaxed) < numTasks() && ! stop.load (std::memory_order_relaxed) && ! abandoned())
            if (! takeAndMix())
                pauseBriefly();
        return;
    }
    // The calling thread lends the first blocks, then hands each span back
    // as the chain passes its end, lending the next, and mixes meanwhile.
    bool ok = true;
    while (ok && lentSpans < std::min (spans, kStretchSpansLent))
        ok = lend();
    while (ok && doneSpans < spans)
    {
        if (abandoned())
            break;
        const int end = std::min (stretches, (doneSpans + 1) * stretchesPerSpan);
        if (chainFront.load (std::memory_order_acquire) >= end)
        {
            ok = sink->spanDone (doneSpans, (int) spanLength (doneSpans));
            ++doneSpans;
            if (ok && lentSpans < spans)
                ok = lend();
        }
        else if (! takeAndMix())
            pauseBriefly();
    }
    stop.store (true, std::memory_order_relaxed);
}

int RenderGraph::StretchJob::stretchOf (int task) const noexcept
{
    return task < wholeStretches ? task : wholeStretches + (task - wholeStretches) / kParts;
}

void RenderGraph::mixStretch (const StretchJob& j, int stretch, int part, float* const* block) noexcept
{
    const int span = stretch / j.stretchesPerSpan;
    int from = (stretch - span * j.stretchesPerSpan) * j.stretchFrames;
    int n = (int) std::min<juce::int64> (j.stretchFrames, j.spanLength (span) - from);
    if (part >= 0)
    {
        // A part starts on a block, as the stretch's blocks are.
        const int partFrames = j.stretchFrames / StretchJob::kParts;
        n = std::clamp (n - part * partFrames, 0, partFrames);
        from += part * partFrames;
        if (n == 0)
            return;
    }
    const SamplePosition at = j.first + (juce::int64) span * j.spanFrames + from;
    alignas (64) float scratch[2][kMostStretchFrames];
    for (size_t g = 0; g < masterInputs.size(); ++g)
    {
        const auto& sum = *tracks[(size_t) masterInputs[g]];
        float* const made[] { g == 0 ? block[0] + from : scratch[0], g == 0 ? block[1] + from : scratch[1] };
        for (size_t i = 0; i < sum.inputs.size(); ++i)
        {
            const auto& t = *tracks[(size_t) sum.inputs[i]];
            const auto& later = t.gains (0);
            const float gains[] { later.left, later.right };
            t.waveClips.front()->mixStraightSharedBlocks (at, n, blockSize, made, MixStage { later.pending ? gains : nullptr, nullptr }, i == 0);
        }
        if (g > 0)
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::add (block[ch] + from, scratch[ch], n);
    }
}

} // namespace daw
