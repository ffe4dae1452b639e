#pragma once
// The fixed English vocabulary of every generation prompt: the key or scale
// a request asks for and the strict key instructions written for it; the
// instrument of an instrument-specific request, its solo prompt and the
// style lists of a solo generation. Pure functions of their texts.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::generation
{

/** An instrument word without a full-mix phrase marks a request as
    instrument-specific. */
inline constexpr std::array<const char*, 27> instrumentKeywords {
    "guitar", "bass", "drums", "drum", "piano", "synth", "keyboard", "violin", "viola", "cello", "saxophone", "sax", "trumpet", "trombone",
    "flute", "clarinet", "organ", "strings", "brass", "woodwind", "percussion", "vocal", "voice", "singing", "melody", "lead", "rhythm"
};
inline constexpr std::array<const char*, 7> fullMixKeywords { "full mix", "complete song", "entire track", "full track",
                                                              "whole song", "complete mix", "full arrangement" };

/** Whether the lower-cased text holds the word as a whole word, or the word
    with a plural "s" ("drums" for "drum"; "organic" holds no "organ"). */
bool containsWord (std::string_view loweredText, std::string_view word);

/** A request names an instrument (a whole word of `instrumentKeywords`) and
    no full-mix phrase. */
bool isInstrumentSpecific (std::string_view prompt);

/** The key or scale the request asks for: "F# minor", "Bb major", "D
    harmonic minor", or a tonic alone ("Eb") when the request speaks of a
    key, scale or mode. A lower-case "a" is read as a tonic only after "in"
    or "key of", so "write a major hit" asks for no key. */
std::optional<std::string> extractUserRequestedKeyOrScale (std::string_view prompt);

/** The pitch classes of a major or minor key ("C, D, E, F, G, A, B"); none
    for modes and other scales. */
std::optional<std::string> scaleNotesHint (std::string_view key);

/** The sentences that hold a generation to the key, beginning ". STRICT KEY
    OVERRIDE: ". */
std::string strictKeyConstraintBlock (std::string_view key);
/** The block without its leading ". ", followed by one space: put in front
    of a prompt. */
std::string strictKeyConstraintPrefix (std::string_view key);

/** The first instrument of the list ("piano", "keyboard", "saxophone",
    "sax", ... "singing") the lower-cased text names as a whole word (a
    plural "s" allowed); none when it names none. */
std::optional<std::string> extractRequestedInstrument (std::string_view loweredText);

std::vector<std::string> negativeStylesForSoloInstrument (std::string_view instrument);
std::vector<std::string> positiveStylesForSoloInstrument (std::string_view instrument);
/** "solo <instrument>", its phrase, the request without its verb and its
    "part"/"track"/"stem", then ", single instrument, isolated, one
    instrument only". */
std::string soloInstrumentPrompt (std::string_view instrument, std::string_view request, std::string_view promptLowercased);

} // namespace korimbale::generation
