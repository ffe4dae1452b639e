/*
 * Checks how audio made from a text prompt gets its file name and how the files written for it are
 * later deleted. The prompt's words give a base, to which the time, a tag and an extension are
 * added; the extension follows from a kind read off the data's leading bytes. Files are then
 * created only at unused paths and recorded in a TemporaryTakes, which deletes what it still holds
 * when it ends. The file tests share a fixture that gives each test a new folder and deletes it
 * afterwards.
 */
#include "ViewModels/GeneratedAudioFiles.h"
#include "ViewModels/TemporaryTakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include <unistd.h>

using namespace korimbale;

TEST (GeneratedAudioNames, TheBaseIsMadeFromThePromptsWords)
{
    // Sound words win and are joined in prompt order; with none, the first three words can serve,
    // as in "create_an_ambient", and otherwise a fixed name does. Matching ignores case. The
    // literal with \x01 is split because the d of "drums" is a hex digit and would be read into
    // the escape.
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
        { "piano\x01"
          "drums\x7f",
          "piano_drums" }, // no control character in a name
        { "../../piano", "piano" },
    };
    for (const auto& [prompt, base] : cases)
    {
        const auto made = generatedAudio::fileNameBase (prompt);
        EXPECT_EQ (made, base) << prompt;
        // The limit cuts mid-word: five times "guitar_" is 35 characters, so the sixth "guitar"
        // keeps only "guita".
        EXPECT_LE (made.size(), 40u) << prompt;
    }
}

TEST (GeneratedAudioNames, TheNameCarriesTheSecondsATagAndTheFormat)
{
    using K = generatedAudio::SoundFileKind;
    EXPECT_EQ (generatedAudio::fileNameFromParts ("piano_drums", 1767000000, "0A1B2C3D", K::mp3), "piano_drums_1767000000_0A1B2C3D.mp3");
    // The extension is not always the kind's name: mp4 gives .m4a.
    EXPECT_EQ (generatedAudio::fileNameFromParts ("piano_drums", 1767000000, "0A1B2C3D", K::mp4), "piano_drums_1767000000_0A1B2C3D.m4a");
    const auto first = generatedAudio::generateFileNameFromPrompt ("soft piano and drums", K::wav);
    const auto second = generatedAudio::generateFileNameFromPrompt ("soft piano and drums", K::wav);
    const std::regex shape ("piano_drums_([0-9]+)_([0-9A-F]{8})\\.wav");
    // The matches hold iterators into first and second, so both strings must be named variables
    // that outlive a and b.
    std::smatch a, b;
    ASSERT_TRUE (std::regex_match (first, a, shape)) << first;
    ASSERT_TRUE (std::regex_match (second, b, shape)) << second;
    const auto now = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    // The clock is read after the names are made, so a few seconds of difference are allowed.
    EXPECT_NEAR ((double) std::stoll (a[1]), (double) now, 5.0);
    EXPECT_NE (a[2], b[2]) << "names made in the same second differ in their tag";
    // Only the stem is kept: the folder comes from the second argument, and the ending is .wav
    // even for an MP3 source.
    EXPECT_EQ (generatedAudio::trimmedFileFor (juce::File ("/tmp/gen/piano_drums_1_ABCDEF12.mp3"), juce::File ("/var/tmp")).getFullPathName(),
               "/var/tmp/piano_drums_1_ABCDEF12_trimmed.wav");
}

TEST (GeneratedAudioNames, TheExtensionIsWhatTheBytesAreNeverWhatTheServerSays)
{
    using K = generatedAudio::SoundFileKind;
    // Takes ints because a value such as 0xFF would be a narrowing error in a braced list of
    // signed chars.
    const auto bytes = [] (std::initializer_list<int> b) {
        std::string out;
        for (const int c : b)
            out.push_back ((char) c);
        return out;
    };
    // RIFF alone decides nothing, since WAVE or AVI follows at offset 8. Rows with zeros before
    // the telling bytes pass a length of 16, as a string built from a bare literal ends at its
    // first zero; the ftyp row would be empty. In the MPEG rows the third byte holds bit rate and
    // sample rate: 0x90 and 0x9C differ just in the two sample rate bits, and 11 there is
    // reserved.
    const std::vector<std::pair<std::string, std::optional<K>>> rows {
        { std::string ("RIFF\x24\0\0\0WAVEfmt ", 16), K::wav },
        { std::string ("RIFF\x24\0\0\0AVI LIST", 16), std::nullopt },
        { "ID3\x04\0\0\0\0\0\0", K::mp3 },
        { bytes ({ 0xFF, 0xFB, 0x90, 0x64 }), K::mp3 },       // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
        { bytes ({ 0xFF, 0xF3, 0x48, 0xC4 }), K::mp3 },       // MPEG-2 layer III
        { bytes ({ 0xFF, 0xF1, 0x50, 0x80 }), std::nullopt }, // an AAC stream's header (no layer): no MP3
        { bytes ({ 0xFF, 0xFB, 0xF0, 0x64 }), std::nullopt }, // the forbidden bit rate
        { bytes ({ 0xFF, 0xFB, 0x9C, 0x64 }), std::nullopt }, // the reserved sample rate
        { bytes ({ 0xFF, 0xFB, 0x90 }), std::nullopt },       // too short to be a frame
        { "fLaC\0\0\0\x22", K::flac },
        { "OggS\0\x02\0\0", K::ogg },
        { std::string ("\0\0\0\x20"
                       "ftypM4A \0\0\0\0",
                       16),
          K::mp4 },
        { "<html><body>not found</body></html>", std::nullopt },
        { R"({"audio":"","format":"../../x"})", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [head, kind] : rows)
        EXPECT_EQ (generatedAudio::soundFileKindOf (head), kind) << juce::String::toHexString (head.data(), (int) head.size());
    // The extension is drawn from a closed list, so text like the "../../x" above cannot reach a
    // file name through it.
    for (const auto k : { K::wav, K::mp3, K::flac, K::ogg, K::mp4 })
    {
        const std::string extension = generatedAudio::extensionOf (k);
        EXPECT_TRUE (extension == "wav" || extension == "mp3" || extension == "flac" || extension == "ogg" || extension == "m4a") << extension;
    }
}

namespace
{
struct TemporaryTakesFolder : ::testing::Test
{
    juce::File folder;
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder still has to be made. If that
        // fails, the assertion keeps the test body from running.
        folder = juce::File::createTempFile ("temporary-takes");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }
    juce::File write (const char* name, const char* text)
    {
        const auto f = folder.getChildFile (name);
        // EXPECT is used because ASSERT needs a function returning void. strlen leaves out the
        // closing zero, so the file reads back as exactly the text.
        EXPECT_EQ (generatedAudio::createExclusively (f, text, std::strlen (text)), 0) << name;
        return f;
    }
};
} // namespace

TEST_F (TemporaryTakesFolder, ANewFileIsMadeOnlyWhereNoneIsAndNoFolderIsMade)
{
    const auto take = write ("take.wav", "RIFF take");
    EXPECT_EQ (take.loadFileAsString(), "RIFF take");
    // The result is 0 on success and otherwise the errno value, so callers can tell a taken name
    // from a missing folder.
    EXPECT_EQ (generatedAudio::createExclusively (take, "other", 5), EEXIST);
    EXPECT_EQ (take.loadFileAsString(), "RIFF take") << "a file that is there is never written over";

    // A link left where the name goes is not followed: its target is not made.
    const auto target = folder.getChildFile ("elsewhere.txt");
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // The link's target does not exist, so a check that follows links would call the name free;
    // EEXIST shows that the link itself counts as taken.
    EXPECT_EQ (generatedAudio::createExclusively (link, "x", 1), EEXIST);
    EXPECT_FALSE (target.exists());

    const auto nowhere = folder.getChildFile ("no-such-folder").getChildFile ("take.wav");
    EXPECT_EQ (generatedAudio::createExclusively (nowhere, "x", 1), ENOENT);
    EXPECT_FALSE (nowhere.getParentDirectory().exists()) << "no folder is made";
}

TEST_F (TemporaryTakesFolder, OnlyTheFilesTheProgramMadeAreRemovedAndOnlyWhileTheyAreThoseFiles)
{
    generatedAudio::TemporaryTakes takes;
    const auto mine = write ("mine.wav", "RIFF mine");
    const auto replaced = write ("replaced.wav", "RIFF replaced");
    const auto kept = write ("kept.wav", "RIFF kept");
    const auto theirs = write ("theirs.wav", "RIFF theirs");
    takes.made (mine);
    takes.made (replaced);
    takes.made (kept);
    EXPECT_TRUE (takes.holds (mine));
    EXPECT_FALSE (takes.holds (theirs));

    // Someone else's file put under a name the program used: it is not the program's.
    const auto other = write ("other.wav", "RIFF other");
    // The path stays the same while the file behind it changes, so a record of the path alone
    // would not be enough for the checks below.
    ASSERT_TRUE (other.moveFileTo (replaced));
    EXPECT_FALSE (takes.holds (replaced));
    EXPECT_FALSE (takes.remove (replaced));
    EXPECT_EQ (replaced.loadFileAsString(), "RIFF other");

    EXPECT_FALSE (takes.remove (theirs));
    EXPECT_TRUE (theirs.existsAsFile());
    EXPECT_TRUE (takes.remove (mine));
    EXPECT_FALSE (mine.exists());
    EXPECT_FALSE (takes.remove (mine)) << "forgotten once removed";

    // At the end, what is still held goes; nothing else.
    EXPECT_EQ (takes.size(), 1u);
    takes.removeAll();
    EXPECT_FALSE (kept.exists());
    EXPECT_TRUE (theirs.existsAsFile());
    EXPECT_TRUE (replaced.existsAsFile());
    EXPECT_EQ (takes.size(), 0u);

    {
        // Ownership rests on the call to made, not on who wrote the file: theirs, refused by takes
        // above, now belongs to ending and is deleted by its destructor at the closing brace.
        generatedAudio::TemporaryTakes ending;
        ending.made (theirs);
    }
    EXPECT_FALSE (theirs.exists()) << "the program's takes go with it";
}
