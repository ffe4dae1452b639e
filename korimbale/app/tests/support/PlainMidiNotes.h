#pragma once
// The engine's plain answer for a track, made from a MIDI document: what a
// fake bridge answers for getMidiNotesForTrack, so the plain path runs over
// the same clips as the document path headless.
#include "Models/EngineMidiDocuments.h"

#include <optional>
#include <string>

namespace korimbale::test
{
inline std::optional<zorvi::MidiTrackNotes> plainNotesOf (const std::string& document)
{
    auto decoded = EngineMidiTrackData::decode (document);
    if (! decoded.ok())
        return std::nullopt;
    const auto& track = decoded.value();
    zorvi::MidiTrackNotes out;
    out.loopStart = track.loopStart;
    out.loopEnd = track.loopEnd;
    out.loopStartAbs = track.loopStartAbs;
    out.loopEndAbs = track.loopEndAbs;
    for (const auto& clip : track.clips)
    {
        zorvi::MidiTrackNotes::Clip c;
        c.clipId = out.addText (clip.clipId);
        c.startTime = clip.startTime;
        c.endTime = clip.endTime;
        c.sourceDuration = clip.sourceDuration;
        c.isLooping = clip.isLooping;
        c.firstNote = (std::uint32_t) out.notes.size();
        c.noteCount = (std::uint32_t) clip.notes.size();
        for (const auto& n : clip.notes)
        {
            zorvi::MidiTrackNotes::Note p;
            p.noteId = out.addText (n.noteId);
            p.pitch = (std::int32_t) n.pitch;
            p.velocity = (std::int32_t) n.velocity;
            p.startTime = n.startTime.value_or (0.0);
            p.length = n.length.value_or (0.0);
            // The engine writes the shown positions of every note on the grid.
            p.isOnGrid = n.isOnGrid.value_or (false);
            if (p.isOnGrid)
            {
                p.startBars = (std::int32_t) n.startBars.value_or (0);
                p.startBeats = (std::int32_t) n.startBeats.value_or (0);
                p.startTicks = (std::int32_t) n.startTicks.value_or (0);
                p.endBars = (std::int32_t) n.endBars.value_or (0);
                p.endBeats = (std::int32_t) n.endBeats.value_or (0);
                p.endTicks = (std::int32_t) n.endTicks.value_or (0);
                p.startBarsBeats = out.addText (n.startBarsBeats.value_or (""));
                p.endBarsBeats = out.addText (n.endBarsBeats.value_or (""));
            }
            out.notes.push_back (p);
        }
        out.clips.push_back (c);
    }
    return out;
}
} // namespace korimbale::test
