// A plan in steps: each span's steps taken by the nodes in turn, the shared
// sums' steps mixed in chunks by whichever threads come, and the master's
// sum added chunk by chunk as its inputs' chunks are done.
#include "daw/render/RenderPlan.h"

#include "daw/playback/SamplePasses.h"
#include "daw/playback/WaveClipNode.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/rt/PauseBriefly.h"

#include <algorithm>
#include <array>
#include <chrono>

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
} // namespace

void RenderPlan::process (SamplePosition blockStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                          int numSamples, WorkerPool* workers) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (getSpanSize(), numSamples - done);
        processSpan (blockStart + done, playing, jumped && done == 0, out, start + done, n, workers);
        done += n;
    }
}

void RenderPlan::processSpan (SamplePosition spanStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                              int length, WorkerPool* workers) noexcept
{
    // The master's steps write straight into the caller's block, rather
    // than into a span of its own copied there once the threads are done
    // (while they wait for the next span).
    const bool intoOut = out.getNumChannels() >= 2;
    float* const into[] { intoOut ? out.getWritePointer (0, start) : nullptr, intoOut ? out.getWritePointer (1, start) : nullptr };
    graph.beginSpan (spanStart, length, playing, jumped, intoOut ? into : nullptr);
    currentStart = spanStart;
    currentLength = length;
    currentPlaying = playing;
    armSteps();
    if (workers != nullptr)
    {
        // Shared sums share their steps' chunks with whichever threads come:
        // about two threads for each. More only wait on memory and each other.
        int helpers = job.shares.getNumTracks() - 1 + (masterDependencies == 0 ? 1 : 0);
        if (! shared.empty())
            helpers = std::max (helpers, 2 * (int) shared.size());
        workers->run (job, helpers);
    }
    else
    {
        job.prepare (1);
        job.work (0, 1);
    }
    // A span abandoned in the middle is left unfinished: it reads as silence.
    if (abandon != nullptr && abandon->load (std::memory_order_relaxed))
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (graph.getMasterInto()[ch], length);
    graph.endSpan (out, start, length, intoOut);
}

void RenderPlan::StepJob::prepare (int numThreads) noexcept
{
    shares.prepare (numThreads);
}

void RenderPlan::StepJob::work (int thread, int) noexcept
{
    // A master that sums no track of its own waits only for its own steps.
    if (plan.masterDependencies == 0 && ! masterTaken.exchange (true, std::memory_order_acq_rel))
        plan.runStepAndFollowers (kMasterNode, 0);
    // Its own share first, then whatever the others have not taken yet.
    shares.runAll (thread, [this] (int k) { plan.runStepAndFollowers (k, 0); });
    if (plan.shared.empty())
        return;
    // Then the chunks of the sums' steps as they come, until the span is done.
    const auto now = [] { return std::chrono::steady_clock::now(); };
    auto idleSince = now();
    for (int spins = 0; ! spanDone.load (std::memory_order_acquire)
                        && ! (plan.abandon != nullptr && plan.abandon->load (std::memory_order_relaxed));)
    {
        if (plan.helpSharedSums())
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
    while (plan.runReadyMaster())
    {
    }
}

void RenderPlan::runStepAndFollowers (int k, int step, bool ran) noexcept
{
    const int stepFrames = stepBlocks * blockSize;
    const int steps = (currentLength + stepFrames - 1) / stepFrames;
    for (;;)
    {
        if (abandon != nullptr && abandon->load (std::memory_order_relaxed))
            return;
        const int from = step * stepFrames, to = std::min (currentLength, from + stepFrames);
        // As in the graph's schedule: the thread that finishes the last of
        // what a step waits for runs it, the first such here next.
        int nextNode = 0, nextStep = -1;
        auto done = [&] (std::atomic<int>& waiting, int node, int s) {
            if (waiting.fetch_sub (1, std::memory_order_acq_rel) != 1)
                return;
            if (nextStep < 0)
            {
                nextNode = node;
                nextStep = s;
            }
            else if (node == kMasterNode && ! shared.empty() && job.shares.getNumShares() > 1)
                job.masterReady.store (s, std::memory_order_release); // for an idle thread, so this one goes on with its sum
            else
                runStepAndFollowers (node, s);
        };
        if (k == kMasterNode)
        {
            graph.runMaster (from, to, ! masterInChunks);
            if (step + 1 < steps)
                done (masterStepWaiting[(size_t) step + 1], kMasterNode, step + 1);
            else
                job.spanDone.store (true, std::memory_order_release);
        }
        else
        {
            auto& t = nodes[(size_t) k];
            if (ran)
                ran = false;
            else if (t.shared == nullptr)
                graph.runNode (k, from, to);
            else if (const int finished = runSharedStep (k, step, from, to); finished >= 0)
                step = finished; // this one, or a later one that others armed meanwhile
            else
                return; // the thread that mixes its last chunk goes on from there
            // Its own next step first: this thread has the track at hand.
            if (step + 1 < steps)
                done (t.waiting[(size_t) step + 1], k, step + 1);
            for (int s : graph.getNode (k).successors())
                done (nodes[(size_t) s].waiting[(size_t) step], s, step);
            if (t.feedsMaster)
                done (masterStepWaiting[(size_t) step], kMasterNode, step);
        }
        if (nextStep < 0)
            return;
        k = nextNode;
        step = nextStep;
    }
}

void RenderPlan::armSteps() noexcept
{
    for (size_t k = 0; k < nodes.size(); ++k)
        for (int s = 0; s < spanSteps; ++s)
            nodes[k].waiting[(size_t) s].store (graph.getNode ((int) k).numDependencies() + (s > 0 ? 1 : 0), std::memory_order_relaxed);
    for (int s = 0; s < spanSteps; ++s)
        masterStepWaiting[(size_t) s].store (masterDependencies + (s > 0 ? 1 : 0), std::memory_order_relaxed);
    if (masterInChunks)
    {
        const int stepFrames = stepBlocks * blockSize;
        for (int i = 0; i < spanSteps * chunksPerStep; ++i)
            masterChunks[(size_t) i].store (0, std::memory_order_relaxed);
        for (int s = 0; s < spanSteps; ++s)
        {
            const int frames = std::clamp (currentLength - s * stepFrames, 0, stepFrames);
            masterChunksLeft[(size_t) s].store ((frames + chunkFramesOf() - 1) / chunkFramesOf(), std::memory_order_relaxed);
        }
    }
    job.masterTaken.store (false, std::memory_order_relaxed);
    job.spanDone.store (false, std::memory_order_relaxed);
    job.masterReady.store (-1, std::memory_order_relaxed);
    // No chunk is left from a span abandoned half way.
    for (auto* sum : shared)
    {
        for (auto& mixing : sum->steps)
        {
            mixing.word.store (0, std::memory_order_relaxed);
            mixing.left.store (0, std::memory_order_relaxed);
        }
        sum->preparedStep = -1;
        sum->early = -1;
    }
}

int RenderPlan::leaveGainsToShare (int sumNode, int from, int to) noexcept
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
    // a render, and the next step looks again. How far each clip mixes
    // straight is asked once a step, not block by block.
    const auto& inputs = graph.getNode (sumNode).inputs();
    for (int offset = from; offset < to; offset += blockSize)
    {
        const int n = std::min (blockSize, to - offset);
        const int block = offset / blockSize;
        for (int in : inputs)
        {
            auto& t = nodes[(size_t) in];
            if (offset > from && t.gainsOfStepFrom >= 0)
                graph.repeatGains (in, t.gainsOfStepFrom, block);
            else if (graph.leaveToMix (in, offset, n).needsAudio)
                return offset;
            else if (offset == from)
            {
                const auto run = plainRun (in, currentStart + from, to - from, block, 1);
                t.gainsOfStepFrom = run.sameGains ? block : -1;
                t.straightTo = currentPlaying ? from + (int) run.straight : to;
            }
            if (offset >= t.straightTo)
                return offset;
        }
    }
    return to;
}

int RenderPlan::runSharedStep (int sumNode, int step, int from, int to) noexcept
{
    auto& sum = *nodes[(size_t) sumNode].shared;
    sum.olderStep.store (step & 1, std::memory_order_relaxed);
    if (sum.early == step)
    {
        // Armed while the step before was mixed: its turn now. The next
        // step's chains first, while it cannot end (see SharedSum).
        sum.early = -1;
        if (to < currentLength)
            prepareNextStep (sumNode, step, to);
        return letStepGo (sum, step);
    }
    // A sum of sums has no chains to run: its inputs' steps are done, every block of them ready to add.
    const int end = sum.ofSums                 ? to
                    : sum.preparedStep == step ? sum.preparedEnd
                                               : leaveGainsToShare (sumNode, from, to);
    sum.preparedStep = -1;
    sum.into[0] = graph.getSpanChannel (sumNode, 0);
    sum.into[1] = graph.getSpanChannel (sumNode, 1);
    if (end == from)
    {
        auto& mixing = sum.steps[(size_t) (step & 1)];
        mixing.step = step;
        mixing.from = mixing.end = from;
        mixing.to = to;
        finishStep (sum, mixing);
        return step;
    }
    armStep (sum, step, from, end, to);
    // While the others mix, the next step's chains, unless this one has
    // blocks left to go the usual way (their chains must run first).
    if (! sum.ofSums && end == to && to < currentLength)
        prepareNextStep (sumNode, step, to);
    return letStepGo (sum, step);
}

void RenderPlan::armStep (SharedSum& sum, int step, int from, int end, int to) noexcept
{
    auto& mixing = sum.steps[(size_t) (step & 1)];
    mixing.step = step;
    mixing.from = from;
    mixing.end = end;
    mixing.to = to;
    const int chunks = (end - from + chunkFramesOf() - 1) / chunkFramesOf();
    mixing.left.store (chunks + 1, std::memory_order_relaxed);
    // Published with what the chunks read: a thread that takes one sees it all.
    mixing.word.store ((std::uint64_t) chunks << 32, std::memory_order_release);
}

int RenderPlan::letStepGo (SharedSum& sum, int step) noexcept
{
    auto& mixing = sum.steps[(size_t) (step & 1)];
    if (mixing.left.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        finishStep (sum, mixing);
        return step;
    }
    // The chunks it takes may be of a later step, when the threads that
    // finished this one and the next went on meanwhile.
    int finished = -1;
    return takeChunks (sum, finished) == 2 ? finished : -1;
}

void RenderPlan::prepareNextStep (int sumNode, int step, int to) noexcept
{
    auto& sum = *nodes[(size_t) sumNode].shared;
    const int next = step + 1;
    const int nextTo = std::min (currentLength, to + stepBlocks * blockSize);
    sum.preparedEnd = leaveGainsToShare (sumNode, to, nextTo);
    sum.preparedStep = next;
    if (sum.preparedEnd < nextTo)
        return; // blocks of it go the usual way, after this step: armed in its turn
    // Its place is free: the step before this one is done.
    armStep (sum, next, to, nextTo, nextTo);
    sum.preparedStep = -1;
    sum.early = next;
}

int RenderPlan::takeChunks (SharedSum& sum, int& finished) noexcept
{
    // The older step first: the master and the sum's next step wait for it.
    const int older = sum.olderStep.load (std::memory_order_relaxed);
    int took = 0;
    for (int k = 0; k < 2; ++k)
    {
        const int taken = takeStepChunks (sum, sum.steps[(size_t) ((older + k) & 1)], finished);
        if (taken == 2)
            return 2;
        took = std::max (took, taken);
    }
    return took;
}

int RenderPlan::takeStepChunks (SharedSum& sum, SharedSum::Mixing& mixing, int& finished) noexcept
{
    int took = 0;
    for (;;)
    {
        auto word = mixing.word.load (std::memory_order_relaxed);
        if ((std::uint32_t) word >= (word >> 32))
            return took;
        word = mixing.word.fetch_add (1, std::memory_order_acq_rel);
        const auto taken = (std::uint32_t) word, count = (std::uint32_t) (word >> 32);
        if (taken >= count)
            return took;
        // The even chunks first, then the odd: the first takers of a step
        // fault in different places of its files rather than one after
        // another in the same.
        const auto half = (count + 1) / 2;
        const auto chunk = taken < half ? taken * 2 : (taken - half) * 2 + 1;
        took = 1;
        // Whole if it mixes every frame of its chunk of the step; the rest of one cut short comes in finishStep.
        const int chunkEnd = std::min (mixing.to, mixing.from + ((int) chunk + 1) * chunkFramesOf());
        const bool whole = sum.masterInput >= 0 && chunkEnd <= mixing.end;
        if (! (whole && mixChunkForMaster (sum, mixing, (int) chunk)))
        {
            float* const into[] { sum.into[0], sum.into[1] };
            mixChunk (sum, mixing, (int) chunk, into, 0);
            if (whole)
                chunkDoneForMaster (mixing.step, (int) chunk, sum.masterInput);
        }
        if (mixing.left.fetch_sub (1, std::memory_order_acq_rel) == 1)
        {
            // Nobody arms the step's place again before this thread goes on from its step.
            finished = mixing.step;
            finishStep (sum, mixing);
            return 2;
        }
    }
}

void RenderPlan::mixChunk (SharedSum& sum, SharedSum::Mixing& mixing, int chunk, float* const* to, int toFrom) noexcept
{
    const auto& inputs = graph.getNode (sum.node).inputs();
    const auto [first, last] = chunkFrames (mixing, chunk);
    // Frame `offset` of the span goes to to[ch] + offset - toFrom.
    auto at = [&] (int offset) { return std::array<float*, 2> { to[0] + (offset - toFrom), to[1] + (offset - toFrom) }; };
    if (sum.ofSums)
    {
        for (int offset = first; offset < last; offset += blockSize)
        {
            const int n = std::min (blockSize, last - offset);
            const auto into = at (offset);
            // As the graph sums them, block by block: sums leave no gains or meters to the mix.
            for (size_t i = 0; i < inputs.size(); ++i)
                graph.mixIn (inputs[i], into.data(), offset, n, i == 0);
        }
        return;
    }
    // One input after another over the whole chunk, block by block (its
    // gains and peaks are a block's): each file read in one run rather
    // than a block of each in turn, and every sample still takes its inputs
    // in their order, the first replacing.
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto t = graph.getNode (inputs[i]);
        const auto& clip = *t.waveClips().front();
        float* peaks = mixing.peaks.data() + i * (size_t) stepBlocks * 2 + (size_t) (first - mixing.from) / (size_t) blockSize * 2;
        const int blocks = (last - first + blockSize - 1) / blockSize;
        if (currentPlaying && plainRun (inputs[i], currentStart + first, last - first, first / blockSize, blocks).inOnePass (last - first))
        {
            // Its meter's peaks are read by nobody: left as silence.
            std::fill (peaks, peaks + (size_t) (last - first + blockSize - 1) / (size_t) blockSize * 2, 0.0f);
            const auto& later = t.gains (first / blockSize);
            const float g[] { later.left, later.right };
            const auto into = at (first);
            clip.mixStraightSharedBlocks (currentStart + first, last - first, blockSize, into.data(),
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
                clip.mixStraightShared (currentStart + offset, n, into.data(), stage, i == 0);
            else
                mixSilence (into.data(), n, stage, i == 0);
        }
    }
}

RenderPlan::Frames RenderPlan::chunkFrames (const SharedSum::Mixing& mixing, int chunk) const noexcept
{
    const int first = mixing.from + chunk * chunkFramesOf();
    return { first, std::min (mixing.end, first + chunkFramesOf()) };
}

void RenderPlan::finishStep (SharedSum& sum, SharedSum::Mixing& mixing) noexcept
{
    const auto& inputs = graph.getNode (sum.node).inputs();
    // The peaks its inputs' meters left (a sum of sums has no such meters).
    if (! sum.ofSums)
        for (int offset = mixing.from; offset < mixing.end; offset += blockSize)
        {
            const float* peaks = mixing.peaks.data() + (size_t) (offset - mixing.from) / (size_t) blockSize * 2;
            for (size_t i = 0; i < inputs.size(); ++i, peaks += (size_t) stepBlocks * 2)
            {
                const auto& later = graph.getNode (inputs[i]).gains (offset / blockSize);
                const float g[] { later.left, later.right };
                if (later.measurer != nullptr)
                    later.measurer->processPeaks (peaks, 2, g);
            }
        }
    if (mixing.end < mixing.to)
        graph.runNode (sum.node, mixing.end, mixing.to);
    if (sum.masterInput >= 0)
        restDoneForMaster (sum, mixing);
}

void RenderPlan::restDoneForMaster (const SharedSum& sum, const SharedSum::Mixing& mixing) noexcept
{
    // The chunks its chunks left whole were counted as they were mixed.
    const int stepChunks = (mixing.to - mixing.from + chunkFramesOf() - 1) / chunkFramesOf();
    const int whole = mixing.end >= mixing.to ? stepChunks : (mixing.end - mixing.from) / chunkFramesOf();
    for (int chunk = whole; chunk < stepChunks; ++chunk)
        chunkDoneForMaster (mixing.step, chunk, sum.masterInput);
}

void RenderPlan::chunkDoneForMaster (int step, int chunk, int input) noexcept
{
    auto& state = masterChunks[(size_t) (step * chunksPerStep + chunk)];
    const auto inputs = (std::uint32_t) masterInputs.size();
    const auto bit = ChunkWord (1) << input;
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

bool RenderPlan::mixChunkForMaster (SharedSum& sum, SharedSum::Mixing& mixing, int chunk) noexcept
{
    const auto [first, last] = chunkFrames (mixing, chunk);
    const auto input = (std::uint32_t) sum.masterInput;
    if (input > 0 && last - first > kScratchFrames)
        return false;
    auto& state = masterChunks[(size_t) (mixing.step * chunksPerStep + chunk)];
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
    float* const* masterInto = graph.getMasterInto();
    if (input == 0)
    {
        // Always its turn (nobody adds to the chunk before its first input
        // is done). The master's first input is copied as it is: its sum is
        // made where the copy would go.
        if (! takeTurn())
            return false;
        mixChunk (sum, mixing, chunk, masterInto, 0);
        addOnToMaster (mixing.step, chunk, 1);
        return true;
    }
    // Made first, and only then asked whether its turn has come: the sums
    // before it had that long to be added.
    alignas (64) float scratch[2][kScratchFrames];
    float* const made[] { scratch[0], scratch[1] };
    mixChunk (sum, mixing, chunk, made, first);
    if (takeTurn())
    {
        // Added from this thread's cache, as it would be added from the sum's own buffer.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::add (masterInto[ch] + first, scratch[ch], last - first);
        addOnToMaster (mixing.step, chunk, input + 1);
        return true;
    }
    // Not yet: into the sum's buffer, where whoever adds the sum before it takes it in turn.
    float* const to[] { sum.into[0] + first, sum.into[1] + first };
    streamOut (to, made, last - first);
    chunkDoneForMaster (mixing.step, chunk, (int) input);
    return true;
}

void RenderPlan::addOnToMaster (int step, int chunk, std::uint32_t added) noexcept
{
    auto& state = masterChunks[(size_t) (step * chunksPerStep + chunk)];
    const auto inputs = (std::uint32_t) masterInputs.size();
    constexpr ChunkWord doneBits = (ChunkWord (1) << kAddedShift) - 1;
    const int stepFrames = stepBlocks * blockSize;
    const int first = step * stepFrames + chunk * chunkFramesOf();
    const int last = std::min ({ currentLength, (step + 1) * stepFrames, first + chunkFramesOf() });
    float* const* masterInto = graph.getMasterInto();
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
        const int in = masterInputs[added];
        for (int offset = first; offset < last; offset += blockSize)
        {
            float* const into[] { masterInto[0] + offset, masterInto[1] + offset };
            graph.mixIn (in, into, offset, std::min (blockSize, last - offset), added == 0);
        }
    }
    // The chunk is the master's whole sum there: the last of the step's lets the master's step go.
    if (masterChunksLeft[(size_t) step].fetch_sub (1, std::memory_order_acq_rel) == 1
        && masterStepWaiting[(size_t) step].fetch_sub (1, std::memory_order_acq_rel) == 1)
        runStepAndFollowers (kMasterNode, step);
}

bool RenderPlan::runReadyMaster() noexcept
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

bool RenderPlan::helpSharedSums() noexcept
{
    bool took = runReadyMaster();
    for (auto* sum : shared)
    {
        int finished = -1;
        const int taken = takeChunks (*sum, finished);
        if (taken == 2)
            runStepAndFollowers (sum->node, finished, true);
        took = took || taken > 0;
    }
    return took;
}

} // namespace daw
