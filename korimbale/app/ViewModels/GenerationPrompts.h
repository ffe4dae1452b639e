#pragma once
// The sentences the generation flows add to a person's words: the tracks
// that sound in a range, the exact length in bars, beats and seconds, and
// the prompt a generated clip is regenerated from.

#include "../Models/AudioClip.h"
#include "../Models/MusicalTimeMap.h"
#include "../Models/Track.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korimbale::generation
{

/** One line per track, in order and numbered from 1: "Track n: " + its name
    when one of its clips sounds within start to end (strictly: a clip that
    ends where the range starts does not), else "Track n: empty". */
std::vector<std::string> trackLines (const std::vector<Track>& tracks, const std::vector<AudioClip>& clips, float start, float end);

/** ". The music must be exactly 2 bars and 2.0 beats long (exactly 5.00
    seconds)": a length from `start` in the bars and beats of the ruler's
    time signatures (a bar of 3/4 is three beats); the seconds alone ("1.50
    seconds long") under one bar, or when the ruler has no usable tempo. */
std::string exactLengthSentence (double start, double seconds, const MusicalTimeMap& ruler);

/** What a regenerated MIDI clip's request ends with: two line breaks, then
    the clip's exact length in seconds and in the bars and beats of the
    session's ruler from where the clip starts (2 s a bar, four beats each,
    when the ruler has no usable tempo), and the window every note must keep to. */
std::string midiLengthConstraint (double clipStart, double clipSeconds, const MusicalTimeMap& ruler);

/** What a generation from the composer reads before it asks a provider. */
struct AudioRequestInput
{
    std::string userPrompt;
    /** A range is selected and its end is after its start. */
    bool usingSelection = false;
    float selectionStart = 0.0f, selectionEnd = 0.0f;
    /** The session tempo of the arrangement (the length sentence's bars). */
    float bpm = 120.0f;
    /** The session's musical time: the length sentence counts its bars (at
        `bpm` while it has one tempo). */
    MusicalTimeMap ruler;
    /** The tracks that sound in the range (trackLines); empty without one. */
    std::vector<std::string> trackLines;
    std::optional<std::string> sessionKey;
    /** The music context's tempo; 0 or less adds no tempo. */
    double tempo = 0.0;
    /** The session's chords: name and time on the song's timeline. */
    std::vector<std::pair<std::string, double>> chords;
    /** The provider's bound on a whole prompt: the tracks beside the range,
        then the chords, give way to fit it. */
    std::optional<std::size_t> promptBound;
};

/** What is sent, and on which road. */
struct AudioRequestPlan
{
    std::optional<std::string> requestedKeyOrScale;
    std::optional<std::string> keyToUse;
    bool instrumentSpecific = false;
    std::optional<std::string> instrument;
    std::vector<std::string> positiveStyles, negativeStyles;
    /** The prompt a plain or solo generation sends, and the one recorded. */
    std::string enhancedPrompt;
    /** The lines after "lyrics:" in the person's own words (one per line,
        else split at "|"); the flows' sentences are never part of them. */
    std::vector<std::string> lyricLines;
    bool hasLyricsMarker = false;
    /** What a lyrics generation sends instead of the person's words. */
    std::string lyricsStyle;
};

inline constexpr const char* lyricsStyleDefault = "Lo-fi hip hop with smooth instrumentation";

/** The generation prompt in its fixed order: the strict key prefix, the
    solo rewrite, the key, the chords in the range, the tracks beside it, the
    tempo and the exact length; within the input's bound, the lists cut
    (`fitContextLists`). */
AudioRequestPlan planAudioRequest (const AudioRequestInput& input);

/** What the session says when a clip is regenerated: its key and tempo,
    absent when no music context could be built. */
struct RegenerationSession
{
    bool hasMusicContext = false;
    std::optional<std::string> key;
    double tempo = 0.0;
    /** The session's musical time (its bars at `tempo` while it has one tempo). */
    MusicalTimeMap ruler {};
};

/** The stored prompt rebuilt for the session as it is now: the solo rewrite
    for an instrument request (not for a full mix), the key, the tracks that
    sound with the clip, the tempo and the exact length of the clip from its
    start, in the session's bars (2 s a bar of four beats without a music
    context); within the provider's bound, the tracks cut to fit. */
std::string regenerationPrompt (std::string_view originalPrompt, const RegenerationSession& session, const std::vector<std::string>& trackLines,
                                double start, double duration, std::optional<std::size_t> bound = std::nullopt);

} // namespace korimbale::generation
