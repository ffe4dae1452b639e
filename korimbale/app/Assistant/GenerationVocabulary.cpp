/*
 * Reads instruments and keys out of a request's words and writes the phrases that steer music
 * generation towards them. One group of functions finds things: whether a single instrument is
 * meant, which one, and which key or scale was asked for. The other group produces text: key
 * constraints with their allowed notes, style lists for a solo instrument and a rewritten solo
 * prompt. They are linked by plain lower-case words, so a name returned by
 * extractRequestedInstrument can be passed straight to the solo functions. The tables are constant
 * and no state changes between calls.
 */
#include "GenerationVocabulary.h"

#include "AssistantText.h"
#include "MusicContextRules.h"
#include "UnicodeText.h"

#include <algorithm>
#include <map>

namespace korimbale::generation
{
namespace
{
bool contains (std::string_view text, std::string_view part)
{
    return text.find (part) != std::string_view::npos;
}

// substr clamps its length, so a text shorter than the start simply compares unequal.
bool startsWith (std::string_view text, std::string_view start)
{
    return text.substr (0, start.size()) == start;
}

bool endsWith (std::string_view text, std::string_view end)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the end.
    return text.size() >= end.size() && text.substr (text.size() - end.size()) == end;
}

/** Letters and digits of any script continue a word (bytes of a multi-byte
    character count as letters). */
bool isWordByte (char c)
{
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // above 0x7F can be.
    const auto b = (unsigned char) c;
    return b >= 0x80 || std::isalnum (b) || c == '_';
}

// Runs of spaces give no empty pieces, so "a   minor" becomes "a" and "minor". Only the space
// separates; a tab stays inside its piece.
std::vector<std::string> piecesAtSpaces (std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size())
    {
        // find returns npos after the last space; min turns that into the text's end, and i then
        // moves past it and ends the loop.
        const auto end = std::min (text.find (' ', i), text.size());
        if (end > i)
            pieces.emplace_back (text.substr (i, end - i));
        i = end + 1;
    }
    return pieces;
}

// Joins from the given index onwards; an index at or past the end gives an empty string, which is
// how a key with no second word gets an empty quality.
std::string joined (const std::vector<std::string>& texts, std::size_t from, const char* separator)
{
    std::string out;
    for (std::size_t i = from; i < texts.size(); ++i)
        out += (i == from ? "" : separator) + texts[i];
    return out;
}

std::string trimSpacesAndTabs (std::string_view text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string (text.substr (first, text.find_last_not_of (" \t") - first + 1));
}

// Semitones above C, from 0 to 11. Names for the same pitch share a number, as "c#" and "db" do,
// and the keys are lower case, so a tonic must be lowered before the lookup.
const std::map<std::string, int, std::less<>>& pitchClassByNoteName()
{
    static const std::map<std::string, int, std::less<>> classes {
        { "c", 0 },
        { "b#", 0 },
        { "c#", 1 },
        { "db", 1 },
        { "d", 2 },
        { "d#", 3 },
        { "eb", 3 },
        { "e", 4 },
        { "fb", 4 },
        { "f", 5 },
        { "e#", 5 },
        { "f#", 6 },
        { "gb", 6 },
        { "g", 7 },
        { "g#", 8 },
        { "ab", 8 },
        { "a", 9 },
        { "a#", 10 },
        { "bb", 10 },
        { "b", 11 },
        { "cb", 11 },
    };
    return classes;
}

// Semitones above the tonic. The largest step is 11, so tonic plus step stays below 24 and one
// modulo 12 brings it back into the name tables.
constexpr std::array<int, 7> majorScaleSteps { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array<int, 7> minorScaleSteps { 0, 2, 3, 5, 7, 8, 10 };
constexpr std::array<const char*, 12> sharpNoteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr std::array<const char*, 12> flatNoteNames { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

// Plain substrings that act as a coarse gate: "mode" also fires inside "modern". A hit only lets
// the text through to the real pattern reading, which may still find nothing.
constexpr std::array<const char*, 12> keyScaleTriggerWords { " key", "key of", " scale", "mode", "major", "minor",
                                                             "dorian", "phrygian", "lydian", "mixolydian", "aeolian", "locrian" };

// The order is the priority when a text names several instruments, since the search stops at the
// first entry found.
constexpr std::array<const char*, 22> requestedInstrumentWords { "piano", "keyboard", "saxophone", "sax", "trumpet", "trombone", "violin", "viola",
                                                                 "cello", "strings", "flute", "clarinet", "organ", "guitar", "synth", "drums",
                                                                 "drum", "percussion", "bass", "vocal", "voice", "singing" };

// The full list of things to keep out of a solo. An entry is left out only if ownGroup returns
// exactly the same spelling, so a change here has to be matched there.
constexpr std::array<const char*, 28> soloNegativeStyleCandidates {
    "drums", "drum kit", "percussion", "bass", "bassline", "electric bass", "piano", "keyboard", "guitar", "electric guitar",
    "acoustic guitar", "synth", "synthesizer", "pads", "strings", "orchestra", "vocals", "singing", "voice", "choir",
    "trumpet", "saxophone", "brass", "woodwind", "full band", "full mix", "backing band", "accompaniment"
};

// Longer forms stand before the bare verb. If "add " came first, "add a piano" would keep its
// article and become "a piano".
constexpr std::array<const char*, 15> soloRequestVerbPrefixes { "add a ", "add an ", "add ", "create a ", "create an ", "create ", "make a ", "make an ",
                                                                "make ", "generate a ", "generate an ", "generate ", "write a ", "write an ", "write " };
constexpr std::array<const char*, 3> soloRequestSuffixes { " part", " track", " stem" };

bool isOneOf (std::string_view word, std::initializer_list<std::string_view> words)
{
    return std::find (words.begin(), words.end(), word) != words.end();
}

// Names the styles that belong to the instrument itself and so must not be forbidden for it. An
// instrument without a group of its own stands alone.
std::vector<std::string> ownGroup (const std::string& instrument)
{
    if (isOneOf (instrument, { "piano", "keyboard" }))
        return { "piano", "keyboard" };
    if (instrument == "guitar")
        return { "guitar", "electric guitar", "acoustic guitar" };
    if (instrument == "bass")
        return { "bass", "bassline", "electric bass" };
    if (isOneOf (instrument, { "drums", "drum", "percussion" }))
        return { "drums", "drum kit", "percussion" };
    if (instrument == "synth")
        return { "synth", "synthesizer", "pads" };
    if (isOneOf (instrument, { "vocal", "voice", "singing" }))
        return { "vocals", "singing", "voice", "choir" };
    if (instrument == "trumpet")
        return { "trumpet", "brass" };
    if (isOneOf (instrument, { "saxophone", "sax" }))
        return { "saxophone", "brass", "woodwind" };
    if (isOneOf (instrument, { "violin", "viola", "cello", "strings" }))
        return { "strings", "orchestra" };
    return { instrument };
}

// Each phrase starts with a comma and a space so that it can follow "solo <instrument>" directly.
// The jazz addition looks at the whole prompt, which must already be in lower case.
std::string instrumentPhrase (std::string_view instrument, std::string_view promptLowercased)
{
    if (isOneOf (instrument, { "piano", "keyboard" }))
        return std::string (", acoustic grand piano, solo piano performance")
               + (contains (promptLowercased, "bebop") || contains (promptLowercased, "jazz") ? ", jazz comping and melodic lines" : "");
    if (instrument == "bass")
        return ", bass only, single bass instrument";
    if (isOneOf (instrument, { "drums", "drum", "percussion" }))
        return ", drums only, percussion only, drum kit";
    if (instrument == "guitar")
        return ", solo guitar performance";
    if (instrument == "synth")
        return ", solo synthesizer, electronic";
    if (isOneOf (instrument, { "vocal", "voice", "singing" }))
        return ", solo vocal performance, a cappella";
    return ", solo " + std::string (instrument) + " performance";
}

/** The text without its first `count` user-perceived characters. */
std::string droppingFront (std::string_view text, std::size_t count)
{
    // The size of the prefix in bytes is where the rest begins, so the cut falls between
    // characters and never inside a multi-byte one.
    return std::string (text.substr (assistant::characterPrefix (text, count).size()));
}

std::string droppingEnd (std::string_view text, std::size_t count)
{
    const auto total = assistant::characterCount (text);
    // Asking for more characters than there are gives an empty text; without the comparison the
    // unsigned subtraction would wrap.
    return assistant::characterPrefix (text, total > count ? total - count : 0);
}
} // namespace

// Finds the word standing on its own, with an optional plural "s". Case is not folded, so the text
// must be lowered first. In "bassline bass" the hit at 0 is rejected because "l" follows, and the
// one at 9 is accepted; "pianos" counts as "piano".
bool containsWord (std::string_view text, std::string_view word)
{
    for (auto at = text.find (word); at != std::string_view::npos; at = text.find (word, at + 1))
    {
        if (at > 0 && isWordByte (text[at - 1]))
            continue;
        auto end = at + word.size();
        // The "s" is skipped before the boundary test, so what follows it is still checked.
        if (end < text.size() && text[end] == 's')
            ++end;
        if (end < text.size() && isWordByte (text[end]))
            continue;
        return true;
    }
    return false;
}

// Instruments must appear as whole words, but a full-mix keyword counts anywhere in the text and
// overrules any instrument.
bool isInstrumentSpecific (std::string_view prompt)
{
    const auto lowered = assistant::lowercased (prompt);
    const auto names = [&] (const auto& words, bool wholeWords) {
        return std::any_of (words.begin(), words.end(), [&] (const char* w) { return wholeWords ? containsWord (lowered, w) : contains (lowered, w); });
    };
    return names (instrumentKeywords, true) && ! names (fullMixKeywords, false);
}

std::optional<std::string> extractUserRequestedKeyOrScale (std::string_view prompt)
{
    const auto trimmed = assistant::trimBlanksAndLineBreaks (prompt);
    if (trimmed.empty())
        return std::nullopt;
    const auto lowered = assistant::lowercased (trimmed);
    // The lowered copy serves this gate only; the reading below gets the trimmed text with its
    // original case.
    if (std::none_of (keyScaleTriggerWords.begin(), keyScaleTriggerWords.end(), [&] (const char* w) { return contains (lowered, w); }))
        return std::nullopt;
    // The patterns and the article rule are those of the music context's reading.
    return MusicContextRules::extractUserRequestedKeyOrScale (trimmed);
}

// Lists the seven notes of a plain major or minor key, or nothing for an unknown tonic, a missing
// quality or any other mode. "D major" starts at 2 and gives D, E, F#, G, A, B, C#.
std::optional<std::string> scaleNotesHint (std::string_view key)
{
    const auto pieces = piecesAtSpaces (assistant::trimBlanksAndLineBreaks (assistant::lowercased (key)));
    if (pieces.size() < 2)
        return std::nullopt;
    const auto& tonic = pieces.front();
    const auto quality = joined (pieces, 1, " ");
    const auto found = pitchClassByNoteName().find (tonic);
    if (found == pitchClassByNoteName().end())
        return std::nullopt;
    const bool major = quality == "major" || quality == "maj";
    const bool minor = quality == "minor" || quality == "min";
    if (! major && ! minor)
        return std::nullopt;
    const auto& names = contains (tonic, "b") && ! contains (tonic, "#") ? flatNoteNames : sharpNoteNames;
    const auto& steps = major ? majorScaleSteps : minorScaleSteps;
    std::string hint;
    for (const auto step : steps)
        hint += (hint.empty() ? "" : ", ") + std::string (names[(std::size_t) ((found->second + step) % 12)]);
    // Eleven semitones up is the note just below the tonic, which the natural minor scale lacks.
    // For "A minor", (9 + 11) % 12 = 8 adds G#.
    if (minor)
        hint += std::string (" (optionally ") + names[(std::size_t) ((found->second + 11) % 12)] + " as a leading tone in cadences)";
    return hint;
}

// Builds instructions meant to be appended to a prompt, which is why they open with a full stop
// and a space. The key is quoted as the caller wrote it, while the tonic is normalised: "f# minor"
// gives the tonic F# and the closing chord F#m.
std::string strictKeyConstraintBlock (std::string_view key)
{
    const auto pieces = piecesAtSpaces (assistant::trimBlanksAndLineBreaks (assistant::lowercased (key)));
    auto tonic = pieces.empty() ? std::string() : pieces.front();
    if (! tonic.empty())
        tonic[0] = (char) std::toupper ((unsigned char) tonic[0]);
    const auto quality = joined (pieces, 1, " ");
    // Looser than scaleNotesHint: "a minor pentatonic" is treated as minor here but gets no list
    // of allowed pitch classes, because the hint accepts only the exact quality.
    const bool minor = contains (quality, "minor") || quality == "min";
    const auto endChord = minor ? tonic + "m" : tonic;

    std::string block = ". STRICT KEY OVERRIDE: The generated music MUST be in " + std::string (key) + ". Do NOT change keys, borrow chords, or modulate.";
    block += " The tonal center must clearly feel like " + tonic + " is 'home'.";
    block += " Start and end on the tonic (" + tonic + ") with a clear cadence (end on " + endChord + ").";
    block += " Keep the bass/lowest notes anchored on " + tonic + " on downbeats so the key cannot be misinterpreted.";
    // The literals are split after the escaped bytes on purpose. A hex escape takes in as many hex
    // digits as follow, so a "D" directly behind \x92 would become part of it.
    if (minor)
        block += " Avoid progressions that strongly imply a different tonic (e.g. A\xE2\x86\x92"
                 "D or G\xE2\x86\x92"
                 "D cadences)."
                 " If needed, you MAY use the raised leading tone (the natural 7) briefly in cadences to resolve back to "
                 + tonic + "m.";
    else
        block += " Avoid progressions that strongly imply the relative minor or another tonic.";
    if (const auto hint = scaleNotesHint (key))
        block += " Allowed pitch classes: " + *hint + ". Do not use any other notes.";
    block += " If anything conflicts with detected session key/chords, IGNORE session context and follow the user's request.";
    return block;
}

// Drops the two opening characters, the full stop and space, so the text can stand in front of a
// prompt. This relies on strictKeyConstraintBlock keeping that exact opening.
std::string strictKeyConstraintPrefix (std::string_view key)
{
    return strictKeyConstraintBlock (key).substr (2) + " ";
}

// Expects lower-case text. The table's order decides, not the position in the text: "bass and
// piano" returns "piano".
std::optional<std::string> extractRequestedInstrument (std::string_view loweredText)
{
    for (const auto* word : requestedInstrumentWords)
        if (containsWord (loweredText, word))
            return std::string (word);
    return std::nullopt;
}

// Keeps the table's order and removes the instrument's own group. Guitar loses 3 of the 28 entries
// and leaves 25; an instrument whose group matches no entry keeps all 28.
std::vector<std::string> negativeStylesForSoloInstrument (std::string_view instrument)
{
    const auto group = ownGroup (assistant::lowercased (instrument));
    std::vector<std::string> styles;
    for (const auto* candidate : soloNegativeStyleCandidates)
        if (std::find (group.begin(), group.end(), candidate) == group.end())
            styles.emplace_back (candidate);
    return styles;
}

// The name is compared as given, without lowering, so it should arrive in lower case to reach its
// own branch. Any other name gets the general "solo <name> performance".
std::vector<std::string> positiveStylesForSoloInstrument (std::string_view instrument)
{
    const auto name = std::string (instrument);
    std::vector<std::string> styles { "solo " + name, "single instrument", "isolated" };
    if (isOneOf (instrument, { "piano", "keyboard" }))
        styles.emplace_back ("solo piano performance");
    else if (instrument == "bass")
        styles.emplace_back ("bass only");
    else if (isOneOf (instrument, { "drums", "drum", "percussion" }))
        styles.insert (styles.end(), { "drums only", "percussion only" });
    else if (instrument == "guitar")
        styles.emplace_back ("solo guitar performance");
    else if (instrument == "synth")
        styles.emplace_back ("solo synthesizer");
    else if (isOneOf (instrument, { "vocal", "voice", "singing" }))
        styles.insert (styles.end(), { "solo vocal performance", "a cappella" });
    else
        styles.push_back ("solo " + name + " performance");
    return styles;
}

// Strips one leading verb and one trailing noun from the request and wraps what is left in solo
// wording. With "piano", "Add a piano part" shrinks to "piano" and yields "solo piano, acoustic
// grand piano, solo piano performance, piano, single instrument, isolated, one instrument only".
std::string soloInstrumentPrompt (std::string_view instrument, std::string_view request, std::string_view promptLowercased)
{
    auto body = std::string (request);
    // Matching is done on a lowered copy while the cut is made in the original, so the request
    // keeps its case. The prefixes are plain ASCII, so their size in bytes is also their number of
    // characters.
    const auto loweredRequest = assistant::lowercased (body);
    for (const auto* verb : soloRequestVerbPrefixes)
        if (startsWith (loweredRequest, verb))
        {
            body = droppingFront (body, std::string_view (verb).size());
            break;
        }
    // Lowered again because the body may have lost its front since the first copy.
    const auto loweredBody = assistant::lowercased (body);
    for (const auto* suffix : soloRequestSuffixes)
        if (endsWith (loweredBody, suffix))
        {
            body = droppingEnd (body, std::string_view (suffix).size());
            break;
        }
    auto prompt = "solo " + std::string (instrument) + instrumentPhrase (instrument, promptLowercased);
    // A request that was nothing but a verb or suffix leaves a blank body; skipping it avoids an
    // empty item between two commas.
    if (const auto trimmed = trimSpacesAndTabs (body); ! trimmed.empty())
        prompt += ", " + trimmed;
    return prompt + ", single instrument, isolated, one instrument only";
}

} // namespace korimbale::generation
