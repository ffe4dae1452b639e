#include "daw/playback/EditPlaybackContext.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/MidiList.h"
#include "daw/model/PackedEvents.h"
#include "daw/playback/GuideNotes.h"
#include "daw/playback/PluginGraphAdapter.h"
#include "daw/playback/TransportControl.h"

#include <algorithm>
#include <cmath>

namespace daw
{

EditPlaybackContext::EditPlaybackContext (TransportControl& t) : edit (t.edit),
                                                                 transport (t)
{
    readAheadThread.startThread (juce::Thread::Priority::high);
    workers = std::make_unique<WorkerPool> (edit.engine.getNumAudioWorkers(), WorkerPool::Priority::realtimeBelowCaller,
                                            edit.engine.getLeastWorkPerAudioWorker());
    if (edit.engine.hasDeviceManager())
    {
        deviceManager = &edit.engine.getDeviceManager();
        if (deviceManager->getSampleRate() > 0)
            deviceRate.store (deviceManager->getSampleRate());
        if (deviceManager->getBlockSize() > 0)
            deviceBlock.store (deviceManager->getBlockSize());
        scratch.setSize (2, std::max (deviceBlock.load(), 512));
        updateOutputChannels();
        for (auto& m : deviceManager->getMidiInDevices())
            if (m != nullptr)
                inputs.push_back (std::make_unique<MidiInputDeviceInstance> (*m, *this));
        syncWaveInputs();
        deviceManager->addChangeListener (this);
        deviceManager->addAudioCallbackClient (this);
    }
    else
    {
        scratch.setSize (2, 512);
    }
    edit.addChangeListener (this);
    startTimerHz (4);
}

void EditPlaybackContext::setPositionSample (SamplePosition s)
{
    position.store (s, std::memory_order_release);
    heard.store (s, std::memory_order_release);
}

void EditPlaybackContext::timerCallback()
{
    if (newestGraph != nullptr && newestGraph->hasLatencyChanged())
        rebuildGraph();
}

EditPlaybackContext::~EditPlaybackContext()
{
    stopTimer();
    edit.removeChangeListener (this);
    cancelPendingUpdate();
    // Removal waits until the audio thread has let go of this client.
    if (deviceManager != nullptr)
    {
        deviceManager->removeChangeListener (this);
        deviceManager->removeAudioCallbackClient (this);
    }
    newestGraph = nullptr;
    graph.clear();
    graph.acquire(); // no audio thread any more: retire the live graph here
    graph.collectGarbage();
    inputs.clear();
    readAheadThread.stopThread (2000);
}

void EditPlaybackContext::updateOutputChannels()
{
    if (deviceManager == nullptr)
        return;
    if (auto* out = deviceManager->getDefaultWaveOutDevice())
    {
        outLeft.store (out->getLeftChannel());
        outRight.store (out->getRightChannel());
    }
}

void EditPlaybackContext::rebuildGraph()
{
    GraphBuildOptions options;
    options.sampleRate = deviceRate.load();
    options.blockSize = std::max (deviceBlock.load(), 16);
    options.readAheadThread = &readAheadThread;
    options.clickUntil = transport.getLoopRange().getEnd().inSeconds();
    useEditPlugins (edit, options);
    // Every targeted MIDI input gets a route; whether it is heard is the
    // instance's monitoring flag, so switching monitoring needs no new graph.
    for (auto& in : inputs)
        if (auto* m = dynamic_cast<MidiInputDeviceInstance*> (in.get()))
        {
            m->refreshFlags();
            std::vector<EditItemID> targets;
            for (auto id : m->getTargets())
                targets.push_back (id);
            if (! targets.empty())
                options.liveInputs.push_back ({ &m->getLiveQueue(), targets });
        }

    // Every audio track can take guide notes; their state is the transport's.
    for (auto* t : getAudioTracks (edit))
        options.guideNotes.push_back ({ t->itemID, &transport.getGuideNotes().getFor (t->itemID) });

    lastSignature = graphSignature();
    auto g = RenderGraph::build (edit, options);
    const double rate = g->getSampleRate();
    g->primeAt (firstSampleAtOrAfter (transport.getPosition().inSeconds(), rate));
    if (transport.looping.get())
    {
        const auto loop = transport.getLoopRange();
        g->prepareForLoop (firstSampleAtOrAfter (loop.getStart().inSeconds(), rate),
                           firstSampleAtOrAfter (loop.getEnd().inSeconds(), rate));
    }
    // The log tells a person of each problem once, when it first appears
    // (a graph is built again for every change of the Edit).
    for (const auto& problem : g->getProblems())
        if (! lastProblems.contains (problem))
            juce::Logger::writeToLog ("Playback: " + problem);
    // A plug-in's own problem is the person's to hear, once too.
    for (const auto& problem : g->getPluginProblems())
        if (! lastProblems.contains (problem))
            edit.engine.getUIBehaviour().pluginProblemFound (problem);
    lastProblems = g->getProblems();
    lastPluginProblems = g->getPluginProblems();
    ++graphBuilds;
    graphLatency.store (g->getLatencySamples(), std::memory_order_release);
    newestGraph = g.get();
    graph.publish (std::move (g));
}

void EditPlaybackContext::syncWaveInputs()
{
    if (deviceManager == nullptr || waveInputsVersion == deviceManager->getWaveDeviceListVersion())
        return;
    waveInputsVersion = deviceManager->getWaveDeviceListVersion();
    // The instances keep their state in the Edit, by device id, so a device
    // that comes back under its id finds its targets and arming again.
    std::vector<std::unique_ptr<InputDeviceInstance>> kept;
    for (auto* w : deviceManager->getWaveInputDevices())
    {
        auto same = std::find_if (inputs.begin(), inputs.end(), [w] (auto& in) { return in != nullptr && &in->owner == w; });
        kept.push_back (same != inputs.end() ? std::move (*same) : std::make_unique<WaveInputDeviceInstance> (*w, *this));
    }
    for (auto& in : inputs)
        if (in != nullptr && ! in->owner.isMidi())
            in.reset(); // its device left the list
    for (auto& in : inputs)
        if (in != nullptr)
            kept.push_back (std::move (in));
    inputs = std::move (kept);
}

InputDeviceInstance* EditPlaybackContext::getInputFor (InputDevice* d) const
{
    for (auto& in : inputs)
        if (&in->owner == d)
            return in.get();
    return nullptr;
}

std::vector<InputDeviceInstance*> EditPlaybackContext::getAllInputs() const
{
    std::vector<InputDeviceInstance*> r;
    for (auto& in : inputs)
        r.push_back (in.get());
    return r;
}

juce::Result EditPlaybackContext::startRecording (const juce::File& folder)
{
    lastTakes.clear();
    std::vector<ActiveTake> takes;
    std::vector<RecordedTake> noFolder;
    const double rate = deviceRate.load();
    // What is played along to is heard the device's latency and the
    // graph's (its slowest plug-ins) after it was rendered.
    double latency = getGraphLatencySamples() / rate;
    if (deviceManager != nullptr)
        if (auto* dev = deviceManager->getCurrentAudioDevice())
            latency += (dev->getInputLatencyInSamples() + dev->getOutputLatencyInSamples()) / rate;
    for (auto* in : getAllInputs())
    {
        auto* w = dynamic_cast<WaveInputDeviceInstance*> (in);
        if (w == nullptr)
            continue;
        for (auto id : w->getTargets())
        {
            auto* track = dynamic_cast<AudioTrack*> (findTrackForID (edit, id));
            if (track == nullptr || ! w->isRecordingEnabled (id))
                continue;
            if (folder == juce::File())
            {
                // Without a folder the input is armed but nothing is written.
                noFolder.push_back ({ id, {}, true, {}, 0, "no recording folder", -1, 0.0 });
                continue;
            }
            juce::String error;
            AudioTakeRecorder::Options o;
            o.folder = folder;
            o.baseName = juce::File::createLegalFileName (track->getName().trim()).trim();
            if (o.baseName.isEmpty())
                o.baseName = "Track";
            o.baseName << " Take";
            o.deviceChannels = w->getDeviceChannels();
            o.sampleRate = rate;
            auto rec = AudioTakeRecorder::start (o, error);
            if (rec == nullptr)
            {
                // Nothing half-started: the takes opened so far go with their files.
                for (auto& t : takes)
                {
                    t.recorder->finish();
                    t.recorder->getFile().deleteFile();
                }
                return juce::Result::fail (error);
            }
            takes.push_back ({ std::move (rec), id, latency });
        }
    }

    for (auto& in : inputs)
        if (auto* m = dynamic_cast<MidiInputDeviceInstance*> (in.get()))
            m->takeCapturedMessages(); // nothing from before the recording
    recordStart = transport.getPosition().inSeconds();
    activeTakes = std::move (takes);
    pendingProblems = std::move (noFolder);
    if (! activeTakes.empty())
    {
        auto set = std::make_unique<TakeSet>();
        for (auto& t : activeTakes)
            set->takes.push_back (t.recorder.get());
        takeSlot.set (std::move (set));
    }
    recordingActive.store (true, std::memory_order_release);
    return juce::Result::ok();
}

std::vector<const AudioTakeRecorder*> EditPlaybackContext::getActiveAudioTakes (EditItemID track) const
{
    std::vector<const AudioTakeRecorder*> r;
    for (auto& t : activeTakes)
        if (! track.isValid() || t.track == track)
            r.push_back (t.recorder.get());
    return r;
}

void EditPlaybackContext::finishAudioTakes (bool discard)
{
    // The audio thread lets go of the takes before they are closed.
    takeSlot.setAndWait (nullptr);
    for (auto& p : pendingProblems)
        lastTakes.push_back (p);
    pendingProblems.clear();
    auto takes = std::move (activeTakes);
    activeTakes.clear();
    for (auto& t : takes)
    {
        RecordedTake r;
        r.track = t.track;
        r.isAudio = true;
        r.file = t.recorder->getFile();
        const auto result = t.recorder->finish();
        r.droppedFrames = t.recorder->getDroppedFrames();
        const auto frames = t.recorder->getFramesWritten();
        const auto first = t.recorder->getFirstSample();
        r.firstSample = first;
        r.latencySeconds = t.latencySeconds;
        auto* track = dynamic_cast<AudioTrack*> (findTrackForID (edit, t.track));
        if (discard || frames <= 0 || first < 0 || track == nullptr)
        {
            r.file.deleteFile();
            r.problem = discard ? "discarded" : (track == nullptr ? "the track is gone" : "no audio arrived");
            r.file = juce::File();
            lastTakes.push_back (r);
            continue;
        }
        if (result.failed())
            r.problem = result.getErrorMessage(); // the file holds what was written before
        const double rate = t.recorder->getSampleRate();
        const double length = (double) frames / rate;
        // The first sample was played latency earlier than it came in.
        double start = sampleToSeconds (first, rate) - t.latencySeconds;
        double offset = 0.0;
        if (start < 0.0)
        {
            offset = -start;
            start = 0.0;
        }
        if (offset >= length)
        {
            r.problem = "the take ends before the timeline starts";
            lastTakes.push_back (r);
            continue;
        }
        auto clip = track->insertWaveClip (r.file.getFileNameWithoutExtension(), r.file,
                                           { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length - offset)),
                                             TimeDuration::fromSeconds (offset) });
        if (clip != nullptr)
            r.clip = clip->itemID;
        else
            r.problem = "the track holds the most clips it can";
        lastTakes.push_back (r);
    }
}

namespace
{
struct RecordedNote
{
    int pitch = 0, velocity = 0;
    double on = 0.0, off = 0.0; // seconds
};

// The notes of a take: each note-on ends at the next off (or on) of its key
// and channel, else at the take's end.
std::vector<RecordedNote> notesOf (const std::vector<TimedMidiFifo::Item>& events, double takeEnd)
{
    std::vector<RecordedNote> notes;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto on = events[i].toMessage();
        if (! on.isNoteOn())
            continue;
        double offTime = takeEnd;
        for (size_t j = i + 1; j < events.size(); ++j)
        {
            const auto off = events[j].toMessage();
            if ((off.isNoteOff() || off.isNoteOn()) && off.getNoteNumber() == on.getNoteNumber() && off.getChannel() == on.getChannel())
            {
                offTime = events[j].time;
                break;
            }
        }
        notes.push_back ({ on.getNoteNumber(), on.getVelocity(), events[i].time, offTime });
    }
    return notes;
}

// Moves a clip's start earlier without moving what it plays: the offset
// shrinks, and where it would fall below 0 the notes move later in the
// content instead. Notes trimmed away before the old start stay unheard:
// they are dropped rather than brought back by the longer clip.
void growStartKeepingContent (MidiClip& clip, TimePosition newStart, juce::UndoManager* um)
{
    const auto pos = clip.getPosition();
    if (newStart >= pos.getStart())
        return;
    auto& tempo = clip.edit.getTempoSequence();
    const double oldContent = clip.getContentStartBeat().inBeats();
    const double oldVisible = tempo.toBeats (pos.getStart()).inBeats() - oldContent;
    auto& seq = clip.getSequence();
    juce::ReferenceCountedArray<MidiNote> hidden;
    for (auto* n : seq.getNotes())
        if (n->getStartBeat().inBeats() < oldVisible)
            hidden.add (n);
    for (auto* n : hidden)
        seq.removeNote (*n, um);

    const auto offset = pos.getOffset() - (pos.getStart() - newStart);
    clip.setPosition ({ TimeRange (newStart, pos.getEnd()), TimeDuration::fromSeconds (std::max (0.0, offset.inSeconds())) });
    const double shift = oldContent - clip.getContentStartBeat().inBeats();
    if (shift > 1.0e-12)
    {
        juce::ReferenceCountedArray<MidiNote> all;
        for (auto* n : seq.getNotes())
            all.add (n);
        for (auto* n : all)
            n->setStartAndLength (n->getStartBeat() + BeatDuration::fromBeats (shift), n->getLengthBeats(), um);
    }
}

// Where the notes of a MIDI take go on a track. A take never lies on top of
// the track's MIDI clips: the clips it overlaps take it in. The first of them
// grows back to the take's start (one that loops keeps its start, and a new
// clip fills in before it), each grows on to the next one's start and the
// last to the take's end; every note goes into the clip it starts in, at the
// time it was played. A take over no clip is a new clip. Answers the clips
// that hold the take.
std::vector<MidiClip::Ptr> clipsForTake (AudioTrack& track, TimeRange take, juce::UndoManager* um)
{
    std::vector<MidiClip::Ptr> hits;
    for (auto* c : track.getClips())
        if (auto* m = dynamic_cast<MidiClip*> (c))
            if (const auto r = m->getPosition().time; r.getStart() < take.getEnd() && take.getStart() < r.getEnd())
                hits.push_back (m);
    std::stable_sort (hits.begin(), hits.end(), [] (const MidiClip::Ptr& a, const MidiClip::Ptr& b) {
        return a->getPosition().getStart() < b->getPosition().getStart();
    });

    if (! hits.empty() && take.getStart() < hits.front()->getPosition().getStart())
    {
        if (! hits.front()->isLooping())
            growStartKeepingContent (*hits.front(), take.getStart(), um);
        else if (auto before = track.insertMIDIClip ("MIDI Clip", TimeRange (take.getStart(), hits.front()->getPosition().getStart())))
            hits.insert (hits.begin(), before);
    }
    if (hits.empty())
    {
        if (auto clip = track.insertMIDIClip ("MIDI Clip", take))
            hits.push_back (clip);
        return hits;
    }
    for (size_t i = 0; i < hits.size(); ++i)
    {
        const auto end = i + 1 < hits.size() ? hits[i + 1]->getPosition().getStart() : std::max (take.getEnd(), hits[i]->getPosition().getEnd());
        if (end > hits[i]->getPosition().getEnd())
            hits[i]->setEnd (end, true);
    }
    return hits;
}

// A note played at `on` seconds as a beat of the clip's content; in a
// looping clip, in the loop where it sounds then.
double contentBeatOf (const MidiClip& clip, double beatOnTimeline)
{
    const double content = beatOnTimeline - clip.getContentStartBeat().inBeats();
    if (! clip.isLooping())
        return content;
    const double loopStart = clip.getLoopStartBeats().inBeats(), loopLength = clip.getLoopLengthBeats().inBeats();
    return loopStart + std::fmod (std::max (0.0, content - loopStart), loopLength);
}
} // namespace

void EditPlaybackContext::finishRecording (bool discard)
{
    if (! recordingActive.exchange (false))
        return;
    finishAudioTakes (discard);
    const double end = getPosition().inSeconds();
    auto& tempo = edit.getTempoSequence();
    auto* um = &edit.getUndoManager();
    for (auto& in : inputs)
    {
        auto* m = dynamic_cast<MidiInputDeviceInstance*> (in.get());
        if (m == nullptr)
            continue;
        auto events = m->takeCapturedMessages();
        if (discard || events.empty())
            continue;
        double last = recordStart;
        for (auto& e : events)
            last = std::max (last, e.time);
        const double clipEnd = std::max ({ end, last + 0.01, recordStart + 0.01 });
        const auto notes = notesOf (events, clipEnd);
        for (auto id : m->getTargets())
        {
            if (! m->isRecordingEnabled (id))
                continue;
            auto* track = dynamic_cast<AudioTrack*> (findTrackForID (edit, id));
            if (track == nullptr)
                continue;
            const auto clips = clipsForTake (*track, TimeRange (TimePosition::fromSeconds (recordStart), TimePosition::fromSeconds (clipEnd)), um);
            if (clips.empty())
                continue;
            for (auto& clip : clips)
                lastTakes.push_back ({ id, clip->itemID, false, {}, 0, {}, -1, 0.0 });
            auto beatOf = [&] (double t) { return tempo.toBeats (TimePosition::fromSeconds (t)).inBeats(); };
            for (const auto& note : notes)
            {
                // The clip the note starts in: the last one that starts at or before it.
                auto clip = clips.front();
                for (auto& c : clips)
                    if (c->getPosition().getStart().inSeconds() <= note.on + 1.0e-9)
                        clip = c;
                const double on = std::max (recordStart, note.on);
                const double b0 = contentBeatOf (*clip, beatOf (on));
                const double len = std::max (1.0 / 960.0, beatOf (note.off) - beatOf (on));
                clip->getSequence().addNote (note.pitch, BeatPosition::fromBeats (b0), BeatDuration::fromBeats (len), note.velocity, 0, um);
            }
        }
    }
}

namespace
{
// FNV-1a, fed the digest piece by piece: the digest of a large session
// would be hundreds of megabytes of text if it were written out first.
struct DigestHash
{
    juce::uint64 h = 1469598103934665603ull;

    void add (char c) noexcept { h = (h ^ (juce::uint64) (unsigned char) c) * 1099511628211ull; }
    void add (juce::CharPointer_UTF8 p) noexcept
    {
        for (auto* c = p.getAddress(); *c != 0; ++c)
            add (*c);
    }
};

void digest (const juce::ValueTree& v, DigestHash& out)
{
    static const juce::Identifier pluginTag ("PLUGIN"), idAttr ("id"), typeAttr ("type"), nameAttr ("name"),
        colourAttr ("colour"), heightAttr ("height");
    out.add (v.getType().getCharPointer());
    out.add ('{');
    if (v.hasType (pluginTag))
    {
        // Plug-in settings reach the audio thread through the plug-in objects.
        out.add (v[idAttr].toString().getCharPointer());
        out.add (',');
        out.add (v[typeAttr].toString().getCharPointer());
        out.add ('}');
        return;
    }
    const auto& packedName = packedEventsProperty();
    for (int i = 0; i < v.getNumProperties(); ++i)
    {
        const auto name = v.getPropertyName (i);
        if (name == nameAttr || name == colourAttr || name == heightAttr || name == packedName)
            continue;
        out.add (name.getCharPointer());
        out.add ('=');
        out.add (v[name].toString().getCharPointer());
        out.add (';');
    }
    if (const auto* packed = packedEventsOf (v))
    {
        // Notes kept packed since the load never change: their hash stands
        // for them (one rebuild follows when they become elements).
        out.add ('#');
        for (auto h = packed->contentHash(); h != 0; h >>= 8)
            out.add ((char) (h & 0xff));
    }
    for (const auto& c : v)
        digest (c, out);
    out.add ('}');
}
} // namespace

juce::uint64 EditPlaybackContext::graphSignature() const
{
    DigestHash hash;
    digest (edit.state, hash);
    return hash.h;
}

void EditPlaybackContext::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (deviceManager != nullptr && source == deviceManager)
    {
        syncWaveInputs();
        return;
    }
    transport.pushStateToContext();
    for (auto& in : inputs)
        if (auto* m = dynamic_cast<MidiInputDeviceInstance*> (in.get()))
            m->refreshFlags();
    if (graphSignature() != lastSignature)
        rebuildGraph();
}

void EditPlaybackContext::handleAsyncUpdate()
{
    updateOutputChannels();
    rebuildGraph();
}

void EditPlaybackContext::audioDeviceAboutToStart (double sampleRate, int blockSize, int, int)
{
    const double oldRate = deviceRate.load();
    const bool changed = sampleRate != oldRate || blockSize > scratch.getNumSamples();
    if (sampleRate > 0 && sampleRate != oldRate)
    {
        // The device is not running: the playhead keeps its time at the new rate.
        const auto at = firstSampleAtOrAfter (sampleToSeconds (heard.load(), oldRate), sampleRate);
        position.store (at);
        heard.store (at);
        deviceRate.store (sampleRate);
    }
    if (blockSize > 0)
        deviceBlock.store (blockSize);
    // The device is not running yet, so the scratch can be resized here.
    if (blockSize > scratch.getNumSamples())
        scratch.setSize (2, blockSize);
    // The graph is built from the Edit, which lives on the message thread.
    if (changed || ! graph.hasLive())
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::getInstance()->isThisTheMessageThread())
            handleAsyncUpdate();
        else
            triggerAsyncUpdate();
    }
}

void EditPlaybackContext::audioDeviceStopped() {}

EditPlaybackContext::DeviceBlock EditPlaybackContext::beginBlock() noexcept
{
    DeviceBlock block;
    block.graph = graph.acquire ([] (RenderGraph& next, const RenderGraph& old) noexcept { next.continueFrom (old); });
    block.rate = deviceRate.load (std::memory_order_relaxed);
    if (block.graph != nullptr && block.graph->getSampleRate() != block.rate)
        block.graph = nullptr; // built for another rate: silent until the new one arrives
    block.latency = block.graph != nullptr ? block.graph->getLatencySamples() : 0;
    block.pos = position.load (std::memory_order_relaxed);
    block.heardNow = heard.load (std::memory_order_relaxed);
    block.playing = playing.load (std::memory_order_acquire);
    if (block.playing != wasPlaying)
    {
        block.jumped = true;
        wasPlaying = block.playing;
        // Stopped where it was heard, not where the graph had got to.
        block.pos = block.heardNow;
    }
    if (const double seek = seekRequest.exchange (std::numeric_limits<double>::quiet_NaN()); ! std::isnan (seek))
    {
        block.pos = firstSampleAtOrAfter (seek, block.rate);
        block.heardNow = block.pos;
        block.jumped = true;
    }
    if (block.jumped)
    {
        jumpedTo = heardAtJump = block.pos;
        holdAtJump = true;
    }
    blockStartPosition.store (block.heardNow, std::memory_order_relaxed);
    blockStartMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_release);
    block.outLeft = outLeft.load (std::memory_order_relaxed);
    block.outRight = outRight.load (std::memory_order_relaxed);
    block.loopStart = firstSampleAtOrAfter (loopStart.load (std::memory_order_relaxed), block.rate);
    block.loopEnd = firstSampleAtOrAfter (loopEnd.load (std::memory_order_relaxed), block.rate);
    block.looping = looping.load (std::memory_order_relaxed) && block.loopEnd > block.loopStart;
    return block;
}

SamplePosition EditPlaybackContext::heardAt (const DeviceBlock& block, SamplePosition rendered) const noexcept
{
    // What is heard lags the graph by its latency (see getPosition).
    if (rendered - block.latency >= jumpedTo)
        return rendered - block.latency;
    return holdAtJump ? jumpedTo : heardAtJump + (rendered - jumpedTo);
}

void EditPlaybackContext::moveOn (DeviceBlock& block, int n) noexcept
{
    block.pos += n;
    block.heardNow = heardAt (block, block.pos);
}

void EditPlaybackContext::wrapLoop (DeviceBlock& block) noexcept
{
    // The loop's end is still on its way: heard running on into the start
    // (with no latency, the start at once).
    heardAtJump = block.heardNow;
    jumpedTo = block.pos = block.loopStart;
    holdAtJump = false;
    block.heardNow = heardAt (block, block.pos);
    block.jumped = true;
}

int EditPlaybackContext::renderCountIn (const DeviceBlock& block, int m) noexcept
{
    // Beats of click before the timeline moves.
    const auto left = countInSamplesLeft.load (std::memory_order_relaxed);
    m = (int) std::min<juce::int64> (m, left);
    const double rate = block.rate;
    const double beat = beatSeconds.load (std::memory_order_relaxed) * rate;
    for (int i = 0; i < m; ++i)
    {
        const auto fromEnd = left - i; // samples until the count-in ends
        const double inBeat = std::fmod ((double) fromEnd, beat);
        const double sinceBeat = beat - inBeat;
        if (sinceBeat < 0.03 * rate)
        {
            const float env = 1.0f - (float) (sinceBeat / (0.03 * rate));
            const float v = 0.5f * env * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1200.0 * sinceBeat / rate);
            scratch.setSample (0, i, v);
            scratch.setSample (1, i, v);
        }
    }
    countInSamplesLeft.fetch_sub (m, std::memory_order_relaxed);
    return m;
}

void EditPlaybackContext::renderPart (DeviceBlock& block, int m) noexcept
{
    block.graph->process (block.pos, block.playing, block.jumped, scratch, 0, m, workers.get());
    masterLevels.processBuffer (scratch, 0, m);
    if (block.playing && clickEnabled.load (std::memory_order_relaxed))
        block.graph->addClick (block.pos, scratch, 0, m);
    block.jumped = false;
}

void EditPlaybackContext::mixOut (const DeviceBlock& block, float* const* outputs, int numOutputs, int offset, int n) noexcept
{
    const int left = block.outLeft, right = block.outRight;
    if (right == left || right < 0)
    {
        // A mono output gets both sides, averaged.
        if (left >= 0 && left < numOutputs && outputs[left] != nullptr)
        {
            juce::FloatVectorOperations::addWithMultiply (outputs[left] + offset, scratch.getReadPointer (0), 0.5f, n);
            juce::FloatVectorOperations::addWithMultiply (outputs[left] + offset, scratch.getReadPointer (1), 0.5f, n);
        }
        return;
    }
    if (left >= 0 && left < numOutputs && outputs[left] != nullptr)
        juce::FloatVectorOperations::add (outputs[left] + offset, scratch.getReadPointer (0), n);
    if (right < numOutputs && outputs[right] != nullptr)
        juce::FloatVectorOperations::add (outputs[right] + offset, scratch.getReadPointer (1), n);
}

void EditPlaybackContext::renderAudio (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                       int numSamples) noexcept
{
    blocksRendered.fetch_add (1, std::memory_order_relaxed);
    AudioThreadSlot<TakeSet>::ReadScope takes (takeSlot);
    auto record = [&] (int offset, int n, SamplePosition at) {
        if (takes)
            for (auto* t : takes->takes)
                t->push (inputs, numInputs, offset, n, at);
    };
    auto block = beginBlock();
    for (int done = 0; done < numSamples;)
    {
        int m = std::min (numSamples - done, scratch.getNumSamples());
        scratch.clear (0, m);
        if (block.playing && countInSamplesLeft.load (std::memory_order_relaxed) > 0)
        {
            m = renderCountIn (block, m);
            mixOut (block, outputs, numOutputs, done, m);
        }
        else if (block.graph == nullptr)
        {
            // No graph for the device's rate: nothing heard, the timeline goes on.
            if (block.playing)
            {
                record (done, m, block.pos);
                moveOn (block, m);
            }
        }
        else if (! block.playing)
        {
            renderPart (block, m);
            mixOut (block, outputs, numOutputs, done, m);
        }
        else
        {
            // Playing: stop at the loop end and go on from the loop start.
            const bool insideLoop = block.looping && block.pos < block.loopEnd && block.pos >= block.loopStart;
            if (insideLoop)
                m = (int) std::min<SamplePosition> (m, block.loopEnd - block.pos);
            renderPart (block, m);
            mixOut (block, outputs, numOutputs, done, m);
            record (done, m, block.pos);
            moveOn (block, m);
            if (insideLoop && block.pos >= block.loopEnd)
                wrapLoop (block);
        }
        done += m;
    }
    if (! block.playing)
        block.heardNow = block.pos;
    position.store (block.pos, std::memory_order_release);
    heard.store (block.heardNow, std::memory_order_release);
}

double EditPlaybackContext::estimatePositionNow() const noexcept
{
    const double rate = std::max (1.0, deviceRate.load());
    const double now = sampleToSeconds (heard.load (std::memory_order_acquire), rate);
    if (! isPlaying() || isCountingIn())
        return now;
    // The start of the last block plus the time since it began, at most a block.
    const double since = (juce::Time::getMillisecondCounterHiRes() - blockStartMs.load (std::memory_order_acquire)) / 1000.0;
    const double block = deviceBlock.load() / rate;
    return std::min (sampleToSeconds (blockStartPosition.load (std::memory_order_relaxed), rate) + std::clamp (since, 0.0, block), now);
}

} // namespace daw
