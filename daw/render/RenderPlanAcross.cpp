// A plan across the mix: a mix of plain tracks with still faders rendered
// in steps across its sums (see RenderPlan::renderAcross).
#include "daw/render/RenderPlan.h"

#include "daw/playback/SamplePasses.h"
#include "daw/playback/WaveClipNode.h"
#include "daw/rt/PauseBriefly.h"

#include <algorithm>

namespace daw
{

bool RenderPlan::mixesAcross (SamplePosition first, juce::int64 numSamples) noexcept
{
    // The master adds its inputs chunk by chunk where each is a shared sum:
    // here they must all be sums of plain tracks.
    if (! (masterInChunks && graph.getLatencySamples() == 0) || numSamples <= 0 || stepBlocks * blockSize > kMostStepFrames)
        return false;
    for (int k : masterInputs)
        if (nodes[(size_t) k].shared->ofSums)
            return false;
    // Each plain track in one pass over the whole range, with the gains its
    // chain leaves for the first block.
    graph.beginSpan (first, (int) std::min<juce::int64> (numSamples, getSpanSize()), true, false, nullptr);
    for (int k : masterInputs)
        for (int in : graph.getNode (k).inputs())
            if (graph.leaveToMix (in, 0, (int) std::min<juce::int64> (blockSize, numSamples)).needsAudio
                || ! plainRun (in, first, numSamples, 0, 1).inOnePass (numSamples))
                return false;
    return true;
}

bool RenderPlan::renderAcross (SpanSink& sink, WorkerPool* workers) noexcept
{
    if (! across)
        return false;
    auto& j = acrossJob;
    j.plan = this;
    j.sink = &sink;
    j.first = acrossFirst;
    j.total = acrossLength;
    j.spanFrames = getSpanSize();
    j.stepFrames = stepBlocks * blockSize;
    j.stepsPerSpan = spanSteps;
    j.spans = (int) ((j.total + j.spanFrames - 1) / j.spanFrames);
    j.steps = (int) ((j.total + j.stepFrames - 1) / j.stepFrames);
    // The last steps go in chunks: whole, they left the threads that
    // finished first waiting up to a step's time for the last one.
    const int helpers = workers != nullptr ? std::min ({ workers->getNumWorkers(), j.steps - 1, 2 * (int) masterInputs.size() }) : 0;
    const bool inChunks = j.stepFrames % (AcrossJob::kChunks * blockSize) == 0;
    j.wholeSteps = inChunks ? std::max (0, j.steps - (helpers + 1)) : j.steps;
    j.next.store (0, std::memory_order_relaxed);
    j.takeable.store (0, std::memory_order_relaxed);
    j.chainFront.store (0, std::memory_order_relaxed);
    j.chainTaken.store (false, std::memory_order_relaxed);
    j.stop.store (false, std::memory_order_relaxed);
    j.mixed = std::vector<std::atomic<std::uint8_t>> ((size_t) j.steps);
    j.lentSpans = j.doneSpans = 0;
    // About two threads for each sum, as a span in steps takes: more only wait on memory.
    if (workers != nullptr)
        workers->run (j, helpers);
    else
        j.work (0, 1);
    return true;
}

juce::int64 RenderPlan::AcrossJob::spanLength (int span) const noexcept
{
    return std::min<juce::int64> (spanFrames, total - (juce::int64) span * spanFrames);
}

bool RenderPlan::AcrossJob::lend() noexcept
{
    auto* block = sink->blockFor (lentSpans, (int) spanLength (lentSpans));
    if (block == nullptr || block->getNumChannels() < 2 || block->getNumSamples() < spanLength (lentSpans))
        return false;
    for (int ch = 2; ch < block->getNumChannels(); ++ch)
        block->clear (ch, 0, (int) spanLength (lentSpans));
    auto& l = lent[lentSpans % (kSpansLent + 1)];
    l.channels[0] = block->getWritePointer (0);
    l.channels[1] = block->getWritePointer (1);
    ++lentSpans;
    takeable.store (std::min (steps, lentSpans * stepsPerSpan), std::memory_order_release);
    return true;
}

bool RenderPlan::AcrossJob::takeAndMix() noexcept
{
    int task = next.load (std::memory_order_relaxed);
    const int k = stepOf (task);
    if (k >= takeable.load (std::memory_order_acquire) || ! next.compare_exchange_weak (task, task + 1, std::memory_order_relaxed))
        return false;
    const auto& l = lent[k / stepsPerSpan % (kSpansLent + 1)];
    const int chunk = k < wholeSteps ? -1 : (task - wholeSteps) % kChunks;
    plan->mixStepAcross (*this, k, chunk, l.channels);
    // The last of its chunks makes a step mixed.
    if (mixed[(size_t) k].fetch_add (1, std::memory_order_seq_cst) + 1 == chunksOf (k))
        runChain();
    return true;
}

void RenderPlan::AcrossJob::runChain() noexcept
{
    // Whoever finds the next step mixed runs the master's chain over it,
    // one thread at a time, in order. A thread that finds the chain taken
    // leaves it: the holder looks again once it lets go (both sequentially
    // consistent, so one of them sees the other's step).
    const int blockSize = plan->blockSize;
    while (! chainTaken.exchange (true, std::memory_order_seq_cst))
    {
        int front = chainFront.load (std::memory_order_relaxed);
        for (; front < steps && mixed[(size_t) front].load (std::memory_order_acquire) == chunksOf (front); ++front)
        {
            const int span = front / stepsPerSpan;
            const auto& l = lent[span % (kSpansLent + 1)];
            const int from = (front - span * stepsPerSpan) * stepFrames;
            const int to = (int) std::min<juce::int64> (from + stepFrames, spanLength (span));
            for (int offset = from; offset < to; offset += blockSize)
            {
                float* const channels[] { l.channels[0] + offset, l.channels[1] + offset };
                plan->graph.runMasterChain (channels, std::min (blockSize, to - offset), first + (juce::int64) span * spanFrames + offset);
            }
            // Offered before the span can be handed back.
            sink->framesFinal (span, to);
            chainFront.store (front + 1, std::memory_order_release);
        }
        chainTaken.store (false, std::memory_order_seq_cst);
        if (front >= steps || mixed[(size_t) front].load (std::memory_order_seq_cst) != chunksOf (front))
            return;
    }
}

void RenderPlan::AcrossJob::work (int thread, int) noexcept
{
    const auto abandoned = [this] { return plan->abandon != nullptr && plan->abandon->load (std::memory_order_relaxed); };
    if (thread != 0)
    {
        // Until every step (or chunk) is taken, or the render stops.
        while (next.load (std::memory_order_relaxed) < numTasks() && ! stop.load (std::memory_order_relaxed) && ! abandoned())
            if (! takeAndMix())
                pauseBriefly();
        return;
    }
    // The calling thread lends the first blocks, then hands each span back
    // as the chain passes its end, lending the next, and mixes meanwhile.
    bool ok = true;
    while (ok && lentSpans < std::min (spans, kSpansLent))
        ok = lend();
    while (ok && doneSpans < spans)
    {
        if (abandoned())
            break;
        const int end = std::min (steps, (doneSpans + 1) * stepsPerSpan);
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

int RenderPlan::AcrossJob::stepOf (int task) const noexcept
{
    return task < wholeSteps ? task : wholeSteps + (task - wholeSteps) / kChunks;
}

void RenderPlan::mixStepAcross (const AcrossJob& j, int step, int chunk, float* const* block) noexcept
{
    const int span = step / j.stepsPerSpan;
    int from = (step - span * j.stepsPerSpan) * j.stepFrames;
    int n = (int) std::min<juce::int64> (j.stepFrames, j.spanLength (span) - from);
    if (chunk >= 0)
    {
        // A chunk starts on a block, as the step's blocks are.
        const int chunkFrames = j.stepFrames / AcrossJob::kChunks;
        n = std::clamp (n - chunk * chunkFrames, 0, chunkFrames);
        from += chunk * chunkFrames;
        if (n == 0)
            return;
    }
    const SamplePosition at = j.first + (juce::int64) span * j.spanFrames + from;
    alignas (64) float scratch[2][kMostStepFrames];
    for (size_t g = 0; g < masterInputs.size(); ++g)
    {
        const auto sum = graph.getNode (masterInputs[g]);
        float* const made[] { g == 0 ? block[0] + from : scratch[0], g == 0 ? block[1] + from : scratch[1] };
        for (size_t i = 0; i < sum.inputs().size(); ++i)
        {
            const auto t = graph.getNode (sum.inputs()[i]);
            const auto& later = t.gains (0);
            const float gains[] { later.left, later.right };
            t.waveClips().front()->mixStraightSharedBlocks (at, n, blockSize, made, MixStage { later.pending ? gains : nullptr, nullptr }, i == 0);
        }
        if (g > 0)
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::add (block[ch] + from, scratch[ch], n);
    }
}

} // namespace daw
