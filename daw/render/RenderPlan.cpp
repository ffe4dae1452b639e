// The planner: whether a finished graph has a plan, and its steps, shared
// sums and master in chunks. Running a plan is RenderPlanSteps.cpp's (in
// steps) and RenderPlanAcross.cpp's (across the mix).
#include "daw/render/RenderPlan.h"

#include "daw/playback/WaveClipNode.h"
#include "daw/plugins/LevelMeasurer.h"

#include <algorithm>

namespace daw
{

RenderPlan::Answer RenderPlan::make (RenderGraph& graph, SamplePosition first, juce::int64 numSamples, const Options& options)
{
    // A real-time graph's tracks follow the device's blocks.
    if (! graph.isOffline())
        return { nullptr, "the graph follows a device's blocks" };
    if (options.stepsPerSpan <= 1)
        return { nullptr, "one step a span" };
    // Tracks sharing state take their blocks in turn (one block a span).
    if (graph.tracksShareState())
        return { nullptr, "tracks share a rack's state" };
    // The buffers that hold a track's blocks until they are summed hold the
    // whole span: no more steps than fit in this (with the master's).
    constexpr size_t kBudgetBytes = (size_t) 128 << 20;
    size_t held = 1;
    for (int k = 0; k < graph.getNumNodes(); ++k)
        held += graph.getNode (k).isFused() ? 0 : 1;
    const size_t stepBytes = (size_t) graph.getSpanSize() * 2 * sizeof (float);
    const int steps = (int) std::clamp<size_t> (kBudgetBytes / (held * stepBytes), 1, (size_t) options.stepsPerSpan);
    if (steps <= 1)
        return { nullptr, "the tracks' spans would take too much memory" };
    std::unique_ptr<RenderPlan> plan (new RenderPlan (graph, steps, options));
    plan->across = plan->mixesAcross (first, numSamples);
    if (plan->across)
    {
        plan->acrossFirst = first;
        plan->acrossLength = numSamples;
    }
    return { std::move (plan), nullptr };
}

RenderPlan::RenderPlan (RenderGraph& g, int steps, const Options& options)
    : graph (g),
      abandon (options.abandon),
      blockSize (g.getBlockSize()),
      spanSteps (steps),
      stepBlocks (g.getSpanSize() / g.getBlockSize()),
      chunkFramesWanted (std::max (1, options.chunkFrames))
{
    // A fused track's gains are kept for two steps: its sum's steps are
    // mixed at most two at a time, and a step's gains are left only once the
    // step two before it is done.
    graph.holdSpansOf (stepBlocks * steps, 2 * stepBlocks);
    makeSteps();
}

RenderPlan::~RenderPlan() = default;

void RenderPlan::makeSteps()
{
    nodes = std::vector<NodeSteps> ((size_t) graph.getNumNodes());
    for (auto& n : nodes)
        n.waiting.reset (new std::atomic<int>[(size_t) spanSteps]);
    masterStepWaiting.reset (new std::atomic<int>[(size_t) spanSteps]);
    masterInputs = graph.getMasterInputs();
    // Sums of nothing but fused tracks, or of nothing but sums: their steps' frames for any thread.
    for (int k = 0; k < graph.getNumNodes(); ++k)
    {
        const auto t = graph.getNode (k);
        auto all = [&] (auto is) {
            return std::all_of (t.inputs().begin(), t.inputs().end(), [&] (int in) { return is (graph.getNode (in)); });
        };
        const bool ofFused = all ([] (const RenderGraph::NodeView& in) { return in.isFused(); });
        const bool ofSums = all ([] (const RenderGraph::NodeView& in) { return in.isSum(); });
        if (! t.isSum() || t.inputs().empty() || ! (ofFused || ofSums))
            continue;
        auto& sum = nodes[(size_t) k].shared;
        sum = std::make_unique<SharedSum>();
        sum->node = k;
        sum->ofSums = ofSums;
        if (! ofSums) // a sum of sums leaves no meters' peaks
            for (auto& mixing : sum->steps)
                mixing.peaks.assign (t.inputs().size() * (size_t) stepBlocks * 2, 0.0f);
        shared.push_back (sum.get());
    }
    // When every input of the master is a shared sum, the master's sum is
    // added chunk by chunk as the chunks of its inputs are done (see
    // chunkDoneForMaster), and its step waits for that sum alone: taken
    // step after step by one thread, it held up every span of a large mix.
    masterInChunks = masterInputs.size() > 1 && masterInputs.size() <= (size_t) RenderGraph::kMostPlainGroups
                     && std::all_of (masterInputs.begin(), masterInputs.end(),
                                     [this] (int k) { return nodes[(size_t) k].shared != nullptr; });
    if (masterInChunks)
    {
        for (size_t i = 0; i < masterInputs.size(); ++i)
            nodes[(size_t) masterInputs[i]].shared->masterInput = (int) i;
        chunksPerStep = (stepBlocks * blockSize + chunkFramesOf() - 1) / chunkFramesOf();
        masterChunks.reset (new std::atomic<ChunkWord>[(size_t) (spanSteps * chunksPerStep)]);
        masterChunksLeft.reset (new std::atomic<int>[(size_t) spanSteps]);
        masterDependencies = 1;
        return;
    }
    for (int k : masterInputs)
        if (! graph.getNode (k).isFused())
        {
            nodes[(size_t) k].feedsMaster = true;
            ++masterDependencies;
        }
}

RenderPlan::PlainRun RenderPlan::plainRun (int k, SamplePosition from, juce::int64 n, int block, int known) const noexcept
{
    const auto t = graph.getNode (k);
    const auto& first = t.gains (block);
    PlainRun run;
    run.straight = t.waveClips().front()->straightSharedFor (from, n, blockSize);
    const auto& chain = t.chain();
    run.sameGains = known <= 1 ? first.pending && ! first.needsAudio && ! t.hasGuideNotes()
                                     && std::all_of (chain.begin(), chain.end(), [] (const auto& step) { return step->leavesSameGainsAgain(); })
                               : true;
    run.unread = true;
    for (int b = block; b < block + std::max (1, known); ++b)
    {
        const auto& g = t.gains (b);
        run.unread = run.unread && ! (g.measurer != nullptr && g.measurer->hasClients());
        run.sameGains = run.sameGains && g.pending == first.pending && ! (g.pending && (g.left != first.left || g.right != first.right));
    }
    return run;
}

int RenderPlan::chunkFramesOf() const noexcept
{
    // Whole blocks (each block's peaks found by one thread), about
    // Options::chunkFrames.
    return std::max (1, chunkFramesWanted / blockSize) * blockSize;
}

} // namespace daw
