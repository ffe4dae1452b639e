// The timeline document: beat grid, loop range and every user track with its
// clips and their peak waveforms, kept in a cache so refreshes read no audio
// file again for clips that did not change.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "sessions/PeakReading.h"

#include "daw/devices/DeviceManager.h"
#include "daw/model/AudioFile.h"
#include "daw/playback/TransportControl.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using zorvi::ordered_json;

bool isSystemTrack (const daw::Track& t)
{
    return daw::isArrangerTrack (t) || daw::isChordTrack (t) || daw::isMarkerTrack (t) || daw::isTempoTrack (t) || daw::isMasterTrack (t);
}

int pointCountFor (double lengthSeconds)
{
    const auto n = (juce::int64) (lengthSeconds * 200.0);
    return (int) juce::jlimit<juce::int64> (64, 8192, n);
}

juce::File sourceFileOf (const daw::Clip& clip)
{
    auto* audio = dynamic_cast<const daw::AudioClipBase*> (&clip);
    if (audio == nullptr)
        return {};
    auto file = audio->getCurrentSourceFile();
    const auto af = audio->getAudioFile();
    if (af.isValid() && af.getFile() != file)
        file = af.getFile();
    return file;
}

ordered_json floats (const std::vector<float>& v)
{
    ordered_json::array_t a;
    a.reserve (v.size());
    for (auto f : v)
        a.emplace_back ((double) f);
    return ordered_json (std::move (a));
}

int determineAudioTrackChannelCount (ZorviEngine& engine, daw::AudioTrack& track, juce::AudioFormatManager& formats)
{
    const auto trackId = track.itemID.toString();
    bool anyKnown = false, wide = false;
    for (auto* clip : track.getClips())
    {
        int count = 0;
        auto* audio = dynamic_cast<daw::AudioClipBase*> (clip);
        if (audio != nullptr)
        {
            const auto af = audio->getAudioFile();
            if (af.isValid() && af.getNumChannels() > 0)
                count = af.getNumChannels();
            else if (const auto f = audio->getCurrentSourceFile(); f.existsAsFile())
                if (std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f)); reader != nullptr)
                    count = (int) reader->numChannels;
        }
        if (count <= 0)
            continue;
        anyKnown = true;
        ZORVI_LOG ("ZorviEngine: determineAudioTrackChannelCount() - Track " << trackId << " clip " << clip->itemID.toString() << " channels: " << count);
        if (count >= 2)
        {
            wide = true;
            break;
        }
    }
    if (anyKnown && ! wide)
    {
        ZORVI_LOG ("ZorviEngine: determineAudioTrackChannelCount() - Track " << trackId << " reports mono clips only");
        return 1;
    }

    // Follow the track's output to the device it ends at.
    int count = 2;
    daw::Track* t = &track;
    for (int hops = 0; t != nullptr && hops < 64; ++hops)
    {
        if (auto* next = t->getOutput().getDestinationTrack())
        {
            t = next;
            continue;
        }
        if (auto* dm = engine.getDeviceManager())
        {
            auto& out = t->getOutput();
            auto* device = out.outputsToDefaultDevice() ? dm->getDefaultWaveOutDevice() : dm->findWaveOutputDevice (out.getOutputDeviceID());
            if (device != nullptr)
                count = device->isStereoPair() ? 2 : 1;
        }
        break;
    }
    ZORVI_LOG ("ZorviEngine: determineAudioTrackChannelCount() - Track " << trackId << " final channelCount: " << count);
    return count;
}

ordered_json timelineTrackEntry (ZorviEngine& engine, daw::Track& track, int trackIndex, bool perTrack)
{
    using WaveformCacheEntry = ZorviEngine::WaveformCacheEntry;
    auto& waveformCache = engine.waveformCache;
    auto& formats = engine.getEngine()->getAudioFileFormatManager();
    auto* audioTrack = dynamic_cast<daw::AudioTrack*> (&track);
    const auto trackId = zorvi::idText (track);

    ordered_json entry;
    entry["track_id"] = trackId;
    entry["track_name"] = track.getName().toStdString();
    entry["track_type"] = dynamic_cast<daw::FolderTrack*> (&track) != nullptr ? "aux" : "audio";
    entry["clip_count"] = audioTrack != nullptr ? audioTrack->getClips().size() : 0;
    entry["track_color"] = (std::uint32_t) track.getColour().getARGB();
    entry["channel_count"] = audioTrack != nullptr ? determineAudioTrackChannelCount (engine, *audioTrack, formats) : 0;
    entry["track_index"] = trackIndex;
    auto tags = ordered_json::array();
    for (auto& tag : track.getTags())
        tags.push_back (tag.toStdString());
    entry["tags"] = tags;

    auto clips = ordered_json::array();
    if (audioTrack != nullptr)
    {
        for (auto* clip : audioTrack->getClips())
        {
            const auto pos = clip->getPosition();
            const double start = pos.getStart().inSeconds(), end = pos.getEnd().inSeconds(), length = end - start;
            const double offset = pos.getOffset().inSeconds();
            const bool looping = clip->isLooping();
            const int points = pointCountFor (length);
            auto* audio = dynamic_cast<daw::AudioClipBase*> (clip);
            double fullSource = audio != nullptr ? audio->getSourceLength() : 0.0;
            const auto file = sourceFileOf (*clip);
            const bool fileExists = file != juce::File() && file.existsAsFile();
            const auto clipId = clip->itemID.toString().toStdString();
            const juce::int64 modTime = fileExists ? file.getLastModificationTime().toMilliseconds() : 0;
            const auto path = file.getFullPathName().toStdString();

            std::vector<float> waveform;
            const std::vector<std::vector<float>>* channelPeaks = nullptr;
            int numChannels = 1;

            auto it = waveformCache.find (clipId);
            bool hit = false;
            if (it != waveformCache.end())
            {
                const auto& e = it->second;
                const bool modOk = e.modificationTime == modTime, durOk = std::abs (e.duration - length) < 0.01,
                           offOk = std::abs (e.offset - offset) < 0.01, loopOk = e.looping == looping;
                // A clip id can come back in another session or point at
                // another file: the file is part of the key.
                hit = modOk && durOk && offOk && loopOk && e.filePath == path;
                if (! perTrack)
                {
                    if (hit)
                        ZORVI_LOG ("Waveform cache HIT for clip " << juce::String (clipId));
                    else
                        ZORVI_LOG ("Waveform cache MISS for clip " << juce::String (clipId) << " - modTime:" << (int) modOk << " dur:" << (int) durOk
                                                                   << " offset:" << (int) offOk << " loop:" << (int) loopOk);
                }
            }
            else if (! perTrack)
                ZORVI_LOG ("Waveform cache MISS - clip " << juce::String (clipId) << " not in cache");

            if (hit)
            {
                const auto& e = it->second;
                channelPeaks = &e.channelPeaks;
                numChannels = e.numChannels;
                if (! fileExists)
                    waveform.assign ((size_t) points, 0.0f);
                else if (! e.channelPeaks.empty())
                    waveform = e.channelPeaks[0];
            }
            else if (! fileExists)
            {
                waveform.assign ((size_t) points, 0.0f);
                waveformCache.erase (clipId);
            }
            else
            {
                auto read = zorvi::readPeaks (formats, file.createInputStream(), offset, length, looping, points);
                if (read.readerMade)
                {
                    numChannels = read.numChannels;
                    if (fullSource == 0.0)
                        fullSource = read.fileLengthSeconds;
                }
                if (read.haveChannelPeaks && ! read.channelPeaks.empty())
                    waveform = read.channelPeaks[0];
                if (read.readerMade)
                {
                    WaveformCacheEntry e;
                    e.filePath = path;
                    e.channelPeaks = std::move (read.channelPeaks);
                    e.modificationTime = modTime;
                    e.duration = length;
                    e.offset = offset;
                    e.looping = looping;
                    e.numChannels = numChannels;
                    auto& stored = waveformCache[clipId] = std::move (e);
                    channelPeaks = &stored.channelPeaks;
                    if (! perTrack)
                        ZORVI_LOG ("Waveform cached for clip " << juce::String (clipId) << " (offset: " << offset << "s, looping: " << (int) looping << ")");
                }
            }

            ordered_json c;
            c["clip_id"] = clipId;
            c["start_time"] = start;
            c["end_time"] = end;
            c["waveform"] = floats (waveform);
            c["source_duration"] = length;
            c["full_source_duration"] = fullSource;
            c["file_name"] = file == juce::File() ? std::string() : file.getFileName().toStdString();
            c["is_looping"] = looping;
            c["is_disabled"] = clip->disabled.get();
            if (perTrack)
            {
                c["track_id"] = trackId;
                c["track_index"] = trackIndex;
            }
            c["fade_in"] = audio != nullptr ? audio->getFadeIn().inSeconds() : 0.0;
            c["fade_out"] = audio != nullptr ? audio->getFadeOut().inSeconds() : 0.0;
            c["fade_in_type"] = audio != nullptr ? (int) audio->getFadeInType() : 1;
            c["fade_out_type"] = audio != nullptr ? (int) audio->getFadeOutType() : 1;
            if (channelPeaks != nullptr && ! channelPeaks->empty())
            {
                if (numChannels == 1)
                    c["waveform_mono"] = floats ((*channelPeaks)[0]);
                else
                    for (size_t ch = 0; ch < channelPeaks->size() && (int) ch < numChannels; ++ch)
                    {
                        const auto key = ch == 0 ? std::string ("waveform_left") : ch == 1 ? std::string ("waveform_right")
                                                                                           : "waveform_ch" + std::to_string (ch);
                        c[key] = floats ((*channelPeaks)[ch]);
                    }
            }
            clips.push_back (std::move (c));
        }
    }
    entry["clips"] = std::move (clips);
    return entry;
}
} // namespace

std::string ZorviEngine::getTimeline()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return "{}";
    try
    {
        const auto loop = daw::getTransport (*edit).getLoopRange();
        const double loopStart = loop.getStart().inSeconds(), loopEnd = loop.getEnd().inSeconds();
        const auto& tempo = edit->getTempoSequence();
        const auto b0 = (juce::int64) std::floor (tempo.toBeats (loop.getStart()).inBeats());
        const auto b1 = (juce::int64) std::ceil (tempo.toBeats (loop.getEnd()).inBeats());

        auto beats = ordered_json::array();
        for (auto b = b0; b <= b1; ++b)
        {
            ordered_json e;
            e["beat"] = b;
            e["time"] = tempo.toTime (daw::BeatPosition::fromBeats ((double) b)).inSeconds() - loopStart;
            beats.push_back (std::move (e));
        }

        auto tracks = ordered_json::array();
        int index = 0;
        for (auto* t : daw::getAllTracks (*edit))
        {
            if (t == nullptr || isSystemTrack (*t))
                continue;
            tracks.push_back (timelineTrackEntry (*this, *t, index++, false));
        }

        ordered_json doc;
        doc["beats"] = std::move (beats);
        doc["loop_start"] = 0.0;
        doc["loop_end"] = loopEnd - loopStart;
        doc["loop_start_abs"] = loopStart;
        doc["loop_end_abs"] = loopEnd;
        doc["tracks"] = std::move (tracks);
        return zorvi::writeJson (doc, 15);
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG ("ZorviEngine: getTimeline() - Exception: " << e.what());
        return "{}";
    }
}

std::string ZorviEngine::getTimelineForTrack (const char* trackId)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr || trackId == nullptr)
        return "{}";
    try
    {
        const std::string wanted (trackId);
        int index = 0;
        for (auto* t : daw::getAllTracks (*edit))
        {
            if (t == nullptr)
                continue;
            if (zorvi::idText (*t) == wanted)
            {
                if (isSystemTrack (*t))
                    return "{}";
                return zorvi::writeJson (timelineTrackEntry (*this, *t, index, true), 15);
            }
            if (! isSystemTrack (*t))
                ++index;
        }
        return "{}";
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG ("ZorviEngine: getTimelineForTrack() - Exception: " << e.what());
        return "{}";
    }
}
