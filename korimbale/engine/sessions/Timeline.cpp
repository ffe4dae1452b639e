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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

bool isSystemTrack (const daw::Track& t)
{
    return daw::isArrangerTrack (t) || daw::isChordTrack (t) || daw::isMarkerTrack (t) || daw::isTempoTrack (t) || daw::isMasterTrack (t);
}

int pointCountFor (double lengthSeconds) { return zorvi::peakPointsFor (lengthSeconds); }

/** The audio files one document has asked the engine about, by path: the
    engine checks a file on disk each time it is asked, and a document asks
    of each clip's file several times. */
class AudioFilesOfDocument
{
public:
    explicit AudioFilesOfDocument (daw::EngineContext& e) : engine (e) {}

    /** The clip's source as the engine reads its header (invalid for a clip
        of no audio file); its getFile() is the clip's current source file. */
    const daw::AudioFile& of (const daw::AudioClipBase& clip)
    {
        auto file = clip.getCurrentSourceFile();
        auto path = file.getFullPathName().toStdString();
        if (auto it = known.find (path); it != known.end())
            return it->second;
        return known.emplace (std::move (path), daw::AudioFile (engine, file)).first->second;
    }

private:
    daw::EngineContext& engine;
    std::unordered_map<std::string, daw::AudioFile> known;
};

int determineAudioTrackChannelCount (ZorviEngine& engine, AudioFilesOfDocument& audioFiles, daw::AudioTrack& track, juce::AudioFormatManager& formats)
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
            const auto& af = audioFiles.of (*audio);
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
    const std::vector<float>* waveform = nullptr; // null: `points` zeros
    const std::vector<std::vector<float>>* channelPeaks = nullptr;
    int numChannels = 1;
    bool cacheChanged = false; // the clip's entry was stored or dropped
};

const std::vector<float>& emptyPeaks()
{
    static const std::vector<float> none;
    return none;
}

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

std::string readKey (const ClipSource& src)
{
    auto key = src.path;
    const double numbers[] = { (double) src.modificationTime, src.offset, src.length };
    key.append (reinterpret_cast<const char*> (numbers), sizeof (numbers));
    key += src.looping ? 'l' : '-';
    key += std::to_string (src.points);
    return key;
}

/** The peaks of the clip's stretch of its file: shared with the clips that
    read the same stretch of the same file version while one of them holds
    them (copies and repeated loops), else read from the file. */
zorvi::WaveformCache::Source readOnce (zorvi::WaveformCache& cache, juce::AudioFormatManager& formats, const ClipSource& src, bool& readerMade)
{
    const auto key = readKey (src);
    if (auto known = cache.sourceOf (key))
    {
        readerMade = true;
        return std::move (*known);
    }
    // Read ahead off the message thread when the file was just imported.
    auto ahead = zorvi::WholeFilePeaks::shared().take (src.path, src.modificationTime, src.offset, src.length, src.looping, src.points);
    auto r = ahead ? std::move (*ahead) : zorvi::readPeaks (formats, src.file.createInputStream(), src.offset, src.length, src.looping, src.points);
    readerMade = r.readerMade;
    zorvi::WaveformCache::Source read { zorvi::SharedPeaks (std::move (r.channelPeaks)), r.numChannels, r.haveChannelPeaks, r.fileLengthSeconds };
    if (r.readerMade)
        cache.rememberSource (key, read);
    return read;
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
        peaks.channelPeaks = &e->channelPeaks.get();
        peaks.numChannels = e->numChannels;
        if (src.fileExists && ! e->channelPeaks.empty())
            peaks.waveform = &e->channelPeaks[0];
        else if (src.fileExists)
            peaks.waveform = &emptyPeaks();
        return peaks;
    }
    if (! src.fileExists)
    {
        cache.forget (src.clipId);
        peaks.cacheChanged = true;
        return peaks;
    }

    bool readerMade = false;
    auto read = readOnce (cache, formats, src, readerMade);
    if (readerMade)
    {
        peaks.numChannels = read.numChannels;
        if (fullSource == 0.0)
            fullSource = read.fileLengthSeconds;
    }
    const bool haveFirst = read.haveChannelPeaks && ! read.peaks.empty();
    if (! readerMade)
    {
        peaks.waveform = &emptyPeaks();
        return peaks;
    }
    {
        zorvi::WaveformCacheEntry e;
        e.filePath = src.path;
        e.channelPeaks = std::move (read.peaks);
        e.modificationTime = src.modificationTime;
        e.duration = src.length;
        e.offset = src.offset;
        e.looping = src.looping;
        e.numChannels = peaks.numChannels;
        peaks.channelPeaks = &cache.store (src.clipId, std::move (e)).channelPeaks.get();
        peaks.cacheChanged = true;
        peaks.waveform = haveFirst ? &peaks.channelPeaks->front() : &emptyPeaks();
        if (! perTrack)
            ZORVI_LOG ("Waveform cached for clip " << juce::String (src.clipId) << " (offset: " << src.offset
                                                   << "s, looping: " << (int) src.looping << ")");
    }
    return peaks;
}

// The document is written straight into one string reserved for it, in the
// order and number forms the application's parser reads.
void appendFloats (std::string& out, const std::vector<float>& v)
{
    out += '[';
    for (size_t i = 0; i < v.size(); ++i)
    {
        if (i > 0)
            out += ',';
        zorvi::appendJsonFloat (out, v[i]);
    }
    out += ']';
}

void appendZeros (std::string& out, int count)
{
    out += '[';
    for (int i = 0; i < count; ++i)
        out.append (i > 0 ? ",0.0" : "0.0");
    out += ']';
}

void appendNumber (std::string& out, double v) { zorvi::appendJsonNumber (out, v, 15); }

template <typename Integer>
void appendInteger (std::string& out, Integer v)
{
    zorvi::appendJsonInteger (out, (long long) v);
}

void appendBool (std::string& out, bool v) { out += v ? "true" : "false"; }

/** The text of every distinct peak list written so far in this document:
    clips of the same stretch of a file (copies, repeated loops) have the same
    peaks, and copying their text is far cheaper than writing the numbers
    again. A list is known by its content, checked in full before reuse. */
class PeakTexts
{
public:
    explicit PeakTexts (std::string& o) : out (o) {}

    /** Appends the list's text, copied when the same list was written before. */
    void append (const std::vector<float>& v, const std::string& clipId)
    {
        const std::string_view bytes (reinterpret_cast<const char*> (v.data()), v.size() * sizeof (float));
        const auto hash = std::hash<std::string_view>() (bytes);
        auto& candidates = byHash[hash];
        for (const auto& known : candidates)
            if (known.list->size() == v.size() && std::memcmp (known.list->data(), v.data(), bytes.size()) == 0)
            {
                out.append (out, known.begin, known.end - known.begin);
                return;
            }
        const auto begin = out.size();
        appendFloats (out, v);
        candidates.push_back ({ &v, begin, out.size() });
        owners.insert (clipId);
    }

    /** The lists held are the cache's: when a clip's entry changes, those
        of an earlier clip with the same id may have gone with it. */
    void entryChanged (const std::string& clipId)
    {
        if (owners.count (clipId) == 0)
            return;
        byHash.clear();
        owners.clear();
    }

private:
    struct Known
    {
        const std::vector<float>* list;
        size_t begin, end;
    };
    std::string& out;
    std::unordered_map<size_t, std::vector<Known>> byHash;
    std::unordered_set<std::string> owners;
};

/** Whether a file exists and when it was changed, asked once per file and document. */
struct FileFacts
{
    bool exists = false;
    juce::int64 modificationTime = 0;
};

using FileFactsByPath = std::unordered_map<std::string, FileFacts>;

const FileFacts& factsOf (FileFactsByPath& known, const std::string& path, const juce::File& file)
{
    auto it = known.find (path);
    if (it != known.end())
        return it->second;
    FileFacts f;
    f.exists = file != juce::File() && file.existsAsFile();
    f.modificationTime = f.exists ? file.getLastModificationTime().toMilliseconds() : 0;
    return known.emplace (path, f).first->second;
}

/** What one document remembers while it is written. */
struct Document
{
    Document (std::string& o, daw::EngineContext& engine) : out (o),
                                                            audioFiles (engine),
                                                            peakTexts (o) {}
    std::string& out;
    FileFactsByPath files;
    AudioFilesOfDocument audioFiles;
    PeakTexts peakTexts;
};

/** Bytes the document will take, from the usual length of a peak's text. */
size_t estimatedBytes (zorvi::WaveformCache& cache, const std::vector<daw::Track*>& tracks)
{
    // "-0.49964365,": a float's shortest text. Quieter peaks can take more
    // (the string then grows once); reserving for the longest text instead
    // held half again a large session's document in unused room.
    constexpr size_t perPoint = 12;
    size_t bytes = 4096;
    for (auto* t : tracks)
    {
        bytes += 512;
        if (auto* audioTrack = dynamic_cast<daw::AudioTrack*> (t))
            for (auto* clip : audioTrack->getClips())
            {
                const auto pos = clip->getPosition();
                const auto points = (size_t) pointCountFor (pos.getEnd().inSeconds() - pos.getStart().inSeconds());
                auto* e = cache.find (clip->itemID.toString().toStdString());
                const size_t channels = e != nullptr ? (size_t) std::max (1, e->numChannels) : 2;
                bytes += 640 + points * perPoint * (1 + channels);
            }
    }
    return bytes;
}

void appendChannelPeaks (Document& doc, const ClipPeaks& peaks, const std::string& clipId, size_t waveformBegin, size_t waveformEnd)
{
    auto& out = doc.out;
    if (peaks.channelPeaks == nullptr || peaks.channelPeaks->empty())
        return;
    const auto& channels = *peaks.channelPeaks;
    // The first channel is the waveform already written: copy its text.
    auto first = [&] {
        if (peaks.waveform == &channels[0])
            out.append (out, waveformBegin, waveformEnd - waveformBegin);
        else
            doc.peakTexts.append (channels[0], clipId);
    };
    if (peaks.numChannels == 1)
    {
        out += ",\"waveform_mono\":";
        first();
        return;
    }
    for (size_t ch = 0; ch < channels.size() && (int) ch < peaks.numChannels; ++ch)
    {
        if (ch == 0)
        {
            out += ",\"waveform_left\":";
            first();
            continue;
        }
        if (ch == 1)
            out += ",\"waveform_right\":";
        else
        {
            out += ",\"waveform_ch";
            appendInteger (out, ch);
            out += "\":";
        }
        doc.peakTexts.append (channels[ch], clipId);
    }
}

void appendClip (Document& doc, ZorviEngine& engine, daw::Clip& clip, const std::string& trackId, int trackIndex, bool perTrack,
                 juce::AudioFormatManager& formats)
{
    auto& out = doc.out;
    const auto pos = clip.getPosition();
    const double start = pos.getStart().inSeconds(), end = pos.getEnd().inSeconds();
    auto* audio = dynamic_cast<daw::AudioClipBase*> (&clip);
    const auto* audioFile = audio != nullptr ? &doc.audioFiles.of (*audio) : nullptr;
    double fullSource = audioFile != nullptr && audioFile->isValid() ? audioFile->getLength() : 0.0;

    ClipSource src;
    src.length = end - start;
    src.offset = pos.getOffset().inSeconds();
    src.looping = clip.isLooping();
    src.points = pointCountFor (src.length);
    src.file = audioFile != nullptr ? audioFile->getFile() : juce::File();
    src.path = src.file.getFullPathName().toStdString();
    const auto& facts = factsOf (doc.files, src.path, src.file);
    src.fileExists = facts.exists;
    src.clipId = clip.itemID.toString().toStdString();
    src.modificationTime = facts.modificationTime;
    const auto peaks = clipPeaks (engine.waveformCache(), formats, src, perTrack, fullSource);
    if (peaks.cacheChanged)
        doc.peakTexts.entryChanged (src.clipId);

    out += "{\"clip_id\":";
    zorvi::appendJsonString (out, src.clipId);
    out += ",\"start_time\":";
    appendNumber (out, start);
    out += ",\"end_time\":";
    appendNumber (out, end);
    out += ",\"waveform\":";
    const auto waveformBegin = out.size();
    if (peaks.waveform != nullptr)
        doc.peakTexts.append (*peaks.waveform, src.clipId);
    else
        appendZeros (out, src.points);
    const auto waveformEnd = out.size();
    out += ",\"source_duration\":";
    appendNumber (out, src.length);
    out += ",\"full_source_duration\":";
    appendNumber (out, fullSource);
    out += ",\"file_name\":";
    zorvi::appendJsonString (out, src.file == juce::File() ? std::string() : src.file.getFileName().toStdString());
    out += ",\"is_looping\":";
    appendBool (out, src.looping);
    out += ",\"is_disabled\":";
    appendBool (out, clip.disabled.get());
    if (perTrack)
    {
        out += ",\"track_id\":";
        zorvi::appendJsonString (out, trackId);
        out += ",\"track_index\":";
        appendInteger (out, trackIndex);
    }
    out += ",\"fade_in\":";
    appendNumber (out, audio != nullptr ? audio->getFadeIn().inSeconds() : 0.0);
    out += ",\"fade_out\":";
    appendNumber (out, audio != nullptr ? audio->getFadeOut().inSeconds() : 0.0);
    out += ",\"fade_in_type\":";
    appendInteger (out, audio != nullptr ? (int) audio->getFadeInType() : 1);
    out += ",\"fade_out_type\":";
    appendInteger (out, audio != nullptr ? (int) audio->getFadeOutType() : 1);
    // The name the session stores for the clip (a renamed clip, a MIDI clip's own name).
    out += ",\"clip_name\":";
    zorvi::appendJsonString (out, clip.getName().toStdString());
    appendChannelPeaks (doc, peaks, src.clipId, waveformBegin, waveformEnd);
    out += '}';
}

void appendTrack (Document& doc, ZorviEngine& engine, daw::Track& track, int trackIndex, bool perTrack)
{
    auto& out = doc.out;
    auto& formats = engine.getEngine()->getAudioFileFormatManager();
    auto* audioTrack = dynamic_cast<daw::AudioTrack*> (&track);
    const auto trackId = zorvi::idText (track);
    out += "{\"track_id\":";
    zorvi::appendJsonString (out, trackId);
    out += ",\"track_name\":";
    zorvi::appendJsonString (out, track.getName().toStdString());
    out += ",\"track_type\":";
    out += dynamic_cast<daw::FolderTrack*> (&track) != nullptr ? "\"aux\"" : "\"audio\"";
    out += ",\"clip_count\":";
    appendInteger (out, audioTrack != nullptr ? audioTrack->getClips().size() : 0);
    out += ",\"track_color\":";
    appendInteger (out, (std::uint32_t) track.getColour().getARGB());
    out += ",\"channel_count\":";
    appendInteger (out, audioTrack != nullptr ? determineAudioTrackChannelCount (engine, doc.audioFiles, *audioTrack, formats) : 0);
    out += ",\"track_index\":";
    appendInteger (out, trackIndex);
    out += ",\"tags\":[";
    bool firstTag = true;
    for (auto& tag : track.getTags())
    {
        if (! firstTag)
            out += ',';
        firstTag = false;
        zorvi::appendJsonString (out, tag.toStdString());
    }
    out += "],\"clips\":[";
    if (audioTrack != nullptr)
    {
        bool firstClip = true;
        for (auto* clip : audioTrack->getClips())
        {
            if (! firstClip)
                out += ',';
            firstClip = false;
            appendClip (doc, engine, *clip, trackId, trackIndex, perTrack, formats);
        }
    }
    out += "]}";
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
        std::vector<daw::Track*> tracks;
        for (auto* t : daw::getAllTracks (*edit))
            if (t != nullptr && ! isSystemTrack (*t))
                tracks.push_back (t);

        const auto loop = daw::getTransport (*edit).getLoopRange();
        const double loopStart = loop.getStart().inSeconds(), loopEnd = loop.getEnd().inSeconds();
        const auto& tempo = edit->getTempoSequence();
        const auto b0 = (juce::int64) std::floor (tempo.toBeats (loop.getStart()).inBeats());
        const auto b1 = (juce::int64) std::ceil (tempo.toBeats (loop.getEnd()).inBeats());

        std::string out;
        out.reserve (estimatedBytes (waveformCache(), tracks) + (size_t) std::max<juce::int64> (0, b1 - b0 + 1) * 48);
        out += "{\"beats\":[";
        for (auto b = b0; b <= b1; ++b)
        {
            if (b != b0)
                out += ',';
            out += "{\"beat\":";
            appendInteger (out, b);
            out += ",\"time\":";
            appendNumber (out, tempo.toTime (daw::BeatPosition::fromBeats ((double) b)).inSeconds() - loopStart);
            out += '}';
        }
        out += "],\"loop_start\":";
        appendNumber (out, 0.0);
        out += ",\"loop_end\":";
        appendNumber (out, loopEnd - loopStart);
        out += ",\"loop_start_abs\":";
        appendNumber (out, loopStart);
        out += ",\"loop_end_abs\":";
        appendNumber (out, loopEnd);
        out += ",\"tracks\":[";
        Document doc (out, *getEngine());
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            if (i > 0)
                out += ',';
            appendTrack (doc, *this, *tracks[i], (int) i, false);
        }
        out += "]}";
        return out;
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
                std::string out;
                out.reserve (estimatedBytes (waveformCache(), { t }));
                Document doc (out, *getEngine());
                appendTrack (doc, *this, *t, index, true);
                return out;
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
