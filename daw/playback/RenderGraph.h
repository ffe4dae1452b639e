#pragma once
// The render graph: an immutable picture of the Edit for the audio thread,
// built on the message thread whenever the Edit changes and handed over
// through GraphHandoff. Offline rendering runs the very same graph.
//
// The graph runs on whole timeline samples (SampleTime.h): clip edges, MIDI
// events and click beats become sample positions when it is built, and each
// block says which sample it starts at.
//
// Per block: every track, sources before the tracks they feed, renders its
// clips, runs its plug-in chain (instruments, effects, volume and pan, level
// meter) with automation applied at the block's time, and adds the result to
// its destination (another track, a folder, or the master). The master runs
// the master plug-ins and the master volume and goes to the device.
#include "daw/model/EditItemID.h"
#include "daw/playback/MidiClipNode.h"
#include "daw/playback/SampleTime.h"
#include "daw/playback/WaveClipNode.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace daw
{

class ClipTrack;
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
    virtual void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, SamplePosition blockStart,
                          bool playing) noexcept = 0;
};

struct GraphBuildOptions
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    // Real-time graphs read files ahead on this thread; null reads directly.
    juce::TimeSliceThread* readAheadThread = nullptr;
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
    // notes end. Blocks longer than the prepared size are split.
    void process (SamplePosition blockStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                  int numSamples) noexcept;

    // Audio or render thread: adds the click of beats in [blockStart, +n) (bars accented).
    void addClick (SamplePosition blockStart, juce::AudioBuffer<float>& out, int start, int numSamples) noexcept;

    // Audio thread: end held notes (transport stopped).
    void releaseHeldNotes() noexcept { releaseRequested = true; }

    const juce::StringArray& getProblems() const noexcept { return problems; }
    bool hasMissingAudio() const noexcept { return missingAudio; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumTrackNodes() const noexcept { return (int) tracks.size(); }
    // Latest end of anything that sounds (seconds).
    double getContentEnd() const noexcept { return contentEnd; }

private:
    RenderGraph() = default;

    struct TrackNode
    {
        EditItemID id;
        std::vector<std::unique_ptr<WaveClipNode>> waveClips;
        std::vector<std::unique_ptr<MidiClipNode>> midiClips;
        std::vector<std::unique_ptr<GraphProcessor>> chain;
        static constexpr int nowhere = -2; // a disconnected output: heard by no one
        int destination = -1;              // index into tracks, -1 for the master, or nowhere
        bool audible = true;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        HeldNotes held;
        TrackGuideNotes* guideNotes = nullptr;
    };

    void processBlock (SamplePosition blockStart, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                       int numSamples) noexcept;

    // The steps of build(), after the routing is known.
    std::unique_ptr<TrackNode> makeTrackNode (Edit&, Track&, bool audible, bool playsClips, const GraphBuildOptions&);
    void addClips (TrackNode&, Edit&, ClipTrack&, const GraphBuildOptions&);
    void addProcessor (std::vector<std::unique_ptr<GraphProcessor>>& chain, const juce::ValueTree& pluginState, Track* owner,
                       const GraphBuildOptions&);
    void routeLiveInputs (const std::vector<GraphBuildOptions::LiveInput>&);
    void attachGuideNotes (const std::vector<GraphBuildOptions::GuideNoteInput>&);
    void addMasterChain (Edit&, const GraphBuildOptions&);
    void makeClickBeats (const TempoSequence&, double clickUntil);

    std::vector<std::unique_ptr<TrackNode>> tracks; // sources before destinations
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
    juce::MidiBuffer masterMidi;
    double sampleRate = 44100.0;
    int blockSize = 512;
    double contentEnd = 0.0;
    bool releaseRequested = false;
    bool missingAudio = false;
    juce::StringArray problems;
};

} // namespace daw
