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
    const auto prefix = zorvi::methodPrefix ("determineAudioTrackChannelCount");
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
        ZORVI_LOG (prefix << "Track " << trackId << " clip " << clip->itemID.toString() << " channels: " << count);
        if (count >= 2)
        {
            wide = true;
            break;
        }
    }
    if (anyKnown && ! wide)
    {
        ZORVI_LOG (prefix << "Track " << trackId << " reports mono clips only");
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
    ZORVI_LOG (prefix << "Track " << trackId << " final channelCount: " << count);
    return count;
}

/** The track's own fields of a timeline entry. */
ordered_json trackHeader (ZorviEngine& engine, daw::Track& track, int trackIndex, juce::AudioFormatManager& formats)
{
    auto* audioTrack = dynamic_cast<daw::AudioTrack*> (&track);
    ordered_json entry;
    entry["track_id"] = zorvi::idText (track);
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
    return entry;
}

/** Where a clip's peaks are read from and what the cache must match. */
struct ClipSource
{
    std::string clipId, path;
    juce::File file;
    bool fileExists = false;
    juce::int64 modificationTime = 0;
    double length = 0, offset = 0;
    bool looping = false;
    int points = 0;
};

/** A clip's peaks for the document: the first channel, every channel (held
    by the cache) and the channel count. */
struct ClipPeaks
{
    std::vector<float> waveform;
    const std::vector<std::vector<float>>* channelPeaks = nullptr;
    int numChannels = 1;
};

/** The cache's entry for the clip when it still matches (logged unless the
    document is for one track). */
const zorvi::WaveformCacheEntry* matchingCacheEntry (zorvi::WaveformCache& cache, const ClipSource& src, bool perTrack)
{
    auto* e = cache.find (src.clipId);
    if (e == nullptr)
    {
        if (! perTrack)
            ZORVI_LOG ("Waveform cache MISS - clip " << juce::String (src.clipId) << " not in cache");
        return nullptr;
    }
    const bool modOk = e->modificationTime == src.modificationTime, durOk = std::abs (e->duration - src.length) < 0.01,
               offOk = std::abs (e->offset - src.offset) < 0.01, loopOk = e->looping == src.looping;
    // A clip id can come back in another session or point at another file:
    // the file is part of the key.
    const bool hit = modOk && durOk && offOk && loopOk && e->filePath == src.path;
    if (! perTrack)
    {
        if (hit)
            ZORVI_LOG ("Waveform cache HIT for clip " << juce::String (src.clipId));
        else
            ZORVI_LOG ("Waveform cache MISS for clip " << juce::String (src.clipId) << " - modTime:" << (int) modOk << " dur:" << (int) durOk
                                                       << " offset:" << (int) offOk << " loop:" << (int) loopOk);
    }
    return hit ? e : nullptr;
}

/** The clip's peaks from the cache, or read from its file and cached; a
    missing file reads as silence and drops its entry. fullSource becomes the
    file's length when the clip did not know it. */
ClipPeaks clipPeaks (zorvi::WaveformCache& cache, juce::AudioFormatManager& formats, const ClipSource& src, bool perTrack,
                     double& fullSource)
{
    ClipPeaks peaks;
    if (auto* e = matchingCacheEntry (cache, src, perTrack))
    {
        peaks.channelPeaks = &e->channelPeaks;
        peaks.numChannels = e->numChannels;
        if (! src.fileExists)
            peaks.waveform.assign ((size_t) src.points, 0.0f);
        else if (! e->channelPeaks.empty())
            peaks.waveform = e->channelPeaks[0];
        return peaks;
    }
    if (! src.fileExists)
    {
        peaks.waveform.assign ((size_t) src.points, 0.0f);
        cache.forget (src.clipId);
        return peaks;
    }

    auto read = zorvi::readPeaks (formats, src.file.createInputStream(), src.offset, src.length, src.looping, src.points);
    if (read.readerMade)
    {
        peaks.numChannels = read.numChannels;
        if (fullSource == 0.0)
            fullSource = read.fileLengthSeconds;
    }
    if (read.haveChannelPeaks && ! read.channelPeaks.empty())
        peaks.waveform = read.channelPeaks[0];
    if (read.readerMade)
    {
        zorvi::WaveformCacheEntry e;
        e.filePath = src.path;
        e.channelPeaks = std::move (read.channelPeaks);
        e.modificationTime = src.modificationTime;
        e.duration = src.length;
        e.offset = src.offset;
        e.looping = src.looping;
        e.numChannels = peaks.numChannels;
        peaks.channelPeaks = &cache.store (src.clipId, std::move (e)).channelPeaks;
        if (! perTrack)
            ZORVI_LOG ("Waveform cached for clip " << juce::String (src.clipId) << " (offset: " << src.offset
                                                   << "s, looping: " << (int) src.looping << ")");
    }
    return peaks;
}

void addChannelPeaks (ordered_json& c, const ClipPeaks& peaks)
{
    if (peaks.channelPeaks == nullptr || peaks.channelPeaks->empty())
        return;
    const auto& channels = *peaks.channelPeaks;
    if (peaks.numChannels == 1)
    {
        c["waveform_mono"] = floats (channels[0]);
        return;
    }
    for (size_t ch = 0; ch < channels.size() && (int) ch < peaks.numChannels; ++ch)
    {
        const auto key = ch == 0 ? std::string ("waveform_left") : ch == 1 ? std::string ("waveform_right")
                                                                           : "waveform_ch" + std::to_string (ch);
        c[key] = floats (channels[ch]);
    }
}

ordered_json timelineClipEntry (ZorviEngine& engine, daw::Clip& clip, const std::string& trackId, int trackIndex, bool perTrack,
                                juce::AudioFormatManager& formats)
{
    const auto pos = clip.getPosition();
    const double start = pos.getStart().inSeconds(), end = pos.getEnd().inSeconds();
    auto* audio = dynamic_cast<daw::AudioClipBase*> (&clip);
    double fullSource = audio != nullptr ? audio->getSourceLength() : 0.0;

    ClipSource src;
    src.length = end - start;
    src.offset = pos.getOffset().inSeconds();
    src.looping = clip.isLooping();
    src.points = pointCountFor (src.length);
    src.file = sourceFileOf (clip);
    src.fileExists = src.file != juce::File() && src.file.existsAsFile();
    src.clipId = clip.itemID.toString().toStdString();
    src.modificationTime = src.fileExists ? src.file.getLastModificationTime().toMilliseconds() : 0;
    src.path = src.file.getFullPathName().toStdString();
    const auto peaks = clipPeaks (engine.waveformCache(), formats, src, perTrack, fullSource);

    ordered_json c;
    c["clip_id"] = src.clipId;
    c["start_time"] = start;
    c["end_time"] = end;
    c["waveform"] = floats (peaks.waveform);
    c["source_duration"] = src.length;
    c["full_source_duration"] = fullSource;
    c["file_name"] = src.file == juce::File() ? std::string() : src.file.getFileName().toStdString();
    c["is_looping"] = src.looping;
    c["is_disabled"] = clip.disabled.get();
    if (perTrack)
    {
        c["track_id"] = trackId;
        c["track_index"] = trackIndex;
    }
    c["fade_in"] = audio != nullptr ? audio->getFadeIn().inSeconds() : 0.0;
    c["fade_out"] = audio != nullptr ? audio->getFadeOut().inSeconds() : 0.0;
    c["fade_in_type"] = audio != nullptr ? (int) audio->getFadeInType() : 1;
    c["fade_out_type"] = audio != nullptr ? (int) audio->getFadeOutType() : 1;
    addChannelPeaks (c, peaks);
    return c;
}

ordered_json timelineTrackEntry (ZorviEngine& engine, daw::Track& track, int trackIndex, bool perTrack)
{
    auto& formats = engine.getEngine()->getAudioFileFormatManager();
    auto entry = trackHeader (engine, track, trackIndex, formats);
    auto clips = ordered_json::array();
    if (auto* audioTrack = dynamic_cast<daw::AudioTrack*> (&track))
    {
        const auto trackId = zorvi::idText (track);
        for (auto* clip : audioTrack->getClips())
            clips.push_back (timelineClipEntry (engine, *clip, trackId, trackIndex, perTrack, formats));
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
