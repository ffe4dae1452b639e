// The rules of the two clip sheets, headless: where markers go, the default
// structure name, the time text, the stem file names, which stems a
// selection keeps and where the clip's file is looked for; and the
// song-structure sheet's state against the fake bridge.
#include "Services/AudioImport.h"
#include "ViewModels/SongStructureAnalysisModel.h"
#include "ViewModels/StemPlacement.h"
#include "ViewModels/StemSeparationModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korimbale;

namespace
{
// Makes a clip from a start and a length in seconds and works out its end from the two, so a row
// can't hold a clip whose three times disagree. The id is fixed at "c1", which a later test
// expects as the first argument of the engine call.
AudioClip clipAt (float start, float duration, std::string name = "Song.wav", std::optional<std::string> filePath = std::nullopt)
{
    return AudioClip ("c1", 0, std::move (name), start, duration, start + duration, std::move (filePath), std::nullopt, {}, {}, {}, std::nullopt,
                      std::nullopt, false, 0, 0, 1, 1, std::nullopt, std::nullopt, false);
}

using Marker = SongStructureAnalysisModel::Marker;
using zorvi::bridge::testing::returns;

// Copies the recorded calls to one method and keeps the order they were made in, so a test can
// both count them and compare them by index.
std::vector<test::FakeBindings::Call> callsTo (const test::FakeBindings& fake, const std::string& method)
{
    std::vector<test::FakeBindings::Call> out;
    for (const auto& c : fake.calls())
        if (c.method == method)
            out.push_back (c);
    return out;
}
} // namespace

// Segment times count from the clip's start, marker times from the session's start. A marker
// begins at clip start plus segment start and lasts for the segment's length, cut where the clip
// ends. With a clip at 2 s lasting 20 s, the end is 22 s: the outro from 12 to 20.09 starts at 14
// and would last 8.09, so it is cut to 8.
TEST (ClipSheetRules, MarkersSoundWhereTheSegmentsDoAndEndByTheClipsEnd)
{
    struct Case
    {
        const char* what;
        float start, duration;
        std::vector<AllInOneSegment> segments;
        // The last number of a marker is a length, not an end: verse 15 to 45 in a clip at 10 s
        // becomes 25 with length 30.
        std::vector<Marker> expected;
    };
    // Infinity and NaN stand for times that can't be placed. Such a segment has to be dropped,
    // because arithmetic on it would give a marker with no usable start or length.
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "a clip at 10 s", 10.0f, 60.0f, { { "intro", 0, 15 }, { "verse", 15, 45 } }, { { "intro", 10, 15 }, { "verse", 25, 30 } } },
        { "the last segment cut at the clip's end", 2.0f, 20.0f, { { "verse", 0, 12 }, { "outro", 12, 20.09 } }, { { "verse", 2, 12 }, { "outro", 14, 8 } } },
        { "a segment past the end gives none", 0.0f, 10.0f, { { "intro", 0, 10 }, { "outro", 10, 12 } }, { { "intro", 0, 10 } } },
        { "no length, none", 5.0f, 10.0f, { { "a", 3, 3 }, { "b", 4, 2 } }, {} },
        { "not finite, none", 0.0f, 10.0f, { { "a", 0, inf }, { "b", std::nan (""), 2 } }, {} },
    };
    // Whole lists are compared, so a dropped segment must leave no empty marker behind and the
    // order of the segments must survive.
    for (const auto& c : cases)
        EXPECT_EQ (SongStructureAnalysisModel::markersFor (clipAt (c.start, c.duration), c.segments), c.expected) << c.what;
}

TEST (ClipSheetRules, TheDefaultNameTheTrimAndTheTimeText)
{
    // The name loses what follows its last dot, so "my.song.mp3" keeps its first dot. A dot at the
    // very end starts no extension and stays, while ".wav" is all extension and leaves an empty
    // name.
    const std::pair<const char*, const char*> names[] = {
        { "Drums.wav", "Drums" },
        { "my.song.mp3", "my.song" },
        { "NoDot", "NoDot" },
        { ".wav", "" },
        { "trailing.", "trailing." },
        { "", "" },
    };
    for (const auto& [clip, name] : names)
        EXPECT_EQ (SongStructureAnalysisModel::defaultStructureName (clip), name) << clip;

    // Just the ends are trimmed: the space inside the name stays, and a text made of nothing but
    // spaces and tabs becomes empty.
    EXPECT_EQ (SongStructureAnalysisModel::trimSpacesAndTabs ("  Verse Song  "), "Verse Song");
    EXPECT_EQ (SongStructureAnalysisModel::trimSpacesAndTabs ("\t \t"), "");
    EXPECT_EQ (SongStructureAnalysisModel::trimSpacesAndTabs ("\nA\n"), "\nA\n") << "line breaks are kept";

    // Fractions of a second are cut off toward zero, not rounded: 59.99 reads 0:59, and -61.5
    // becomes 61 whole seconds behind a minus sign, -1:01. Minutes run on past an hour, so 3600 is
    // 60:00. A value of 1e300 is finite but far beyond what an integer type can hold, so it gets
    // the same dashes as NaN.
    const std::pair<double, const char*> times[] = {
        { 125.7, "2:05" },
        { 59.99, "0:59" },
        { 3600, "60:00" },
        { 0, "0:00" },
        { 15.5, "0:15" },
        { -61.5, "-1:01" },
        { std::nan (""), "--:--" },
        { std::numeric_limits<double>::infinity(), "--:--" },
        { 1e300, "--:--" },
        { -1e300, "--:--" },
    };
    for (const auto& [t, text] : times)
        EXPECT_EQ (SongStructureAnalysisModel::formatTime (t), text) << t;
}

// A stem's file name is the clip's name without its extension, an underscore, the group with its
// path characters replaced, and the extension read from the address.
TEST (ClipSheetRules, StemFileNamesArePlainNamesOfTheirOwn)
{
    struct Case
    {
        const char* clip;
        const char* group;
        const char* address;
        const char* expected;
    };
    // The extension comes from the last part of the address path, with the query left out:
    // "v.mp3?sig=1" gives .mp3, but the dot in "m.fl/ac" belongs to a folder and gives none. Text
    // that is no address falls back to .aac. In "../escape" two underscores replace the dots and
    // the slash, and with the joining one that makes three.
    const Case cases[] = {
        { "Take.wav", "vocals", "https://cdn/a/v.mp3?sig=1", "Take_vocals.mp3" },
        { "Take.wav", "a/b", "https://cdn/x.wav", "Take_a_b.wav" },
        { "Take.wav", "../escape", "https://cdn/x.wav", "Take___escape.wav" },
        { "Take.wav", "drums", "https://cdn/stems/drums", "Take_drums" },
        { "Take.wav", "bass", "not an address", "Take_bass.aac" },
        { "my.song.mp3", "music", "https://cdn/m.fl/ac", "my.song_music" },
        { "Take", "vocals", "https://cdn/v.w/a?v", "Take_vocals" },
        { "Take.wav", "x", "https://cdn/v.../..", "Take_x" },
    };
    for (const auto& c : cases)
    {
        const auto name = StemPlacement::fileNameFor (c.clip, c.group, StemPlacement::extensionOf (c.address));
        EXPECT_EQ (name, c.expected) << c.group << " " << c.address;
        // Checked for each row, whatever its expected text: with no slash and no double dot, the
        // name denotes a file directly in the folder it is joined to, not one above or below it.
        EXPECT_EQ (name.find ('/'), std::string::npos);
        EXPECT_EQ (name.find (".."), std::string::npos);
    }

    // A taken name is never replaced: the first free numbered one.
    test::TemporaryFolder folder;
    const auto dir = folder.path();
    // Two names are taken, the plain one and number 2, so the search has to go on past its first
    // numbered try.
    dir.getChildFile ("Take_vocals.wav").replaceWithText ("the person's own");
    dir.getChildFile ("Take_vocals 2.wav").replaceWithText ("also theirs");
    // The number goes before the extension and starts at 2; a name nobody has taken is returned
    // unchanged.
    EXPECT_EQ (AudioImport::firstFreeFile (dir, "Take_vocals.wav").getFileName(), "Take_vocals 3.wav");
    EXPECT_EQ (AudioImport::firstFreeFile (dir, "Take_drums.wav").getFileName(), "Take_drums.wav");
    // The finished download lies under a working name in the target folder. Keeping it moves it to
    // the first free name, so afterwards the working file is gone, its content is under number 3
    // and the file that held the wanted name still has its own text.
    const auto download = dir.getChildFile (".stem-1.download");
    download.replaceWithText ("stem");
    const auto kept = StemPlacement::keep (download, dir, "Take_vocals.wav");
    // Stops the test here on failure, since the next lines dereference the result.
    ASSERT_TRUE (kept.has_value());
    EXPECT_EQ (kept->getFileName(), "Take_vocals 3.wav");
    EXPECT_EQ (kept->loadFileAsString(), "stem");
    EXPECT_FALSE (download.exists());
    EXPECT_EQ (dir.getChildFile ("Take_vocals.wav").loadFileAsString(), "the person's own");
}

// Group names are matched without regard to letter case, and the result follows the order of the
// stems given, not the order of the selection.
TEST (ClipSheetRules, ASelectionKeepsTheStemsOfItsGroupsInAnyCase)
{
    // Two stems belong to the music group in different letter case, and one is called "others", to
    // tell that group name from the stem type of the same name.
    const std::vector<SplitStem> stems { { "Vocals", "v" }, { "MUSIC", "m1" }, { "drums", "d" }, { "music", "m2" }, { "others", "o" }, { "Bass", "b" } };
    const auto urls = [&] (std::set<StemType> selected) {
        std::vector<std::string> out;
        for (const auto& s : StemSeparationModel::matching (stems, selected))
            out.push_back (s.s3Url);
        return out;
    };
    EXPECT_EQ (urls ({ StemType::others }), (std::vector<std::string> { "m1", "m2" })) << "\"Others\" keeps the group \"music\"";
    EXPECT_EQ (urls ({ StemType::vocals, StemType::bass }), (std::vector<std::string> { "v", "b" }));
    // Even with the four types selected, "o" is missing: the type others stands for the group
    // music, so a group literally named "others" matches none of them.
    EXPECT_EQ (urls ({ StemType::vocals, StemType::drums, StemType::bass, StemType::others }), (std::vector<std::string> { "v", "m1", "d", "m2", "b" }));
    EXPECT_TRUE (urls ({}).empty());

    // Unlike the group matching, reading a type from its raw value depends on letter case.
    EXPECT_EQ (stemTypeFromRawValue ("Others"), StemType::others);
    EXPECT_EQ (stemTypeFromRawValue ("others"), std::nullopt);
    // The words come out as Vocals, Others although the selection is written the other way round.
    EXPECT_EQ (StemSeparationModel::rawValues ({ StemType::others, StemType::vocals }), (std::vector<std::string> { "Vocals", "Others" }));
}

TEST (ClipSheetRules, TheClipsFileIsLookedForInItsOrder)
{
    test::TemporaryFolder folder;
    RootedPlatformPaths paths (folder.path());
    const auto imported = paths.documentsDirectory().getChildFile ("ImportedAudio");
    // Just the path of the session matters here, and the file itself is not created. Its audio
    // folder is found by dropping the extension: "Songs/My Song.dravoedit" leads to "Songs/My
    // Song/Audio".
    const auto session = folder.child ("Songs/My Song.dravoedit");
    const auto sessionAudio = folder.child ("Songs/My Song/Audio");
    const auto absolute = folder.child ("elsewhere/abs.wav");
    const auto engineFile = folder.child ("engine/played.wav");
    // Song.wav exists both in the imported folder and in the session's Audio folder, so a row that
    // gets the wrong one fails on the path although the content is the same.
    for (const auto& f : { imported.getChildFile ("sub/rel.wav"), imported.getChildFile ("Song.wav"), sessionAudio.getChildFile ("Song.wav"), absolute,
                           engineFile })
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("audio");
    }
    struct Case
    {
        const char* what;
        AudioClip clip;
        // An empty session means the edit has no session file, an empty engine that no file is
        // being played, and an empty expected that the search finds nothing.
        std::optional<juce::File> session, engine, expected;
    };
    const Case cases[] = {
        { "an absolute path first", clipAt (0, 1, "Song.wav", absolute.getFullPathName().toStdString()), session, engineFile, absolute },
        { "a relative path in the imported folder", clipAt (0, 1, "Song.wav", "sub/rel.wav"), session, engineFile, imported.getChildFile ("sub/rel.wav") },
        { "a missing absolute path, then inside the imported folder", clipAt (0, 1, "Song.wav", "/sub/rel.wav"), session, engineFile,
          imported.getChildFile ("sub/rel.wav") },
        { "the name in the session's Audio folder", clipAt (0, 1, "Song.wav", "missing.wav"), session, engineFile, sessionAudio.getChildFile ("Song.wav") },
        { "without a session, the name in the imported folder", clipAt (0, 1), std::nullopt, engineFile, imported.getChildFile ("Song.wav") },
        { "no way out of the imported folder", clipAt (0, 1, "x", "../Documents/ImportedAudio/Song.wav"), std::nullopt, std::nullopt, std::nullopt },
        { "else the file the engine plays", clipAt (0, 1, "Take"), session, engineFile, engineFile },
        { "nothing", clipAt (0, 1, "Take"), session, std::nullopt, std::nullopt },
    };
    // The engine's file is offered in most rows but expected in just one, which shows that it is
    // the last resort and not a shortcut.
    for (const auto& c : cases)
        EXPECT_EQ (StemSeparationModel::audioFileFor (c.clip, c.session, c.engine, paths), c.expected) << c.what;

    // The stems go to the session's Audio folder (made with its Recordings
    // sibling), else to the root's Recordings folder.
    const auto fresh = folder.child ("New/Fresh.dravoedit");
    // Asking for the folder also creates it, so the directory checks have to come after the calls.
    EXPECT_EQ (StemSeparationModel::outputFolder (fresh, paths), folder.child ("New/Fresh/Audio"));
    EXPECT_TRUE (folder.child ("New/Fresh/Recordings").isDirectory());
    EXPECT_EQ (StemSeparationModel::outputFolder (std::nullopt, paths), paths.musicDirectory().getChildFile ("Korimbale/Recordings"));
    EXPECT_TRUE (paths.musicDirectory().getChildFile ("Korimbale/Recordings").isDirectory());
}

//==============================================================================
struct SongStructureSheet : test::EditViewModelFixture, ::testing::Test
{
    // Built in SetUp on a file in the fixture's temporary folder. The sheet saves into this same
    // object, which is how a test sees what was saved.
    std::unique_ptr<SavedStructureStore> store;
    // Points at the view model that bound() returns by reference; the test does not own it, and it
    // is null until SetUp has run.
    EditViewModel* m = nullptr;

    void SetUp() override
    {
        store = std::make_unique<SavedStructureStore> (folder.child ("saved_structures.json"));
        m = &bound (R"({"tracks":[]})");
    }
    // Opens a new sheet on the shared view model, store and queue. State kept per sheet, such as
    // the error row or the extracted flag, therefore starts afresh with each call, while saved
    // structures stay in the store.
    std::unique_ptr<SongStructureAnalysisModel> sheet (AudioClip clip = clipAt (10.0f, 60.0f))
    {
        return std::make_unique<SongStructureAnalysisModel> (*m, std::move (clip), *store, queue);
    }
};

TEST_F (SongStructureSheet, AnswersBecomeAResultOrAnErrorRowWithTheEnginesWords)
{
    struct Case
    {
        const char* what;
        // No value and an empty string are separate answers from the bridge, and both must end in
        // the same error text.
        std::optional<std::string> answer;
        std::optional<std::string> error;
        bool result;
    };
    // An object with an "error" key passes the engine's words on unchanged. An object without
    // segments still counts as a result, but an array is refused as unparsable.
    const Case cases[] = {
        { "sections", R"({"segments":[{"start":0,"end":15,"label":"intro"}]})", std::nullopt, true },
        { "the engine's error", R"({"error":"Audio too short for structure analysis"})", "Audio too short for structure analysis", false },
        { "no answer", std::nullopt, "Analysis returned no results", false },
        { "an empty answer", std::string(), "Analysis returned no results", false },
        { "no JSON object", "[1]", "Failed to parse analysis result", false },
        { "an object the reader does not know", R"({"segments":[]})", std::nullopt, true },
    };
    for (const auto& c : cases)
    {
        // The answer is captured by value, and the generic parameter list lets the handler ignore
        // whatever arguments the bridge passes.
        fake->on.analyzeSongStructureForClip = [answer = c.answer] (auto&&...) { return answer; };
        auto s = sheet();
        s->runAnalysis();
        // The answer arrives later through the queue, so the busy state can be seen between the
        // call and settle().
        EXPECT_TRUE (s->isAnalyzing()) << c.what;
        settle (0.1);
        EXPECT_FALSE (s->isAnalyzing()) << c.what;
        EXPECT_EQ (s->errorMessage(), c.error) << c.what;
        EXPECT_EQ (s->analysisResult().has_value(), c.result) << c.what;
    }
    EXPECT_EQ (fake->lastCall ("analyzeSongStructureForClipAsync")->args[0], "c1");

    // Retry clears the row and analyses again.
    fake->on.analyzeSongStructureForClip = returns (std::optional<std::string> (R"({"error":"Clip not found"})"));
    auto s = sheet();
    s->runAnalysis();
    settle (0.1);
    ASSERT_EQ (s->errorMessage(), "Clip not found");
    fake->on.analyzeSongStructureForClip = returns (std::optional<std::string> (R"({"segments":[]})"));
    // The second run on the same sheet must clear the old error at once, before the new answer is
    // in; the two checks that follow run before settle() for that reason.
    s->runAnalysis();
    EXPECT_TRUE (s->isAnalyzing());
    EXPECT_EQ (s->errorMessage(), std::nullopt);
    settle (0.1);
    ASSERT_TRUE (s->analysisResult().has_value());
    // With an empty segment list there are no sections to show, so the sheet turns to the raw
    // analysis.
    EXPECT_TRUE (SongStructureAnalysisModel::showsRawAnalysis (*s->analysisResult()));
}

TEST_F (SongStructureSheet, AnAnswerAfterTheSheetClosedChangesNothing)
{
    fake->on.analyzeSongStructureForClip = returns (std::optional<std::string> (R"({"segments":[{"start":0,"end":15,"label":"intro"}]})"));
    auto s = sheet();
    int told = 0;
    auto c = s->changed.connect ([&] { ++told; });
    s->runAnalysis();
    // Starting the analysis may itself announce changes, so the count to compare with is taken
    // after it and just before the sheet goes.
    const int before = told;
    // Destroys the sheet while its answer is still pending. The callback then runs without a
    // living sheet and must neither touch it nor reach the bridge or the store.
    s.reset();
    EXPECT_EQ (fake->deliverPending(), 1) << "the answer still comes";
    settle (0.1);
    EXPECT_EQ (told, before);
    EXPECT_FALSE (fake->called ("addMarker"));
    EXPECT_TRUE (store->structures->empty());
}

TEST_F (SongStructureSheet, SegmentsBecomeMarkersAtTheClipAndAStructureRelativeToIt)
{
    fake->on.analyzeSongStructureForClip = returns (
        std::optional<std::string> (R"({"segments":[{"start":0,"end":15,"label":"intro"},{"start":15,"end":45,"label":"verse"}]})"));
    // Gives each added marker an id, so the bridge reports success.
    fake->on.addMarker = returns (std::optional<std::string> ("m"));
    auto s = sheet (clipAt (10.0f, 60.0f, "Drums.wav"));
    s->runAnalysis();
    settle (0.1);
    s->extractMarkers();
    const auto markers = callsTo (*fake, "addMarker");
    ASSERT_EQ (markers.size(), 2u);
    // The fake records arguments as text: name, start in the session, length. With the clip at 10
    // s, the verse from 15 to 45 arrives as 25 and 30.
    EXPECT_EQ (markers[0].args, (std::vector<std::string> { "intro", "10", "15" }));
    EXPECT_EQ (markers[1].args, (std::vector<std::string> { "verse", "25", "30" }));
    EXPECT_TRUE (s->didExtractMarkers());
    s->extractMarkers();
    EXPECT_EQ (callsTo (*fake, "addMarker").size(), 2u) << "once per presentation";

    // The name field opens with the clip's name; blank names save nothing.
    s->openSaveNameField();
    EXPECT_EQ (s->structureName(), "Drums");
    // A name of spaces and tabs is empty once trimmed. save() checks this itself and does not rely
    // on a disabled button.
    s->setStructureName (" \t ");
    EXPECT_FALSE (s->canSave());
    s->save();
    EXPECT_TRUE (store->structures->empty());
    s->setStructureName ("  Verse Song  ");
    // Cancelling closes the field but keeps the text, and opening it again must not put the clip's
    // name back over it.
    s->cancelSave();
    s->openSaveNameField();
    EXPECT_EQ (s->structureName(), "  Verse Song  ") << "what was typed comes back";
    s->save();
    ASSERT_EQ (store->structures->size(), 1u);
    const auto& saved = store->structures->front();
    // Trimming happens on saving, not while typing: the field still held the spaces a moment ago.
    EXPECT_EQ (saved.name, "Verse Song");
    // A saved structure keeps start and end as counted from the clip's start, so the verse is 15
    // to 45 here although its marker went to 25.
    EXPECT_EQ (saved.sections, (std::vector<SavedStructureSection> { { "intro", 0, 15 }, { "verse", 15, 45 } }));
    EXPECT_TRUE (s->didSaveStructure());
    EXPECT_FALSE (s->showingSaveNameField());
    // A second store opened on the same path can know the structure just from the disk.
    EXPECT_EQ (SavedStructureStore (store->fileURL()).structures->size(), 1u) << "written to its file";
}

TEST_F (SongStructureSheet, WithoutAnEngineTheErrorRowSaysSo)
{
    // Takes the engine away before the sheet is made. The error still comes by way of the queue,
    // so the sheet is busy first and shows the row once the pending work has run.
    manager.reset();
    auto s = sheet();
    s->runAnalysis();
    EXPECT_TRUE (s->isAnalyzing());
    queue.runPending();
    EXPECT_EQ (s->errorMessage(), "Engine not available");
    s->extractMarkers();
    EXPECT_TRUE (s->didExtractMarkers()) << "nothing to add, but the button turns";
}
