#pragma once
// The documents and rules of the tools the backend agent runs on the session
// itself: the session-context document, the error answers, the arguments of
// an audio generation and where its clip goes, the prompt's enrichment from
// the music context, and the reading of audio the agent made on its own side.
// Pure functions: the view model reads the session and does the work.

#include "../Models/AudioClip.h"
#include "../Models/Track.h"
#include "../Utils/Json.h"
#include "MusicContext.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale::agenttools
{

/** An error answer: {"error": error, ...extra}, every double quote of a
    variable text turned into a single quote (the agent's older parsers
    read them so), written by the JSON writer so the answer always parses. */
std::string errorJSON (const std::string& error, const std::vector<std::pair<std::string, std::string>>& extra = {});

//==============================================================================
// The session context

struct TransportState
{
    bool isPlaying = false;
    float position = 0.0f;
    float duration = 0.0f;
};

struct SessionContextInput
{
    std::optional<TransportState> transport;
    const MusicContext* music = nullptr;
    const std::vector<AudioClip>* clips = nullptr;
    const std::vector<SectionMarker>* markers = nullptr;
};

static constexpr std::size_t maximumContextTracks = 24;
static constexpr std::size_t maximumContextClips = 100;

/** A time with two decimals ("%.2f" in the C locale, read back); a number
    that is not finite is null, so one bad value never spoils the document. */
json::OrderedJson hundredths (double seconds);
/** A finite number as it is, anything else null. */
json::OrderedJson finiteOrNull (double value);

/** The session-context document, compact. Each part only when its source
    is there; levels are dB by the fader law. Never fails. */
std::string sessionContextJSON (const SessionContextInput& input);

//==============================================================================
// Audio generation

struct GenerateAudioArguments
{
    /** The first of "prompt", "text", "description" that is text, trimmed. */
    std::optional<std::string> prompt;
    std::optional<double> durationSeconds;
    /** Trimmed; empty: the default provider. */
    std::string provider;
    /** Lower-cased, not trimmed: anything but "cursor" and "new_track" is a selection. */
    std::string insert = "selection";
};
GenerateAudioArguments generateAudioArguments (const std::string& argumentsJSON);

/** The whole seconds asked of a provider: rounded half away from zero, at least 1. */
int requestSeconds (double targetSeconds);

struct Placement
{
    bool hasSelection = false;
    float selectionStart = 0.0f, selectionEnd = 0.0f;
    float cursorTime = 0.0f;
    std::set<std::int64_t> selectedTrackIndices;
    std::optional<std::int64_t> cursorTrackIndex;
    std::vector<Track> tracks;

    bool usesSelection() const noexcept { return hasSelection && selectionStart < selectionEnd; }
    double selectionLength() const noexcept { return std::max (0.0, (double) selectionEnd - (double) selectionStart); }
};

/** Where a generated clip starts: the cursor for "cursor", else the
    selection's start when there is one, else the cursor. */
float insertTime (const std::string& mode, const Placement& p);
/** The first selected audio track by position, else the cursor's track when
    it is an audio track, else none. */
std::optional<std::int64_t> targetAudioTrackIndex (const Placement& p);
bool isValidAudioTrackIndex (std::int64_t index, const std::vector<Track>& tracks);

/** The prompt with the session's key, the chords within the span (times from
    its start) and the tempo appended, each only when the prompt does not say
    it already. `logs` receives the console lines. With a bound, the chords
    are cut (`fitContextLists`) so that what is sent, `sentAs` of the
    enriched prompt (the prompt itself when none is given), fits it. */
std::string enrichedPrompt (const std::string& trimmedPrompt, const MusicContext* music, const Placement& p, std::vector<std::string>& logs,
                            std::optional<std::size_t> bound = std::nullopt,
                            const std::function<std::string (const std::string&)>& sentAs = {});

//==============================================================================
// Audio the agent made itself

/** The most audio of its own one reply of the agent places, as a stem
    split takes at most so many stems: the rest is left out, and said so. */
static constexpr std::size_t maximumAudioOutputsPerReply = 16;
/** The longest take an output may say it is: the longest sound the engine
    decodes (12 hours). */
static constexpr double longestTakeSeconds = 12.0 * 3600.0;

struct ServerAudioOutput
{
    std::string url;
    std::string insert = "new_track";
    std::optional<double> durationSeconds;
    /** Why the output cannot be placed although it names audio (a length no
        take can have); empty when it can. */
    std::string refusal;
};
/** A "generate_audio" output's result to place, or none when it failed or
    names no audio. What the server calls the audio's format is not read:
    the program names the file by what its bytes are. */
std::optional<ServerAudioOutput> serverAudioOutput (const json::Json& result);

} // namespace korimbale::agenttools
