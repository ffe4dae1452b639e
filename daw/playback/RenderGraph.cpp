#include "daw/playback/RenderGraph.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Clip.h"
#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Track.h"
#include "daw/playback/GuideNotes.h"
#include "daw/playback/InputDeviceInstance.h"

#include <algorithm>
#include <cmath>
#include <map>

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
} // namespace

RenderGraph::~RenderGraph() = default;

std::unique_ptr<RenderGraph> RenderGraph::build (Edit& edit, const GraphBuildOptions& options)
{
    std::unique_ptr<RenderGraph> g (new RenderGraph());
    g->sampleRate = options.sampleRate > 0 ? options.sampleRate : 44100.0;
    g->blockSize = std::max (16, options.blockSize);

    // Nodes: every audio and folder track.
    std::vector<Track*> nodes;
    std::map<Track*, int> indexOf;
    for (auto* t : getAllTracks (edit))
        if (isRoutable (t))
        {
            indexOf[t] = (int) nodes.size();
            nodes.push_back (t);
        }

    // Where each node sends its audio.
    std::vector<int> dest (nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        auto* t = nodes[i];
        if (auto* d = t->getOutput().getDestinationTrack(); isRoutable (d) && d != t)
            dest[i] = indexOf.count (d) ? indexOf[d] : -1;
        else if (auto* folder = t->getParentTrack(); t->getOutput().outputsToDefaultDevice() && isRoutable (folder))
            dest[i] = indexOf[folder];
    }

    // A loop of tracks feeding each other would feed back forever: the track
    // that closes it goes to the master instead.
    {
        std::vector<int> state (nodes.size(), 0); // 0 new, 1 on the path, 2 done
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            std::vector<int> path;
            int at = (int) i;
            while (at >= 0 && state[(size_t) at] == 0)
            {
                state[(size_t) at] = 1;
                path.push_back (at);
                const int next = dest[(size_t) at];
                if (next >= 0 && state[(size_t) next] == 1)
                {
                    g->problems.add ("Routing loop at track \"" + nodes[(size_t) at]->getName()
                                     + "\": its output goes to the master instead");
                    dest[(size_t) at] = -1;
                    break;
                }
                at = next;
            }
            for (int p : path)
                state[(size_t) p] = 2;
        }
    }

    // Sources before destinations.
    std::vector<int> order;
    {
        std::vector<int> incoming (nodes.size(), 0);
        for (int d : dest)
            if (d >= 0)
                ++incoming[(size_t) d];
        std::vector<int> ready;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (incoming[i] == 0)
                ready.push_back ((int) i);
        for (size_t k = 0; k < ready.size(); ++k)
        {
            const int n = ready[k];
            order.push_back (n);
            if (const int d = dest[(size_t) n]; d >= 0 && --incoming[(size_t) d] == 0)
                ready.push_back (d);
        }
    }

    // Who is heard: not muted (also through a folder); with any solo, the
    // soloed tracks and what they feed, and what feeds them.
    std::vector<bool> soloed (nodes.size(), false);
    bool anySolo = false;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->isSolo (true))
            soloed[i] = anySolo = true;
    auto feeds = [&] (int from, int to) {
        for (int at = dest[(size_t) from]; at >= 0; at = dest[(size_t) at])
            if (at == to)
                return true;
        return false;
    };
    std::vector<bool> chosen (nodes.size(), options.onlyTracks.empty());
    for (size_t i = 0; i < nodes.size(); ++i)
        for (auto id : options.onlyTracks)
            if (nodes[i]->itemID == id)
                chosen[i] = true;

    std::map<int, int> nodeSlot; // node index -> position in g->tracks
    for (int n : order)
    {
        auto* t = nodes[(size_t) n];
        auto node = std::make_unique<TrackNode>();
        node->id = t->itemID;
        node->audible = ! t->isMuted (true);
        if (anySolo && ! soloed[(size_t) n])
        {
            bool related = false;
            for (size_t s = 0; s < nodes.size() && ! related; ++s)
                if (soloed[s])
                    related = feeds ((int) s, n) || feeds (n, (int) s);
            node->audible = node->audible && related;
        }
        // With chosen tracks, others keep only the job of passing on what the chosen ones send them.
        bool passesChosen = false;
        for (size_t s = 0; s < nodes.size() && ! passesChosen; ++s)
            passesChosen = chosen[s] && feeds ((int) s, n);
        if (! chosen[(size_t) n] && ! passesChosen)
            node->audible = false;
        const bool playsClips = chosen[(size_t) n];

        if (auto* ct = dynamic_cast<ClipTrack*> (t); ct != nullptr && playsClips && node->audible)
        {
            for (auto* clip : ct->getClips())
            {
                if (clip == nullptr || clip->disabled.get())
                    continue;
                if (auto* wave = dynamic_cast<WaveAudioClip*> (clip))
                {
                    juce::String error;
                    auto wn = WaveClipNode::create (settingsFor (*wave, edit.getTempoSequence()), edit.engine.getAudioFileFormatManager(),
                                                    options.readAheadThread, error);
                    if (wn == nullptr)
                    {
                        g->problems.add (error);
                        g->missingAudio = true;
                        continue;
                    }
                    wn->prepare (g->sampleRate, g->blockSize);
                    g->contentEnd = std::max (g->contentEnd, wave->getPosition().getEnd().inSeconds());
                    node->waveClips.push_back (std::move (wn));
                }
                else if (auto* mc = dynamic_cast<MidiClip*> (clip))
                {
                    node->midiClips.push_back (std::make_unique<MidiClipNode> (*mc, edit.getTempoSequence()));
                    g->contentEnd = std::max (g->contentEnd, mc->getPosition().getEnd().inSeconds());
                }
            }
        }

        if (options.makeProcessor)
            for (const auto& ps : t->getPluginStates())
                if (auto p = options.makeProcessor (ps, t))
                {
                    p->prepare (g->sampleRate, g->blockSize);
                    node->chain.push_back (std::move (p));
                }

        node->buffer.setSize (2, g->blockSize);
        node->midi.ensureSize (kMidiBytesPerBlock);
        nodeSlot[n] = (int) g->tracks.size();
        g->tracks.push_back (std::move (node));
    }
    for (size_t k = 0; k < g->tracks.size(); ++k)
    {
        const int n = order[k];
        g->tracks[k]->destination = dest[(size_t) n] >= 0 ? nodeSlot[dest[(size_t) n]] : -1;
    }

    for (const auto& li : options.liveInputs)
    {
        LiveRoute route { li.fifo, {} };
        for (size_t k = 0; k < g->tracks.size(); ++k)
            for (auto id : li.targets)
                if (g->tracks[k]->id == id)
                    route.nodes.push_back ((int) k);
        if (li.fifo != nullptr && ! route.nodes.empty())
            g->liveRoutes.push_back (std::move (route));
    }

    for (const auto& gn : options.guideNotes)
        for (auto& node : g->tracks)
            if (node->id == gn.track)
                node->guideNotes = gn.notes;

    if (options.makeProcessor)
    {
        if (options.includeMasterPlugins)
            if (auto* master = edit.getMasterTrack())
                for (const auto& ps : master->getPluginStates())
                    if (auto p = options.makeProcessor (ps, master))
                    {
                        p->prepare (g->sampleRate, g->blockSize);
                        g->masterChain.push_back (std::move (p));
                    }
        if (auto mv = edit.getMasterVolumePluginState(); mv.isValid())
            if (auto p = options.makeProcessor (mv, edit.getMasterTrack()))
            {
                p->prepare (g->sampleRate, g->blockSize);
                g->masterChain.push_back (std::move (p));
            }
    }
    g->masterBuffer.setSize (2, g->blockSize);
    g->masterMidi.ensureSize (kMidiBytesPerBlock);

    // Beats for the click, far enough past the content and the loop to cover a session.
    {
        const auto& tempo = edit.getTempoSequence();
        const double until = std::max (g->contentEnd, options.clickUntil) + 600.0;
        for (int b = 0; b < 200000; ++b)
        {
            const auto t = tempo.toTime (BeatPosition::fromBeats (b)).inSeconds();
            if (t > until)
                break;
            const auto bb = tempo.toBarsAndBeats (BeatPosition::fromBeats (b));
            g->beats.push_back ({ t, std::abs (bb.beats) < 1.0e-6 });
        }
    }
    return g;
}

void RenderGraph::addClick (double editTime, juce::AudioBuffer<float>& out, int start, int n) noexcept
{
    constexpr double clickSeconds = 0.03;
    const double t1 = editTime + n / sampleRate;
    auto it = std::lower_bound (beats.begin(), beats.end(), editTime,
                                [] (const Beat& b, double t) { return b.time < t; });
    int next = (it != beats.end() && it->time < t1) ? (int) std::floor ((it->time - editTime) * sampleRate) : n;
    for (int i = 0; i < n; ++i)
    {
        if (i == next)
        {
            clickSamplesLeft = (int) (clickSeconds * sampleRate);
            clickPhase = 0.0;
            clickFreq = it->barStart ? 1500.0f : 1000.0f;
            ++it;
            next = (it != beats.end() && it->time < t1) ? std::max (i + 1, (int) std::floor ((it->time - editTime) * sampleRate)) : n;
        }
        if (clickSamplesLeft > 0)
        {
            const float env = (float) clickSamplesLeft / (float) (clickSeconds * sampleRate);
            const float v = 0.5f * env * (float) std::sin (clickPhase);
            clickPhase += 2.0 * juce::MathConstants<double>::pi * clickFreq / sampleRate;
            --clickSamplesLeft;
            for (int ch = 0; ch < std::min (2, out.getNumChannels()); ++ch)
                out.addSample (ch, start + i, v);
        }
    }
}

void RenderGraph::primeAt (double editTime)
{
    for (auto& t : tracks)
        for (auto& w : t->waveClips)
            w->primeAt (editTime);
}

void RenderGraph::prepareForLoop (double loopStart, double loopEnd)
{
    if (! (loopEnd > loopStart))
        return;
    constexpr double headSeconds = 0.5;
    for (auto& t : tracks)
        for (auto& w : t->waveClips)
        {
            const auto& s = w->getSettings();
            if (s.start < loopEnd && s.start + s.length > loopStart)
                w->keepHeadAt (std::max (s.start, loopStart), headSeconds);
        }
}

void RenderGraph::process (double editTime, bool playing, bool jumped, juce::AudioBuffer<float>& out, int start,
                           int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (blockSize, numSamples - done);
        processBlock (editTime + done / sampleRate, playing, jumped && done == 0, out, start + done, n);
        done += n;
    }
}

void RenderGraph::processBlock (double editTime, bool playing, bool jumped, juce::AudioBuffer<float>& out,
                                int start, int n) noexcept
{
    const bool release = jumped || releaseRequested || ! playing;
    releaseRequested = false;

    for (auto& t : tracks)
    {
        t->buffer.clear (0, n);
        t->midi.clear();
    }
    masterBuffer.clear (0, n);

    // What the monitored inputs played since the last block, for their tracks' instruments.
    for (auto& route : liveRoutes)
    {
        TimedMidiFifo::Item item;
        for (int k = 0; k < 512 && route.fifo->pop (item); ++k)
            for (int node : route.nodes)
                tracks[(size_t) node]->midi.addEvent (item.bytes.data(), item.size, 0);
    }

    for (auto& t : tracks)
    {
        if (release)
            t->held.releaseAll (t->midi, 0);
        // Stopped or playing alike: the chain below runs either way.
        if (t->guideNotes != nullptr)
            t->guideNotes->addChanges (t->midi, 0);
        if (playing && t->audible)
        {
            for (auto& w : t->waveClips)
                w->render (editTime, n, t->buffer, 0);
            for (auto& m : t->midiClips)
                m->render (editTime, n, sampleRate, t->midi, 0, t->held);
        }
        juce::AudioBuffer<float> view (t->buffer.getArrayOfWritePointers(), 2, 0, n);
        for (auto& p : t->chain)
            p->process (view, t->midi, editTime, playing);

        if (! t->audible)
            continue;
        auto& target = t->destination >= 0 ? tracks[(size_t) t->destination]->buffer : masterBuffer;
        for (int ch = 0; ch < 2; ++ch)
            target.addFrom (ch, 0, t->buffer, ch, 0, n);
    }

    juce::AudioBuffer<float> masterView (masterBuffer.getArrayOfWritePointers(), 2, 0, n);
    masterMidi.clear();
    for (auto& p : masterChain)
        p->process (masterView, masterMidi, editTime, playing);

    const int outChannels = out.getNumChannels();
    for (int ch = 0; ch < outChannels; ++ch)
    {
        if (ch < 2)
            out.copyFrom (ch, start, masterBuffer, ch, 0, n);
        else
            out.clear (ch, start, n);
    }
}

} // namespace daw
