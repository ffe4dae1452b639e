#pragma once
// A track's MIDI clips and their notes as plain values: what the piano roll
// reads of the MIDI-track document, handed over without the text. A large
// clip's document runs to megabytes, and writing and reading it back took
// longer than a frame; these arrays are filled straight from the engine's
// MIDI lists. Standard types only, like the rest of the bridge's interface.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi
{
struct MidiTrackNotes
{
    /** A text in `texts`. */
    struct Span
    {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;

        bool operator== (const Span&) const = default;
    };

    /** Seconds and texts are those the document gives for the same note
        (times rounded to its 15 decimals), so both ways read the same. */
    struct Note
    {
        Span noteId;
        /** The note's own id within its clip (see daw::MidiNote::getUid). */
        std::int32_t uid = 0;
        std::int32_t pitch = 0;
        std::int32_t velocity = 0;
        /** On the session timeline. */
        double startTime = 0.0;
        double length = 0.0;
        bool isOnGrid = false;
        /** The shown positions; only set when on the grid. */
        std::int32_t startBars = 0, startBeats = 0, startTicks = 0, endBars = 0, endBeats = 0, endTicks = 0;
        Span startBarsBeats, endBarsBeats;

        bool operator== (const Note&) const = default;
    };

    struct Clip
    {
        Span clipId;
        double startTime = 0.0;
        double endTime = 0.0;
        double sourceDuration = 0.0;
        bool isLooping = false;
        /** Its notes: notes[firstNote] onwards, in the MIDI list's order. */
        std::uint32_t firstNote = 0;
        std::uint32_t noteCount = 0;

        bool operator== (const Clip&) const = default;
    };

    /** The transport's loop (start 0 and its length; then from the session's start). */
    double loopStart = 0.0, loopEnd = 0.0, loopStartAbs = 0.0, loopEndAbs = 0.0;
    std::vector<Clip> clips;
    /** Every clip's notes, clip after clip. */
    std::vector<Note> notes;
    std::string texts;

    std::string_view text (Span s) const noexcept { return std::string_view (texts).substr (s.offset, s.length); }

    /** Appends a text to `texts`; its span. */
    Span addText (std::string_view t)
    {
        const Span s { (std::uint32_t) texts.size(), (std::uint32_t) t.size() };
        texts.append (t);
        return s;
    }

    bool operator== (const MidiTrackNotes&) const = default;
};
} // namespace zorvi
