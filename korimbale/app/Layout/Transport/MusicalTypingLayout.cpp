/*
 * Lays out the typing keyboard, finds the key under a point and plays it. The two key tables drive
 * both the boxes and the hit test, so a key is moved or added in the tables. A click goes through
 * keyAt for the base note, and tapKey then applies the octave offset.
 */
#include "MusicalTypingLayout.h"

#include <array>

namespace korimbale::MusicalTypingLayout
{

const std::vector<Key>& whiteKeys()
{
    static const std::vector<Key> keys {
        { "A", "A", 60 },
        { "S", "S", 62 },
        { "D", "D", 64 },
        { "F", "F", 65 },
        { "G", "G", 67 },
        { "H", "H", 69 },
        { "J", "J", 71 },
        { "K", "K", 72 },
        { "L", "L", 74 },
        { ";", ";", 76 },
        { "'", "'", 77 },
    };
    return keys;
}

const std::vector<Key>& blackKeys()
{
    // The last number counts white keys from 0. Indexes 2, 6 and 9 are absent because E to F and B
    // to C have no black key between them.
    static const std::vector<Key> keys {
        { "W", "W", 61, 0 },
        { "E", "E", 63, 1 },
        { "T", "T", 66, 3 },
        { "Y", "Y", 68, 4 },
        { "U", "U", 70, 5 },
        { "O", "O", 73, 7 },
        { "P", "P", 75, 8 },
        { "bk_f#5", "", 78, 10 },
    };
    return keys;
}

Box whiteKeyBox (std::size_t index) noexcept { return { (wkWidth + gap) * (float) index, 0.0f, wkWidth, wkHeight }; }

Box blackKeyBox (const Key& k) noexcept
{
    // Centres the key on the gap after its white key: for index 0, 36 - 13 + 1 = 24, so it spans
    // 24 to 50 around the gap from 36 to 38.
    return { wkWidth + (wkWidth + gap) * (float) k.afterWhiteIndex - bkWidth / 2.0f + gap / 2.0f, 0.0f, bkWidth, bkHeight };
}

std::optional<int> keyAt (float x, float y)
{
    for (const auto& k : blackKeys())
        if (blackKeyBox (k).contains (x, y))
        {
            // Returning here keeps the search from going on to the white keys.
            if (k.label.empty())
                return std::nullopt;
            return k.baseMidiNote;
        }
    const auto& whites = whiteKeys();
    for (std::size_t i = 0; i < whites.size(); ++i)
        if (whiteKeyBox (i).contains (x, y))
            return whites[i].baseMidiNote;
    return std::nullopt;
}

std::string noteLabel (int baseMidiNote, int octaveOffset)
{
    static const std::array<const char*, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto n = noteFor (baseMidiNote, octaveOffset);
    // The second modulo keeps the index within 0 to 11 for notes below 0. Note 60 gives index 0
    // and 60 / 12 - 1 = 4.
    return std::string (names[(std::size_t) (((n % 12) + 12) % 12)]) + std::to_string (n / 12 - 1);
}

std::string octaveReadout (int octaveOffset)
{
    auto text = noteLabel (60, octaveOffset);
    std::erase (text, '#');
    return text;
}

void tapKey (int baseMidiNote, int octaveOffset, const std::function<void (int)>& onNoteOn, const std::function<void (int)>& onNoteOff,
             Scheduler& scheduler)
{
    const auto note = noteFor (baseMidiNote, octaveOffset);
    if (onNoteOn)
        onNoteOn (note);
    scheduler.postAfter (0.2, [note, onNoteOff] {
        if (onNoteOff)
            onNoteOff (note);
    });
}

} // namespace korimbale::MusicalTypingLayout
