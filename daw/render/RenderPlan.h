#pragma once
// An offline render's plan: the order in which a finished graph's nodes run
// over a render when the render thread and its helpers would otherwise
// wait on each other at every span. Built from the graph (which it then
// drives through RenderGraph's plan interface alone), it answers either a
// plan or the one reason there is none; without one the render runs the
// graph's own schedule, as playback does. Every plan renders the same
// samples as that schedule, to the bit, on any number of threads.
//
// See daw/playback/README.md ("The schedule and the plan") for the words
// (block, span, step, chunk) and when each plan applies.
#include "daw/playback/RenderGraph.h"
#include "daw/rt/WorkerPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace daw
{

class RenderPlan
{
public:
    struct Options
    {
        // Steps a span of the plan holds, each step one of the graph's spans
        // as built: each track takes a span's steps in turn, each as soon as
        // what it sums has that step done. A thread that loses its processor
        // in one track's step then holds up that track alone while the
        // others go on, and the threads wait for the slowest once a span
        // rather than once a step. Fewer where the tracks' spans would take
        // too much memory.
        int stepsPerSpan = 8;
        // A sum of plain tracks has each step's frames mixed in chunks of
        // about this many frames (whole blocks) by whichever threads come.
        // 8192: far more work than the few atomic operations that take it,
        // and 32 KB of each stereo file, half of what a page fault maps of
        // it, so fewer threads fault in one place of a file at once.
        static constexpr int kChunkFrames = 8192;
        int chunkFrames = kChunkFrames;
        // While this is raised the threads take no more steps of the span
        // they are in (a render being abandoned; that span is left
        // unfinished and reads as silence), so a long span stops as soon as
        // a step would.
        const std::atomic<bool>* abandon = nullptr;
    };

    // A plan, or why there is none.
    struct Answer
    {
        std::unique_ptr<RenderPlan> plan;
        const char* none = nullptr;
    };

    // Message or render thread: the plan for rendering [first, first +
    // numSamples) with `graph`, built and not yet run (it holds spans of the
    // plan's length from here on). Nothing is rendered.
    static Answer make (RenderGraph& graph, SamplePosition first, juce::int64 numSamples, const Options&);

    ~RenderPlan();

    // Render thread, in place of RenderGraph::process (the same samples).
    void process (SamplePosition blockStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                  int numSamples, WorkerPool* workers = nullptr) noexcept;

    // Whether the whole range goes across the mix (renderAcross): a mix of
    // plain tracks whose faders and meters stay as they are (no curve, no
    // meter anyone reads, each clip straight from its mapped file in every
    // block), with no latency.
    bool rendersAcross() const noexcept { return across; }

    // The spans' blocks of a render across the mix, lent and taken back in
    // order.
    struct SpanSink
    {
        virtual ~SpanSink() = default;
        // Span k's block (frames [k * span, ...) of the range), up to kSpansLent
        // spans ahead of the last taken back; null stops the render.
        virtual juce::AudioBuffer<float>* blockFor (int span, int numSamples) noexcept = 0;
        // Span k is complete; false stops the render.
        virtual bool spanDone (int span, int numSamples) noexcept = 0;
        // The first numSamples of span k's block are final, each time more of
        // them, the whole span before spanDone (on whichever thread ran the
        // master's chain over them, one at a time).
        virtual void framesFinal (int /*span*/, int /*numSamples*/) noexcept {}
    };
    static constexpr int kSpansLent = 7; // the most spans lent at once

    // Render thread, in place of process() over the whole range, where
    // rendersAcross(): the range in steps across every sum, each step taken
    // by whichever thread comes, with no hand-over between spans. Each step
    // is its sums in the master's order, each its tracks in order, the
    // first replacing: the same frames, added the same way, as the graph's
    // schedule makes them. The master's chain runs over the steps in their
    // order. False, with nothing rendered, for a plan in steps; true once
    // tried (the sink or the abandon flag may have stopped it early).
    bool renderAcross (SpanSink&, WorkerPool* = nullptr) noexcept;

    // The most process() renders per hand-over between threads.
    int getSpanSize() const noexcept { return graph.getSpanSize(); }
    int getStepsPerSpan() const noexcept { return spanSteps; }
    // Sums whose steps' frames are shared out among the threads (all their
    // inputs fused, or all sums themselves).
    int getNumSharedSums() const noexcept { return (int) shared.size(); }
    // Whether the master's sum is added chunk by chunk as its shared inputs are done.
    bool addsMasterInChunks() const noexcept { return masterInChunks; }

private:
    RenderPlan (RenderGraph&, int steps, const Options&);

    RenderGraph& graph;
    const std::atomic<bool>* abandon = nullptr;
    int blockSize = 512;
    int spanSteps = 1;
    int stepBlocks = 1; // blocks of a step
    int chunkFramesWanted = Options::kChunkFrames;
    bool across = false;
    SamplePosition acrossFirst = 0; // the range rendered across
    juce::int64 acrossLength = 0;

    // ---- In steps (RenderPlanSteps.cpp) ----

    // A group of the master's sum whose inputs are all fused tracks: each
    // step's frames, once every input's chain has left its gains for them
    // (block by block, in order, on one thread), are mixed in chunks that
    // any thread of the span may take. Each frame of the sum is still the
    // same inputs added in the same order, each block's peaks found by one
    // thread, so the samples are those of one thread. Whoever mixes the last
    // chunk goes on with the step.
    // A group whose inputs are all groups (a sum of sums) is shared out the
    // same way: its inputs have no chain, so no gains or meters wait on the
    // mix, and once their step is done every block of it may be added in.
    // Two of a sum's steps may be mixed at once: when its inputs' chains
    // have left a step's gains for every one of its blocks while the step
    // before was being mixed, that step's chunks are armed then, held back
    // by one until its turn (the step before done), so the threads that
    // would have waited for the step before to end mix it meanwhile. Its
    // peaks and its end still come after the step before's, in the order of
    // the steps.
    struct alignas (64) SharedSum
    {
        int node = 0;
        bool ofSums = false;                 // its inputs are groups' buffers, not fused tracks
        int masterInput = -1;                // its place among the master's inputs, when the master sums in chunks
        float* into[2] { nullptr, nullptr }; // the sum's channels, from the start of the span
        // The step whose inputs' chains are done (-1: none), taken while the
        // step before was mixed, and where its chunks end.
        int preparedStep = -1, preparedEnd = 0;
        int early = -1;                   // the step armed before its turn (see above), or -1
        std::atomic<int> olderStep { 0 }; // the step the threads try first (its place): it ends first
        // A step of it being mixed.
        struct alignas (64) Mixing
        {
            // The chunks armed << 32 | the chunks taken.
            std::atomic<std::uint64_t> word { 0 };
            std::atomic<int> left { 0 }; // chunks not mixed yet (and one while it waits its turn)
            int step = 0;
            // The step's frames [from, to); chunks cover [from, end), the rest goes the usual way.
            int from = 0, end = 0, to = 0;
            std::vector<float> peaks; // per input, per block of a step, per channel: for meters that left them
        };
        Mixing steps[2]; // step s is mixed in steps[s & 1]
    };
    // The plan's own of each node of the graph.
    struct alignas (64) NodeSteps
    {
        // Per step: what it still waits for (its inputs' step and its own step before).
        std::unique_ptr<std::atomic<int>[]> waiting;
        std::unique_ptr<SharedSum> shared; // a sum whose steps' frames are shared out, or null
        bool feedsMaster = false;          // a step of it done counts for the master's step
        // While its sum's step is prepared: the block whose gains the rest
        // of the step takes (its chain steady), or -1, and where its frames
        // stop mixing straight from its file (see leaveGainsToShare).
        int gainsOfStepFrom = -1;
        int straightTo = 0;
    };
    std::vector<NodeSteps> nodes;
    std::vector<SharedSum*> shared;
    std::vector<int> masterInputs; // the graph's
    int masterDependencies = 0;    // tracks the master's step waits for
    std::unique_ptr<std::atomic<int>[]> masterStepWaiting;
    // What every node needs of the span being rendered.
    SamplePosition currentStart = 0;
    int currentLength = 0;
    bool currentPlaying = false;

    // The one test of what the plan may do with a plain track (a fused
    // node: the graph's one definition of plain), asked of a whole render,
    // of a step and of a chunk alike: over the frames [from, from + n) of
    // the timeline (the blocks of the span from `block` on), how far they
    // play straight from its clip's mapped file, whether one set of gains
    // serves all their blocks, and whether no meter anyone reads measures
    // them. Its chain has left the gains of `known` of those blocks: of all
    // of them, then they are compared; of the first alone (1), then its
    // chain's word decides that it leaves the same again (its fader still,
    // no curve on it, nothing of its own to run on; guide notes go through
    // a chain block by block, as they come).
    struct PlainRun
    {
        juce::int64 straight = 0; // frames from `from` on
        bool sameGains = false;
        bool unread = false;
        // With one stage for every block: mixed in one pass.
        bool inOnePass (juce::int64 n) const noexcept { return straight >= n && sameGains && unread; }
    };
    PlainRun plainRun (int node, SamplePosition from, juce::int64 n, int block, int known) const noexcept;

    // The shared sums and how the master waits (make()).
    void makeSteps();
    // Renders up to one span: every track its steps of it, the master its steps.
    void processSpan (SamplePosition spanStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                      int numSamples, WorkerPool*) noexcept;
    // One node's step (the master's for kMasterNode), then the steps that
    // were waiting for it last. `ran`: the step itself is done (the last
    // chunk of a shared sum), only what follows it is left.
    void runStepAndFollowers (int node, int step, bool ran = false) noexcept;
    static constexpr int kMasterNode = -1;
    // Each node's steps made ready to run.
    void armSteps() noexcept;
    // A step of a shared sum: its inputs' chains, then the chunks. Answers
    // the step this thread finished: this one, or a later one when other
    // threads finished this one and went on meanwhile; -1 if none (another
    // thread goes on then).
    int runSharedStep (int sum, int step, int from, int to) noexcept;
    // The inputs' chains over [from, to) of the span; answers where the
    // blocks that all mix straight from mapped files end.
    int leaveGainsToShare (int sum, int from, int to) noexcept;
    // The inputs' chains over the step after `step` (which ends at `to`),
    // and that step armed early when they left gains for all of it.
    void prepareNextStep (int sum, int step, int to) noexcept;
    // The step's chunks [from, end) for any thread, held back by one until
    // letStepGo: nothing ends it while its thread still prepares.
    void armStep (SharedSum&, int step, int from, int end, int to) noexcept;
    // Lets the step go, then takes chunks; answers as runSharedStep.
    int letStepGo (SharedSum&, int step) noexcept;
    // Takes chunks of the sum while there are any: 0 none taken, 1 some,
    // 2 the last of a step, and the step (`finished`) finished.
    int takeChunks (SharedSum&, int& finished) noexcept;
    int takeStepChunks (SharedSum&, SharedSum::Mixing&, int& finished) noexcept;
    // The frames of the span [first, last) a chunk mixes (of [from, end)).
    struct Frames
    {
        int first, last;
    };
    Frames chunkFrames (const SharedSum::Mixing&, int chunk) const noexcept;
    // The chunk's frames into to[ch] + (frame of the span - toFrom).
    void mixChunk (SharedSum&, SharedSum::Mixing&, int chunk, float* const* to, int toFrom) noexcept;
    // The meters' peaks of the chunks, then what the chunks left of the step.
    void finishStep (SharedSum&, SharedSum::Mixing&) noexcept;
    // A thread of the span with nothing else to do: the chunks of every
    // shared sum; answers whether it took any.
    bool helpSharedSums() noexcept;
    // The master's step left ready (StepJob::masterReady), if any; answers whether there was one.
    bool runReadyMaster() noexcept;
    int chunkFramesOf() const noexcept;

    // With masterInChunks: the master's sum of a step, chunk by chunk.
    // Each chunk's state: the inputs done with it (one bit each), how many
    // of them are added to the master (<< kAddedShift), and whether a thread
    // is adding them (kAdding). The inputs are added in their order, as the
    // master sums them, so the sum is the same to the bit; whoever finds the
    // next one done adds it (often the thread that just mixed it, from its
    // cache) and goes on while the next is done too.
    bool masterInChunks = false;
    int chunksPerStep = 0;
    using ChunkWord = std::uint64_t;
    std::unique_ptr<std::atomic<ChunkWord>[]> masterChunks; // per step, per chunk
    std::unique_ptr<std::atomic<int>[]> masterChunksLeft;   // per step: chunks not added in full
    static constexpr ChunkWord kAddedShift = 32, kAdding = ChunkWord (1) << 40;
    static_assert (std::atomic<ChunkWord>::is_always_lock_free);
    static_assert (RenderGraph::kMostPlainGroups <= 32, "one bit each in a chunk's word");
    // The master's input `input` is done with the step's chunk: added in turn.
    void chunkDoneForMaster (int step, int chunk, int input) noexcept;
    // A whole chunk of a sum the master sums, made in this thread's cache
    // (the master's first input right in the master's block) and, when its
    // turn in the master's sum has come (every input before it added,
    // nobody adding), added to the master's block from there: never written
    // to the sum's own buffer and read back. Otherwise it goes into that
    // buffer past the cache, for whoever adds the input before it to add in
    // turn. False (nothing done) for a later input's chunk longer than
    // kScratchFrames.
    bool mixChunkForMaster (SharedSum&, SharedSum::Mixing&, int chunk) noexcept;
    // With the chunk taken (kAdding) and the inputs before `added` in it:
    // adds the next while they are done, then leaves the chunk to whoever
    // finishes the next; the last input's lets the master's step go.
    void addOnToMaster (int step, int chunk, std::uint32_t added) noexcept;
    // The frames a chunk made in a thread's cache holds at most (on its stack).
    static constexpr int kScratchFrames = Options::kChunkFrames;
    // The chunks of a shared sum's step that its chunks left unfinished, once
    // finishStep has mixed the rest the usual way.
    void restDoneForMaster (const SharedSum&, const SharedSum::Mixing&) noexcept;

    // The nodes of a span in steps, taken by the threads that run it: the
    // tracks that wait for none first (RenderGraph::TrackShares), each
    // going on with the steps it was the last to wait for; then the chunks
    // of the shared sums' steps as they come, until the span is done.
    struct StepJob final : public WorkerPool::Job
    {
        explicit StepJob (RenderPlan& p) : plan (p),
                                           shares (p.graph) {}
        RenderPlan& plan;
        RenderGraph::TrackShares shares;
        std::atomic<bool> masterTaken { false }; // a master that waits for no track: started once
        std::atomic<bool> spanDone { false };    // the master's last step is done
        std::atomic<int> masterReady { -1 };     // with shared sums, a master step ready for whichever thread takes it
        // With shared sums, a thread whose shares are done helps with their
        // chunks until the span is done, or until it has found none for this
        // long: a few chunks' time. A thread that waits much longer mostly
        // waits for one that lost its processor, spinning for nothing; one
        // that gives up much sooner leaves the steps of a mix of few sums
        // waiting for it.
        static constexpr std::int64_t idleNanoseconds = 100000;
        void prepare (int numThreads) noexcept override;
        void work (int thread, int numThreads) noexcept override;
    };
    StepJob job { *this };

    // ---- Across the mix (RenderPlanAcross.cpp) ----

    // Whether [first, + numSamples) may go across the mix (make()).
    bool mixesAcross (SamplePosition first, juce::int64 numSamples) noexcept;
    // A render across the mix: the calling thread (thread 0) lends the
    // spans' blocks and hands them back in order, and mixes steps
    // meanwhile; the others mix steps of the spans whose blocks are lent.
    struct AcrossJob final : public WorkerPool::Job
    {
        RenderPlan* plan = nullptr;
        SpanSink* sink = nullptr;
        SamplePosition first = 0;
        juce::int64 total = 0;
        int spanFrames = 0, stepFrames = 0, stepsPerSpan = 0, steps = 0, spans = 0;
        // Span k's block is lent[k % (kSpansLent + 1)], published to the other
        // threads by `takeable` (a step of it is taken only after that).
        struct alignas (64) Lent
        {
            float* channels[2] { nullptr, nullptr };
        };
        Lent lent[kSpansLent + 1];
        std::atomic<int> next { 0 };       // the next task to take
        std::atomic<int> takeable { 0 };   // steps of the spans lent so far
        std::atomic<int> chainFront { 0 }; // steps the master's chain has run over
        std::atomic<bool> chainTaken { false };
        std::atomic<bool> stop { false };
        std::vector<std::atomic<std::uint8_t>> mixed; // per step: its chunks mixed
        int lentSpans = 0, doneSpans = 0;             // the calling thread's
        // The steps from wholeSteps on are taken in kChunks chunks; a task
        // is what is taken (a whole step, or a chunk of one).
        static constexpr int kChunks = 4;
        int wholeSteps = 0;
        int numTasks() const noexcept { return wholeSteps + (steps - wholeSteps) * kChunks; }
        int stepOf (int task) const noexcept;
        int chunksOf (int step) const noexcept { return step < wholeSteps ? 1 : kChunks; }
        juce::int64 spanLength (int span) const noexcept;
        bool lend() noexcept;
        bool takeAndMix() noexcept;
        void runChain() noexcept;
        void work (int thread, int numThreads) noexcept override;
    };
    AcrossJob acrossJob;
    // chunk -1: the whole step.
    void mixStepAcross (const AcrossJob&, int step, int chunk, float* const* block) noexcept;
    // The most frames a step across the mix may have: a sum's on the thread's stack.
    static constexpr int kMostStepFrames = 32768;
};

} // namespace daw
