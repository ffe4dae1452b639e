#include "ViewModels/GeneratedAudioFiles.h"

#include <gtest/gtest.h>

#include <regex>

using namespace korimbale;

TEST (GeneratedAudioNames, TheBaseIsMadeFromThePromptsWords)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Generate a chill lo-fi beat in the key of C minor at 90 BPM with soft piano and drums", "piano_drums" },
        { "Create an ambient soundscape for rain", "create_an_ambient" },
        { "x", "generated_audio" },
        { "The music must be exactly 4 bars long", "generated_audio" },
        { "Add a jazzy bass:line", "bass_line" },
        { "piano, drums", "piano,_drums" },
        { "that override", "that_override" }, // "hat" and "ride" are sounds too
        { "Warm PADS In The Key Of D minor", "pads" },
        { "a rhodes lead\nGenerate ONLY the requested instrument. No drums.\nThis will complement the existing bass", "lead" },
        { "__piano__..", "piano" },
        { "electric-guitar-with-lots-of-distortion-and-reverb-tails-forever", "electric-guitar-with-lots-of-distortion-" }, // what is cut is not trimmed again
        { "guitar guitar guitar guitar guitar guitar guitar", "guitar_guitar_guitar_guitar_guitar_guita" },
        { "drums/snare*kick?", "drums_snare_kick" },
        { "", "generated_audio" },
    };
    for (const auto& [prompt, base] : cases)
    {
        const auto made = generatedAudio::fileNameBase (prompt);
        EXPECT_EQ (made, base) << prompt;
        EXPECT_LE (made.size(), 40u) << prompt;
    }
}

TEST (GeneratedAudioNames, TheNameCarriesTheSecondsATagAndTheFormat)
{
    EXPECT_EQ (generatedAudio::fileNameFromParts ("piano_drums", 1767000000, "0A1B2C3D", "mp3"), "piano_drums_1767000000_0A1B2C3D.mp3");
    const auto first = generatedAudio::generateFileNameFromPrompt ("soft piano and drums", "wav");
    const auto second = generatedAudio::generateFileNameFromPrompt ("soft piano and drums", "wav");
    const std::regex shape ("piano_drums_([0-9]+)_([0-9A-F]{8})\\.wav");
    std::smatch a, b;
    ASSERT_TRUE (std::regex_match (first, a, shape)) << first;
    ASSERT_TRUE (std::regex_match (second, b, shape)) << second;
    const auto now = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR ((double) std::stoll (a[1]), (double) now, 5.0);
    EXPECT_NE (a[2], b[2]) << "names made in the same second differ in their tag";
    EXPECT_EQ (generatedAudio::trimmedFileFor (juce::File ("/tmp/gen/piano_drums_1_ABCDEF12.mp3"), juce::File ("/var/tmp")).getFullPathName(),
               "/var/tmp/piano_drums_1_ABCDEF12_trimmed.wav");
}
