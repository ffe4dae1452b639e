/*
 * Decides what a dropped file is by its name and turns a MIDI drag file into notes.
 * parseMidiDragFile reads the notes and clip length, fitToClipLength cuts notes to such a length,
 * and notesDocument writes notes out as JSON text. The functions share nothing but the log, and
 * bad input is answered with an empty optional or a skipped note.
 */
#include "DropFileRules.h"

#include "../../Utils/Log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace korimbale::DropFileRules
{

namespace
{
const TypeLog log ("TimelineDrop: ");
}

std::string extension (std::string_view fileName)
{
    const auto slash = fileName.find_last_of ('/');
    // The folder part goes first, so a dot in a folder name isn't taken for the start of an
    // extension.
    const auto name = slash == std::string_view::npos ? fileName : fileName.substr (slash + 1);
    const auto dot = name.find_last_of ('.');
    // A name that only begins with a dot, such as ".mid", has no extension.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string ext (name.substr (dot + 1));
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return ext;
}

Kind classify (std::string_view fileName)
{
    const auto ext = extension (fileName);
    for (const auto* audio : { "mp3", "wav", "aiff", "aac", "m4a", "flac" })
        if (ext == audio)
            return Kind::audio;
    if (ext == "mid" || ext == "midi")
        return Kind::midiFile;
    if (ext == "json")
        return Kind::midiDragFile;
    return Kind::unsupported;
}

bool isImportableSound (std::string_view fileName)
{
    const auto ext = extension (fileName);
    // "ogg" and "aif" pass here although classify calls them unsupported, so the two answers can
    // differ for one file.
    return classify (fileName) == Kind::audio || ext == "ogg" || ext == "aif";
}

std::optional<MidiDragContent> parseMidiDragFile (std::string_view bytes)
{
    const auto doc = json::parse (bytes);
    if (! doc || ! doc->is_object())
    {
        log ("the MIDI drag file is not a JSON object");
        return std::nullopt;
    }
    const auto notes = doc->find ("notes");
    // One element that isn't an object rejects the whole file, whereas an object with unusable
    // fields costs only that note, further down.
    if (notes == doc->end() || ! notes->is_array()
        || ! std::all_of (notes->begin(), notes->end(), [] (const json::Json& n) { return n.is_object(); }))
    {
        log ("the MIDI drag file has no array of note objects under \"notes\"");
        return std::nullopt;
    }
    const auto length = doc->find ("clipLength");
    if (length == doc->end() || ! length->is_number() || length->is_boolean())
    {
        log ("the MIDI drag file's \"clipLength\" is missing or not a number");
        return std::nullopt;
    }
    MidiDragContent content;
    content.clipLength = length->get<double>();
    for (const auto& n : *notes)
    {
        const auto number = [&] (const char* key) -> std::optional<double> {
            const auto it = n.find (key);
            if (it == n.end() || ! it->is_number() || it->is_boolean())
                return std::nullopt;
            const auto v = it->get<double>();
            return std::isfinite (v) ? std::optional<double> (v) : std::nullopt;
        };
        const auto pitch = number ("pitch"), start = number ("startTime"), duration = number ("duration"), velocity = number ("velocity");
        // The bound of 1.0e9 keeps the casts to 64-bit integers in range; fractions are cut, so a
        // pitch of 60.9 becomes 60.
        if (! pitch || ! start || ! duration || ! velocity || std::abs (*pitch) > 1.0e9 || std::abs (*velocity) > 1.0e9)
        {
            log ("a note without pitch, start, duration and velocity as numbers is skipped");
            continue;
        }
        content.notes.emplace_back ((std::int64_t) std::trunc (*pitch), *start, *duration, (std::int64_t) std::trunc (*velocity));
    }
    return content;
}

std::vector<MidiNote> fitToClipLength (const std::vector<MidiNote>& notes, double clipLength)
{
    // Written as a negation so that NaN, like zero or a negative length, leaves the notes uncut.
    if (! (clipLength > 0.0))
        return notes;
    std::vector<MidiNote> fitted;
    for (const auto& n : notes)
    {
        if (! (n.startTime < clipLength))
            continue;
        // In a clip of length 4, a note at 3 lasting 2 is cut to 1, and one starting at 4 is
        // already dropped above.
        const auto duration = std::min (std::max (clipLength - n.startTime, 0.0), n.duration);
        if (duration > 0.0)
            fitted.emplace_back (n.pitch, n.startTime, duration, n.velocity);
    }
    return fitted;
}

std::string notesDocument (const std::vector<MidiNote>& notes)
{
    auto list = json::OrderedJson::array();
    // The duration is written under "length", not the "duration" that parseMidiDragFile reads, so
    // this text isn't a drag file.
    for (const auto& n : notes)
        list.push_back ({ { "pitch", n.pitch }, { "startTime", n.startTime }, { "velocity", n.velocity }, { "length", n.duration } });
    return json::OrderedJson ({ { "notes", std::move (list) } }).dump();
}

} // namespace korimbale::DropFileRules
