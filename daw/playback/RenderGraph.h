#pragma once
// The render graph: an immutable picture of the Edit for the audio thread,
// built on the message thread whenever the Edit changes and handed over
// through GraphHandoff. Offline rendering runs the very same graph.
//
// The graph runs on whole timeline samples (SampleTime.h): clip edges, MIDI
// events and click beats become sample positions when it is built, and each
// block says which sample it starts at.
//
// Per block: every track renders its clips, runs its plug-in chain
// (instruments, effects, volume and pan, level meter) with automation applied
// at the block's time, and the track it feeds (another track, a folder, or
// the master) sums it in. The master runs the master plug-ins and the master
// volume and goes to the device.
//
// With a WorkerPool, tracks run on several threads at once: a track runs
// when the tracks that feed it are done, and whoever finishes the last of
// them goes on with it. Each track sums what feeds it itself, always in the
// order of the single-thread run, so the sound is the same to the bit with
// any number of workers. Tracks whose chains share state (instances of one
// rack) run one after the other, in that same order.
//
// The master does not sum many tracks itself: they are summed in a tree of
// fixed groups (kSumGroup tracks a group, in their order; then groups of
// those sums, unless they are up to kMasterChunkInputs sums of plain
// tracks), each group by whichever thread finishes its last track, so the
// summing is shared out like the tracks, and its order, so the sound, is
// the same on any number of threads.
#include "daw/model/EditItemID.h"
#include "daw/playback/CompensationDelay.h"
#include "daw/playback/MidiClipNode.h"
#include "daw/playback/SampleTime.h"
#include "daw/playback/WaveClipNode.h"
#include "daw/plugins/Plugin.h"
#include "daw/rt/WorkerPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace daw
{

class ClipTrack;
class MidiClip;
class WaveAudioClip;
class Edit;
class TempoSequence;
class Track;
class TimedMidiFifo;
class TrackGuideNotes;

// One step of a track's chain as the graph runs it: a plug-in of the plug-in
// layer behind an adapter, so the graph owns nothing of the model.
class GraphProcessor
{
public:
    virtual ~GraphProcessor() = default;
    // Message thread, before the graph is handed over.
    virtual void prepare (double sampleRate, int maxBlockSize) = 0;
    // Audio thread. blockStart is the timeline sample of the first sample.
    // `later`: where the step may leave steady channel gains for the graph
    // to apply as it mixes the track on (given only where no step but
    // meters follows), see PluginRenderContext::PendingGains.
    virtual void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, SamplePosition blockStart,
                          bool playing, PluginRenderContext::PendingGains* later = nullptr) noexcept = 0;
    // Whether the step only measures the audio (a meter), so gains may be left until after it.
    virtual bool onlyMeasures() const noexcept { return false; }
    // Whether the step is a fader (volume and pan): it may leave its gains to the mix.
    virtual bool isFader() const noexcept { return false; }
    // Audio thread: whether, having left steady gains for a block, the step
    // leaves the same for the next ones unless it is changed from outside
    // (no curve moves it, nothing of its own runs on): the graph may then
    // take what it left for one block as what it leaves for the rest of the
    // step it runs in.
    virtual bool leavesSameGainsAgain() const noexcept { return false; }
    // State this step shares with steps on other tracks (a rack's plug-ins),
    // or null: steps that share state never run at the same time.
    virtual const void* getSharedState() const noexcept { return nullptr; }
    // The object the step reads first on the audio thread, for the graph to
    // fetch into the cache ahead of it (null: none).
    virtual const void* getStateToFetch() const noexcept { return nullptr; }
    // Samples the step delays its audio by, as it reported when prepared
    // (message thread, after prepare). Bypassed, the step keeps that delay.
    virtual int getLatencySamples() const noexcept { return 0; }
    // Message thread: whether the step now reports another latency than the
    // one the graph was built with (the graph must be built again).
    virtual bool hasLatencyChanged() const { return false; }
    // What the step runs (its plug-in), the same for the step of the same
    // plug-in in the next graph; null: nothing to carry over.
    virtual const void* getIdentity() const noexcept { return nullptr; }
    // Audio thread, before this step's first block: it replaces `old` (of
    // the same identity) in a new graph and takes over its running state.
    virtual void continueFrom (const GraphProcessor& /*old*/) noexcept {}
};

struct GraphBuildOptions
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    // Real-time graphs read files ahead on this thread; null reads directly.
    ReadAheadThread* readAheadThread = nullptr;
    // When set, only these tracks are heard (with the tracks they feed).
    std::vector<EditItemID> onlyTracks;
    bool includeMasterPlugins = true;
    // The click covers beats up to here (and the content) plus some minutes.
    double clickUntil = 0.0;
    // Live MIDI (monitored inputs) for the instruments of these tracks. The
    // queues must outlive the graph; the graph is their only reader.
    struct LiveInput
    {
        TimedMidiFifo* fifo = nullptr;
        std::vector<EditItemID> targets;
    };
    std::vector<LiveInput> liveInputs;
    // Guide notes for the instruments of these tracks; like the live queues
    // they must outlive the graph, which is their only reader.
    struct GuideNoteInput
    {
        EditItemID track;
        TrackGuideNotes* notes = nullptr;
    };
    std::vector<GuideNoteInput> guideNotes;
    // Blocks each track runs in one go before the tracks it feeds take them
    // (an offline render: fewer hand-overs between threads). Every block is
    // still processed on its own, so the samples are the same with any span.
    // Tracks sharing state (instances of one rack) take their blocks in
    // turn, so a graph with such tracks runs one block per span.
    int blocksPerSpan = 1;
    // Offline, with workers: a span of this many steps of blocksPerSpan
    // blocks each, every track (and the master) taking its steps in order,
    // each step as soon as what it sums has that step done. A thread that
    // loses its processor in one track's step then holds up that track
    // alone while the others go on with their next steps, and the threads
    // wait for the slowest once a span rather than once a step. Fewer steps
    // when the tracks' buffers of so long a span would take too much
    // memory; one (no steps) for tracks sharing state.
    int stepsPerSpan = 1;
    // With steps: a sum of plain tracks has each step's frames mixed in
    // chunks of about this many (whole blocks) by whichever threads come.
    // 8192: at 8 inputs some 120 us of work, against a few atomic operations
    // to take it, and 32 KB of each stereo file, half of what a page fault
    // maps of it, so fewer threads fault in one stretch of a file at once.
    // (Six interleaved rounds each through bench/MixStems, load 1.1 to 1.5,
    // with steps of 16384 frames, 4096 against 2048: 16 x 180 s 0.045-0.050
    // s on the clock rather than 0.052-0.058, processor time 12 % less; 64 x
    // 180 s as fast, 5 % less; 256 x 45 s 1 to 2 % faster and less. 3072 was
    // no better than 2048 at 16 stems, 6144 and 8192 slower there and at 64;
    // 1024 and 512 took more processor time and were no faster. With steps
    // of 32768 frames, 8192 as fast as 4096 with 1 to 3 % less processor
    // time at 64 and 256 stems.)
    static constexpr int kSplitChunkFrames = 8192;
    int splitChunkFrames = kSplitChunkFrames;
    // With steps: while this is raised the threads take no more steps of the
    // span they are in (a render being abandoned; that span is left
    // unfinished and reads as silence), so a long span stops as soon as a
    // step would.
    const std::atomic<bool>* abandon = nullptr;
    // Threads that make the MIDI clips' event lists (the reading of their
    // notes; each clip's list on its own, the same on any thread): -1 takes
    // several for a session with many notes and one otherwise, 0 or 1 one.
    int clipThreads = -1;
    // A plain track (one audio clip, nothing but a fader and meters) is run
    // by whoever sums it, its clip's frames (from the offline block, or in
    // playback from the read-ahead ring or the decoded copy) mixed straight
    // into the sum in one pass when the fader and meter leave their work to
    // that mix (the same samples as through the track's own buffer). False:
    // every track through its buffer.
    bool fusePlainTracks = true;
    // Turns one PLUGIN element into a step of the chain; null skips it.
    std::function<std::unique_ptr<GraphProcessor> (const juce::ValueTree& pluginState, Track* owner)> makeProcessor;
};

class RenderGraph
{
public:
    // Message thread. Problems (a missing file, a loop of routing) are
    // collected in getProblems(); the graph plays without what failed.
    static std::unique_ptr<RenderGraph> build (Edit&, const GraphBuildOptions&);

    ~RenderGraph();

    // Message thread: get file read-ahead ready for playback from this sample.
    void primeAt (SamplePosition);
    // Message thread: clips in the loop [loopStart, loopEnd) keep the frames
    // where each pass of the loop starts them, so going round has no gap.
    void prepareForLoop (SamplePosition loopStart, SamplePosition loopEnd);

    // Audio or render thread. Renders out[.., start, start + n) for the
    // timeline samples from blockStart on (out is cleared first). `jumped`
    // says the timeline does not continue from the previous call, so held
    // notes end. Blocks longer than the prepared size are split. With
    // workers, the tracks run on them and on the calling thread.
    void process (SamplePosition blockStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                  int numSamples, WorkerPool* workers = nullptr) noexcept;

    // Offline, in place of process() over the whole range: a mix of plain
    // tracks whose faders and meters stay as they are (no curve, no meter
    // anyone reads, each clip straight from its mapped file in every block)
    // rendered in stretches of a step's frames across every sum, by whichever
    // thread comes, with no hand-over between spans. Each stretch is its
    // sums in the master's order, each its tracks in order, the first
    // replacing: the same frames, added the same way, as process() makes
    // them, so the same bytes. The master's chain runs over the stretches in
    // their order. The sink lends each span's block and takes it back once
    // done, in order. On a graph that has rendered nothing yet (its chains
    // start at `first`). False, with nothing rendered or changed, for a mix
    // of another kind; true once tried (the sink or the abandon flag may
    // have stopped it early).
    // (Interleaved rounds of bench/MixStems against spans in steps, medians:
    // 64 stems x 180 s 0.066-0.073 s on the clock rather than 0.077-0.086,
    // processor time 0.75-0.83 s rather than 0.91-1.04; 256 x 45 s 0.084
    // rather than 0.087; 128 x 90 s 0.077 rather than 0.087; 16 x 180 s
    // 0.044-0.049 rather than 0.048-0.058. Spans in steps lose it to the
    // turns of the master's chunks, more than half of which found an earlier
    // sum's chunk not added yet and went through their sum's buffer, and to
    // the hand-over at every span's end.)
    struct StretchSink
    {
        virtual ~StretchSink() = default;
        // Span k's block (frames [k * span, ...) of the range), up to kStretchSpansLent
        // spans ahead of the last taken back; null stops the render.
        virtual juce::AudioBuffer<float>* blockFor (int span, int numSamples) noexcept = 0;
        // Span k is complete; false stops the render.
        virtual bool spanDone (int span, int numSamples) noexcept = 0;
        // The first numSamples of span k's block are final, each time more of
        // them, the whole span before spanDone (on whichever thread ran the
        // master's chain over them, one at a time).
        virtual void spanPart (int /*span*/, int /*numSamples*/) noexcept {}
    };
    bool renderInStretches (SamplePosition first, juce::int64 numSamples, StretchSink&, WorkerPool* = nullptr) noexcept;
    static constexpr int kStretchSpansLent = 7; // the most spans lent at once

    // Audio or render thread: adds the click of beats in [blockStart, +n) (bars accented).
    void addClick (SamplePosition blockStart, juce::AudioBuffer<float>& out, int start, int numSamples) noexcept;

    // Audio thread: end held notes (transport stopped).
    void releaseHeldNotes() noexcept { releaseRequested = true; }

    const juce::StringArray& getProblems() const noexcept { return problems; }
    bool hasMissingAudio() const noexcept { return missingAudio; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    // The most process() renders per hand-over between threads: blocksPerSpan blocks.
    int getSpanSize() const noexcept { return blockSize * blocksPerSpan; }
    // The steps a span is run in (GraphBuildOptions::stepsPerSpan).
    int getStepsPerSpan() const noexcept { return spanSteps; }
    int getNumTrackNodes() const noexcept { return numTrackNodes; }
    // Tracks run by whoever sums them (GraphBuildOptions::fusePlainTracks).
    int getNumFusedTracks() const noexcept
    {
        return (int) std::count_if (tracks.begin(), tracks.end(), [] (const auto& t) { return t->fused; });
    }
    // Sums whose steps' frames are shared out among the threads (all their
    // inputs fused, or all sums themselves, in a graph run in steps).
    int getNumSplitSums() const noexcept { return (int) splits.size(); }
    // Whether the master's sum is added chunk by chunk as its split inputs are done (see chunkDoneForMaster).
    bool addsMasterSumInChunks() const noexcept { return masterSumInChunks; }
    // Tracks (or sums) the master sums itself at most, the rest in groups of
    // this many; but up to kMasterChunkInputs sums of plain tracks.
    static constexpr int kSumGroup = 8;
    // Samples from a timeline sample being rendered to it being heard at the
    // output: the slowest path to the master plus the master's own chain.
    // Every path to a mix point is delayed to the slowest one there, so all
    // of them are this late.
    int getLatencySamples() const noexcept { return latencySamples; }
    // Message thread: a step reports another latency than when the graph was built.
    bool hasLatencyChanged() const;
    // Audio thread, before this graph's first block: it replaces `old`,
    // which played until now. The delays that line tracks up (and the steps
    // of the same plug-ins) go on from what the old graph fed them, so a new
    // graph while playing (a plug-in's latency changed) has no gap.
    void continueFrom (const RenderGraph& old) noexcept;
    // Latest end of anything that sounds (seconds).
    double getContentEnd() const noexcept { return contentEnd; }
    // The event lists of the MIDI clips of each track, in the graph's order
    // of tracks and each track's order of clips.
    std::vector<const MidiClipNode*> getMidiClipNodes() const;

private:
    RenderGraph() = default;

    // With steps, a group of the master's sum whose inputs are all fused
    // tracks: each step's frames, once every input's chain has left its
    // gains for them (block by block, in order, on one thread), are mixed in
    // chunks that any thread of the span may take. Each frame of the sum is
    // still the same inputs added in the same order, each block's peaks
    // found by one thread, so the samples are those of one thread. Whoever
    // mixes the last chunk goes on with the step.
    // A group whose inputs are all groups (a sum of sums) is shared out the
    // same way: its inputs have no chain, so no gains or meters wait on the
    // mix, and once their step is done every block of it may be added in.
    // Two of a sum's steps may be mixed at once: when its inputs' chains
    // have left a step's gains for every one of its blocks while the step
    // before was being mixed, that step's chunks are armed then, in the
    // other slot, held back by one until its turn (the step before done),
    // so the threads that would have waited for the step before to end
    // mix it meanwhile. Its peaks and its end still come after the step
    // before's, in the order of the steps. (Six interleaved renders each
    // through bench/MixStems, load 0.7 to 1.4: 64 stems x 180 s 0.090-0.106
    // s on the clock, median 0.093, rather than 0.103-0.119, median 0.114,
    // with 1.08-1.22 s of processor time rather than 1.12-1.23; 16 x 180 s
    // 0.051-0.057 s rather than 0.052-0.068; at load 2.6, 256 x 45 s median
    // 0.142 s rather than 0.159. The same mixes to the byte.)
    struct alignas (64) Split
    {
        int node = 0;
        bool ofSums = false;                 // its inputs are groups' buffers, not fused tracks
        int masterSlot = -1;                 // its place among the master's inputs, when the master sums in chunks
        float* into[2] { nullptr, nullptr }; // the sum's channels, from the start of the span
        // The step whose inputs' chains are done (-1: none), taken while the
        // step before was mixed, and where its chunks end.
        int preparedStep = -1, preparedEnd = 0;
        int early = -1;                   // the step armed before its turn (see above), or -1
        std::atomic<int> olderSlot { 0 }; // the slot the threads try first: its step ends first
        struct alignas (64) Slot
        {
            // The chunks armed << 32 | the chunks taken.
            std::atomic<std::uint64_t> word { 0 };
            std::atomic<int> left { 0 }; // chunks not mixed yet (and one while it waits its turn)
            int step = 0;
            // The step's frames [from, to); chunks cover [from, end), the rest goes the usual way.
            int from = 0, end = 0, to = 0;
            std::vector<float> peaks; // per input, per block of a step, per channel: for meters that left them
        };
        Slot slots[2]; // a step's is slots[step & 1]
    };

    struct TrackNode : InLargePages
    {
        EditItemID id;
        // A sum whose steps' frames are shared out (see Split), or null.
        std::unique_ptr<Split> split;
        std::vector<int> inputs;     // the tracks summed into this one, in order
        std::vector<int> successors; // the tracks waiting for this one
        int numDependencies = 0;     // inputs, and the track run before it for shared state
        int gainsLeftFrom = 0;       // the steps from here on only measure: they may leave gains for the mix
        // Per block of the span: the gains its destination applies as it
        // mixes it in. A fused track's in a graph run in steps hold two
        // steps, block b in place b % gainsBlocks: its sum's steps are mixed
        // at most two at a time, and a step's gains are left only once the
        // step two before it is done.
        std::vector<PluginRenderContext::PendingGains> pendingGains;
        int gainsBlocks = 1;
        PluginRenderContext::PendingGains& gains (int block) noexcept { return pendingGains[(size_t) (block % gainsBlocks)]; }
        const PluginRenderContext::PendingGains& gains (int block) const noexcept
        {
            return pendingGains[(size_t) (block % gainsBlocks)];
        }
        std::atomic<int> waitingFor { 0 };
        // With steps: per step, what it still waits for (its inputs' step and its own step before).
        std::unique_ptr<std::atomic<int>[]> stepWaiting;
        bool feedsMaster = false; // a step of it done counts for the master's step
        std::vector<std::unique_ptr<WaveClipNode>> waveClips;
        juce::AudioBuffer<float> clipBlock; // what its wave clips render before their gain, one at a time
        std::vector<std::unique_ptr<MidiClipNode>> midiClips;
        std::vector<std::unique_ptr<GraphProcessor>> chain;
        static constexpr int nowhere = -2; // a disconnected output: heard by no one
        int destination = -1;              // index into tracks, -1 for the master, or nowhere
        bool audible = true;
        bool sums = false;    // a group of the master's sum: only its inputs, nothing of its own
        bool mixedOn = false; // heard where it goes (so a meter may measure it there)
        bool fused = false;   // a plain track run by whoever sums it (see GraphBuildOptions::fusePlainTracks)
        // While its sum's step is prepared: the block whose gains the rest
        // of the step takes (its chain steady), or -1 (see leaveGainsToSplit).
        int gainsOfStepFrom = -1;
        bool straightThroughStep = false; // its clip mixes straight over the whole step being prepared
        int chainLatency = 0;             // samples its own chain delays it by
        int outLatency = 0;               // samples its output is late, with what feeds it
        // What it lacks against the slowest path into where it goes, added
        // after its chain (its gains then go on in the chain, never left to the mix).
        CompensationDelay compensation;
        juce::AudioBuffer<float> buffer;
        // A fused track's block goes through the start of its buffer (it is
        // mixed on at once), whatever the block's place in the span.
        int bufferOffset (int offset) const noexcept { return fused ? 0 : offset; }
        juce::MidiBuffer midi;
        HeldNotes held;
        TrackGuideNotes* guideNotes = nullptr;
    };

    // Renders up to one span: every track its blocks of it, then the master its blocks.
    void processSpan (SamplePosition spanStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                      int numSamples, WorkerPool*) noexcept;
    // One track's part of the block; then the tracks it was the last to wait for.
    void runTrackAndFollowers (int track) noexcept;
    // With steps: one track's step (the master's for kMasterNode), then
    // the steps that were waiting for it last.
    // `ran`: the step itself is done (the last chunk of a split), only what follows it is left.
    void runStepAndFollowers (int track, int step, bool ran = false) noexcept;
    static constexpr int kMasterNode = -1;
    // The track's blocks in [from, to) of the span.
    void runTrack (TrackNode&, int from, int to) noexcept;
    // The master's sum (unless it is added in chunks) and chain over [from, to) of the span.
    void runMaster (int from, int to) noexcept;
    // With masterSumInChunks: the master's sum of a step, chunk by chunk.
    // Each chunk's state: the inputs done with it (one bit each), how many
    // of them are added to the master (<< kAddedShift), and whether a thread
    // is adding them (kAdding). The inputs are added in their order, as the
    // master sums them, so the sum is the same to the bit; whoever finds the
    // next one done adds it (often the thread that just mixed it, from its
    // cache) and goes on while the next is done too.
    bool masterSumInChunks = false;
    int chunksPerStep = 0;
    using ChunkWord = std::uint64_t;
    std::unique_ptr<std::atomic<ChunkWord>[]> masterChunks; // per step, per chunk
    std::unique_ptr<std::atomic<int>[]> masterChunksLeft;   // per step: chunks not added in full
    // The most sums of plain tracks the master takes as they are (see
    // linkTracks), and so the most inputs it adds chunk by chunk.
    static constexpr int kMasterChunkInputs = 32;
    static constexpr ChunkWord kAddedShift = 32, kAdding = ChunkWord (1) << 40;
    static_assert (std::atomic<ChunkWord>::is_always_lock_free);
    // The input in `slot` is done with the step's chunk: added in turn.
    void chunkDoneForMaster (int step, int chunk, int slot) noexcept;
    // A whole chunk of a split the master sums, made in this thread's cache
    // (the master's first input right in the master's block) and, when its
    // turn in the master's sum has come (every input before it added,
    // nobody adding), added to the master's block from there: never written
    // to the sum's own buffer and read back. Otherwise it goes into that
    // buffer past the cache, for whoever adds the input before it to add in
    // turn. False (nothing done) for a later input's chunk longer than
    // kScratchFrames.
    bool mixChunkForMaster (Split&, Split::Slot&, int chunk) noexcept;
    // With the chunk taken (kAdding) and the inputs before `added` in it:
    // adds the next while they are done, then leaves the chunk to whoever
    // finishes the next; the last input's lets the master's step go.
    void addOnToMaster (int step, int chunk, std::uint32_t added) noexcept;
    // The frames a chunk made in a thread's cache holds at most (on its stack).
    static constexpr int kScratchFrames = GraphBuildOptions::kSplitChunkFrames;
    // The chunks of a split's step that its chunks left part done, once
    // finishSplit has mixed the rest the usual way.
    void restDoneForMaster (const Split&, const Split::Slot&) noexcept;
    // With steps: each node's steps made ready to run.
    void armSteps() noexcept;
    void makeSteps (int steps);
    // A track's clips into its block (written when `blank`, cleared if none
    // sounds), then its chain; `later` as in GraphProcessor::process.
    void renderBlock (TrackNode&, SamplePosition blockStart, juce::AudioBuffer<float>& block, bool blank,
                      PluginRenderContext::PendingGains& later) noexcept;
    // A fused track's chain over its block with no audio in it: the fader
    // and meters only note what they leave to the mix, or that they need
    // the audio (needsAudio).
    const PluginRenderContext::PendingGains& leaveToMix (TrackNode&, int offset, int numSamples) noexcept;
    // A step of a split sum: its inputs' chains, then the chunks. Answers
    // the step this thread finished: this one, or a later one when other
    // threads finished this one and went on meanwhile; -1 if none (another
    // thread goes on then).
    int runSplitStep (TrackNode&, int step, int from, int to) noexcept;
    // The inputs' chains over [from, to) of the span; answers where the
    // blocks that all mix straight from mapped files end.
    int leaveGainsToSplit (TrackNode&, int from, int to) noexcept;
    // Whether the gains a fused track's chain just left (`later`) are those
    // it leaves for the blocks after, while nothing changes it from outside.
    bool leavesSameGainsAgain (const TrackNode&, const PluginRenderContext::PendingGains& later) const noexcept;
    // The inputs' chains over the step after `step` (which ends at `to`),
    // and that step armed early when they left gains for all of it.
    void prepareNextSplitStep (TrackNode&, int step, int to) noexcept;
    // The step's chunks [from, end) for any thread, held back by one until
    // letSplitStepGo: nothing ends it while its thread still prepares.
    void armSplitStep (Split&, int step, int from, int end, int to) noexcept;
    // Lets the step go, then takes chunks; answers as runSplitStep.
    int letSplitStepGo (Split&, int step) noexcept;
    // Takes chunks of the split while there are any: 0 none taken, 1 some,
    // 2 the last of a step, and the step (`finished`) finished.
    int takeChunks (Split&, int& finished) noexcept;
    int takeSlotChunks (Split&, Split::Slot&, int& finished) noexcept;
    // The frames of the span [first, last) a slot's chunk mixes (its part of [from, end)).
    struct Frames
    {
        int first, last;
    };
    Frames chunkFrames (const Split::Slot&, int chunk) const noexcept;
    // The chunk's frames into to[ch] + (frame of the span - toFrom).
    void mixChunk (Split&, Split::Slot&, int chunk, float* const* to, int toFrom) noexcept;
    // The meters' peaks of the chunks, then what the chunks left of the step.
    void finishSplit (Split&, Split::Slot&) noexcept;
    // A thread of the span with nothing else to do: the chunks of every
    // split; answers whether it took any.
    bool helpSplits() noexcept;
    // The master's step left ready (BlockJob::masterReady), if any; answers whether there was one.
    bool runReadyMaster() noexcept;
    int splitChunkFrames() const noexcept;
    // Whether a chunk [first, last) of a plain track of a shared-out sum can
    // be mixed with one stage for all its blocks (mixStraightSharedBlocks).
    bool mixesInOnePass (const TrackNode&, int first, int last) const noexcept;
    std::vector<Split*> splits;
    // A fused track's block, run and mixed into `into` (see mixIn).
    void runFused (TrackNode&, float* const* into, int offset, int numSamples, bool replace) noexcept;
    bool isPlain (const TrackNode&) const noexcept;
    // Each track's buffer and gains, once it is known which are fused and which have their buffers from makeSteps.
    void makeBuffers();
    // Adds (or with `replace`, writes) the source's block into `into`, with
    // its pending gains, and measures it for a meter that left that to here.
    void mixIn (const TrackNode& source, float* const* into, int offset, int numSamples, bool replace) const noexcept;
    // Sums the inputs into channels[.., offset, + n) (clears them when there are none).
    void sumInputs (const std::vector<int>& inputs, float* const* channels, int offset, int n) noexcept;
    void linkTracks();
    // Each track's latency and the delay that lines it up where it goes.
    void compensateLatency();
    // The Edit's tracks by id (message thread, when built), for continueFrom.
    std::vector<std::pair<EditItemID, int>> tracksById;
    // Asks the processor's cache for what running track k touches first.
    void prefetchTrack (int k) const noexcept;
    void makeLookahead();

    // The tracks of one block, taken by the threads that run it. Each thread
    // has a share of the tracks that wait for none (the same share from block
    // to block while the number of threads stays, so its caches keep those
    // tracks), and takes from the other shares once its own is done.
    struct BlockJob final : public WorkerPool::Job
    {
        RenderGraph* graph = nullptr;
        static constexpr int maxShares = 64;
        struct alignas (64) Share
        {
            std::atomic<int> next { 0 };
            int end = 0;
        };
        Share shares[maxShares];
        int numShares = 1;
        std::atomic<bool> masterTaken { false }; // with steps, a master that waits for no track: started once
        std::atomic<bool> spanDone { false };    // with steps, the master's last step is done
        std::atomic<int> masterReady { -1 };     // with splits, a master step ready for whichever thread takes it
        // With splits, a thread whose shares are done helps with their
        // chunks until the span is done, or until it has found none for this
        // long: a chunk is some 30 us, and a thread that waits much longer
        // mostly waits for one that lost its processor, spinning for nothing.
        // (Eight to twelve interleaved renders each, load 2 to 4, against 200
        // us: 3 % less processor time at 256 stems x 45 s, 2 % at 16 and 64
        // x 180 s, as fast or faster on the clock; 50 us took 17 % longer at
        // 16 stems, whose two sums leave threads waiting between steps.)
        static constexpr std::int64_t idleNanoseconds = 100000;
        void prepare (int numThreads) noexcept override;
        void work (int thread, int numThreads) noexcept override;
        void runShare (Share&, bool own) noexcept;
    };
    BlockJob job;

    // A render in stretches (see renderInStretches): the calling thread
    // (thread 0) lends the spans' blocks and hands them back in order, and
    // mixes stretches meanwhile; the others mix stretches of the spans whose
    // blocks are lent.
    struct StretchJob final : public WorkerPool::Job
    {
        RenderGraph* graph = nullptr;
        StretchSink* sink = nullptr;
        SamplePosition first = 0;
        juce::int64 total = 0;
        int spanFrames = 0, stretchFrames = 0, stretchesPerSpan = 0, stretches = 0, spans = 0;
        // Span k's block is lent[k % (kStretchSpansLent + 1)], published to the other
        // threads by `takeable` (a stretch of it is taken only after that).
        struct alignas (64) Lent
        {
            float* channels[2] { nullptr, nullptr };
        };
        Lent lent[kStretchSpansLent + 1];
        std::atomic<int> next { 0 };       // the next stretch to take
        std::atomic<int> takeable { 0 };   // stretches of the spans lent so far
        std::atomic<int> chainFront { 0 }; // stretches the master's chain has run over
        std::atomic<bool> chainTaken { false };
        std::atomic<bool> stop { false };
        std::vector<std::atomic<std::uint8_t>> mixed; // per stretch: its parts mixed
        int lentSpans = 0, doneSpans = 0;             // the calling thread's
        // The stretches from wholeStretches on are taken in kParts parts;
        // a task is what is taken (a whole stretch, or a part of one).
        static constexpr int kParts = 4;
        int wholeStretches = 0;
        int numTasks() const noexcept { return wholeStretches + (stretches - wholeStretches) * kParts; }
        int stretchOf (int task) const noexcept;
        int partsOf (int stretch) const noexcept { return stretch < wholeStretches ? 1 : kParts; }
        juce::int64 spanLength (int span) const noexcept;
        bool lend() noexcept;
        bool takeAndMix() noexcept;
        void runChain() noexcept;
        void work (int thread, int numThreads) noexcept override;
    };
    StretchJob stretchJob;
    bool mixesInStretches (SamplePosition first, juce::int64 numSamples) noexcept;
    // part -1: the whole stretch.
    void mixStretch (const StretchJob&, int stretch, int part, float* const* block) noexcept;
    // The most frames a stretch (a step) may have: a sum's on the thread's stack.
    static constexpr int kMostStretchFrames = 32768;
    std::vector<int> startTracks;  // the tracks that wait for none, in order
    std::vector<int> shareUnits;   // where in startTracks each run of tracks of one sum group starts, then the end
    std::vector<int> masterInputs; // the tracks the master sums, in order
    // What every track needs of the block being rendered.
    SamplePosition currentStart = 0;
    int currentLength = 0; // of the span
    bool currentPlaying = false, currentRelease = false;

    // The steps of build(), after the routing is known.
    std::unique_ptr<TrackNode> makeTrackNode (Edit&, Track&, bool audible, bool playsClips, const GraphBuildOptions&);
    void addClips (TrackNode&, Edit&, ClipTrack&, const GraphBuildOptions&);
    void addProcessor (std::vector<std::unique_ptr<GraphProcessor>>& chain, const juce::ValueTree& pluginState, Track* owner,
                       const GraphBuildOptions&);
    void routeLiveInputs (const std::vector<GraphBuildOptions::LiveInput>&);
    void attachGuideNotes (const std::vector<GraphBuildOptions::GuideNoteInput>&);
    void addMasterChain (Edit&, const GraphBuildOptions&);
    void makeClickBeats (const TempoSequence&, double clickUntil);

    // Memory for the buffers that hold a whole span in a graph run in steps
    // (a render's), in large pages where the system has them; before the
    // tracks, which refer to it.
    struct SpanArena
    {
        struct Mapping
        {
            float* base = nullptr;
            size_t bytes = 0;
            ~Mapping();
        };
        std::unique_ptr<Mapping> memory;
        size_t floats = 0;
        static SpanArena make (size_t floats);
        // Buffer `index` of `count` floats, or null past the end (or with no memory).
        float* take (size_t index, size_t count) const noexcept;
        size_t size() const noexcept { return floats; }
    };
    SpanArena spanArena;
    // Offline, the tracks' blocks (a fused track's buffer, a track's clip
    // block) refer into one allocation, touched only where a block is
    // rendered through: a mix in stretches never touches them, and each
    // block of its own took two fresh pages (5 us each here) on the way to
    // the first frame. A real-time graph's blocks are its own, touched
    // before the device calls.
    std::unique_ptr<float[]> offlineBlocks;
    size_t offlineBlocksLeft = 0;
    void makeBlock (juce::AudioBuffer<float>&);
    std::vector<std::unique_ptr<TrackNode>> tracks; // sources before destinations, then the sums
    // Per track, side by side (so looking ahead through them is cheap): the
    // node, its block's channels, and where its playing clip reads next.
    struct Lookahead
    {
        static constexpr int maxSteps = 3;
        const TrackNode* node = nullptr;
        const void* steps[maxSteps] {}; // the first steps' state (getStateToFetch)
        const void* guideNotes = nullptr;
        const void* clip = nullptr; // its first wave clip, and that clip's reader
        const ReadAheadReader* reader = nullptr;
        float* out[2] { nullptr, nullptr };
        ReadAheadReader::NextFrames next;
    };
    std::vector<Lookahead> lookahead;
    int numTrackNodes = 0; // the Edit's tracks among them
    struct Beat
    {
        SamplePosition sample;
        bool barStart;
    };
    std::vector<Beat> beats; // click positions, made from the tempo sequence
    int clickSamplesLeft = 0;
    double clickPhase = 0.0;
    float clickFreq = 1000.0f;
    std::vector<std::unique_ptr<GraphProcessor>> masterChain;
    struct LiveRoute
    {
        TimedMidiFifo* fifo;
        std::vector<int> nodes;
    };
    std::vector<LiveRoute> liveRoutes;
    juce::AudioBuffer<float> masterBuffer;
    float* masterInto[2] { nullptr, nullptr }; // where the master's span goes: masterBuffer, or offline the caller's block
    juce::MidiBuffer masterMidi;
    double sampleRate = 44100.0;
    int blockSize = 512;
    int blocksPerSpan = 1;
    int spanSteps = 1;
    int stepBlocks = 1;                                           // blocks of a step
    int chunkFramesWanted = GraphBuildOptions::kSplitChunkFrames; // GraphBuildOptions::splitChunkFrames
    int masterDependencies = 0;                                   // tracks the master's step waits for
    std::unique_ptr<std::atomic<int>[]> masterStepWaiting;
    const std::atomic<bool>* abandon = nullptr;
    double contentEnd = 0.0;
    int latencySamples = 0;
    // Event lists made ahead by several threads, taken by addClips.
    std::unordered_map<const MidiClip*, std::unique_ptr<MidiClipNode>> madeAhead;
    void makeMidiClipsAhead (const std::vector<const MidiClip*>&, const TempoSequence&, int threads);
    // Offline, the audio clips' files opened ahead by several threads (each
    // node, or why there is none), taken by addClips.
    struct OpenedAhead
    {
        std::unique_ptr<WaveClipNode> node;
        juce::String error;
    };
    std::unordered_map<const WaveAudioClip*, OpenedAhead> openedAhead;
    void openWaveClipsAhead (const std::vector<const WaveAudioClip*>&, Edit&, int threads);
    bool fusePlain = false;
    bool readsDirectly = false;    // no read-ahead thread: offline (see linkTracks)
    bool tracksShareState = false; // instances of one rack: one block a span, no steps
    bool releaseRequested = false;
    bool missingAudio = false;
    juce::StringArray problems;
};

} // namespace daw
