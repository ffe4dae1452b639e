#pragma once

#include "MusicContext.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korimbale
{

/** The plain rules of the music context, free of the engine and the view
    models: key spelling and requested keys, the session-key inference, the
    time and position texts, the plug-in allow-list and the instrument's
    preset catalogue in its saved state. `MusicContextBuilder` offers them
    under its own name. */
class MusicContextRules
{
public:
    //==============================================================================
    // Key spelling and requested keys
    /** Root and lower-cased mode, split at blanks (U+0020) only; none for
        fewer than two pieces. */
    static std::optional<std::pair<std::string, std::string>> _parseKeyImpl (std::string_view key);
    /** A#/BB to Bb, D#/EB to Eb, G#/AB to Ab, C#/DB to Db (after trimming,
        any case); anything else as given. */
    static std::string _normalizeRootForKeySpellingImpl (std::string_view root);
    /** The one spelling of a key text (never fails). */
    static std::string _normalizeKeyImpl (std::string_view key);
    /** The key or scale a generation prompt names, or none. */
    static std::optional<std::string> extractUserRequestedKeyOrScale (std::string_view prompt);
    /** The groups of the first match of a case-insensitive pattern (an empty
        text for a group that took no part); none without a match or when
        the pattern does not compile. */
    static std::optional<std::vector<std::string>> matchGroups (std::string_view pattern, std::string_view text);
    static std::string normalizeQuality (std::string_view quality);

    //==============================================================================
    // Session key inference
    /** The clips' vote. */
    static std::optional<std::string> inferOverallKey (const std::vector<ClipInfo>& clips);
    /** The key of the list most compatible with all of it; equal best scores
        go to the first in list order. */
    static std::optional<std::string> findBestFittingKey (const std::vector<std::string>& keys);
    /** The compatibility of one key with another (10 identical, 9 relative,
        8 parallel, then by circle distance). */
    static double keyPairScore (std::string_view key, std::string_view other);
    /** Steps between two roots on the circle of fifths, over the 12 pitch
        classes (F to C is 1); none when a root is not on the circle. */
    static std::optional<int> circleOfFifthsDistance (std::string_view root1, std::string_view root2);
    static std::string adjustKeyModePreference (std::string_view selectedKey, const std::vector<std::string>& clipKeys,
                                                const std::map<std::string, double>& keyWeights);
    static std::optional<std::string> relativeMinorRoot (std::string_view majorRoot);
    static std::optional<std::string> relativeMajorRoot (std::string_view minorRoot);
    static bool isDiatonicChord (std::string_view chordName, const std::optional<std::string>& inKey, const std::optional<std::string>& mode);

    /** The note name of a pitch class, taken modulo 12 into 0 to 11. */
    static std::string noteName (std::int64_t pitchClass);
    /** The song's key and chords from the engine's answer (logged as it is
        read); none unless it is an object with an integer "keyRoot" and a
        flag "keyIsMinor". */
    static std::optional<MusicContext::ChordProgression> chordProgressionFromAnswer (std::string_view answer,
                                                                                     const std::optional<std::string>& votedKey);
    /** The session key from the vote and the song's chords. */
    static std::optional<std::string> decideSessionKey (const std::optional<std::string>& votedKey,
                                                        const std::optional<MusicContext::ChordProgression>& progression);

    //==============================================================================
    // Time and position texts
    /** "%d:%05.2f" of whole minutes and the rest of the seconds; 0:00.00 for
        a value that is not finite. */
    static std::string formatTime (double seconds);
    /** "Bar b Beat n", four beats to the bar at one tempo; the first bar and
        beat for a tempo or a time that gives no finite position. A time
        within a tick of a beat counts as that beat. */
    static std::string formatBarsBeats (double seconds, double tempo);
    /** The same, counted as the session's ruler counts bars and beats
        (`MusicalTimeMap::barBeatAtSeconds`). */
    static std::string formatBarsBeats (double seconds, const MusicalTimeMap& timeMap);
    /** Bars of a span on the ruler, the part-bars at its ends included: how
        far its end is into its bar, in bars from the first, less the same of
        its start. 0 for a span that is not finite. */
    static double barsOfSpan (double position, double length, const MusicalTimeMap& timeMap);
    /** Whole bars of a span on the ruler; 0 for a span that is not finite. */
    static std::int64_t lengthInBars (double position, double length, const MusicalTimeMap& timeMap);
    /** A span on the ruler as its whole bars (`lengthInBars`) and the beats
        left after them: those counted from as far into the bar that many
        bars on as the span starts into its own. */
    struct BarsAndBeats
    {
        std::int64_t bars = 0;
        double beats = 0.0;
    };
    static BarsAndBeats lengthInBarsAndBeats (double position, double length, const MusicalTimeMap& timeMap);
    /** "%.1f" (or another number of decimals) in the C locale. */
    static std::string fixed (double value, int decimals);

    //==============================================================================
    // Clips
    static constexpr float keyConfidenceThreshold = 0.3f;
    static constexpr float legacyKeyConfidence = 0.5f;
    /** The name holds drum, kick, snare, percussion, hihat or hi-hat in any case. */
    static bool isDrumLikeName (std::string_view clipName);

    //==============================================================================
    // Plug-ins and the instrument's presets
    static const std::set<std::string>& pluginWhitelist();
    /** The allowed names in input order, with the log lines when any was dropped. */
    static std::vector<std::string> filterPluginsByWhitelist (const std::vector<std::string>& names);
    /** The catalogue cut out of a state text that does not read as XML. */
    static std::optional<std::vector<json::Json>> extractPresetCatalogFromXml (std::string_view stateText);
    /** The catalogue of an instrument's state answer: the engine's
        {"stateData": ...} object is unpacked first (base 64, binary XML, a
        hosted VST3's "IComponent" state, the instrument's own binary XML);
        a state XML text is read as it is. None when no layer gives a
        non-empty catalogue. */
    static std::optional<std::vector<json::Json>> presetCatalogFromStateAnswer (std::string_view answer);
    /** The instrument's state XML inside the engine's "stateData" text, or
        none when a layer is malformed or too large. */
    static std::optional<std::string> unpackPluginStateXml (std::string_view stateData);
};

} // namespace korimbale
