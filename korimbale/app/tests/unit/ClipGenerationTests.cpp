// The generation records of clips as the clip views use them: finding a
// clip's record, asking for it to be made again, and the properties sheet's
// prompt editing, saving and regeneration.
#include "Utils/Reactive/NotificationPayload.h"
#include "ViewModels/ClipGeneration.h"
#include "ViewModels/ClipPropertiesModel.h"
#include "support/EditViewModelFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** Lane 0 audio: "gen" with a file, "named" without; lane 1 MIDI: "m". */
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"clips":[)"
                            R"({"clip_id":"gen","file_name":"Gen","start_time":1,"end_time":3,"file_path":"/s/Audio/gen_1.wav"},)"
                            R"({"clip_id":"named","file_name":"Named","start_time":4,"end_time":5}]},)"
                            R"({"track_name":"M","track_id":5,"tags":["midi"],"clips":[{"clip_id":"m","file_name":"Mel","start_time":2,"end_time":6}]}]})";

// A full record with fixed values, so tests can check which fields survive a save. The original
// prompt is the edited text when there is one; without it the sheet shows the generation prompt.
GeneratedClipMetadata record (std::string prompt, std::optional<std::string> original = std::nullopt, std::optional<std::string> context = std::nullopt)
{
    return GeneratedClipMetadata (std::move (prompt), std::move (context), "elevenlabs", 8.0, Date::fromUnixSeconds (1.7e9), std::move (original),
                                  "C major", "gen_1.wav", "/s/Audio", "4", 1.0);
}

struct ClipRecords : ::testing::Test, test::EditViewModelFixture
{
    // Looks the clip up afresh in the view model on every call, so a check made after an action
    // sees the clip's present state, such as isSelected. An unknown id throws and fails the test
    // right there, not later on a wrong clip.
    const AudioClip& clip (const std::string& id) const
    {
        for (const auto& c : vm->clips.get())
            if (c.id == id)
                return c;
        throw std::runtime_error (id);
    }

    // Records notifications of this name from now on; earlier ones are not seen. Call it once per
    // name in a test, because a second observer would enter each notification twice and spoil the
    // counts.
    void posted (const std::string& name)
    {
        observers.push_back (centre.addObserver (name, [this, name] (const Notification& n) { seen[name].push_back (n); }));
    }
    // Gets an entry when a notification arrives, but reading it with [] adds an empty one too. A
    // check that the map is empty must therefore come before any such read.
    std::map<std::string, std::vector<Notification>> seen;
    // Holds the connections until the test ends. Declared after seen, it is destroyed before it,
    // while the map the handlers write to still exists.
    std::vector<Connection> observers;
};
} // namespace

TEST_F (ClipRecords, RecordsAreFoundByFileNameThenByNameAndMidiByClipId)
{
    auto& m = bound (session);
    // Having an audio file does not make a clip generated; without a record the answer is no.
    EXPECT_FALSE (ClipGeneration::isGeneratedClip (m, clip ("gen")));
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "Gen", record ("by name") } };
    ASSERT_TRUE (ClipGeneration::getGenerationMetadata (m, clip ("gen")));
    EXPECT_EQ (ClipGeneration::getGenerationMetadata (m, clip ("gen"))->generationPrompt, "by name");
    // Both keys fit the clip now: "Gen" is its name and "gen_1.wav" the last part of its file
    // path. The file name has to win.
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "Gen", record ("by name") }, { "gen_1.wav", record ("by file") } };
    EXPECT_EQ (ClipGeneration::getGenerationMetadata (m, clip ("gen"))->generationPrompt, "by file");
    EXPECT_TRUE (ClipGeneration::isGeneratedClip (m, clip ("gen")));
    EXPECT_FALSE (ClipGeneration::isGeneratedClip (m, clip ("m")));
    m.generatedMidiClipMetadata = SessionMetadata::ClipMap { { "m", record ("notes") } };
    // The MIDI record is keyed by the clip's id "m", not by its name "Mel".
    EXPECT_TRUE (ClipGeneration::isGeneratedClip (m, clip ("m")));
    // isGeneratedClip looks at both maps, but getGenerationMetadata answers from the audio records
    // alone, so a MIDI clip can be generated and still have nothing here.
    EXPECT_FALSE (ClipGeneration::getGenerationMetadata (m, clip ("m")));
}

TEST_F (ClipRecords, RegeneratingPostsTheClipAndItsRecordOnceAndRefusesWithoutARecord)
{
    auto& m = bound (session);
    posted (notifications::regenerateAudioClip);
    posted (notifications::regenerateMidiClip);
    // Must exist before the calls whose messages are checked.
    test::LogCapture log;

    ClipGeneration::regenerateAudioForClip (m, clip ("named"), centre);
    EXPECT_TRUE (log.contains ("EditViewModel: Cannot regenerate - no generation metadata found for clip"));
    ClipGeneration::regenerateMidiClip (m, clip ("m"), centre);
    EXPECT_TRUE (log.contains ("EditViewModel: Cannot regenerate MIDI clip - no MIDI metadata found for clip"));
    // Neither refusal may post. The map is still untouched by [] here, so empty means that no
    // notification came.
    EXPECT_TRUE (seen.empty());

    // This clip has no file, so its name is the one key its record can be found by.
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "Named", record ("a prompt") } };
    ClipGeneration::regenerateAudioForClip (m, clip ("named"), centre);
    // The first call put "named" among the regenerating ids and nothing takes it out in this test,
    // so the second must be dropped with a log line and no second post.
    ClipGeneration::regenerateAudioForClip (m, clip ("named"), centre);
    ASSERT_EQ (seen[notifications::regenerateAudioClip].size(), 1u);
    EXPECT_TRUE (log.contains ("Ignoring duplicate regenerateAudioForClip request for clipId=named (already regenerating)"));
    const auto* info = seen[notifications::regenerateAudioClip][0].userInfo.getDynamicObject();
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getProperty ("clipId").toString(), "named");
    // The clip and its record travel as typed payloads inside the notification's object. payloadOf
    // gives null unless the type asked for is the type stored, so receivers have to ask for
    // exactly these types.
    ASSERT_NE (payloadOf<AudioClip> (info->getProperty ("clip")), nullptr);
    EXPECT_EQ (payloadOf<AudioClip> (info->getProperty ("clip"))->id, "named");
    ASSERT_NE (payloadOf<GeneratedClipMetadata> (info->getProperty ("metadata")), nullptr);
    EXPECT_EQ (payloadOf<GeneratedClipMetadata> (info->getProperty ("metadata"))->generationPrompt, "a prompt");
    EXPECT_EQ (payloadOf<std::string> (info->getProperty ("clip")), nullptr) << "a payload of another type reads as none";

    // A MIDI clip is selected with its span and lane first.
    m.generatedMidiClipMetadata = SessionMetadata::ClipMap { { "m", record ("notes") } };
    ClipGeneration::regenerateMidiClip (m, clip ("m"), centre);
    ASSERT_EQ (seen[notifications::regenerateMidiClip].size(), 1u);
    EXPECT_TRUE (clip ("m").isSelected);
    EXPECT_TRUE (m.hasActiveSelection.get());
    EXPECT_FLOAT_EQ (m.selectionStartTime.get(), 2.0f);
    EXPECT_FLOAT_EQ (m.selectionEndTime.get(), 6.0f);
    // Selection and cursor use the lane's position, 1 for the second track, and not its track_id,
    // which is 5.
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 1 }));
    EXPECT_EQ (m.cursorTrackIndex.get(), std::optional<std::int64_t> (1));
    // "named" is still there: posting starts a run but does not end it, and runs of different
    // clips do not block one another.
    EXPECT_EQ (m.regeneratingClipIds.get(), (std::set<std::string> { "named", "m" }));
}

TEST_F (ClipRecords, ThePropertiesSheetEditsSavesAndRegeneratesThePrompt)
{
    auto& m = bound (session);
    {
        ClipPropertiesModel none (m, clip ("named"), analytics, centre);
        none.load();
        EXPECT_FALSE (none.metadata());
        EXPECT_FALSE (none.canRegenerate());
        // With no record there is nothing to change, and saving must not create one; the map is
        // checked to be empty below.
        none.savePrompt();
        EXPECT_FALSE (none.regenerate());
        EXPECT_TRUE (m.generatedClipMetadata->empty());
        // Opening is reported by load alone; the refused save and regenerate add no event.
        ASSERT_EQ (analytics.events.size(), 1u);
        EXPECT_EQ (analytics.events[0].name, "clip_properties_opened");
        EXPECT_EQ (analytics.events[0].properties["clip_type"], "audio");
        EXPECT_EQ (analytics.events[0].properties["clip_id"], "named");
    }

    // Found by its name, written back under its file's name.
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "Gen", record ("first", std::nullopt, "ctx") } };
    // The record has no original prompt, so load offers the generation prompt "first" as the text
    // to edit.
    ClipPropertiesModel sheet (m, clip ("gen"), analytics, centre);
    sheet.load();
    EXPECT_EQ (sheet.editedPrompt(), "first");
    EXPECT_FALSE (sheet.hasChanges());
    EXPECT_TRUE (sheet.canRegenerate());
    sheet.edit ("second");
    EXPECT_TRUE (sheet.hasChanges());
    // A run takes its prompt from the record, so while the text differs from the saved one,
    // pressing would use something other than what the sheet shows.
    EXPECT_FALSE (sheet.canRegenerate()) << "no regeneration from unsaved text";
    sheet.edit ("first");
    EXPECT_FALSE (sheet.hasChanges()) << "typing the saved text back is no change";
    sheet.edit ("second");
    sheet.savePrompt();
    EXPECT_FALSE (sheet.hasChanges());
    // The record was found under "Gen" but is saved under the file name. Lookup tries that key
    // first, so the saved record is the one found from now on, whatever remains under the old key.
    ASSERT_EQ (m.generatedClipMetadata->count ("gen_1.wav"), 1u);
    const auto saved = m.generatedClipMetadata->at ("gen_1.wav");
    // Saving leaves the prompt the present audio was made from and puts the edited text in
    // originalPrompt. The edit moves into generationPrompt only when a regeneration starts, as
    // checked further down.
    EXPECT_EQ (saved.generationPrompt, "first");
    EXPECT_EQ (saved.originalPrompt, std::optional<std::string> ("second"));
    EXPECT_EQ (saved.generationContext, std::optional<std::string> ("ctx"));
    EXPECT_EQ (saved.generationProvider, "elevenlabs");
    EXPECT_FALSE (saved.audioFileName) << "the saved record keeps only what the sheet knows";

    // Subscribed only now, so the count below belongs to this press alone.
    posted (notifications::regenerateAudioClip);
    EXPECT_TRUE (sheet.regenerate());
    EXPECT_TRUE (sheet.isRegenerating());
    EXPECT_FALSE (sheet.canRegenerate());
    EXPECT_EQ (m.generatedClipMetadata->at ("gen_1.wav").generationPrompt, "second");
    EXPECT_EQ (seen[notifications::regenerateAudioClip].size(), 1u);

    // A MIDI record wins over an audio one, and is written back under the clip's id.
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "Mel", record ("audio") } };
    // The audio record "Mel" matches this clip by name and the MIDI record by id, so both apply.
    // The sheet must choose the MIDI one and leave the audio one as it was.
    m.generatedMidiClipMetadata = SessionMetadata::ClipMap { { "m", record ("midi", "edited before") } };
    ClipPropertiesModel midi (m, clip ("m"), analytics, centre);
    midi.load();
    EXPECT_TRUE (midi.isMidiClip());
    // originalPrompt, where there is one, is shown in place of generationPrompt, which is "midi"
    // here.
    EXPECT_EQ (midi.editedPrompt(), "edited before");
    EXPECT_EQ (analytics.events.back().properties["clip_type"], "midi");
    posted (notifications::regenerateMidiClip);
    EXPECT_TRUE (midi.regenerate());
    // The run takes the edited text: "midi" is replaced by "edited before" although nothing was
    // typed in this sheet.
    EXPECT_EQ (m.generatedMidiClipMetadata->at ("m").generationPrompt, "edited before");
    EXPECT_EQ (m.generatedClipMetadata->at ("Mel").generationPrompt, "audio");
    EXPECT_EQ (seen[notifications::regenerateMidiClip].size(), 1u);
}

TEST_F (ClipRecords, ARegenerateShowsItRunsAtOnceAndASecondPressWhileItRunsStartsNoSecondRun)
{
    auto& m = bound (session);
    m.generatedMidiClipMetadata = SessionMetadata::ClipMap { { "m", record ("notes", "a bass line") } };
    posted (notifications::regenerateMidiClip);

    // The clip's own control: the run is published before anything else happens.
    ClipGeneration::regenerateMidiClip (m, clip ("m"), centre);
    ASSERT_EQ (seen[notifications::regenerateMidiClip].size(), 1u);
    EXPECT_EQ (m.regeneratingClipIds.get(), (std::set<std::string> { "m" }));

    // A sheet opened meanwhile shows the run, and its press starts none and writes nothing.
    ClipPropertiesModel sheet (m, clip ("m"), analytics, centre);
    sheet.load();
    // The sheet did not start this run. It knows of it through the view model's regenerating ids,
    // which it shares with the clip's own control.
    EXPECT_TRUE (sheet.isRegenerating());
    EXPECT_FALSE (sheet.canRegenerate());
    EXPECT_FALSE (sheet.regenerate());
    ClipGeneration::regenerateMidiClip (m, clip ("m"), centre);
    EXPECT_EQ (seen[notifications::regenerateMidiClip].size(), 1u) << "one run for the clip while it runs";
    // An accepted press would have copied "a bass line" into generationPrompt. "notes" shows that
    // the refusal comes before the record is written.
    EXPECT_EQ (m.generatedMidiClipMetadata->at ("m").generationPrompt, "notes");

    // The run ended: the sheet offers it again and its press runs once.
    m.regeneratingClipIds = std::set<std::string>();
    // No second load is needed: the sheet reads the ids when asked and does not keep its own copy
    // from opening.
    EXPECT_FALSE (sheet.isRegenerating());
    EXPECT_TRUE (sheet.canRegenerate());
    EXPECT_TRUE (sheet.regenerate());
    EXPECT_TRUE (sheet.isRegenerating()) << "at once, from the sheet too";
    EXPECT_FALSE (sheet.regenerate());
    // Two in all: one from the clip's own control and one from the sheet after the first run
    // ended.
    EXPECT_EQ (seen[notifications::regenerateMidiClip].size(), 2u);

    // A sheet left open over a clip a run has since replaced makes nothing again.
    m.regeneratingClipIds = std::set<std::string>();
    // The new clip has the same name, lane and span, but its id is "m2". The sheet still holds
    // "m", and a likeness in name must not let it act on the replacement. The ids were cleared
    // first, so a run in progress cannot be the reason for the refusal.
    publish (R"({"tracks":[{"track_name":"A","track_id":4,"clips":[]},{"track_name":"M","track_id":5,"tags":["midi"],"clips":[{"clip_id":"m2","file_name":"Mel","start_time":2,"end_time":6}]}]})");
    ASSERT_EQ (m.clips->size(), 1u);
    EXPECT_FALSE (sheet.canRegenerate());
    // A copy taken before the press, so the whole map can be compared and a change to any record
    // would show.
    const auto before = m.generatedMidiClipMetadata.get();
    EXPECT_FALSE (sheet.regenerate());
    EXPECT_EQ (m.generatedMidiClipMetadata.get(), before) << "no record is written for a clip that is gone";
    EXPECT_EQ (seen[notifications::regenerateMidiClip].size(), 2u);
}
