// Single notes of a MIDI clip, added and deleted through the engine.
#include "EditViewModel.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korimbale
{

namespace
{
std::vector<std::string> splitAtUnderscores (const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (auto at = text.find ('_'); at != std::string::npos; at = text.find ('_', from))
    {
        parts.push_back (text.substr (from, at - from));
        from = at + 1;
    }
    parts.push_back (text.substr (from));
    return parts;
}

std::optional<double> numberIn (const std::string& text)
{
    const auto v = parseDouble (text);
    return v && std::isfinite (*v) ? v : std::nullopt;
}

// Six decimals whatever the process's locale.
std::string sixDecimals (double v)
{
    char text[64];
    const auto [end, error] = std::to_chars (text, text + sizeof (text), v, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string (text, end) : std::string();
}
} // namespace

bool EditViewModel::addMidiNote (const std::string& clipId, double startTime, double length, std::int64_t pitch)
{
    const auto bridge = engine();
    if (bridge == nullptr)
    {
        logLine ("addMidiNote: No engine available");
        return false;
    }
    const auto engineClipId = services.midiData.resolvedEngineClipId (clipId);
    const bool added = bridge->addMidiNote (engineClipId, startTime, length, (int) pitch);
    logLine (juce::String ("addMidiNote: ") + (added ? "success" : "failed"));
    if (! added)
        return false;
    services.analytics.track ("midi_note_added", { { "clip_id", clipId }, { "pitch", pitch }, { "start_time", startTime }, { "length", length } });
    services.midiData.addNoteToClip (clipId, pitch, startTime, length, 80);
    return true;
}

bool EditViewModel::deleteMidiNote (const std::string& clipId, const std::string& noteId)
{
    const auto bridge = engine();
    if (bridge == nullptr)
    {
        logLine ("deleteMidiNote: No engine available");
        return false;
    }
    const auto engineClipId = services.midiData.resolvedEngineClipId (clipId);
    const auto engineNoteId = normalizeMidiNoteIdForEngine (noteId, clipId);
    logLine ("deleteMidiNote: Deleting note " + utf8 (engineNoteId) + " from clip " + utf8 (engineClipId));
    if (! bridge->deleteMidiNote (engineClipId, engineNoteId))
    {
        logLine ("deleteMidiNote: failed");
        return false;
    }
    const auto parts = splitAtUnderscores (noteId);
    const auto pitch = numberIn (parts.front());
    services.analytics.track ("midi_note_deleted", { { "clip_id", clipId }, { "pitch", pitch ? (std::int64_t) *pitch : (std::int64_t) -1 } });
    return true;
}

std::string EditViewModel::normalizeMidiNoteIdForEngine (const std::string& noteId, const std::string& clipId) const
{
    const auto parts = splitAtUnderscores (noteId);
    if (parts.size() < 3)
        return noteId;
    const auto time = numberIn (parts[1]);
    if (! time)
        return noteId;
    const auto& all = clips.get();
    const auto clip = std::find_if (all.begin(), all.end(), [&] (const AudioClip& c) { return c.id == clipId; });
    if (clip == all.end() || *time + 0.000001 < (double) clip->startTime)
        return noteId;
    return parts[0] + "_" + sixDecimals (std::max (0.0, *time - (double) clip->startTime)) + "_" + parts[2];
}

} // namespace korimbale
