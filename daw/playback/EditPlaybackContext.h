#pragma once
// Plays an Edit on the audio device: owns the render graph hand-off, the
// read-ahead thread, and the state the audio thread shares with the
// transport (playing, position, loop, click, count-in), all as atomics.
// The audio thread keeps the position in whole samples at the device rate,
// so it never drifts and a loop goes round on its exact sample.
#include "daw/devices/DeviceManager.h"
#include "daw/model/TimeTypes.h"
#include "daw/rt/AudioThreadSlot.h"
#include "daw/rt/GraphHandoff.h"
#include "daw/rt/WorkerPool.h"
#include "daw/playback/AudioTakeRecorder.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/RenderGraph.h"
#include "daw/plugins/LevelMeasurer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace daw
{

class Edit;
class TransportControl;

// What one recording left on one track: a MIDI clip, or an audio take's file
// and the wave clip made from it.
struct RecordedTake
{
    EditItemID track, clip;
    bool isAudio = false;
    juce::File file;
    juce::int64 droppedFrames = 0;
    // Why the take left no clip (empty when it did).
    juce::String problem;
    // Audio: the timeline sample (at the take's rate) the first frame was
    // recorded at, and the device latency the clip was moved back by.
    SamplePosition firstSample = -1;
    double latencySeconds = 0.0;
};

class EditPlaybackContext final : public AudioCallbackClient,
                                  private juce::ChangeListener,
                                  private juce::AsyncUpdater,
                                  private juce::Timer
{
public:
    // Message thread. Joins the engine's device manager when there is one.
    explicit EditPlaybackContext (TransportControl&);
    ~EditPlaybackContext() override;

    Edit& edit;
    TransportControl& transport;

    // Any thread: the timeline position being heard. The graph renders
    // ahead of it by its latency (getGraphLatencySamples); starting or
    // jumping, the position holds where it starts until that sound arrives,
    // and going round a loop it runs on to the loop end first.
    TimePosition getPosition() const noexcept
    {
        return TimePosition::fromSeconds (sampleToSeconds (heard.load (std::memory_order_acquire), deviceRate.load()));
    }
    // Samples by which what is heard lags what the graph renders (the
    // slowest path's plug-in latency), as of the graph built last.
    int getGraphLatencySamples() const noexcept { return graphLatency.load (std::memory_order_acquire); }
    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }
    bool isCountingIn() const noexcept { return countInSamplesLeft.load (std::memory_order_acquire) > 0; }

    // The Edit's view of an input device (null for a device it does not know).
    // The wave inputs follow the device manager's list: its change message
    // after a rescan (any audio device change) gives its new devices their
    // instances here, and the instances of devices gone from it go; until
    // that message comes, a device that left the list keeps its instance.
    InputDeviceInstance* getInputFor (InputDevice*) const;
    std::vector<InputDeviceInstance*> getAllInputs() const;
    // Any thread: the Edit time sounding now, between blocks (for stamping live input).
    double estimatePositionNow() const noexcept;

    // Any thread: the transport records and the count-in is over.
    bool isRecordingNow() const noexcept { return recordingActive.load (std::memory_order_acquire) && ! isCountingIn(); }

    // Message thread: the takes the last recording left (audio and MIDI), in
    // input order (an armed wave input while the transport has no recording
    // folder leaves an entry with its problem and no file); and the audio
    // takes of the recording running now.
    const std::vector<RecordedTake>& getLastTakes() const noexcept { return lastTakes; }
    std::vector<const AudioTakeRecorder*> getActiveAudioTakes (EditItemID track = {}) const;

    // The level of the master output (after the master plug-ins), for meters.
    LevelMeasurer& getMasterLevels() noexcept { return masterLevels; }

    // Message thread: build a new graph from the Edit now and hand it over.
    void rebuildGraph();
    // The problems of the graph last built (a missing file, a routing loop,
    // a plug-in's latency not compensated); each is logged when it first
    // appears.
    const juce::StringArray& getGraphProblems() const noexcept { return lastProblems; }
    // Those of them that are a plug-in's own (told to the user interface as they appear).
    const juce::StringArray& getGraphPluginProblems() const noexcept { return lastPluginProblems; }
    int getNumGraphBuilds() const noexcept { return graphBuilds; }

    // Sample rate and block size the graph is built for.
    double getSampleRate() const noexcept { return deviceRate.load(); }
    int getBlockSize() const noexcept { return deviceBlock.load(); }

    // Audio thread entry (also used by tests that drive blocks by hand).
    void audioDeviceAboutToStart (double sampleRate, int blockSize, int numIns, int numOuts) override;
    void audioDeviceStopped() override;
    void renderAudio (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                      int numSamples) noexcept override;

    // The threads helping the audio thread with the tracks (the engine's setting when the context was made).
    int getNumWorkers() const noexcept { return workers->getNumWorkers(); }

    // Blocks rendered (for diagnostics and tests).
    juce::int64 getNumBlocksRendered() const noexcept { return blocksRendered.load(); }

private:
    friend class TransportControl;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // Message thread: one instance per wave input the device manager lists now.
    void syncWaveInputs();
    // Opens an audio take for every armed wave input target in the folder;
    // refused (nothing started, no file left) when one can't be written.
    juce::Result startRecording (const juce::File& folder);
    // Ends a recording: captured MIDI and the audio takes become clips on the
    // armed tracks unless discarded (a discarded take's file is deleted).
    void finishRecording (bool discard);
    void finishAudioTakes (bool discard);
    void handleAsyncUpdate() override;
    // A plug-in whose latency changed (while playing, too) gets a new graph.
    void timerCallback() override;
    // Message thread: the playhead (graph and heard) at this sample.
    void setPositionSample (SamplePosition);
    void updateOutputChannels();
    // A digest of what the graph is built from; changes that leave it alone
    // (a fader, a name, a colour) need no new graph.
    juce::uint64 graphSignature() const;
    juce::uint64 lastSignature = 0;
    void renderClick (float* const* outs, int numOuts, int offset, int n, double t0, bool countIn) noexcept;

    // One device block as renderAudio takes it (audio thread): its graph
    // (null: none for the device's rate), where it renders and what is
    // heard so far, and what it reads once of the transport.
    struct DeviceBlock
    {
        RenderGraph* graph = nullptr;
        double rate = 44100.0;
        SamplePosition pos = 0, heardNow = 0, latency = 0;
        bool playing = false, jumped = false;
        bool looping = false; // round [loopStart, loopEnd)
        SamplePosition loopStart = 0, loopEnd = 0;
        int outLeft = 0, outRight = 1;
    };
    // The graph taken over, a start, stop or seek since the last block.
    DeviceBlock beginBlock() noexcept;
    // The timeline sample heard when `rendered` is rendered (see getPosition).
    SamplePosition heardAt (const DeviceBlock&, SamplePosition rendered) const noexcept;
    // The timeline n samples on, and back to the loop's start at its end.
    void moveOn (DeviceBlock&, int n) noexcept;
    void wrapLoop (DeviceBlock&) noexcept;
    // Into the scratch: up to m samples of the count-in's click (answers
    // how many), or m samples of the graph (and the click).
    int renderCountIn (const DeviceBlock&, int m) noexcept;
    void renderPart (DeviceBlock&, int m) noexcept;
    // The scratch's first n samples added to the device's output channels from `offset`.
    void mixOut (const DeviceBlock&, float* const* outputs, int numOutputs, int offset, int n) noexcept;

    DeviceManager* deviceManager = nullptr;
    ReadAheadThread readAheadThread { "Edit read-ahead" };
    // Made with the context, before anything plays; the audio thread is the only caller.
    std::unique_ptr<WorkerPool> workers;
    // Declared before the graph: graphs read the inputs' live queues.
    std::vector<std::unique_ptr<InputDeviceInstance>> inputs;
    int waveInputsVersion = -1;
    double recordStart = 0.0;
    std::atomic<bool> recordingActive { false };
    struct ActiveTake
    {
        std::unique_ptr<AudioTakeRecorder> recorder;
        EditItemID track;
        double latencySeconds = 0.0;
    };
    std::vector<ActiveTake> activeTakes;
    // What the audio thread feeds: the recorders of activeTakes.
    struct TakeSet
    {
        std::vector<AudioTakeRecorder*> takes;
    };
    AudioThreadSlot<TakeSet> takeSlot;
    std::vector<RecordedTake> lastTakes, pendingProblems;
    GraphHandoff<RenderGraph> graph;
    LevelMeasurer masterLevels;
    juce::StringArray lastProblems, lastPluginProblems;
    int graphBuilds = 0;

    // Shared with the audio thread.
    std::atomic<bool> playing { false };
    std::atomic<SamplePosition> position { 0 }; // at deviceRate, as rendered
    std::atomic<SamplePosition> heard { 0 };    // at deviceRate, as heard
    std::atomic<int> graphLatency { 0 };
    std::atomic<double> seekRequest { std::numeric_limits<double>::quiet_NaN() }; // seconds
    std::atomic<bool> looping { false };
    std::atomic<double> loopStart { 0.0 }, loopEnd { 0.0 }; // seconds
    std::atomic<bool> clickEnabled { false };
    std::atomic<juce::int64> countInSamplesLeft { 0 };
    std::atomic<double> beatSeconds { 0.5 }; // beat length at the playhead, for the click and count-in
    std::atomic<int> beatsPerBar { 4 };
    std::atomic<double> deviceRate { 44100.0 };
    std::atomic<int> deviceBlock { 512 };
    std::atomic<int> outLeft { 0 }, outRight { 1 };
    std::atomic<juce::int64> blocksRendered { 0 };
    std::atomic<double> blockStartMs { 0.0 };
    std::atomic<SamplePosition> blockStartPosition { 0 };

    // The graph published last: alive until the next one is (message thread only).
    RenderGraph* newestGraph = nullptr;

    // Audio thread only.
    juce::AudioBuffer<float> scratch;
    bool wasPlaying = false;
    // The last start, jump or loop wrap: where the graph went, and what was
    // heard then (see getPosition).
    SamplePosition jumpedTo = 0, heardAtJump = 0;
    bool holdAtJump = true;
    double clickPhase = 0.0;
    int clickSamplesLeft = 0;
    float clickFreq = 1000.0f;
};

} // namespace daw
