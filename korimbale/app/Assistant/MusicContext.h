#pragma once

#include "../Models/AudioClip.h"
#include "../Models/MusicalTimeMap.h"
#include "../Utils/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** One clip as the assistant's snapshot describes it. */
struct ClipInfo
{
    std::string id;
    std::string name;
    double startTime = 0.0;
    double duration = 0.0;
    std::int64_t trackId = 0;
    bool isSelected = false;
    std::optional<double> selectionStart;
    std::optional<double> selectionEnd;
    /** As the engine spells it ("C major"); absent for drum-named clips, a
        confidence under 0.3, "Unknown", or when analysis was skipped. */
    std::optional<std::string> key;
    /** 0 to 1; 0.5 for a key from the engine's plain key answer. */
    std::optional<float> keyConfidence;
    /** The key or scale asked for when the assistant generated the clip. */
    std::optional<std::string> aiGenerationRequestedKeyOrScale;
    /** The engine's loudness answer, a JSON object text as received. */
    std::optional<std::string> loudness;
    std::optional<std::string> spectralPeaks;
    std::optional<std::string> onsets;

    bool operator== (const ClipInfo&) const = default;
};

/** The snapshot of the open session that goes with every request to a
    language model. A plain value: nothing in it refers back to the session. */
struct MusicContext
{
    struct SessionInfo
    {
        std::string name = "Current Session";
        double duration = 120.0;
        double sampleRate = 44100.0;
        std::int64_t bitDepth = 24;
        bool isPlaying = false;
        bool isRecording = false;

        bool operator== (const SessionInfo&) const = default;
    };

    struct TrackInfo
    {
        std::int64_t id = 0;
        std::string name;
        /** "audio", "midi", "stem", "aux" or "master". */
        std::string type;
        float volume = 0.0f;
        float pan = 0.0f;
        bool isMuted = false;
        bool isSoloed = false;
        bool hasAudio = false;
        bool hasMidi = false;
        /** The plug-ins' names in the engine's chain order. */
        std::vector<std::string> plugins;

        bool operator== (const TrackInfo&) const = default;
    };

    struct ChordProgression
    {
        struct Chord
        {
            /** Root with sharps, "m" after a minor chord ("A#m"). */
            std::string name;
            double time = 0.0;

            bool operator== (const Chord&) const = default;
        };

        std::optional<std::string> detectedKey;
        std::vector<Chord> chords;
        std::optional<std::string> rawJSON;

        bool operator== (const ChordProgression&) const = default;
    };

    struct UserPreferences
    {
        std::optional<std::string> preferredGenre;
        std::optional<std::string> mixingStyle;
        bool autoSaveEnabled = false;
        double defaultTempo = 120.0;

        bool operator== (const UserPreferences&) const = default;
    };

    SessionInfo sessionInfo;
    std::vector<TrackInfo> tracks;
    double currentTime = 0.0;
    double tempo = 120.0;
    std::optional<std::string> key;
    std::optional<ChordProgression> chordProgression;
    std::optional<std::string> genre;
    std::vector<std::string> recentActions;
    UserPreferences userPreferences;
    std::set<std::int64_t> selectedTrackIndices;
    std::optional<std::int64_t> cursorTrackIndex;
    double cursorPosition = 0.0;
    std::vector<ClipInfo> selectedClips;
    std::vector<ClipInfo> allClips;
    std::vector<std::string> availablePlugins;
    /** Per allowed plug-in, its parameter description as the engine gave it. */
    std::map<std::string, json::Json> pluginParameters;
    /** At most one entry, "Dravo": the instrument's catalogue records, or the
        engine's program records when no catalogue could be read. */
    std::map<std::string, std::vector<json::Json>> pluginPresets;
    std::vector<SectionMarker> sectionMarkers;
    /** The session's bars and beats as the ruler counts them, so positions in
        the texts agree with the arrangement and the action executor. */
    MusicalTimeMap timeMap = MusicalTimeMap::uniform (120.0);

    bool operator== (const MusicContext&) const = default;

    /** The plain-text picture of the session for the prompts. */
    std::string contextSummary() const;

    /** The instrument's presets, one line each ("  - Warm Pad (index: 12)
        [pad, warm]"); none when the context holds no preset list. */
    std::vector<std::string> instrumentPresetLines() const;

    /** The standing instruction text for a model that answers with ACTION
        lines: the session, MIDI writing, track addressing, mixing and the
        whole action vocabulary. Built anew on every call. */
    std::string systemPrompt() const;

    /** The same text with the given style guide in place of the installed one
        (the fallback sentence when it is empty). */
    std::string systemPromptWith (const std::string& styleGuide) const;

    /** The trimmed MIDI style guide among the program's installed resources
        (share/korimbale/MIDIStyleGuide.md beside bin/), read once per
        process; empty when there is none. */
    static const std::string& midiStyleGuideText();

    /** The style guide found in `resourceFolder`: its untrimmed text, or
        none when the file is missing, unreadable, too large or blank. */
    static std::optional<std::string> loadMIDIStyleGuideText (const std::string& resourceFolder);
};

} // namespace korimbale
