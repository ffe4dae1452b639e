#pragma once

#include "../../Utils/Reactive/Scheduler.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The musical-typing panel's keyboard: eleven white and eight black keys
    from C4, each with the letter of the computer key that plays it, where
    each key lies, and what a click on one sends. */
namespace MusicalTypingLayout
{
struct Key
{
    std::string id, label;
    int baseMidiNote = 60;
    int afterWhiteIndex = -1; // black keys: the white key whose right edge they straddle
};
const std::vector<Key>& whiteKeys();
const std::vector<Key>& blackKeys();

inline constexpr float panelWidth = 530.0f;
inline constexpr float wkWidth = 36.0f, wkHeight = 90.0f, bkWidth = 26.0f, bkHeight = 55.0f, gap = 2.0f;
inline constexpr float numKeySize = 36.0f, ctrlKeyHeight = 28.0f;
/** 11 white keys and the gaps between them. */
inline constexpr float keyboardWidth = wkWidth * 11.0f + gap * 10.0f;

struct Box
{
    float x = 0, y = 0, width = 0, height = 0;
    bool contains (float px, float py) const noexcept { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator== (const Box&) const = default;
};
/** In the keyboard's own coordinates, its top-left corner at 0, 0. */
Box whiteKeyBox (std::size_t index) noexcept;
Box blackKeyBox (const Key&) noexcept;
/** The base note of the key under a point of the keyboard: a black key
    before the white key below it; the unlabelled last black key takes no
    clicks (the white key under it does not either: it lies past them). */
std::optional<int> keyAt (float x, float y);

/** The note a key plays at an octave offset. */
inline int noteFor (int baseMidiNote, int octaveOffset) noexcept { return baseMidiNote + 12 * octaveOffset; }
/** "C4" for 60 at offset 0: the note name and the octave, middle C being 4. */
std::string noteLabel (int baseMidiNote, int octaveOffset);
/** The octave readout: the C of the offset, without any sharp sign. */
std::string octaveReadout (int octaveOffset);

/** A click on a key: note on now, note off 0.2 s later for the same note
    whatever happens meanwhile; a missing callback is skipped. */
void tapKey (int baseMidiNote, int octaveOffset, const std::function<void (int)>& onNoteOn, const std::function<void (int)>& onNoteOff,
             Scheduler& scheduler);
} // namespace MusicalTypingLayout

} // namespace korimbale
