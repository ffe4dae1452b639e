#include "ViewModels/GenerationPrompts.h"

#include <gtest/gtest.h>

using namespace korimbale;
namespace g = korimbale::generation;

namespace
{
AudioClip clip (std::string id, std::int64_t trackId, float start, float duration)
{
    return AudioClip (std::move (id), trackId, "clip", start, duration, start + duration, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 0, 0, std::nullopt, std::nullopt, false);
}

Track track (std::int64_t id, std::string name)
{
    return Track (id, std::move (name), TrackType::audio, 0.8f, 0.0f, 0.5f, 0.5f, false, false, false, std::nullopt, 2, 100 + id);
}
} // namespace

TEST (GenerationPrompts, TheTracksThatSoundInARange)
{
    const std::vector<Track> tracks { track (0, "Drums"), track (1, "Bass"), track (2, "Keys") };
    const std::vector<AudioClip> clips { clip ("d", 0, 0.0f, 8.0f), clip ("b", 1, 0.0f, 4.0f), clip ("k", 2, 4.0f, 4.0f) };
    // The regenerated clip is "k" itself: it names its own track; the bass ends where it starts.
    EXPECT_EQ (g::trackLines (tracks, clips, 4.0f, 8.0f), (std::vector<std::string> { "Track 1: Drums", "Track 2: empty", "Track 3: Keys" }));
    EXPECT_EQ (g::trackLines (tracks, clips, 8.0f, 9.0f), (std::vector<std::string> { "Track 1: empty", "Track 2: empty", "Track 3: empty" }));
    EXPECT_TRUE (g::trackLines ({}, clips, 0.0f, 8.0f).empty());
}

TEST (GenerationPrompts, TheExactLengthSentence)
{
    const struct
    {
        float seconds;
        float bpm;
        const char* sentence;
    } rows[] = {
        { 8.0f, 120.0f, ". The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { 5.0f, 120.0f, ". The music must be exactly 2 bars and 2.0 beats long (exactly 5.00 seconds)" },
        { 2.0f, 120.0f, ". The music must be exactly 1 bar long (exactly 2.00 seconds)" },
        { 1.5f, 120.0f, ". The music must be exactly 1.50 seconds long" },
        { 10.0f, 90.0f, ". The music must be exactly 3 bars and 3.0 beats long (exactly 10.00 seconds)" },
        { 4.04f, 120.0f, ". The music must be exactly 2 bars long (exactly 4.04 seconds)" },
        { 8.0f, 0.0f, ". The music must be exactly 8.00 seconds long" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (g::exactLengthSentence (r.seconds, (60.0f / r.bpm) * 4.0f), r.sentence) << r.seconds << " s at " << r.bpm;
}

TEST (GenerationPrompts, RegenerationPrompts)
{
    const g::RegenerationSession atTempo { true, "A minor", 120.0 };
    const g::RegenerationSession none {};
    const std::vector<std::string> lines { "Track 1: Drums", "Track 2: empty", "Track 3: Keys" };
    const std::string tracksSentence = ". This will complement the existing tracks in this section: Track 1: Drums, Track 2: empty, Track 3: Keys";
    const struct
    {
        const char* prompt;
        const g::RegenerationSession& session;
        double duration;
        std::string expected;
    } rows[] = {
        { "A dreamy ambient pad", atTempo, 8.0, "A dreamy ambient pad in the key of A minor at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { "Full mix with drums and bass", atTempo, 8.0, "Full mix with drums and bass in the key of A minor at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { "Energetic guitar riff", atTempo, 5.0,
          "solo guitar, solo guitar performance, Energetic guitar riff, single instrument, isolated, one instrument only in the key of A minor" + tracksSentence
              + " at 120 BPM. The music must be exactly 2 bars and 2.0 beats long (exactly 5.00 seconds)" },
        { "a catchy melody", atTempo, 8.0,
          "solo, single instrument, isolated. a catchy melody in the key of A minor" + tracksSentence + " at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { "a catchy melody", none, 8.0, "solo, single instrument, isolated. a catchy melody" + tracksSentence + ". The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        // Words that merely hold an instrument's letters ask for no solo.
        { "an organic, leading texture", atTempo, 8.0, "an organic, leading texture in the key of A minor at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (g::regenerationPrompt (r.prompt, r.session, lines, r.duration), r.expected) << r.prompt;

    EXPECT_EQ (g::regenerationPrompt ("soft pad", { true, std::nullopt, 0.0 }, {}, 8.0), "soft pad. The music must be exactly 8.00 seconds long") << "a tempo of 0";
}
