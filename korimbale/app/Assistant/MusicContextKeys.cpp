// Key spelling, the key or scale a generation prompt asks for, and the
// session key: the clips' vote, the song's chords and the choice between them.
#include "MusicContextRules.h"

#include "AssistantText.h"
#include "IcuRegex.h"
#include "../Utils/Log.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace korimbale
{
namespace
{
const TypeLog log ("MusicContextBuilder: ");

// JUCE does the case and white space work here, so UTF-8 text passes through juce::String on the
// way in and s() on the way out.
juce::String u (std::string_view text) { return utf8 (text); }
std::string s (const juce::String& text) { return text.toStdString(); }

std::string trimmedWhitespaceAndNewlines (std::string_view text)
{
    return assistant::trimBlanksAndLineBreaks (text);
}

// Case changes go through JUCE rather than byte by byte, so a clip name with accented letters can
// be lowered without splitting its UTF-8 sequences.
std::string lower (std::string_view text) { return s (u (text).toLowerCase()); }
std::string upper (std::string_view text) { return s (u (text).toUpperCase()); }

/** Splits at U+0020 only, dropping empty pieces. */
std::vector<std::string> splitAtBlanks (std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    // The bound includes text.size(): after a trailing blank `at` equals the size, where find
    // gives npos and substr an empty piece, and the loop ends. " F#  minor" gives "F#" and
    // "minor".
    while (at <= text.size())
    {
        const auto next = text.find (' ', at);
        const auto piece = text.substr (at, next == std::string_view::npos ? std::string_view::npos : next - at);
        if (! piece.empty())
            pieces.emplace_back (piece);
        if (next == std::string_view::npos)
            break;
        at = next + 1;
    }
    return pieces;
}

std::string joined (const std::vector<std::string>& pieces, std::string_view separator, std::size_t from = 0)
{
    std::string out;
    // A `from` at or beyond the end gives an empty string, and no separator is written before the
    // first piece taken.
    for (std::size_t i = from; i < pieces.size(); ++i)
    {
        if (i > from)
            out += separator;
        out += pieces[i];
    }
    return out;
}

bool contains (std::string_view text, std::string_view part) { return text.find (part) != std::string_view::npos; }

const std::map<std::string, std::string>& keySpellings()
{
    // Looked up with lower-case text that holds single blanks, so new entries must be written that
    // way on the left. C#, D# and A# turn into their flat names, while F#, Gb, G# and Ab keep the
    // spelling they came with.
    static const std::map<std::string, std::string> table {
        { "f major", "F major" },
        { "f minor", "F minor" },
        { "c major", "C major" },
        { "c minor", "C minor" },
        { "g major", "G major" },
        { "g minor", "G minor" },
        { "d major", "D major" },
        { "d minor", "D minor" },
        { "a major", "A major" },
        { "a minor", "A minor" },
        { "e major", "E major" },
        { "e minor", "E minor" },
        { "b major", "B major" },
        { "b minor", "B minor" },
        { "f# major", "F# major" },
        { "f# minor", "F# minor" },
        { "c# major", "Db major" },
        { "c# minor", "Db minor" },
        { "g# major", "G# major" },
        { "g# minor", "G# minor" },
        { "d# major", "Eb major" },
        { "d# minor", "Eb minor" },
        { "a# major", "Bb major" },
        { "a# minor", "Bb minor" },
        { "eb major", "Eb major" },
        { "eb minor", "Eb minor" },
        { "bb major", "Bb major" },
        { "bb minor", "Bb minor" },
        { "ab major", "Ab major" },
        { "ab minor", "Ab minor" },
        { "db major", "Db major" },
        { "db minor", "Db minor" },
        { "gb major", "Gb major" },
        { "gb minor", "Gb minor" },
    };
    return table;
}

// Matched as substrings of a lowered clip name, so entries must be lower-case. "Kick Loop 2"
// counts as drums through "kick".
const std::array<const char*, 5> drumWords { "drum", "kick", "snare", "percussion", "hihat" };

//==============================================================================
// Requested keys
const char* const qualities = "(harmonic\\s+minor|melodic\\s+minor|major\\s+pentatonic|minor\\s+pentatonic|pentatonic|blues|ionian|dorian|"
                              "phrygian|lydian|mixolydian|aeolian|locrian|major|minor)\\b";

struct PromptPattern
{
    // Each pattern must capture root, accidental and quality in that order, because
    // extractUserRequestedKeyOrScale reads the groups by position. Helper groups are therefore
    // written as (?:...).
    std::string pattern;
    /** A lower-case "a" with no accidental is the article, not a root. */
    bool articleIsNoRoot;
};

const std::vector<PromptPattern>& promptPatterns()
{
    // Order is priority. A key announced by "key of" or "in" comes before a bare one, and
    // written-out qualities come before "maj" and "min". Within the qualities the two-word names
    // stand before plain "major" and "minor", or "A minor pentatonic" would match as just "minor".
    // The abbreviated forms allow no blank before the quality, so "Cmaj" is found, and the closing
    // \b keeps "maj" from matching inside "major".
    static const std::vector<PromptPattern> patterns {
        { std::string ("\\b(?:key\\s+of|in)\\s+([A-Ga-g])\\s*([#b])?\\s+") + qualities, false },
        { std::string ("\\b([A-Ga-g])\\s*([#b])?\\s+") + qualities, true },
        { "\\b(?:key\\s+of|in)\\s+([A-Ga-g])\\s*([#b])?\\s*(maj|min)\\b", false },
        { "\\b([A-Ga-g])\\s*([#b])?\\s*(maj|min)\\b", true },
    };
    return patterns;
}

// Captures a root and an accidental but no quality, so its matches have two groups where
// promptPatterns() gives three.
const char* const fallbackPattern = "\\b(?:key\\s+of|in)\\s+([A-Ga-g])\\s*([#b])?\\b";

/** Every match's groups, in order, for a case-insensitive pattern. */
std::vector<std::vector<std::string>> allMatchGroups (std::string_view pattern, std::string_view text)
{
    std::vector<std::vector<std::string>> out;
    // A pattern that does not compile ends up as "no match" for the callers, not as an error.
    auto regex = assistant::Regex::compile ("(?i)" + std::string (pattern));
    if (regex == nullptr)
        return out;
    // Matches are ranges into this UTF-16 copy, so the groups must be cut from it and not from the
    // UTF-8 input.
    const assistant::Utf16Text utf16 (text);
    for (const auto& match : regex->findAll (utf16))
    {
        std::vector<std::string> groups;
        // An optional group that took no part in the match becomes an empty string instead of
        // being dropped. That keeps the positions fixed: for "D minor" the groups are "D", "" and
        // "minor".
        for (const auto& g : match.groups)
            groups.push_back (g ? utf16.substring (*g) : std::string());
        out.push_back (std::move (groups));
    }
    return out;
}

//==============================================================================
// The circle of fifths and the relative keys
const std::array<const char*, 18> circle { "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb" };

std::string sharpSpelling (std::string_view root)
{
    // Turns a flat root into its sharp or natural twin, in any letter case: "Eb" gives "D#" and
    // "Cb" gives "B". Other roots come back as given.
    static const std::map<std::string, std::string> flats { { "DB", "C#" }, { "EB", "D#" }, { "FB", "E" }, { "GB", "F#" }, { "AB", "G#" }, { "BB", "A#" }, { "CB", "B" } };
    const auto it = flats.find (upper (root));
    return it != flats.end() ? it->second : std::string (root);
}

std::optional<int> circlePosition (std::string_view root)
{
    // Finds the root's index in `circle` regardless of letter case. "Eb" is looked up as "D#" and
    // gives 9; a root the circle does not hold, such as "H", gives no position.
    const auto wanted = upper (sharpSpelling (root));
    for (std::size_t i = 0; i < circle.size(); ++i)
        if (upper (circle[i]) == wanted)
            return (int) i;
    return std::nullopt;
}

bool isRelativePair (const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b)
{
    // Major root first, its relative minor second. Roots are compared as spelled and not by pitch,
    // so the caller's spelling decides whether a pair is recognised.
    static const std::array<std::pair<const char*, const char*>, 15> pairs { {
        { "C", "A" },
        { "G", "E" },
        { "D", "B" },
        { "A", "F#" },
        { "E", "C#" },
        { "B", "G#" },
        { "F#", "D#" },
        { "C#", "A#" },
        { "F", "D" },
        { "Bb", "G" },
        { "Eb", "C" },
        { "Ab", "F" },
        { "Db", "Bb" },
        { "Gb", "Eb" },
        { "Cb", "Ab" },
    } };
    for (const auto& [major, minor] : pairs)
    {
        // Both directions are tried, so the answer does not depend on which key is passed first.
        const bool forward = a.first == major && a.second == "major" && b.first == minor && b.second == "minor";
        const bool backward = a.first == minor && a.second == "minor" && b.first == major && b.second == "major";
        if (forward || backward)
            return true;
    }
    return false;
}

std::optional<int> pitchClass (std::string_view name)
{
    // Semitones above C. The lookup is case-sensitive and knows only these spellings; "E#" or "B#"
    // gives no value.
    static const std::map<std::string, int> classes { { "C", 0 }, { "C#", 1 }, { "Db", 1 }, { "D", 2 }, { "D#", 3 }, { "Eb", 3 }, { "E", 4 }, { "Fb", 4 }, { "F", 5 }, { "F#", 6 }, { "Gb", 6 }, { "G", 7 }, { "G#", 8 }, { "Ab", 8 }, { "A", 9 }, { "A#", 10 }, { "Bb", 10 }, { "B", 11 }, { "Cb", 11 } };
    const auto it = classes.find (std::string (name));
    return it != classes.end() ? std::optional<int> (it->second) : std::nullopt;
}

/** Stable order of keys by a value, largest first. */
template <typename Value>
std::vector<std::string> keysByValue (const std::vector<std::string>& keyOrder, const std::map<std::string, Value>& values)
{
    // Sorting starts from the caller's order, not from the map's alphabetical one, so with the
    // stable sort equal values stay in first-seen order. Every key in keyOrder must have an entry
    // in `values`, since at() throws for a missing one.
    auto keys = keyOrder;
    std::stable_sort (keys.begin(), keys.end(), [&] (const auto& a, const auto& b) { return values.at (a) > values.at (b); });
    return keys;
}
} // namespace

//==============================================================================
std::optional<std::pair<std::string, std::string>> MusicContextRules::_parseKeyImpl (std::string_view key)
{
    // The first word is the root, with its letter case kept; the rest is the mode, lower-cased and
    // joined with single blanks. "F# Harmonic Minor" gives "F#" and "harmonic minor". A single
    // word gives nothing, so callers must handle a key without a mode.
    const auto pieces = splitAtBlanks (key);
    if (pieces.size() < 2)
        return std::nullopt;
    return std::make_pair (pieces.front(), lower (joined (pieces, " ", 1)));
}

std::string MusicContextRules::_normalizeRootForKeySpellingImpl (std::string_view root)
{
    // Only the comparison uses the trimmed, upper-case form. The four black keys listed get their
    // flat name, so "g#" gives "Ab"; another root is returned exactly as it was passed in.
    const auto r = upper (trimmedWhitespaceAndNewlines (root));
    if (r == "A#" || r == "BB")
        return "Bb";
    if (r == "D#" || r == "EB")
        return "Eb";
    if (r == "G#" || r == "AB")
        return "Ab";
    if (r == "C#" || r == "DB")
        return "Db";
    return std::string (root);
}

std::string MusicContextRules::_normalizeKeyImpl (std::string_view key)
{
    // Trim, fold every run of white space into one blank, lower-case.
    const auto trimmed = u (trimmedWhitespaceAndNewlines (key));
    juce::String folded;
    // Set while inside a run of white space, so only the first character of the run adds a blank.
    bool inSpace = false;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            if (! inSpace)
                folded << ' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        folded << juce::String::charToString (c);
    }
    const auto text = s (folded.toLowerCase());

    // A table hit is final. Only keys the table does not list go through the general rules below.
    if (const auto it = keySpellings().find (text); it != keySpellings().end())
        return it->second;

    if (const auto parsed = _parseKeyImpl (text))
    {
        const auto& [root, mode] = *parsed;
        // Longer mode names that contain "minor" or "major" are cut down to that word, so "a#
        // harmonic minor" ends as "Bb minor". A mode with neither word, such as "dorian", is kept.
        const auto spelledMode = contains (mode, "minor") ? std::string ("minor") : contains (mode, "major") ? std::string ("major")
                                                                                                             : mode;
        return _normalizeRootForKeySpellingImpl (root) + " " + spelledMode;
    }

    // Reached only when the text has fewer than two words, since _parseKeyImpl takes the others.
    // "unknown" becomes "Unknown", and empty text stays empty.
    std::vector<std::string> words;
    for (const auto& piece : splitAtBlanks (text))
    {
        const auto w = u (piece);
        words.push_back (s (w.substring (0, 1).toUpperCase() + w.substring (1).toLowerCase()));
    }
    return joined (words, " ");
}

std::string MusicContextRules::normalizeQuality (std::string_view quality)
{
    // Expands the two abbreviations that the last two prompt patterns can capture. Other
    // qualities, such as "dorian", pass through in lower case.
    const auto q = trimmedWhitespaceAndNewlines (lower (quality));
    if (q == "maj" || q == "major")
        return "major";
    if (q == "min" || q == "minor")
        return "minor";
    return q;
}

std::optional<std::vector<std::string>> MusicContextRules::matchGroups (std::string_view pattern, std::string_view text)
{
    // Returns the groups of the first match only, or none when nothing matched or the pattern did
    // not compile.
    auto matches = allMatchGroups (pattern, text);
    if (matches.empty())
        return std::nullopt;
    return std::move (matches.front());
}

std::optional<std::string> MusicContextRules::extractUserRequestedKeyOrScale (std::string_view prompt)
{
    // The pattern's rank counts before the position in the prompt: "C major pad, then in D minor"
    // gives "D minor", because the first pattern wants "in" or "key of" before the root.
    for (const auto& p : promptPatterns())
    {
        for (const auto& groups : allMatchGroups (p.pattern, prompt))
        {
            if (groups.size() < 3)
                continue;
            // "make a minor change": the article, not the key of A.
            if (p.articleIsNoRoot && groups[0] == "a" && groups[1].empty())
                continue;
            const auto quality = normalizeQuality (groups[2]);
            if (quality.empty())
                continue;
            // The accidental stays as typed and the result does not go through _normalizeKeyImpl:
            // "c# minor" gives "C# minor", not "Db minor".
            return upper (groups[0]) + groups[1] + " " + quality;
        }
    }

    // A root without a quality is accepted only when the prompt also mentions a key, scale or
    // mode, because "in" followed by a single letter is weak evidence. "in the key of D" gives
    // just "D".
    const auto lowered = lower (prompt);
    if (contains (lowered, "key") || contains (lowered, "scale") || contains (lowered, "mode"))
        if (const auto groups = matchGroups (fallbackPattern, prompt); groups && groups->size() >= 2)
            return upper ((*groups)[0]) + (*groups)[1];
    return std::nullopt;
}

//==============================================================================
std::optional<int> MusicContextRules::circleOfFifthsDistance (std::string_view root1, std::string_view root2)
{
    const auto a = circlePosition (root1);
    const auto b = circlePosition (root2);
    if (! a || ! b)
        return std::nullopt;
    // Every flat is spelled as a sharp first, so only the 12 pitch classes
    // (positions 0 to 11) are ever found: the circle closes after 12.
    const int d = std::abs (*a - *b);
    // The shorter way round the circle: C at 0 and F at 11 are 11 apart one way but 1 the other,
    // so the result is 1 and never more than 6.
    return std::min (d, 12 - d);
}

double MusicContextRules::keyPairScore (std::string_view key, std::string_view other)
{
    // Scores how well two keys go together, from 10 for equal text down to 3. The checks run from
    // the closest relation to the loosest, and the first that fits decides.
    if (key == other)
        return 10.0;
    const auto k = _parseKeyImpl (key);
    // A key without a mode cannot be compared musically, so it gets a middle score instead of
    // ruling the pair out.
    const auto c = _parseKeyImpl (other);
    if (! k || ! c)
        return 5.0;
    // Must come before the distance check: C major and A minor have roots 3 steps apart on the
    // circle and would otherwise score only 5.
    if (isRelativePair (*k, *c))
        return 9.0;
    // Same root, other mode, as in C major and C minor. The distance would be 0, and without this
    // check the pair would score 6.5.
    if (k->first == c->first && k->second != c->second)
        return 8.0;
    const auto distance = circleOfFifthsDistance (k->first, c->first);
    const bool sameMode = k->second == c->second;
    if (! distance)
        return 3.0;
    // Also covers distance 0 between two spellings of one root: "F# major" and "Gb major" score
    // 7.5, not 10.
    if (*distance <= 1)
        return sameMode ? 7.5 : 6.5;
    if (*distance == 2)
        return sameMode ? 6.0 : 5.5;
    if (*distance <= 4)
        return 5.0;
    return 3.0;
}

std::optional<std::string> MusicContextRules::findBestFittingKey (const std::vector<std::string>& keys)
{
    if (keys.empty())
        return std::nullopt;
    if (keys.size() == 1)
        return keys.front();

    std::vector<std::string> order;
    std::map<std::string, double> scores;
    for (const auto& k : keys)
    {
        // Each distinct key is scored once, but the inner loop runs over the full list, so
        // repeated keys count again as partners and give more weight to what fits them.
        if (scores.count (k) > 0)
            continue;
        double score = 0.0;
        // The key is also scored against itself, which adds 10 to each candidate. For C major, G
        // major and A minor the sums are 26.5, 23 and 24.5, so C major wins.
        for (const auto& c : keys)
            score += keyPairScore (k, c);
        scores[k] = score;
        order.push_back (k);
    }

    log ("Key compatibility scores:");
    const auto sorted = keysByValue (order, scores);
    for (const auto& k : sorted)
        log ("  " + u (k) + ": " + u (fixed (scores[k], 2)));
    // Equal best scores: the first key in list order (the stable sort keeps it first).
    return sorted.front();
}

std::optional<std::string> MusicContextRules::relativeMinorRoot (std::string_view majorRoot)
{
    // The root is respelled before the lookup, so "C#" is found as "Db" and gives "Bb". A root
    // without an entry gives nothing, and adjustKeyModePreference then keeps the key it had.
    static const std::map<std::string, std::string> table { { "C", "A" }, { "G", "E" }, { "D", "B" }, { "A", "F#" }, { "E", "C#" }, { "B", "G#" }, { "F#", "D#" }, { "F", "D" }, { "Bb", "G" }, { "Eb", "C" }, { "Ab", "F" }, { "Db", "Bb" }, { "Gb", "Eb" }, { "Cb", "Ab" } };
    const auto it = table.find (_normalizeRootForKeySpellingImpl (majorRoot));
    return it != table.end() ? std::optional<std::string> (it->second) : std::nullopt;
}

std::optional<std::string> MusicContextRules::relativeMajorRoot (std::string_view minorRoot)
{
    static const std::map<std::string, std::string> table { { "A", "C" }, { "E", "G" }, { "B", "D" }, { "F#", "A" }, { "D", "F" }, { "G", "Bb" }, { "C", "Eb" }, { "F", "Ab" }, { "Bb", "Db" }, { "Eb", "Gb" }, { "Ab", "Cb" }, { "Db", "E" } };
    const auto it = table.find (_normalizeRootForKeySpellingImpl (minorRoot));
    return it != table.end() ? std::optional<std::string> (it->second) : std::nullopt;
}

std::string MusicContextRules::adjustKeyModePreference (std::string_view selectedKey, const std::vector<std::string>& clipKeys,
                                                        const std::map<std::string, double>& keyWeights)
{
    // Decides between the chosen key and its relative by the total weight of major against minor
    // keys. It changes the answer only when the other mode clearly outweighs the chosen one;
    // otherwise the normalized key is returned.
    const auto selected = _normalizeKeyImpl (selectedKey);
    const auto parsed = _parseKeyImpl (selected);
    if (! parsed)
        return selected;
    const auto& [root, mode] = *parsed;

    double minorWeight = 0.0, majorWeight = 0.0;
    for (const auto& [k, w] : keyWeights)
        if (const auto p = _parseKeyImpl (k))
        {
            // Keys whose mode names neither word, such as "D dorian", count for neither side.
            if (contains (p->second, "minor"))
                minorWeight += w;
            else if (contains (p->second, "major"))
                majorWeight += w;
        }

    const auto inClips = [&] (const std::string& candidate) {
        return std::any_of (clipKeys.begin(), clipKeys.end(), [&] (const auto& k) { return _normalizeKeyImpl (k) == candidate; });
    };

    // Two thresholds: above 1.15 times the relative is considered, and above 1.5 times it is taken
    // even if no clip has it. With C major chosen and major weight 10, a minor weight of 12
    // switches to A minor only if a clip is in A minor; a weight of 16 switches regardless.
    if (contains (mode, "major") && minorWeight > 1.15 * majorWeight)
    {
        if (const auto minorRoot = relativeMinorRoot (_normalizeRootForKeySpellingImpl (root)))
        {
            const auto candidate = *minorRoot + " minor";
            if (inClips (candidate) || minorWeight > 1.5 * majorWeight)
            {
                log ("Minor-leaning detection (minorWeight=" + u (fixed (minorWeight, 1)) + " > majorWeight=" + u (fixed (majorWeight, 1))
                     + "). Using relative minor '" + u (candidate) + "' instead of '" + u (selected) + "'.");
                return candidate;
            }
        }
        return selected;
    }
    // The mirror case for a minor key. The two branches cannot both apply, since each needs its
    // own side to be heavier.
    if (contains (mode, "minor") && majorWeight > 1.15 * minorWeight)
    {
        if (const auto majorRoot = relativeMajorRoot (_normalizeRootForKeySpellingImpl (root)))
        {
            const auto candidate = *majorRoot + " major";
            if (inClips (candidate) || majorWeight > 1.5 * minorWeight)
            {
                log ("Major-leaning detection (majorWeight=" + u (fixed (majorWeight, 1)) + " > minorWeight=" + u (fixed (minorWeight, 1))
                     + "). Using relative major '" + u (candidate) + "' instead of '" + u (selected) + "'.");
                return candidate;
            }
        }
        return selected;
    }
    return selected;
}

bool MusicContextRules::isDiatonicChord (std::string_view chordName, const std::optional<std::string>& inKey, const std::optional<std::string>& mode)
{
    // Judges the chord by its root alone; a trailing "m" is not looked at, so "A" and "Am" count
    // alike. Without a key, mode or recognised root the answer is false, which decideSessionKey
    // counts against the chord key.
    if (! inKey || ! mode || chordName.empty())
        return false;
    const auto keyClass = pitchClass (*inKey);
    if (! keyClass)
        return false;
    auto root = std::string (chordName.substr (0, 1));
    // Takes the accidental into the root but leaves the rest: "A#m" gives "A#", "Bm" gives "B".
    if (chordName.size() >= 2 && (chordName[1] == '#' || chordName[1] == 'b'))
        root += chordName[1];
    const auto chordClass = pitchClass (root);
    if (! chordClass)
        return false;
    // Adding 12 keeps the result from going negative before the remainder. In A minor the chord C
    // gives (0 - 9 + 12) % 12 = 3, which is a minor degree.
    const int interval = (*chordClass - *keyClass + 12) % 12;
    static const std::set<int> majorDegrees { 0, 2, 4, 5, 7, 9, 11 };
    static const std::set<int> minorDegrees { 0, 2, 3, 5, 7, 8, 10 };
    // Any mode that does not contain "minor" is measured against the major scale.
    return (contains (*mode, "minor") ? minorDegrees : majorDegrees).count (interval) > 0;
}

//==============================================================================
bool MusicContextRules::isDrumLikeName (std::string_view clipName)
{
    const auto name = lower (clipName);
    return std::any_of (drumWords.begin(), drumWords.end(), [&] (const char* w) { return contains (name, w); }) || contains (name, "hi-hat");
}

std::optional<std::string> MusicContextRules::inferOverallKey (const std::vector<ClipInfo>& clips)
{
    struct Entry
    {
        // clipType only feeds the log. `key` is already normalized, so differently written forms
        // of one key can add up.
        std::string clipName, clipType, key;
        double duration;
        float confidence;
        // Seconds times confidence: a 20 s clip at 0.5 weighs as much as a 10 s clip at 1.0.
        double weight() const { return duration * (double) confidence; }
    };

    std::vector<Entry> entries;
    std::vector<std::string> keyOrder;
    std::map<std::string, double> weighted;
    std::map<std::string, int> counts;
    for (const auto& clip : clips)
    {
        // Drum-like names are dropped here again, whatever the snapshot holds, so a key on a drum
        // clip cannot take part in the vote.
        if (! clip.key || isDrumLikeName (clip.name))
            continue;
        Entry e { clip.name, contains (clip.name, "Clip") ? "MIDI" : "audio", _normalizeKeyImpl (*clip.key), clip.duration,
                  clip.keyConfidence.value_or (0.5f) };
        // Must come before the += below, which would create the entry and hide that the key is
        // new. keyOrder records the first-seen order that later breaks ties.
        if (weighted.count (e.key) == 0)
            keyOrder.push_back (e.key);
        weighted[e.key] += e.weight();
        counts[e.key] += 1;
        entries.push_back (std::move (e));
    }

    // From here on there is at least one entry and one key, which the front() calls below depend
    // on.
    if (entries.empty())
    {
        log ("No clips with detected keys found (after filtering drums)");
        return std::nullopt;
    }

    logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Key detection breakdown:"));
    // A sorted copy for the log; `entries` keeps the clips' order.
    auto byWeight = entries;
    std::stable_sort (byWeight.begin(), byWeight.end(), [] (const Entry& a, const Entry& b) { return a.weight() > b.weight(); });
    for (const auto& e : byWeight)
        logLine (juce::String::fromUTF8 ("🎵   - '") + u (e.clipName) + "' (" + u (e.clipType) + "): '" + u (e.key) + "' (" + u (fixed (e.duration, 1))
                 + "s, confidence=" + u (fixed (e.confidence, 2)) + ", weight=" + u (fixed (e.weight(), 1)) + ")");

    double maxWeight = 0.0;
    for (const auto& [k, w] : weighted)
        maxWeight = std::max (maxWeight, w);
    // The keys within 10 percent of the heaviest. With weights 40, 37 and 30 the limit is 36, so
    // the first two are candidates.
    std::vector<std::string> top;
    for (const auto& k : keyOrder)
        if (weighted[k] >= 0.9 * maxWeight)
            top.push_back (k);

    log ("Found " + juce::String ((int) weighted.size()) + " unique keys, " + juce::String ((int) top.size()) + " top candidates");
    for (const auto& k : keysByValue (keyOrder, weighted))
        log ("  Key '" + u (k) + "': " + u (fixed (weighted[k], 1)) + "s total duration");

    log ("Key clip counts:");
    for (const auto& k : keysByValue (keyOrder, counts))
        log ("  '" + u (k) + "': " + juce::String (counts[k]) + " clips");

    int maxCount = 0;
    for (const auto& [k, n] : counts)
        maxCount = std::max (maxCount, n);
    std::vector<std::string> withMaxCount;
    for (const auto& k : keyOrder)
        if (counts[k] == maxCount)
            withMaxCount.push_back (k);
    // Several clips agreeing beat one long clip, but only if a single key has the highest count
    // and at least two clips.
    if (withMaxCount.size() == 1 && maxCount >= 2)
    {
        const auto& k = withMaxCount.front();
        const double consensusWeight = weighted[k];
        // The agreed key needs at least a fifth of the top weight. Three short clips weighing 9
        // together beat one clip of 40, since 45 >= 40; at 7 they would not. The key is returned
        // as voted, without adjustKeyModePreference.
        if (consensusWeight * 5.0 >= maxWeight)
        {
            log ("Selected key with most clips (consensus): '" + u (k) + "' (" + juce::String (maxCount) + " clips, "
                 + u (fixed (consensusWeight, 1)) + "s) - consensus is more reliable than single clip with " + u (fixed (maxWeight, 1)) + "s");
            return k;
        }
        log ("Consensus key '" + u (k) + "' has " + juce::String (maxCount) + " clips but duration is much lower (" + u (fixed (consensusWeight, 1))
             + "s vs " + u (fixed (maxWeight, 1)) + "s), using duration-based selection");
    }

    std::vector<std::string> clipKeys;
    for (const auto& e : entries)
        clipKeys.push_back (e.key);

    // One key is clearly ahead, though adjustKeyModePreference may still swap it for its relative
    // when the other keys lean to the opposite mode.
    if (top.size() < 2)
    {
        const auto heaviest = keysByValue (keyOrder, weighted).front();
        const auto answer = adjustKeyModePreference (heaviest, clipKeys, weighted);
        log ("Inferred overall key: " + u (answer));
        return answer;
    }

    log ("Multiple keys with similar duration, analyzing...");
    std::vector<std::string> tied;
    // Exact comparison of doubles works here because maxWeight was copied from one of these sums,
    // not computed separately.
    for (const auto& k : keyOrder)
        if (weighted[k] == maxWeight)
            tied.push_back (k);
    // A sole leader wins by weight alone, even by a small margin, and is returned without the mode
    // adjustment.
    if (tied.size() == 1)
    {
        log ("Selected key with highest duration: '" + u (tied.front()) + "'");
        return tied.front();
    }
    log ("Still tied, using musical compatibility analysis...");
    // The whole group within 10 percent competes, not just the exactly tied keys, so a slightly
    // lighter key can win on compatibility.
    const auto best = findBestFittingKey (top);
    std::optional<std::string> answer;
    if (best)
        answer = adjustKeyModePreference (*best, clipKeys, weighted);
    log ("Selected best fitting key: " + (answer ? u (*answer) : juce::String ("nil")));
    return answer;
}

//==============================================================================
std::string MusicContextRules::noteName (std::int64_t pitchClassNumber)
{
    // Spelled with sharps only, as chord names are in the snapshot. pitchClass() reads these same
    // names back when the chords are checked against the key.
    static const std::array<const char*, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // An engine answer outside 0 to 11 is taken round the octave, never
    // past the end of the names.
    const auto index = ((pitchClassNumber % 12) + 12) % 12;
    return names[(std::size_t) index];
}

std::optional<MusicContext::ChordProgression> MusicContextRules::chordProgressionFromAnswer (std::string_view answer,
                                                                                             const std::optional<std::string>& votedKey)
{
    logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Engine detected chord progression: ") + u (answer));
    const auto doc = json::parse (answer);
    if (! doc || ! doc->is_object())
        return std::nullopt;
    const auto root = doc->find ("keyRoot");
    const auto minor = doc->find ("keyIsMinor");
    // Without a usable key the whole answer is refused, chords included. Chords are treated more
    // mildly below: a malformed one is skipped and the others stay.
    if (root == doc->end() || ! root->is_number_integer() || minor == doc->end() || ! minor->is_boolean())
        return std::nullopt;

    const auto keyRoot = root->get<std::int64_t>();
    const bool isMinor = minor->get<bool>();
    // noteName gives sharps, so the key needs normalizing before it can be compared with the vote:
    // root 10 with minor is "A# minor" and becomes "Bb minor".
    const auto songKey = _normalizeKeyImpl (noteName (keyRoot) + (isMinor ? " minor" : " major"));
    logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Chord progression key: '") + u (songKey) + "' (keyRoot: " + juce::String ((juce::int64) keyRoot)
             + ", isMinor: " + (isMinor ? "true" : "false") + ")");

    MusicContext::ChordProgression progression;
    if (const auto chords = doc->find ("chords"); chords != doc->end() && chords->is_array())
        for (const auto& c : *chords)
        {
            if (! c.is_object())
                continue;
            const auto r = c.find ("rootNote");
            const auto m = c.find ("isMinor");
            const auto t = c.find ("time");
            if (r == c.end() || ! r->is_number_integer() || m == c.end() || ! m->is_boolean() || t == c.end() || ! t->is_number())
                continue;
            progression.chords.push_back ({ noteName (r->get<std::int64_t>()) + (m->get<bool>() ? "m" : ""), t->get<double>() });
        }

    if (! progression.chords.empty())
    {
        juce::String line;
        for (std::size_t i = 0; i < progression.chords.size(); ++i)
            line << (i > 0 ? " - " : "") << u (progression.chords[i].name) << "@" << u (fixed (progression.chords[i].time, 1)) << "s";
        logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Full chord progression: ") + line);
    }
    // The voted key serves only for this message. The choice between the two keys is made in
    // decideSessionKey.
    if (votedKey && *votedKey != songKey)
        logLine (juce::String::fromUTF8 ("⚠️ MusicContextBuilder: Key mismatch - inferred from clips: '") + u (*votedKey) + "', chord progression: '" + u (songKey)
                 + "'. Chord progression key is likely more accurate.");

    progression.detectedKey = songKey;
    progression.rawJSON = std::string (answer);
    return progression;
}

std::optional<std::string> MusicContextRules::decideSessionKey (const std::optional<std::string>& votedKey,
                                                                const std::optional<MusicContext::ChordProgression>& progression)
{
    // Both keys are normalized, so the comparison below is one of keys and not of spellings. The
    // result is empty only when neither source offers a key.
    const auto voted = votedKey ? std::optional<std::string> (_normalizeKeyImpl (*votedKey)) : std::nullopt;
    if (! progression || ! progression->detectedKey)
        return voted;

    const auto songKey = _normalizeKeyImpl (*progression->detectedKey);
    // Without chords nothing backs the song key, so the clips' vote goes first. Returning here
    // also keeps the ratio below from dividing by zero.
    if (progression->chords.empty())
        return voted ? voted : std::optional<std::string> (songKey);

    const auto parsed = _parseKeyImpl (songKey);
    // These stay empty if the song key has no mode. Then no chord counts as diatonic, the ratio is
    // 0 and the vote is preferred.
    std::optional<std::string> root, mode;
    if (parsed)
    {
        root = parsed->first;
        mode = parsed->second;
    }
    int diatonic = 0;
    for (const auto& c : progression->chords)
        diatonic += isDiatonicChord (c.name, root, mode) ? 1 : 0;
    const int total = (int) progression->chords.size();
    const double ratio = (double) diatonic / (double) total;
    const auto counted = juce::String (diatonic) + "/" + juce::String (total);

    // Half the chords are enough. In C major the chords C, G, Am and F#m give 3 of 4, or 0.75, so
    // the song key overrides the vote.
    if (ratio >= 0.5)
    {
        if (voted && *voted == songKey)
            logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Clip and chord progression agree on key: '") + u (songKey) + "'");
        else if (voted)
            logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Chord progression key '") + u (songKey) + "' (" + counted + " chords diatonic, " + u (fixed (ratio * 100.0, 0))
                     + "%) overrides clip inference '" + u (*voted) + "'. Chord analysis sees combined harmonic picture.");
        else
            logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Using chord progression key '") + u (songKey) + "' (" + counted + " chords diatonic)");
        return songKey;
    }
    logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Chord progression key '") + u (songKey) + "' is incoherent (only " + counted + " chords diatonic, "
             + u (fixed (ratio * 100.0, 0)) + "%). Falling back to clip inference.");
    // Even a song key that its chords do not support is better than none, so it is still returned
    // when the clips gave no vote.
    return voted ? voted : std::optional<std::string> (songKey);
}

} // namespace korimbale
