// The MIDI-track document: every MIDI clip of a track with its notes, on the
// Edit's beat and time lines.
#include "sessions/MidiDocuments.h"

#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/model/MidiList.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using zorvi::ordered_json;

bool onTickGrid (double beats)
{
    const double ticks = beats * 960.0;
    return std::abs (ticks - (double) std::llround (ticks)) < 1.0 / 1920.0;
}

struct ShownPosition
{
    int bar, beat, tick;
};

ShownPosition shownPosition (const daw::TempoSequence& tempo, double seconds)
{
    const auto bb = tempo.toBarsAndBeats (daw::TimePosition::fromSeconds (seconds));
    return { bb.bars + 1, bb.getWholeBeats() + 1, (int) (bb.getFractionalBeats() * 960.0) };
}

/** Text written into a buffer of its own and appended to the document whole:
    a note entry is some forty pieces, and each append costs a call. The
    buffer holds any note entry (under 1,500 characters whatever its values). */
class EntryText
{
public:
    template <std::size_t n>
    void literal (const char (&text)[n])
    {
        std::memcpy (at, text, n - 1);
        at += n - 1;
    }
    void integer (long long v) { at = std::to_chars (at, at + 24, v).ptr; }
    void number (double v) { at = zorvi::writeJsonNumber (at, v, 15); }

    /** Fixed notation with six decimals, as "%.6f" writes it. */
    void fixedSix (double v)
    {
        const auto res = std::to_chars (at, at + 330, v, std::chars_format::fixed, 6);
        if (res.ec == std::errc())
            at = res.ptr;
        else
            at += std::snprintf (at, 330, "%.6f", v);
    }

    /** A member after the first: ,"key": and its value. */
    template <std::size_t n>
    void numberMember (const char (&key)[n], double v)
    {
        lead (key);
        number (v);
    }
    template <std::size_t n>
    void integerMember (const char (&key)[n], long long v)
    {
        lead (key);
        integer (v);
    }

    /** bar|beat|tick, the tick with at least three digits, as "%d|%d|%03d" writes it. */
    void shown (const ShownPosition& p)
    {
        integer (p.bar);
        literal ("|");
        integer (p.beat);
        literal ("|");
        if (p.tick >= 0 && p.tick < 10)
            literal ("00");
        else if (p.tick >= 10 && p.tick < 100)
            literal ("0");
        else if (p.tick < 0 && p.tick > -10)
            literal ("-0"); // printf pads after the sign: -5 is "-05"
        integer (p.tick < 0 && p.tick > -10 ? -p.tick : p.tick);
    }

    std::string_view text() const { return { buf, (size_t) (at - buf) }; }

private:
    template <std::size_t n>
    void lead (const char (&key)[n])
    {
        *at++ = ',';
        *at++ = '"';
        std::memcpy (at, key, n - 1);
        at += n - 1;
        *at++ = '"';
        *at++ = ':';
    }

    char buf[2048];
    char* at = buf;
};

std::string shownText (const ShownPosition& p)
{
    EntryText t;
    t.shown (p);
    return std::string (t.text());
}

// One note entry; its text takes about 380 characters on the grid, 200 off it.
void appendNoteEntry (std::string& out, const daw::TempoSequence& tempo, const daw::MidiNote& n, int index, double origin)
{
    const double b = n.getStartBeat().inBeats(), len = n.getLengthBeats().inBeats();
    const double startBeat = origin + b, endBeat = origin + b + len;
    const double startTime = tempo.toTime (daw::BeatPosition::fromBeats (startBeat)).inSeconds();
    const double endTime = tempo.toTime (daw::BeatPosition::fromBeats (endBeat)).inSeconds();
    const int pitch = n.getNoteNumber(), velocity = n.getVelocity();

    EntryText e;
    e.literal ("{\"index\":");
    e.integer (index);
    // The id: pitch, start with six decimals, velocity.
    e.literal (",\"noteId\":\"");
    e.integer (pitch);
    e.literal ("_");
    e.fixedSix (startTime);
    e.literal ("_");
    e.integer (velocity);
    e.literal ("\"");
    e.integerMember ("pitch", pitch);
    e.integerMember ("velocity", velocity);
    e.numberMember ("startBeat", startBeat);
    e.numberMember ("endBeat", endBeat);
    e.numberMember ("lengthBeats", len);
    e.numberMember ("startTime", startTime);
    e.numberMember ("endTime", endTime);
    e.numberMember ("length", endTime - startTime);
    if (onTickGrid (b) && onTickGrid (len))
    {
        const auto s = shownPosition (tempo, startTime), f = shownPosition (tempo, endTime);
        e.literal (",\"startBarsBeats\":\"");
        e.shown (s);
        e.literal ("\",\"endBarsBeats\":\"");
        e.shown (f);
        e.literal ("\"");
        e.integerMember ("startBars", s.bar);
        e.integerMember ("startBeats", s.beat);
        e.integerMember ("startTicks", s.tick);
        e.integerMember ("endBars", f.bar);
        e.integerMember ("endBeats", f.beat);
        e.integerMember ("endTicks", f.tick);
        e.literal (",\"isOnGrid\":true}");
    }
    else
        e.literal (",\"isOnGrid\":false}");
    out.append (e.text());
}

/** A member of the track or clip entry, after the first. */
template <std::size_t n>
void appendNumberMember (std::string& out, const char (&key)[n], double value)
{
    EntryText e;
    e.numberMember (key, value);
    out.append (e.text());
}

template <std::size_t n>
void appendIntegerMember (std::string& out, const char (&key)[n], long long value)
{
    EntryText e;
    e.integerMember (key, value);
    out.append (e.text());
}
} // namespace

namespace zorvi
{
// The document is written straight into one string: a tree of objects per
// note and its dump took most of the time of a large clip's read.
std::string midiDataForTrack (daw::AudioTrack& track, const char* trackId)
{
    const auto prefix = zorvi::methodPrefix ("getMidiDataForTrack");
    try
    {
        auto& edit = track.edit;
        const auto& tempo = edit.getTempoSequence();
        const auto loop = daw::getTransport (edit).getLoopRange();

        std::vector<daw::MidiClip*> midiClips;
        size_t noteCount = 0;
        for (auto* c : track.getClips())
            if (auto* clip = dynamic_cast<daw::MidiClip*> (c))
            {
                midiClips.push_back (clip);
                noteCount += (size_t) clip->getSequence().getNotes().size();
            }

        std::string out;
        out.reserve (512 + midiClips.size() * 256 + noteCount * 400);
        out += "{\"trackId\":";
        zorvi::appendJsonString (out, trackId);
        out += ",\"trackName\":";
        zorvi::appendJsonString (out, track.getName().toStdString());
        out += ",\"tags\":[";
        bool firstTag = true;
        for (auto& t : track.getTags())
        {
            if (! firstTag)
                out += ',';
            firstTag = false;
            zorvi::appendJsonString (out, t.toStdString());
        }
        out += ']';
        appendNumberMember (out, "loopStart", 0.0);
        appendNumberMember (out, "loopEnd", loop.getEnd().inSeconds() - loop.getStart().inSeconds());
        appendNumberMember (out, "loopStartAbs", loop.getStart().inSeconds());
        appendNumberMember (out, "loopEndAbs", loop.getEnd().inSeconds());
        out += ",\"clips\":[";
        for (size_t c = 0; c < midiClips.size(); ++c)
        {
            auto* clip = midiClips[c];
            const auto pos = clip->getPosition();
            const auto& notes = clip->getSequence().getNotes();
            ZORVI_LOG (prefix << "Found MIDI clip with " << notes.size() << " notes");
            // Stored beats count from the content start; the same origin the
            // note edits use, so ids made here address the same notes.
            const double origin = clip->getContentStartBeat().inBeats();

            out += c > 0 ? ",{\"clipId\":" : "{\"clipId\":";
            zorvi::appendJsonString (out, clip->itemID.toString().toStdString());
            appendNumberMember (out, "startTime", pos.getStart().inSeconds());
            appendNumberMember (out, "endTime", pos.getEnd().inSeconds());
            appendNumberMember (out, "sourceDuration", pos.getLength().inSeconds());
            out += clip->isLooping() ? ",\"isLooping\":true" : ",\"isLooping\":false";
            appendIntegerMember (out, "numNotes", notes.size());
            out += ",\"notes\":[";
            for (int i = 0; i < notes.size(); ++i)
            {
                if (i > 0)
                    out += ',';
                appendNoteEntry (out, tempo, *notes[i], i, origin);
            }
            out += "]}";
        }
        out += ']';
        appendIntegerMember (out, "numClips", (long long) midiClips.size());
        out += '}';
        ZORVI_LOG (prefix << "Successfully retrieved MIDI data for track: " << zorvi::textOf (trackId) << " (" << (int) midiClips.size() << " clips)");
        // A large clip's document runs to megabytes and is read on every
        // reload: the log keeps its start (cut between characters) and its size.
        constexpr size_t loggedBytes = 4000;
        if (out.size() <= loggedBytes)
            zorvi::logLine (prefix + "Returning JSON: ", out, __FILE__, __LINE__, __func__);
        else
        {
            auto cut = loggedBytes;
            while (cut > 0 && ((unsigned char) out[cut] & 0xc0) == 0x80)
                --cut;
            zorvi::logLine (prefix + "Returning JSON (its first " + juce::String ((int) cut) + " of " + juce::String ((juce::int64) out.size()) + " bytes): ",
                            std::string_view (out).substr (0, cut), __FILE__, __LINE__, __func__);
        }
        return out;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while getting MIDI data: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while getting MIDI data");
    }
    return "{}";
}

std::string takeLiveMidiNotes (daw::Edit& edit, daw::EditItemID id, const std::vector<std::shared_ptr<daw::MidiInputDevice>>& midiInputs)
{
    const auto prefix = zorvi::methodPrefix ("getLiveMidiNotes");
    try
    {
        auto* context = daw::getTransport (edit).getCurrentPlaybackContext();
        if (context == nullptr)
        {
            ZORVI_LOG (prefix << "No playback context available");
            return "[]";
        }
        const auto& tempo = edit.getTempoSequence();
        ordered_json events = ordered_json::array();
        for (auto& device : midiInputs)
        {
            if (device == nullptr || ! device->isEnabled())
                continue;
            auto* instance = dynamic_cast<daw::MidiInputDeviceInstance*> (context->getInputFor (device.get()));
            if (instance == nullptr || ! instance->isRecording (id))
                continue;
            auto& queue = instance->getRecordingNotes (id);
            daw::TimedMidiFifo::Item item;
            while (queue.pop (item))
            {
                const auto m = item.toMessage();
                const bool on = m.isNoteOn (false);
                if (! on && ! m.isNoteOff (true))
                    continue;
                const double beat = tempo.toBeats (daw::TimePosition::fromSeconds (item.time)).inBeats();
                ordered_json e;
                e["pitch"] = m.getNoteNumber();
                e["velocity"] = on ? (int) m.getVelocity() : 0;
                e["startTime"] = item.time;
                e["startBeat"] = beat;
                e["isNoteOn"] = on;
                e["channel"] = m.getChannel();
                if (onTickGrid (beat))
                {
                    const auto s = shownPosition (tempo, item.time);
                    e["startBarsBeats"] = shownText (s);
                    e["startBars"] = s.bar;
                    e["startBeats"] = s.beat;
                    e["startTicks"] = s.tick;
                    e["isOnGrid"] = true;
                }
                else
                    e["isOnGrid"] = false;
                events.push_back (std::move (e));
            }
        }
        return zorvi::writeJson (events, 15);
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while getting live MIDI notes: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while getting live MIDI notes");
    }
    return "[]";
}
} // namespace zorvi

//==============================================================================
std::string ZorviEngine::getMidiDataForTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getMidiDataForTrack");
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return "{}";
    ZORVI_LOG (prefix << "Looking for track with ID: " << zorvi::textOf (trackId));
    auto* track = lookupAudioTrack (trackId, prefix.toStdString());
    return track != nullptr ? zorvi::midiDataForTrack (*track, trackId) : "{}";
}

std::string ZorviEngine::getLiveMidiNotes (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getLiveMidiNotes");
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return "[]";
    const auto id = daw::EditItemID::fromString (zorvi::textOf (trackId));
    if (! id.isValid())
    {
        ZORVI_LOG (prefix << "Invalid track ID format: " << zorvi::textOf (trackId));
        return "[]";
    }
    return zorvi::takeLiveMidiNotes (*getEdit(), id, getDeviceManager()->getMidiInDevices());
}
