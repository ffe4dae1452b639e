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

#include <cmath>
#include <cstdio>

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
    std::string text;
};

ShownPosition shownPosition (const daw::TempoSequence& tempo, double seconds)
{
    const auto bb = tempo.toBarsAndBeats (daw::TimePosition::fromSeconds (seconds));
    ShownPosition p;
    p.bar = bb.bars + 1;
    p.beat = bb.getWholeBeats() + 1;
    p.tick = (int) (bb.getFractionalBeats() * 960.0);
    char buf[64];
    std::snprintf (buf, sizeof (buf), "%d|%d|%03d", p.bar, p.beat, p.tick);
    p.text = buf;
    return p;
}
} // namespace

namespace zorvi
{
std::string midiDataForTrack (daw::AudioTrack& track, const char* trackId)
{
    const auto prefix = zorvi::methodPrefix ("getMidiDataForTrack");
    try
    {
        auto& edit = track.edit;
        const auto& tempo = edit.getTempoSequence();
        const auto loop = daw::getTransport (edit).getLoopRange();
        ordered_json doc;
        doc["trackId"] = std::string (trackId);
        doc["trackName"] = track.getName().toStdString();
        auto tags = ordered_json::array();
        for (auto& t : track.getTags())
            tags.push_back (t.toStdString());
        doc["tags"] = tags;
        doc["loopStart"] = 0.0;
        doc["loopEnd"] = loop.getEnd().inSeconds() - loop.getStart().inSeconds();
        doc["loopStartAbs"] = loop.getStart().inSeconds();
        doc["loopEndAbs"] = loop.getEnd().inSeconds();

        auto clips = ordered_json::array();
        for (auto* c : track.getClips())
        {
            auto* clip = dynamic_cast<daw::MidiClip*> (c);
            if (clip == nullptr)
                continue;
            const auto pos = clip->getPosition();
            const auto& notes = clip->getSequence().getNotes();
            ZORVI_LOG (prefix << "Found MIDI clip with " << notes.size() << " notes");
            // Stored beats count from the content start; the same origin the
            // note edits use, so ids made here address the same notes.
            const double origin = clip->getContentStartBeat().inBeats();

            auto list = ordered_json::array();
            for (int i = 0; i < notes.size(); ++i)
            {
                auto n = notes[i];
                const double b = n->getStartBeat().inBeats(), len = n->getLengthBeats().inBeats();
                const double startBeat = origin + b, endBeat = origin + b + len;
                const double startTime = tempo.toTime (daw::BeatPosition::fromBeats (startBeat)).inSeconds();
                const double endTime = tempo.toTime (daw::BeatPosition::fromBeats (endBeat)).inSeconds();
                char id[96];
                std::snprintf (id, sizeof (id), "%d_%.6f_%d", n->getNoteNumber(), startTime, n->getVelocity());

                ordered_json e;
                e["index"] = i;
                e["noteId"] = std::string (id);
                e["pitch"] = n->getNoteNumber();
                e["velocity"] = n->getVelocity();
                e["startBeat"] = startBeat;
                e["endBeat"] = endBeat;
                e["lengthBeats"] = len;
                e["startTime"] = startTime;
                e["endTime"] = endTime;
                e["length"] = endTime - startTime;
                if (onTickGrid (b) && onTickGrid (len))
                {
                    const auto s = shownPosition (tempo, startTime), f = shownPosition (tempo, endTime);
                    e["startBarsBeats"] = s.text;
                    e["endBarsBeats"] = f.text;
                    e["startBars"] = s.bar;
                    e["startBeats"] = s.beat;
                    e["startTicks"] = s.tick;
                    e["endBars"] = f.bar;
                    e["endBeats"] = f.beat;
                    e["endTicks"] = f.tick;
                    e["isOnGrid"] = true;
                }
                else
                    e["isOnGrid"] = false;
                list.push_back (std::move (e));
            }

            ordered_json entry;
            entry["clipId"] = clip->itemID.toString().toStdString();
            entry["startTime"] = pos.getStart().inSeconds();
            entry["endTime"] = pos.getEnd().inSeconds();
            entry["sourceDuration"] = pos.getLength().inSeconds();
            entry["isLooping"] = clip->isLooping();
            entry["numNotes"] = notes.size();
            entry["notes"] = std::move (list);
            clips.push_back (std::move (entry));
        }
        const auto count = clips.size();
        doc["clips"] = std::move (clips);
        doc["numClips"] = count;
        ZORVI_LOG (prefix << "Successfully retrieved MIDI data for track: " << zorvi::textOf (trackId) << " (" << (int) count << " clips)");
        auto text = zorvi::writeJson (doc, 15);
        ZORVI_LOG (prefix << "Returning JSON: " << juce::String (text));
        return text;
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
                    e["startBarsBeats"] = s.text;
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
