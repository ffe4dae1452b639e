// Building the graph: the tracks' routing and order, their clips, chains and
// latency compensation, and the click's beats. Running it is
// RenderGraphProcess.cpp's.
#include "daw/playback/RenderGraph.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Clip.h"
#include "daw/model/DisconnectedOutput.h"
#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/MidiList.h"
#include "daw/model/Track.h"
#include "daw/playback/GuideNotes.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/SamplePasses.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/rt/LargePageMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

namespace daw
{

namespace
{
constexpr int kMidiBytesPerBlock = 8192;

bool isRoutable (const Track* t) { return t != nullptr && (t->isAudioTrack() || t->isFolderTrack()); }

WaveClipSettings settingsFor (const WaveAudioClip& clip, const TempoSequence& tempo)
{
    WaveClipSettings s;
    const auto pos = clip.getPosition();
    s.file = clip.getCurrentSourceFile();
    s.start = pos.getStart().inSeconds();
    s.length = pos.getLength().inSeconds();
    s.offset = pos.getOffset().inSeconds();
    s.gain = juce::Decibels::decibelsToGain (clip.getGainDB(), -100.0f);
    s.fadeIn = clip.getFadeIn().inSeconds();
    s.fadeOut = clip.getFadeOut().inSeconds();
    s.fadeInType = (int) clip.getFadeInType();
    s.fadeOutType = (int) clip.getFadeOutType();
    const auto loop = clip.getLoopRange();
    s.looping = ! loop.isEmpty();
    s.loopStart = loop.getStart().inSeconds();
    s.loopLength = loop.getLength().inSeconds();
    s.keepPitch = clip.getAutoPitch();
    // A tempo-following clip plays faster or slower by how far the tempo has
    // moved from the one it was recorded at.
    if (clip.getAutoTempo() && clip.getAutoTempoBpm() > 0.0)
    {
        const double now = tempo.getBpmAt (pos.getStart());
        if (now > 0.0 && std::isfinite (now))
            s.speed = now / clip.getAutoTempoBpm();
    }
    s.stretchMode = clip.getTimeStretchMode() == 11 ? TimeStretcher::Mode::percussive : TimeStretcher::Mode::melodic;
    return s;
}

// The tracks that carry audio (audio and folder tracks) and where each sends it.
struct Routing
{
    std::vector<Track*> nodes;
    static constexpr int nowhere = -2;
    std::vector<int> dest; // index into nodes, -1 for the master, or nowhere

    // Whether audio of `from` reaches `to` through the tracks it feeds.
    bool feeds (int from, int to) const
    {
        for (int at = dest[(size_t) from]; at >= 0; at = dest[(size_t) at])
            if (at == to)
                return true;
        return false;
    }
};

// Nodes: every audio and folder track, and where each node sends its audio.
Routing findRouting (Edit& edit)
{
    Routing r;
    std::map<Track*, int> indexOf;
    for (auto* t : getAllTracks (edit))
        if (isRoutable (t))
        {
            indexOf[t] = (int) r.nodes.size();
            r.nodes.push_back (t);
        }

    r.dest.assign (r.nodes.size(), -1);
    for (size_t i = 0; i < r.nodes.size(); ++i)
    {
        auto* t = r.nodes[i];
        if (isOutputDisconnected (*t))
            r.dest[i] = Routing::nowhere;
        else if (auto* d = t->getOutput().getDestinationTrack(); isRoutable (d) && d != t)
            r.dest[i] = indexOf.count (d) ? indexOf[d] : -1;
        else if (auto* folder = t->getParentTrack(); t->getOutput().outputsToDefaultDevice() && isRoutable (folder))
            r.dest[i] = indexOf[folder];
    }
    return r;
}

// A loop of tracks feeding each other would feed back forever: the track
// that closes it goes to the master instead.
void cutRoutingLoops (Routing& r, juce::StringArray& problems)
{
    std::vector<int> state (r.nodes.size(), 0); // 0 new, 1 on the path, 2 done
    for (size_t i = 0; i < r.nodes.size(); ++i)
    {
        std::vector<int> path;
        int at = (int) i;
        while (at >= 0 && state[(size_t) at] == 0)
        {
            state[(size_t) at] = 1;
            path.push_back (at);
            const int next = r.dest[(size_t) at];
            if (next >= 0 && state[(size_t) next] == 1)
            {
                problems.add ("Routing loop at track \"" + r.nodes[(size_t) at]->getName()
                              + "\": its output goes to the master instead");
                r.dest[(size_t) at] = -1;
                break;
            }
            at = next;
        }
        for (int p : path)
            state[(size_t) p] = 2;
    }
}

// Sources before destinations.
std::vector<int> sourcesFirst (const Routing& r)
{
    std::vector<int> order;
    std::vector<int> incoming (r.nodes.size(), 0);
    for (int d : r.dest)
        if (d >= 0)
            ++incoming[(size_t) d];
    std::vector<int> ready;
    for (size_t i = 0; i < r.nodes.size(); ++i)
        if (incoming[i] == 0)
            ready.push_back ((int) i);
    for (size_t k = 0; k < ready.size(); ++k)
    {
        const int n = ready[k];
        order.push_back (n);
        if (const int d = r.dest[(size_t) n]; d >= 0 && --incoming[(size_t) d] == 0)
            ready.push_back (d);
    }
    return order;
}

// Who is heard: not muted (also through a folder); with any solo, the
// soloed tracks and what they feed, and what feeds them. With chosen tracks,
// the others keep only the job of passing on what the chosen ones send them.
struct Hearing
{
    std::vector<bool> soloed, chosen;
    bool anySolo = false;

    Hearing (const Routing& r, const std::vector<EditItemID>& onlyTracks)
        : soloed (r.nodes.size(), false),
          chosen (r.nodes.size(), onlyTracks.empty())
    {
        for (size_t i = 0; i < r.nodes.size(); ++i)
        {
            if (r.nodes[i]->isSolo (true))
                soloed[i] = anySolo = true;
            for (auto id : onlyTracks)
                if (r.nodes[i]->itemID == id)
                    chosen[i] = true;
        }
    }

    bool isHeard (const Routing& r, int n) const
    {
        if (r.nodes[(size_t) n]->isMuted (true))
            return false;
        if (anySolo && ! soloed[(size_t) n])
        {
            bool related = false;
            for (size_t s = 0; s < soloed.size() && ! related; ++s)
                if (soloed[s])
                    related = r.feeds ((int) s, n) || r.feeds (n, (int) s);
            if (! related)
                return false;
        }
        bool passesChosen = false;
        for (size_t s = 0; s < chosen.size() && ! passesChosen; ++s)
            passesChosen = chosen[s] && r.feeds ((int) s, n);
        return chosen[(size_t) n] || passesChosen;
    }

    // Only chosen tracks play their clips.
    bool playsClips (int n) const { return chosen[(size_t) n]; }
};

// The enabled clips of kind C that will be played, as addClips finds them:
// on the tracks, sources first, that play their clips and are heard.
template <typename C>
std::vector<const C*> heardClipsOf (const Routing& routing, const std::vector<int>& order, const Hearing& hearing)
{
    std::vector<const C*> found;
    for (int n : order)
        if (auto* ct = dynamic_cast<ClipTrack*> (routing.nodes[(size_t) n]);
            ct != nullptr && hearing.playsClips (n) && hearing.isHeard (routing, n))
            for (auto* clip : ct->getClips())
                if (auto* c = dynamic_cast<C*> (clip); c != nullptr && ! c->disabled.get())
                    found.push_back (c);
    return found;
}

// each (i) for every i in [0, count), on `threads` threads (this one among
// them), each taking every threads-th index.
template <typename Each>
void onThreadsInterleaved (size_t count, int threads, Each&& each)
{
    auto every = [&] (size_t first) {
        for (size_t i = first; i < count; i += (size_t) threads)
            each (i);
    };
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k)
        helpers.emplace_back (every, (size_t) k);
    every (0);
    for (auto& t : helpers)
        t.join();
}

} // namespace

RenderGraph::~RenderGraph() = default;

void RenderGraph::closeClipFiles() noexcept
{
    if (! offline)
        return;
    for (auto& t : tracks)
        for (auto& clip : t->waveClips)
            clip->closeFile();
}

RenderGraph::SpanArena RenderGraph::SpanArena::make (size_t floats)
{
    SpanArena a;
    if (floats == 0)
        return a;
    // Mapped rather than allocated: zero pages, as the buffers' own
    // allocation gave them, with no pass to clear them.
    constexpr size_t largePage = LargePageArena::kPageBytes;
    const size_t bytes = (floats * sizeof (float) + largePage - 1) / largePage * largePage;
    auto* base = static_cast<float*> (mapLargePages (bytes));
    if (base == nullptr)
        return a;
    a.memory.reset (new Mapping { base, bytes });
    a.floats = floats;
    return a;
}

RenderGraph::SpanArena::Mapping::~Mapping()
{
    unmapLargePages (base, bytes);
}

float* RenderGraph::SpanArena::take (size_t index, size_t count) const noexcept
{
    if (memory == nullptr || count == 0 || (index + 1) * count > floats)
        return nullptr;
    return memory->base + index * count;
}

std::unique_ptr<RenderGraph> RenderGraph::build (Edit& edit, const GraphBuildOptions& options)
{
    std::unique_ptr<RenderGraph> g (new RenderGraph());
    g->sampleRate = options.sampleRate > 0 ? options.sampleRate : 44100.0;
    g->blockSize = std::max (16, options.blockSize);
    g->blocksPerSpan = std::clamp (options.blocksPerSpan, 1, 64);
    g->fusePlain = options.fusePlainTracks;
    g->readsDirectly = options.readAheadThread == nullptr;
    g->offline = g->readsDirectly && options.liveInputs.empty() && options.guideNotes.empty();

    auto routing = findRouting (edit);
    cutRoutingLoops (routing, g->problems);
    const Hearing hearing (routing, options.onlyTracks);

    const auto order = sourcesFirst (routing);

    // A large session's MIDI clips' lists of events are made ahead, on
    // several threads.
    {
        const auto clips = heardClipsOf<MidiClip> (routing, order, hearing);
        size_t events = 0;
        for (auto* mc : clips)
            events += mc->getSequence().getNumEventsWithoutMakingObjects();
        constexpr size_t eventsPerThread = 100000;
        const int threads = options.clipThreads >= 0
                                ? options.clipThreads
                                : (int) std::min<size_t> ({ events / eventsPerThread, (size_t) std::max (1u, std::thread::hardware_concurrency()), 4 });
        if (threads > 1)
            g->makeMidiClipsAhead (clips, edit.getTempoSequence(), threads);
    }
    // Offline, the audio clips' files are opened ahead on several threads:
    // each is opened, its header read and checked against its mapping, and
    // one after another that is a good part of a large render's time. No
    // more than four: the mappings are made one at a time (the process's
    // address space is locked for each), so more threads wait on each other.
    if (options.readAheadThread == nullptr)
    {
        const auto waves = heardClipsOf<WaveAudioClip> (routing, order, hearing);
        constexpr size_t filesPerThread = 8;
        const int threads = (int) std::min<size_t> ({ waves.size() / filesPerThread,
                                                      (size_t) std::max (1u, std::thread::hardware_concurrency()), 4 });
        if (threads > 1)
            g->openWaveClipsAhead (waves, edit, threads);
    }

    if (g->readsDirectly)
    {
        // A clip block and a buffer for each track.
        g->offlineBlocksLeft = order.size() * 2;
        g->offlineBlocks.reset (new float[g->offlineBlocksLeft * 2 * (size_t) g->blockSize]);
    }
    std::vector<int> placeOf (routing.nodes.size(), -1); // node index -> position in g->tracks
    std::vector<Track*> trackOf;                         // position in g->tracks -> the Edit's track
    trackOf.reserve (order.size());
    for (int n : order)
    {
        placeOf[(size_t) n] = (int) g->tracks.size();
        trackOf.push_back (routing.nodes[(size_t) n]);
        g->tracks.push_back (g->makeTrackNode (edit, *routing.nodes[(size_t) n], hearing.isHeard (routing, n),
                                               hearing.playsClips (n), options));
    }
    for (size_t k = 0; k < order.size(); ++k)
        if (const int d = routing.dest[(size_t) order[k]]; d >= 0)
            g->tracks[k]->destination = placeOf[(size_t) d];
        else if (d == Routing::nowhere)
            g->tracks[k]->destination = TrackNode::nowhere;
    g->madeAhead.clear();
    g->openedAhead.clear();
    g->compensateLatency (trackOf);
    for (size_t k = 0; k < g->tracks.size(); ++k)
        if (g->tracks[k]->id.isValid())
            g->tracksById.emplace_back (g->tracks[k]->id, (int) k);
    std::sort (g->tracksById.begin(), g->tracksById.end());
    g->linkTracks();
    g->makeBuffers (g->blocksPerSpan);
    g->routeLiveInputs (options.liveInputs);
    g->attachGuideNotes (options.guideNotes);
    g->makeLookahead();
    g->addMasterChain (edit, options);
    g->latencySamples += g->compensateChain (g->masterChain, g->latencySamples, "the master track");
    g->makeClickBeats (edit.getTempoSequence(), options.clickUntil);
    return g;
}

// Tracks are sources first, so all that feeds a track comes before it. A
// track whose output is disconnected or unheard still counts where it would
// go: muting a slow track must not move every other one in time.
void RenderGraph::compensateLatency (const std::vector<Track*>& trackOf)
{
    std::vector<int> slowestInto (tracks.size(), 0);
    int slowestIntoMaster = 0;
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        auto& t = *tracks[k];
        // What feeds it comes first, so how late that is is known here.
        const auto* track = k < trackOf.size() ? trackOf[k] : nullptr;
        t.chainLatency = compensateChain (t.chain, slowestInto[k], track != nullptr ? "track \"" + track->getName() + "\"" : juce::String ("a track"));
        t.outLatency = slowestInto[k] + t.chainLatency;
        if (t.destination >= 0)
            slowestInto[(size_t) t.destination] = std::max (slowestInto[(size_t) t.destination], t.outLatency);
        else if (t.destination == -1)
            slowestIntoMaster = std::max (slowestIntoMaster, t.outLatency);
    }
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        auto& t = *tracks[k];
        if (! t.audible || t.destination == TrackNode::nowhere)
            continue;
        const int slowest = t.destination >= 0 ? slowestInto[(size_t) t.destination] : slowestIntoMaster;
        if (const int lack = slowest - t.outLatency; lack > 0)
        {
            t.compensation.prepare (2, lack);
            // The delay comes after the fader: its gains are applied in the chain.
            t.gainsLeftFrom = (int) t.chain.size();
        }
    }
    latencySamples = slowestIntoMaster;
}

int RenderGraph::mostCompensatedLatency (double rate) noexcept
{
    // Twice the bound (a delay's line) stays well inside an int, whatever
    // rate the graph was asked for.
    const double most = kMostCompensatedLatencySeconds * (std::isfinite (rate) && rate > 0.0 ? rate : 44100.0);
    return (int) std::min (most, (double) (std::numeric_limits<int>::max() / 4));
}

namespace
{
// What a person is told of a latency the graph does not compensate.
juce::String uncompensatedLatency (const GraphProcessor& step, const juce::String& where, double reported, int most,
                                   double rate, bool onlyWithWhatCameBefore)
{
    auto number = [] (double x) { return x == std::floor (x) && std::abs (x) < 1.0e15 ? juce::String ((juce::int64) x) : juce::String (x); };
    juce::String text;
    text << "Plug-in \"" << step.getName() << "\" on " << where << " reports ";
    if (std::isnan (reported))
        text << "a latency that is no number";
    else
        text << "a latency of " << number (reported) << " samples";
    const auto bound = number (RenderGraph::kMostCompensatedLatencySeconds) + " s (" + juce::String (most) + " samples at "
                       + number (rate) + " Hz)";
    if (reported < 0.0)
        text << ", less than none";
    else if (onlyWithWhatCameBefore)
        text << ", which with the latency before it on its way to the output comes to more than the " << bound
             << " that is compensated";
    else if (! std::isnan (reported))
        text << ", more than the " << bound << " that is compensated";
    return text << ": it plays without compensation";
}
} // namespace

int RenderGraph::compensateChain (std::vector<std::unique_ptr<GraphProcessor>>& chain, int before, const juce::String& where)
{
    // before + sum never passes most, so nothing here overflows.
    const int most = mostCompensatedLatency (sampleRate);
    int sum = 0;
    for (auto& p : chain)
    {
        const double reported = p->getReportedLatency();
        int compensated = 0;
        if (reported > 0.0 && reported <= (double) (most - before - sum))
            compensated = (int) reported;
        else if (reported != 0.0)
        {
            problems.add (uncompensatedLatency (*p, where, reported, most, sampleRate, reported > 0.0 && reported <= (double) most));
            pluginProblems.add (problems[problems.size() - 1]);
        }
        p->setCompensatedLatency (compensated);
        sum += compensated;
    }
    return sum;
}

void RenderGraph::continueFrom (const RenderGraph& old) noexcept
{
    if (old.sampleRate != sampleRate)
        return;
    auto continueChain = [] (auto& chain, const auto& oldChain) {
        for (auto& p : chain)
            if (const void* id = p->getIdentity())
                for (const auto& q : oldChain)
                    if (q->getIdentity() == id)
                    {
                        p->continueFrom (*q);
                        break;
                    }
    };
    // Both lists are sorted by id: one pass over the two.
    auto o = old.tracksById.begin();
    for (const auto& [id, k] : tracksById)
    {
        while (o != old.tracksById.end() && o->first < id)
            ++o;
        if (o == old.tracksById.end())
            break;
        if (o->first != id)
            continue;
        auto& t = *tracks[(size_t) k];
        const auto& was = *old.tracks[(size_t) o->second];
        t.compensation.continueFrom (was.compensation);
        continueChain (t.chain, was.chain);
    }
    continueChain (masterChain, old.masterChain);
}

bool RenderGraph::hasLatencyChanged() const
{
    for (const auto& t : tracks)
        for (const auto& p : t->chain)
            if (p->hasLatencyChanged())
                return true;
    return std::any_of (masterChain.begin(), masterChain.end(), [] (const auto& p) { return p->hasLatencyChanged(); });
}

// Who sums whom, and who waits for whom. Tracks are in the order of the
// single-thread run (sources first), so every link points forward.
void RenderGraph::linkTracks()
{
    job.graph = this;
    job.shares = std::make_unique<TrackShares> (*this);
    numTrackNodes = (int) tracks.size();
    auto link = [this] (int from, int to) {
        auto& s = tracks[(size_t) from]->successors;
        if (std::find (s.begin(), s.end(), to) != s.end())
            return;
        s.push_back (to);
        ++tracks[(size_t) to]->numDependencies;
    };
    std::map<const void*, int> lastUserOf;
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        auto& t = *tracks[k];
        if (t.audible && t.destination != TrackNode::nowhere)
        {
            if (t.destination >= 0)
                tracks[(size_t) t.destination]->inputs.push_back ((int) k);
            else
                masterInputs.push_back ((int) k);
        }
        t.mixedOn = t.audible && t.destination != TrackNode::nowhere;
        t.fused = fusePlain && t.mixedOn && isPlain (t);
        // An unheard track passes nothing on, so nothing waits for it; nor
        // for a fused one, which runs when it is summed.
        if (t.audible && t.destination >= 0 && ! t.fused)
            link ((int) k, t.destination);
        for (auto& p : t.chain)
            if (const void* shared = p->getSharedState())
            {
                if (auto it = lastUserOf.find (shared); it != lastUserOf.end() && it->second != (int) k)
                {
                    link (it->second, (int) k);
                    // The shared state must see the blocks of its tracks in
                    // turn, one block at a time, as on one thread.
                    blocksPerSpan = 1;
                    sharedState = true;
                }
                lastUserOf[shared] = (int) k;
            }
    }

    // The master's inputs summed in fixed groups, level by level, until it
    // has few enough to sum itself. When every one of them is a plain track,
    // it takes up to kMostPlainGroups of the first level's sums as they are:
    // a plan then shares each of them out and adds their chunks to the
    // master as they come, often from the cache of the thread that made
    // them, where a level of sums of sums between wrote every chunk to a
    // sum's buffer and read it back. With a track that is not plain, its sum
    // is not shared out and the master would sum them all in its own steps,
    // one thread at a time: then in groups again, whose sums of sums a plan
    // shares out. The groups decide the order of the additions, so the
    // samples to the last bit: a plan sums the graph's groups as they are.
    //
    // Offline, the first level's groups of plain tracks hold about as many
    // tracks as there are groups (a power of two, at least kSumGroup):
    // fewer sums for the master to add, each of more files. A real-time
    // graph's sums are its workers' tasks: it keeps them small. (The
    // figures: bench/RESULTS.md.)
    const bool allPlain = std::all_of (masterInputs.begin(), masterInputs.end(), [this] (int k) { return tracks[(size_t) k]->fused; });
    size_t firstGroup = kSumGroup;
    while (readsDirectly && allPlain && firstGroup * firstGroup < masterInputs.size())
        firstGroup *= 2;
    for (int level = 0; masterInputs.size() > (size_t) (level == 1 && allPlain ? kMostPlainGroups : kSumGroup); ++level)
    {
        std::vector<int> sums;
        const size_t group = level == 0 ? firstGroup : (size_t) kSumGroup;
        for (size_t first = 0; first < masterInputs.size(); first += group)
        {
            const int k = (int) tracks.size();
            auto node = std::make_unique<TrackNode>();
            node->sums = true;
            node->mixedOn = true;
            for (size_t i = first; i < std::min (masterInputs.size(), first + group); ++i)
                node->inputs.push_back (masterInputs[i]);
            tracks.push_back (std::move (node));
            for (int in : tracks[(size_t) k]->inputs)
            {
                tracks[(size_t) in]->destination = k;
                if (! tracks[(size_t) in]->fused)
                    link (in, k);
            }
            sums.push_back (k);
        }
        masterInputs = std::move (sums);
    }

    for (size_t k = 0; k < tracks.size(); ++k)
        if (tracks[k]->numDependencies == 0 && ! tracks[k]->fused)
            startTracks.push_back ((int) k);
    // Start tracks summed by the same group go to the same share, so the
    // thread that ran them sums them from its own cache.
    for (size_t i = 0; i < startTracks.size(); ++i)
    {
        auto groupOf = [this] (int k) { const int d = tracks[(size_t) k]->destination; return d >= 0 && tracks[(size_t) d]->sums ? d : -1 - k; };
        if (i == 0 || groupOf (startTracks[i]) != groupOf (startTracks[i - 1]))
            shareUnits.push_back ((int) i);
    }
    shareUnits.push_back ((int) startTracks.size());
}

void RenderGraph::makeBlock (juce::AudioBuffer<float>& block)
{
    if (offlineBlocksLeft == 0)
    {
        block.setSize (2, blockSize);
        return;
    }
    --offlineBlocksLeft;
    float* at = offlineBlocks.get() + offlineBlocksLeft * 2 * (size_t) blockSize;
    float* const channels[] { at, at + blockSize };
    block.setDataToReferTo (channels, 2, blockSize);
}

void RenderGraph::makeBuffers (int fusedGainsBlocks)
{
    // A fused track's block goes through the start of its buffer; the rest
    // hold a span, and so does the master. Offline, those spans are in one
    // mapping: every track's span of 256 KB allocated on its own was a system
    // call each on the way to a render's first frame.
    const auto floatsPerBuffer = (size_t) getSpanSize() * 2;
    if (readsDirectly)
    {
        const auto held = (size_t) std::count_if (tracks.begin(), tracks.end(), [] (const auto& t) { return ! t->fused; }) + 1;
        spanArena = SpanArena::make (held * floatsPerBuffer);
    }
    size_t nextBuffer = 0;
    auto holdSpan = [&] (juce::AudioBuffer<float>& buffer) {
        if (float* at = spanArena.take (nextBuffer++, floatsPerBuffer))
        {
            float* const channels[] { at, at + getSpanSize() };
            buffer.setDataToReferTo (channels, 2, getSpanSize());
        }
        else
            buffer.setSize (2, getSpanSize());
    };
    for (auto& t : tracks)
    {
        if (! t->fused)
            holdSpan (t->buffer);
        else if (t->buffer.getNumSamples() == 0)
            makeBlock (t->buffer);
        // Sized once, at the span's last size (see TrackNode::gains).
        t->gainsBlocks = t->fused ? std::min (blocksPerSpan, fusedGainsBlocks) : blocksPerSpan;
        t->pendingGains.resize ((size_t) t->gainsBlocks);
    }
    holdSpan (masterBuffer);
    for (size_t k = 0; k < lookahead.size(); ++k)
        for (int ch = 0; ch < 2; ++ch)
            lookahead[k].out[ch] = tracks[k]->buffer.getWritePointer (ch);
}

void RenderGraph::holdSpansOf (int blocks, int fusedGainsBlocks)
{
    blocksPerSpan = std::max (1, blocks);
    makeBuffers (fusedGainsBlocks);
}

bool RenderGraph::isPlain (const TrackNode& t) const noexcept
{
    // One audio clip, and a chain of nothing but faders and meters that
    // may all leave their work to the mix.
    // Guide notes and live MIDI may reach it: with no instrument they are heard nowhere.
    if (t.sums || ! t.inputs.empty() || t.waveClips.size() != 1 || ! t.midiClips.empty() || t.gainsLeftFrom != 0
        || t.compensation.getDelay() > 0)
        return false;
    return std::all_of (t.chain.begin(), t.chain.end(), [] (const auto& p) {
        return (p->isFader() || p->onlyMeasures()) && p->getSharedState() == nullptr;
    });
}

void RenderGraph::makeLookahead()
{
    lookahead = std::vector<Lookahead> (tracks.size()); // its slots are atomic: made in place, never moved
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        auto& t = *tracks[k];
        auto& a = lookahead[k];
        a.node = &t;
        a.guideNotes = t.guideNotes;
        for (int ch = 0; ch < 2; ++ch)
            a.out[ch] = t.buffer.getWritePointer (ch);
        for (size_t s = 0; s < std::min (t.chain.size(), (size_t) Lookahead::maxSteps); ++s)
            a.steps[s] = t.chain[s]->getStateToFetch();
        for (auto& w : t.waveClips)
            w->setNextFramesSlot (&a.next);
        if (! t.waveClips.empty())
        {
            a.clip = t.waveClips.front().get();
            a.reader = &t.waveClips.front()->getReader();
        }
    }
}

void RenderGraph::prefetchTrack (int k) const noexcept
{
    // The lines a track reads first: its node, its steps' objects, its guide
    // notes, and the frames its clip reads next (the only ones not read
    // recently, so the farthest away).
    const auto& a = lookahead[(size_t) k];
    auto fetch = [] (const void* p, int bytes) {
        if (p != nullptr)
            for (int b = 0; b < bytes; b += 64)
                __builtin_prefetch (static_cast<const char*> (p) + b);
    };
    fetch (a.node, 128);
    for (auto* s : a.steps)
        fetch (s, 128);
    fetch (a.guideNotes, 64);
    fetch (a.clip, 128);
    if (a.reader != nullptr)
        a.reader->fetchState();
    const int nextBytes = a.next.bytes.load (std::memory_order_relaxed);
    for (const auto& c : a.next.channel)
        fetch (c.load (std::memory_order_relaxed), nextBytes);
    // Its block, to be written (a plain track's frames go straight into the sum).
    if (a.node->fused)
        return;
    const int bytes = (int) sizeof (float) * std::min (blockSize, currentLength);
    for (auto* c : a.out)
        for (int b = 0; b < bytes; b += 64)
            __builtin_prefetch (reinterpret_cast<const char*> (c) + b, 1);
}

std::unique_ptr<RenderGraph::TrackNode> RenderGraph::makeTrackNode (Edit& edit, Track& t, bool audible, bool playsClips,
                                                                    const GraphBuildOptions& options)
{
    auto node = std::make_unique<TrackNode>();
    node->id = t.itemID;
    node->audible = audible;
    if (auto* ct = dynamic_cast<ClipTrack*> (&t); ct != nullptr && playsClips && audible)
        addClips (*node, edit, *ct, options);
    for (const auto& ps : t.getPluginStates())
        addProcessor (node->chain, ps, &t, options);
    // Steady volume and pan go with the mix when only meters follow them.
    node->gainsLeftFrom = (int) node->chain.size();
    while (node->gainsLeftFrom > 0 && node->chain[(size_t) node->gainsLeftFrom - 1]->onlyMeasures())
        --node->gainsLeftFrom;
    node->gainsLeftFrom = std::max (0, node->gainsLeftFrom - 1);
    node->midi.ensureSize (kMidiBytesPerBlock);
    return node;
}

void RenderGraph::addClips (TrackNode& node, Edit& edit, ClipTrack& track, const GraphBuildOptions& options)
{
    for (auto* clip : track.getClips())
    {
        if (clip == nullptr || clip->disabled.get())
            continue;
        if (auto* wave = dynamic_cast<WaveAudioClip*> (clip))
        {
            juce::String error;
            std::unique_ptr<WaveClipNode> wn;
            if (auto opened = openedAhead.find (wave); opened != openedAhead.end())
            {
                wn = std::move (opened->second.node);
                error = opened->second.error;
            }
            else
                wn = WaveClipNode::create (settingsFor (*wave, edit.getTempoSequence()), edit.engine.getAudioFileFormatManager(),
                                           options.readAheadThread, error);
            if (wn == nullptr)
            {
                problems.add (error);
                missingAudio = true;
                continue;
            }
            if (node.clipBlock.getNumSamples() < blockSize)
                makeBlock (node.clipBlock);
            wn->prepare (sampleRate, blockSize, &node.clipBlock);
            contentEnd = std::max (contentEnd, wave->getPosition().getEnd().inSeconds());
            node.waveClips.push_back (std::move (wn));
        }
        else if (auto* mc = dynamic_cast<MidiClip*> (clip))
        {
            if (auto made = madeAhead.find (mc); made != madeAhead.end())
                node.midiClips.push_back (std::move (made->second));
            else
                node.midiClips.push_back (std::make_unique<MidiClipNode> (*mc, edit.getTempoSequence(), sampleRate));
            contentEnd = std::max (contentEnd, mc->getPosition().getEnd().inSeconds());
        }
    }
}

void RenderGraph::openWaveClipsAhead (const std::vector<const WaveAudioClip*>& clips, Edit& edit, int threads)
{
    // The clips' settings read here, on the message thread; the threads only
    // open files, each its own, every threads-th clip (interleaved, as the
    // files of one folder are mostly of a size).
    std::vector<WaveClipSettings> settings;
    settings.reserve (clips.size());
    for (auto* clip : clips)
        settings.push_back (settingsFor (*clip, edit.getTempoSequence()));
    auto& formats = edit.engine.getAudioFileFormatManager();
    std::vector<OpenedAhead> opened (clips.size());
    onThreadsInterleaved (clips.size(), threads, [&] (size_t i) {
        opened[i].node = WaveClipNode::create (settings[i], formats, nullptr, opened[i].error);
    });

    openedAhead.reserve (clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        openedAhead.emplace (clips[i], std::move (opened[i]));
}

void RenderGraph::makeMidiClipsAhead (const std::vector<const MidiClip*>& clips, const TempoSequence& tempo, int threads)
{
    // Each thread makes the lists of every threads-th clip (clips differ in
    // size; interleaving shares them out evenly). Making a list only reads
    // the clip's state and the tempo sequence, and nothing changes them
    // while the message thread waits here.
    std::vector<std::unique_ptr<MidiClipNode>> made (clips.size());
    onThreadsInterleaved (clips.size(), threads, [&] (size_t i) {
        made[i] = std::make_unique<MidiClipNode> (*clips[i], tempo, sampleRate);
    });

    madeAhead.reserve (clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        madeAhead.emplace (clips[i], std::move (made[i]));
}

std::vector<const MidiClipNode*> RenderGraph::getMidiClipNodes() const
{
    std::vector<const MidiClipNode*> nodes;
    for (const auto& t : tracks)
        for (const auto& m : t->midiClips)
            nodes.push_back (m.get());
    return nodes;
}

void RenderGraph::addProcessor (std::vector<std::unique_ptr<GraphProcessor>>& chain, const juce::ValueTree& pluginState,
                                Track* owner, const GraphBuildOptions& options)
{
    if (! options.makeProcessor)
        return;
    if (auto p = options.makeProcessor (pluginState, owner))
    {
        p->prepare (sampleRate, blockSize);
        chain.push_back (std::move (p));
    }
}

void RenderGraph::routeLiveInputs (const std::vector<GraphBuildOptions::LiveInput>& liveInputs)
{
    for (const auto& li : liveInputs)
    {
        LiveRoute route { li.fifo, {} };
        for (size_t k = 0; k < (size_t) numTrackNodes; ++k)
            for (auto id : li.targets)
                if (tracks[k]->id == id)
                    route.nodes.push_back ((int) k);
        if (li.fifo != nullptr && ! route.nodes.empty())
            liveRoutes.push_back (std::move (route));
    }
}

void RenderGraph::attachGuideNotes (const std::vector<GraphBuildOptions::GuideNoteInput>& guideNotes)
{
    for (const auto& gn : guideNotes)
        for (int k = 0; k < numTrackNodes; ++k)
            if (tracks[(size_t) k]->id == gn.track)
                tracks[(size_t) k]->guideNotes = gn.notes;
}

void RenderGraph::addMasterChain (Edit& edit, const GraphBuildOptions& options)
{
    if (options.makeProcessor)
    {
        if (options.includeMasterPlugins)
            if (auto* master = edit.getMasterTrack())
                for (const auto& ps : master->getPluginStates())
                    addProcessor (masterChain, ps, master, options);
        if (auto mv = edit.getMasterVolumePluginState(); mv.isValid())
            addProcessor (masterChain, mv, edit.getMasterTrack(), options);
    }
    masterMidi.ensureSize (kMidiBytesPerBlock);
}

// Beats for the click, far enough past the content and the loop to cover a session.
void RenderGraph::makeClickBeats (const TempoSequence& tempo, double clickUntil)
{
    const double until = std::max (contentEnd, clickUntil) + 600.0;
    for (int b = 0; b < 200000; ++b)
    {
        const auto t = tempo.toTime (BeatPosition::fromBeats (b)).inSeconds();
        if (t > until)
            break;
        const auto bb = tempo.toBarsAndBeats (BeatPosition::fromBeats (b));
        beats.push_back ({ sampleContaining (t, sampleRate), std::abs (bb.beats) < 1.0e-6 });
    }
}

} // namespace daw
