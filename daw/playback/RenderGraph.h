#pragma once
// The render graph: an immutable picture of the Edit for the audio thread,
// built on the message thread whenever the Edit changes and handed over
// through GraphHandoff. Offline rendering runs the very same graph, on its
// one schedule or in an order of a plan's (daw/render/RenderPlan.h, through
// the interface below); see README.md, "The schedule and the plan".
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
// those sums, unless they are up to kMostPlainGroups sums of plain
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
    // Message thread, after prepare: the latency the step's plug-in
    // reported then, in whole samples at the graph's rate, as it reported
    // it: from outside, so it may be negative, no number, or far more than
    // any delay can hold. The graph decides what of it is compensated.
    virtual double getReportedLatency() const { return 0.0; }
    // Message thread, before the graph is handed over: the samples the graph
    // lines the step up with (its reported latency, or 0 where that is not
    // compensated). Bypassed, the step keeps that delay.
    virtual void setCompensatedLatency (int /*samples*/) {}
    // The samples set by setCompensatedLatency.
    virtual int getLatencySamples() const noexcept { return 0; }
    // Message thread: whether the step now reports another latency than the
    // one the graph was built with (the graph must be built again).
    virtual bool hasLatencyChanged() const { return false; }
    // Message thread: the name a person knows the step by (its plug-in's).
    virtual juce::String getName() const { return {}; }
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
    // Message thread. Problems (a missing file, a loop of routing, a
    // plug-in's latency past the bound) are collected in getProblems(); the
    // graph plays without what failed.
    static std::unique_ptr<RenderGraph> build (Edit&, const GraphBuildOptions&);

    ~RenderGraph();

    // Message thread: get file read-ahead ready for playback from this sample.
    void primeAt (SamplePosition);
    // An offline graph, on the thread that rendered it, once it renders no
    // more: its clips' files go there and then (see
    // ReadAheadReader::closeFile), so the graph's own end, on the message
    // thread with the model, has little left to give back. A graph that
    // plays in real time keeps them.
    void closeClipFiles() noexcept;
    // Message thread: clips in the loop [loopStart, loopEnd) keep the frames
    // where each pass of the loop starts them, so going round has no gap.
    void prepareForLoop (SamplePosition loopStart, SamplePosition loopEnd);

    // Audio or render thread. Renders out[.., start, start + n) for the
    // timeline samples from blockStart on (out is cleared first). `jumped`
    // says the timeline does not continue from the previous call, so held
    // notes end. A call longer than a span is rendered span by span. With
    // workers, the tracks run on them and on the calling thread.
    void process (SamplePosition blockStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                  int numSamples, WorkerPool* workers = nullptr) noexcept;

    // Audio or render thread: adds the click of beats in [blockStart, +n) (bars accented).
    void addClick (SamplePosition blockStart, juce::AudioBuffer<float>& out, int start, int numSamples) noexcept;

    // Audio thread: end held notes (transport stopped).
    void releaseHeldNotes() noexcept { releaseRequested = true; }

    const juce::StringArray& getProblems() const noexcept { return problems; }
    // Those of the problems that are a plug-in's own (a latency it reports
    // that is not compensated), which the person is told of.
    const juce::StringArray& getPluginProblems() const noexcept { return pluginProblems; }
    bool hasMissingAudio() const noexcept { return missingAudio; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    // The most process() renders per hand-over between threads: blocksPerSpan blocks.
    int getSpanSize() const noexcept { return blockSize * blocksPerSpan; }
    int getNumTrackNodes() const noexcept { return numTrackNodes; }
    // Tracks run by whoever sums them (GraphBuildOptions::fusePlainTracks).
    int getNumFusedTracks() const noexcept
    {
        return (int) std::count_if (tracks.begin(), tracks.end(), [] (const auto& t) { return t->fused; });
    }
    // Tracks (or sums) the master sums itself at most, the rest in groups of
    // this many; but up to kMostPlainGroups sums of plain tracks.
    static constexpr int kSumGroup = 8;
    // The most sums of plain tracks the master takes as they are (see linkTracks).
    static constexpr int kMostPlainGroups = 32;
    // Samples from a timeline sample being rendered to it being heard at the
    // output: the slowest path to the master plus the master's own chain.
    // Every path to a mix point is delayed to the slowest one there, so all
    // of them are this late.
    int getLatencySamples() const noexcept { return latencySamples; }
    // The most latency compensated on any path to the output, the master's
    // chain included. No real plug-in comes near it (the longest look-aheads
    // are around a second), and a track lined up with it holds a few
    // megabytes. What a plug-in reports is outside input: a latency that is
    // negative, no number, or that would take its path past this is not
    // compensated (the step counts as no latency, so the sum is bounded and
    // never overflows), and getProblems() names the plug-in and what it
    // reports.
    static constexpr double kMostCompensatedLatencySeconds = 4.0;
    // kMostCompensatedLatencySeconds in samples at a rate.
    static int mostCompensatedLatency (double sampleRate) noexcept;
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

    // ---- What an offline plan (daw/render/RenderPlan.h) sees ----
    // A plan runs the same nodes in an order of its own, through these
    // alone: a read-only view of each node, and the operations the graph's
    // own schedule is made of (a track's blocks, a fused track's chain and
    // mix, the master's sum and chain). Nodes 0 .. getNumNodes() - 1: the
    // Edit's tracks, sources before the tracks they feed, then the groups
    // of the master's sum.
    class NodeView;
    class TrackShares;
    int getNumNodes() const noexcept { return (int) tracks.size(); }
    NodeView getNode (int k) const noexcept;
    // The nodes the master sums, in order.
    const std::vector<int>& getMasterInputs() const noexcept { return masterInputs; }
    // Whether the graph reads its files itself and takes nothing that follows
    // a device's blocks (live MIDI, guide notes): an offline graph.
    bool isOffline() const noexcept { return offline; }
    // Whether some tracks' chains share state (instances of one rack): their
    // blocks go in turn, one block a span.
    bool tracksShareState() const noexcept { return sharedState; }
    // Offline, before the first block: spans of `blocks` blocks from now on
    // (the tracks that hold a span, and the master, in one new mapping), a
    // fused track keeping the gains of its last `fusedGainsBlocks` blocks
    // (block b's in place b % that) rather than a span's.
    void holdSpansOf (int blocks, int fusedGainsBlocks);
    // The start of a span as process() makes it (the block's time and
    // state, the tracks' MIDI), the master's sum going to `into` (two
    // channels from the span's first frame) or, null, to the graph's own
    // buffer; endSpan then puts that buffer into out[.., start, + length)
    // (unless `intoOut`: the span went into out's first two channels) and
    // clears out's other channels.
    void beginSpan (SamplePosition spanStart, int length, bool playing, bool jumped, float* const* into) noexcept;
    void endSpan (juce::AudioBuffer<float>& out, int start, int length, bool intoOut) noexcept;
    // Where the master's span goes (see beginSpan).
    float* const* getMasterInto() const noexcept { return masterInto; }
    // Channel ch of node k's span buffer, where a plan mixes a sum's frames
    // (a node that is not fused).
    float* getSpanChannel (int k, int ch) noexcept { return tracks[(size_t) k]->buffer.getWritePointer (ch); }
    // Node k's blocks in [from, to) of the span, as the graph's schedule runs
    // them (its inputs summed first).
    void runNode (int k, int from, int to) noexcept { runTrack (*tracks[(size_t) k], from, to); }
    // The master's blocks in [from, to) of the span: its inputs summed (with
    // `sum`), then its chain.
    void runMaster (int from, int to, bool sum) noexcept;
    // The master's chain over n frames at `channels`, timeline sample `at` on.
    void runMasterChain (float* const* channels, int n, SamplePosition at) noexcept;
    // Fused node k's chain over its block at `offset` of the span with no
    // audio in it: what its fader and meters leave to the mix (the gains of
    // that block), or that they need the audio (needsAudio).
    const PluginRenderContext::PendingGains& leaveToMix (int k, int offset, int n) noexcept
    {
        return leaveToMix (*tracks[(size_t) k], offset, n);
    }
    // Fused node k's gains of block `from` taken for block `to` too (its
    // chain leaves the same again).
    void repeatGains (int k, int from, int to) noexcept
    {
        auto& t = *tracks[(size_t) k];
        t.gains (to) = t.gains (from);
    }
    // Adds (with `replace`, writes) node k's block at `offset` of the span
    // into `into`, with its gains, measuring it for a meter that left that
    // to here.
    void mixIn (int k, float* const* into, int offset, int n, bool replace) const noexcept
    {
        mixIn (*tracks[(size_t) k], into, offset, n, replace);
    }
    // Asks the processor's cache for what running node k touches first.
    void prefetchTrack (int k) const noexcept;

private:
    RenderGraph() = default;

    struct TrackNode : InLargePages
    {
        EditItemID id;
        std::vector<int> inputs;     // the tracks summed into this one, in order
        std::vector<int> successors; // the tracks waiting for this one
        int numDependencies = 0;     // inputs, and the track run before it for shared state
        int gainsLeftFrom = 0;       // the steps from here on only measure: they may leave gains for the mix
        // Per block of the span: the gains its destination applies as it
        // mixes it in; a fused track's, with a plan, of its last blocks
        // only (block b in place b % gainsBlocks, see holdSpansOf).
        std::vector<PluginRenderContext::PendingGains> pendingGains;
        int gainsBlocks = 1;
        PluginRenderContext::PendingGains& gains (int block) noexcept { return pendingGains[(size_t) (block % gainsBlocks)]; }
        const PluginRenderContext::PendingGains& gains (int block) const noexcept
        {
            return pendingGains[(size_t) (block % gainsBlocks)];
        }
        std::atomic<int> waitingFor { 0 };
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
        int chainLatency = 0; // samples its own chain delays it by
        int outLatency = 0;   // samples its output is late, with what feeds it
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
    // One track's blocks of the span; then the tracks it was the last to wait for.
    void runTrackAndFollowers (int track) noexcept;
    // The track's blocks in [from, to) of the span.
    void runTrack (TrackNode&, int from, int to) noexcept;
    // A track's clips into its block (written when `blank`, cleared if none
    // sounds), then its chain; `later` as in GraphProcessor::process.
    void renderBlock (TrackNode&, SamplePosition blockStart, juce::AudioBuffer<float>& block, bool blank,
                      PluginRenderContext::PendingGains& later) noexcept;
    // A fused track's chain over its block with no audio in it: the fader
    // and meters only note what they leave to the mix, or that they need
    // the audio (needsAudio).
    const PluginRenderContext::PendingGains& leaveToMix (TrackNode&, int offset, int numSamples) noexcept;
    // A fused track's block, run and mixed into `into` (see mixIn).
    void runFused (TrackNode&, float* const* into, int offset, int numSamples, bool replace) noexcept;
    bool isPlain (const TrackNode&) const noexcept;
    // Each track's buffer and gains, and the master's buffer, for spans of
    // blocksPerSpan blocks (see holdSpansOf).
    void makeBuffers (int fusedGainsBlocks);
    // Adds (or with `replace`, writes) the source's block into `into`, with
    // its pending gains, and measures it for a meter that left that to here.
    void mixIn (const TrackNode& source, float* const* into, int offset, int numSamples, bool replace) const noexcept;
    // Sums the inputs into channels[.., offset, + n) (clears them when there are none).
    void sumInputs (const std::vector<int>& inputs, float* const* channels, int offset, int n) noexcept;
    void linkTracks();
    // Each track's latency and the delay that lines it up where it goes;
    // trackOf[k] is the Edit's track of tracks[k].
    void compensateLatency (const std::vector<Track*>& trackOf);
    // What of a chain's steps' reported latencies is compensated, in order,
    // within what is left of the bound after `before` samples; answers the
    // chain's sum. A step it leaves out is told in problems.
    int compensateChain (std::vector<std::unique_ptr<GraphProcessor>>& chain, int before, const juce::String& where);
    // The Edit's tracks by id (message thread, when built), for continueFrom.
    std::vector<std::pair<EditItemID, int>> tracksById;
    void makeLookahead();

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

    // Memory for the buffers that hold a whole span in an offline graph, in
    // large pages where the system has them; before the tracks, which refer
    // to it.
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
    // rendered through (a render across the mix touches none): a block of
    // its own each faulted in fresh pages on the way to the first frame. A
    // real-time graph's blocks are its own, touched before the device calls.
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

    // The tracks of one block, taken by the threads that run it (see TrackShares).
    struct BlockJob final : public WorkerPool::Job
    {
        RenderGraph* graph = nullptr;
        std::unique_ptr<TrackShares> shares;
        void prepare (int numThreads) noexcept override;
        void work (int thread, int numThreads) noexcept override;
    };
    BlockJob job;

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
    float* masterInto[2] { nullptr, nullptr }; // where the master's span goes: masterBuffer, or a plan's block
    juce::MidiBuffer masterMidi;
    double sampleRate = 44100.0;
    int blockSize = 512;
    int blocksPerSpan = 1;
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
    bool readsDirectly = false; // no read-ahead thread: offline (see linkTracks)
    bool offline = false;       // see isOffline
    bool sharedState = false;   // instances of one rack: one block a span
    bool releaseRequested = false;
    bool missingAudio = false;
    juce::StringArray problems, pluginProblems;
};

// A node as a plan reads it (see RenderGraph::getNode).
class RenderGraph::NodeView
{
public:
    // The nodes summed into this one, in order, and those that wait for it.
    const std::vector<int>& inputs() const noexcept { return node.inputs; }
    const std::vector<int>& successors() const noexcept { return node.successors; }
    // Inputs, and the node run before it for shared state.
    int numDependencies() const noexcept { return node.numDependencies; }
    // A group of the master's sum: its inputs, nothing of its own.
    bool isSum() const noexcept { return node.sums; }
    // A plain track, run by whoever sums it (see GraphBuildOptions::fusePlainTracks).
    bool isFused() const noexcept { return node.fused; }
    const std::vector<std::unique_ptr<WaveClipNode>>& waveClips() const noexcept { return node.waveClips; }
    const std::vector<std::unique_ptr<GraphProcessor>>& chain() const noexcept { return node.chain; }
    bool hasGuideNotes() const noexcept { return node.guideNotes != nullptr; }
    // What its chain left for block b of the span (see TrackNode::gains).
    const PluginRenderContext::PendingGains& gains (int block) const noexcept { return node.gains (block); }

private:
    friend class RenderGraph;
    explicit NodeView (const TrackNode& n) noexcept : node (n) {}
    const TrackNode& node;
};

inline RenderGraph::NodeView RenderGraph::getNode (int k) const noexcept
{
    return NodeView (*tracks[(size_t) k]);
}

// The tracks that wait for none, shared out among the threads of one job
// (the graph's own, or a plan's). Each thread has a share of them (the
// same share from job to job while the number of threads stays, so its
// caches keep those tracks), and takes from the other shares once its own
// is done. Tracks summed by the same group are in one share, so the thread
// that ran them sums them from its own cache.
class RenderGraph::TrackShares
{
public:
    explicit TrackShares (const RenderGraph& g) noexcept : graph (g) {}
    // Before the threads enter: whole units of the tracks, as many to each share.
    void prepare (int numThreads) noexcept;
    int getNumShares() const noexcept { return numShares; }
    // The tracks that wait for none.
    int getNumTracks() const noexcept { return (int) graph.startTracks.size(); }
    // run (track) for the tracks this thread takes: its own share first,
    // then whatever the others have not taken yet.
    template <typename Run>
    void runAll (int thread, Run&& run) noexcept
    {
        const int own = thread % numShares;
        for (int k = 0; k < numShares; ++k)
            runShare (shares[(own + k) % numShares], k == 0, run);
    }

private:
    static constexpr int maxShares = 64;
    struct alignas (64) Share
    {
        std::atomic<int> next { 0 };
        int end = 0;
    };
    template <typename Run>
    void runShare (Share& share, bool own, Run& run) noexcept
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
                    graph.prefetchTrack (graph.startTracks[(size_t) a]);
            first = false;
            run (graph.startTracks[(size_t) i]);
        }
    }
    const RenderGraph& graph;
    Share shares[maxShares];
    int numShares = 1;
};

} // namespace daw
