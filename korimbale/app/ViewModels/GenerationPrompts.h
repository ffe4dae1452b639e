#pragma once
// The sentences the generation flows add to a person's words: the tracks
// that sound in a range, the exact length in bars, beats and seconds, and
// the prompt a generated clip is regenerated from.

#include "../Models/AudioClip.h"
#include "../Models/Track.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::generation
{

/** One line per track, in order and numbered from 1: "Track n: " + its name
    when one of its clips sounds within start to end (strictly: a clip that
    ends where the range starts does not), else "Track n: empty". */
std::vector<std::string> trackLines (const std::vector<Track>& tracks, const std::vector<AudioClip>& clips, float start, float end);

/** ". The music must be exactly 2 bars and 2.0 beats long (exactly 5.00
    seconds)", or the seconds alone ("1.50 seconds long") under one bar (or
    when a bar has no length that can be used). */
std::string exactLengthSentence (float seconds, float secondsPerBar);

/** What the session says when a clip is regenerated: its key and tempo,
    absent when no music context could be built. */
struct RegenerationSession
{
    bool hasMusicContext = false;
    std::optional<std::string> key;
    double tempo = 0.0;
};

/** The stored prompt rebuilt for the session as it is now: the solo rewrite
    for an instrument request (not for a full mix), the key, the tracks that
    sound with the clip, the tempo and the exact length (2 s a bar without a
    music context). */
std::string regenerationPrompt (std::string_view originalPrompt, const RegenerationSession& session, const std::vector<std::string>& trackLines,
                                double duration);

} // namespace korimbale::generation
