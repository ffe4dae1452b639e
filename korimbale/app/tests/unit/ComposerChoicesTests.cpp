// The composer's choices on their own, over an edit view model of a small
// session: the mode word a selection target asks for, the chip and the
// suggestions' track, and the provider each mode lands on.
#include "ViewModels/ComposerChoices.h"
#include "support/EditViewModelFixture.h"
#include "support/NamedProviders.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Track 0 "Gtr" (audio, a clip from 1 s to 3 s), track 1 "Keys" (MIDI), track 2 "Bus" (aux).
const char* session = R"({"tracks":[{"track_name":"Gtr","track_id":4,"clips":[{"clip_id":"a","start_time":1,"end_time":3}]},
    {"track_name":"Keys","track_id":5,"tags":["midi"]},{"track_name":"Bus","track_id":6,"tags":["aux"]}]})";

struct ComposerChoicesTest : ::testing::Test, test::EditViewModelFixture
{
    // Must stay above the composer, which takes it in its constructor: members are initialised in
    // the order they are declared.
    Signal<> changed;
    ComposerChoices composer { changed };

    // Writes a selection straight into the view model. Without a range both ends become 0 and the
    // flag is false; the flag has to be set as well, since 0 is also a valid start time.
    void select (std::set<std::int64_t> tracks, std::optional<std::pair<float, float>> range, float cursor = 0.0f)
    {
        vm->cursorTime = cursor;
        vm->selectionStartTime = range ? range->first : 0.0f;
        vm->selectionEndTime = range ? range->second : 0.0f;
        vm->hasActiveSelection = range.has_value();
        vm->selectedTrackIndices = std::move (tracks);
    }

    // Builds a service whose first language model is "Claude" and whose first audio provider is
    // "Stability"; the flags append the agent and the generator behind them. That order matters
    // where the first of a list is the fallback. The composer knows them by lower-case names, such
    // as "zorvi agent".
    std::unique_ptr<AIService> service (bool withAgent, bool withGenerate)
    {
        std::vector<std::shared_ptr<AIProvider>> models { std::make_shared<test::NamedProvider> ("Claude") };
        if (withAgent)
            models.push_back (std::make_shared<test::NamedProvider> ("Zorvi Agent"));
        std::vector<std::shared_ptr<AudioProvider>> audio { std::make_shared<test::NamedAudioProvider> ("Stability") };
        if (withGenerate)
            audio.push_back (std::make_shared<test::NamedAudioProvider> ("ZorviGenerate"));
        return std::make_unique<AIService> (models, audio, settings, queue);
    }
};

using Target = SelectionContextManager;
using Range = std::optional<std::pair<float, float>>;
} // namespace

TEST_F (ComposerChoicesTest, ASelectionTargetAsksForTheModeOfWhatIsUnderIt)
{
    bound (session);
    struct Case
    {
        const char* what;
        Target::SelectionTarget target;
        std::set<std::int64_t> selected;
        Range range;
        std::string mode;
        // The mode the target asks for, or no value if the current one should stay.
        std::optional<std::string> asked;
    };
    // The first row lists track 1 before track 0, yet the audio track's mode wins by its lower
    // index. The session's one clip lies from 1 to 3 s, so a range from 5 to 7 is empty and asks
    // for the lane's own mode, while 0 to 7 covers the clip and asks for chat. Modes are compared
    // without regard to letter case, so "Chat" asks for nothing.
    const std::vector<Case> cases {
        { "tracks: the lowest index decides", Target::Tracks { { { 1, TrackType::midi }, { 0, TrackType::audio } } }, { 0, 1 }, {}, "chat", "Audio" },
        { "tracks already in their mode, any letter case", Target::Tracks { { { 0, TrackType::audio } } }, { 0 }, {}, "audio", std::nullopt },
        { "an aux track has no mode", Target::Tracks { { { 2, TrackType::aux } } }, { 2 }, {}, "chat", std::nullopt },
        { "no tracks", Target::Tracks {}, {}, {}, "MIDI", std::nullopt },
        { "tracks under a range leave it to the range", Target::Tracks { { { 1, TrackType::midi } } }, { 1 }, Range ({ 5.0f, 7.0f }), "chat", std::nullopt },
        { "an empty lane without a range", Target::EmptyTrack { TrackType::midi }, {}, {}, "chat", std::nullopt },
        { "an empty lane under an empty range", Target::EmptyTrack { TrackType::midi }, {}, Range ({ 5.0f, 7.0f }), "chat", "MIDI" },
        { "an empty lane under a range over a clip", Target::EmptyTrack { TrackType::midi }, {}, Range ({ 0.0f, 7.0f }), "MIDI", "chat" },
        { "the same, already chatting", Target::EmptyTrack { TrackType::midi }, {}, Range ({ 0.0f, 7.0f }), "Chat", std::nullopt },
        { "nothing, nothing selected", Target::None {}, {}, {}, "Audio", "chat" },
        { "nothing, a track still selected", Target::None {}, { 0 }, {}, "Audio", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Rows share one view model and one composer, so each sets its selection and its mode
        // anew.
        select (c.selected, c.range);
        composer.mode = c.mode;
        EXPECT_EQ (composer.modeForTarget (c.target, *vm), c.asked);
        EXPECT_EQ (composer.mode.get(), c.mode) << "asking sets nothing";
    }
}

TEST_F (ComposerChoicesTest, TheChipAndTheSuggestionsFollowTheSelection)
{
    bound (session);
    using Chip = ComposerChoices::SelectionContextDisplay;
    using Kind = ComposerChoices::SuggestionsContext::Kind;
    struct Case
    {
        const char* what;
        std::string mode;
        std::set<std::int64_t> selected;
        Range range;
        float cursor, bpm;
        // A chip holds the mode word, the tracks, the first and last bar counted from 1, and
        // whether the bars come from a range rather than the cursor.
        std::optional<Chip> chip;
        Kind kind;
        bool hasClips;
    };
    // At 120 BPM the cursor at 4.5 s is on beat 9, and beats 8 to 12 are bar 3. A range from 4 to
    // 6 s ends on beat 12, where bar 4 begins, but bar 3 stays its last bar. A tempo of 0 is
    // raised to 1, so 480 s are 8 beats and again bar 3. The suggestions' kind does not depend on
    // the mode: the chat row has no chip and still names its MIDI track.
    const std::vector<Case> cases {
        { "chat mode shows no chip", "chat", { 1 }, {}, 4.5f, 120.0f, std::nullopt, Kind::midiTrack, false },
        { "audio mode, the cursor's bar", "Audio", { 0 }, {}, 4.5f, 120.0f, Chip { "Audio", { 0 }, 3, 3, false }, Kind::audioTrack, true },
        { "a range ending on a bar line", "MIDI", { 1 }, Range ({ 4.0f, 6.0f }), 0.0f, 120.0f, Chip { "MIDI", { 1 }, 3, 3, true }, Kind::midiTrack, false },
        { "a tempo below 1 counts as 1 beat a minute", "MIDI", { 1 }, {}, 480.0f, 0.0f, Chip { "MIDI", { 1 }, 3, 3, false }, Kind::midiTrack, false },
        { "the first selected track decides the suggestions", "MIDI", { 1, 2 }, {}, 0.0f, 120.0f, Chip { "MIDI", { 1, 2 }, 1, 1, false }, Kind::midiTrack, false },
        { "an aux track has no suggestions of its own", "Audio", { 2 }, {}, 0.0f, 120.0f, Chip { "Audio", { 2 }, 1, 1, false }, Kind::none, false },
        { "a track index past the tracks", "Audio", { 7 }, {}, 0.0f, 120.0f, Chip { "Audio", { 7 }, 1, 1, false }, Kind::none, false },
        { "nothing selected", "Audio", {}, {}, 0.0f, 120.0f, std::nullopt, Kind::none, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vm->bpm = c.bpm;
        select (c.selected, c.range, c.cursor);
        composer.mode = c.mode;
        composer.updateChip (vm.get());
        EXPECT_EQ (composer.selectionContextDisplay.get(), c.chip);
        const auto context = ComposerChoices::suggestionsContext (vm.get());
        EXPECT_EQ (context.kind, c.kind);
        EXPECT_EQ (context.hasClips, c.hasClips);
        composer.recomputeSuggestions (vm.get());
        // The kept suggestions must be what the text rules give for the same context, so this test
        // needs no copy of their wording.
        EXPECT_EQ (composer.suggestions.get(), ConversationTextRules::computeSuggestions (context));
    }
    composer.mode = "MIDI";
    composer.updateChip (nullptr);
    EXPECT_EQ (composer.selectionContextDisplay.get(), std::nullopt) << "no edit view model: no chip";
    // A missing view model is a valid input and yields the context of no track.
    EXPECT_EQ (ComposerChoices::suggestionsContext (nullptr).kind, Kind::none);
}

TEST_F (ComposerChoicesTest, TheChipNamesBarsInTheSessionsOwnTimeSignature)
{
    bound (session);
    using Chip = ComposerChoices::SelectionContextDisplay;
    using Signature = MusicalTimeMap::Signature;
    struct Case
    {
        const char* what;
        // Bars are counted by this map's signatures, but the tempo comes from the view model's
        // bpm. The last row shows it: the map says 120, yet 540 s at the raised tempo of 1 are 9
        // beats and not 1080.
        MusicalTimeMap ruler;
        float bpm;
        Range range;
        float cursor;
        Chip chip;
    };
    // At 90 BPM, 8 s and 32 s are beats 12 and 48. A bar holds as many beats as the upper number
    // of its signature, whatever the lower one: in 6/8, 12 / 6 = 2 full bars put the start in bar
    // 3, and 48 / 6 = 8 ends the range with bar 8. On a bar line cursor and range differ: in 3/4
    // the cursor at beat 48 is in bar 17, while a range ending there stops at bar 16.
    const std::vector<Case> cases {
        { "four four at 90 BPM", MusicalTimeMap::uniform (90.0), 90.0f, Range ({ 8.0f, 32.0f }), 0.0f, Chip { "MIDI", { 1 }, 4, 12, true } },
        // 8 s is beat 12, the start of bar 5; 32 s ends bar 16.
        { "three four at 90 BPM", MusicalTimeMap::uniform (90.0, 3, 4), 90.0f, Range ({ 8.0f, 32.0f }), 0.0f, Chip { "MIDI", { 1 }, 5, 16, true } },
        { "three four, the cursor", MusicalTimeMap::uniform (90.0, 3, 4), 90.0f, {}, 32.0f, Chip { "MIDI", { 1 }, 17, 17, false } },
        { "six eight at 90 BPM", MusicalTimeMap::uniform (90.0, 6, 8), 90.0f, Range ({ 8.0f, 32.0f }), 0.0f, Chip { "MIDI", { 1 }, 3, 8, true } },
        { "seven eight at 90 BPM: the end inside bar 7", MusicalTimeMap::uniform (90.0, 7, 8), 90.0f, Range ({ 8.0f, 32.0f }), 0.0f,
          Chip { "MIDI", { 1 }, 2, 7, true } },
        // Four bars of 4/4 (16 beats), then 3/4: beat 48 is two beats into bar 15.
        { "four four, then three four from the fifth bar", MusicalTimeMap ({ { 0.0, 90.0 } }, { Signature { 0.0, 4, 4 }, Signature { 16.0, 3, 4 } }), 90.0f,
          Range ({ 8.0f, 32.0f }), 0.0f, Chip { "MIDI", { 1 }, 4, 15, true } },
        // 7.2 s and 28.8 s (beats 12 and 48 at 100 BPM) are kept a hair
        // before them: the range still starts in bar 4 and ends with bar 12.
        { "four four at 100 BPM, from a bar line", MusicalTimeMap::uniform (100.0), 100.0f, Range ({ 7.2f, 28.8f }), 0.0f,
          Chip { "MIDI", { 1 }, 4, 12, true } },
        { "three four at 100 BPM, the cursor on a bar line", MusicalTimeMap::uniform (100.0, 3, 4), 100.0f, {}, 7.2f, Chip { "MIDI", { 1 }, 5, 5, false } },
        // Nine beats at one beat a minute: bar 4 of 3/4.
        { "three four, a tempo below 1", MusicalTimeMap::uniform (120.0, 3, 4), 0.0f, {}, 540.0f, Chip { "MIDI", { 1 }, 4, 4, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The map and the tempo are set separately, because the chip reads both.
        vm->musicalTime = c.ruler;
        vm->bpm = c.bpm;
        select ({ 1 }, c.range, c.cursor);
        composer.mode = "MIDI";
        composer.updateChip (vm.get());
        EXPECT_EQ (composer.selectionContextDisplay.get(), std::optional<Chip> (c.chip));
    }
}

TEST_F (ComposerChoicesTest, EachModeLandsOnItsProvider)
{
    struct Case
    {
        const char* what;
        bool withAgent, withGenerate;
        std::string chosen, mode;
        std::string provider;
        // The first flag says whether the composer ends in audio mode, the second whether this
        // very call switched to the agent.
        bool audio, agentChosen;
    };
    // Audio mode replaces even a chosen language model. Outside it, an audio provider or an empty
    // choice gives way to the agent, and to the language model if no agent is offered; a language
    // model already chosen is left alone and not reported as a switch.
    const std::vector<Case> cases {
        { "audio mode takes the backend's generator", true, true, "claude", "Audio", "zorvigenerate", true, false },
        { "else the first audio provider", true, false, "claude", "audio", "stability", true, false },
        { "chat after audio: the agent", true, true, "stability", "chat", "zorvi agent", false, true },
        { "nothing chosen: the agent", true, true, "", "midi", "zorvi agent", false, true },
        { "a language model chosen stays", true, true, "claude", "chat", "claude", false, false },
        // Out of audio mode a request goes to the language model: the picker names it.
        { "no agent offered: the language model a request goes to", false, true, "stability", "chat", "claude", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the saved provider, so that a choice kept by an earlier row can't decide this
        // one.
        settings.set (AIService::primaryProviderSetting, std::nullopt);
        auto ai = service (c.withAgent, c.withGenerate);
        // Loading comes first because it sets the current provider itself; the row's choice would
        // be overwritten if it were set before.
        composer.loadProviders (*ai);
        composer.currentProvider = c.chosen;
        composer.mode = c.mode;
        const auto made = composer.applyModeSelection (*ai);
        EXPECT_EQ (made.error, std::nullopt);
        EXPECT_EQ (made.agentChosen, c.agentChosen);
        EXPECT_EQ (composer.currentProvider.get(), c.provider);
        EXPECT_EQ (composer.isAudioMode.get(), c.audio);
    }
}

TEST_F (ComposerChoicesTest, AProviderChoiceIsKeptOrRefusedWithTheReason)
{
    auto ai = service (true, true);
    composer.loadProviders (*ai);
    EXPECT_EQ (composer.currentProvider.get(), "claude") << "nothing saved yet: the default has no key, the one provider with one answers";
    EXPECT_EQ (composer.availableAudioProviders.get(), (std::vector<std::string> { "stability", "zorvigenerate" }));

    // No value means the choice was accepted; a refusal returns its reason as text.
    EXPECT_EQ (composer.setProvider ("claude", *ai), std::nullopt);
    EXPECT_FALSE (composer.isAudioMode.get());
    EXPECT_EQ (settings.string (AIService::primaryProviderSetting), "claude");
    composer.loadProviders (*ai);
    EXPECT_EQ (composer.currentProvider.get(), "claude") << "read back from the settings";

    EXPECT_EQ (composer.setProvider ("stability", *ai), std::nullopt);
    EXPECT_TRUE (composer.isAudioMode.get()) << "an audio provider is no primary one";
    // Choosing an audio provider changes the current one but leaves the saved language model in
    // place.
    EXPECT_EQ (settings.string (AIService::primaryProviderSetting), "claude");

    // An unknown name is refused with a fixed opening that the reason follows. Just the opening is
    // compared, so the reason may be worded freely.
    const auto refused = composer.setProvider ("nobody", *ai);
    ASSERT_TRUE (refused.has_value());
    EXPECT_EQ (refused->rfind ("Failed to set provider: ", 0), 0u) << *refused;
    EXPECT_EQ (composer.currentProvider.get(), "stability") << "a refused choice changes nothing";
}

TEST_F (ComposerChoicesTest, AModeChangeIsReportedOncePerChange)
{
    // The first "chat" gives no event but is the starting point of the next one, and the repeated
    // "MIDI" is no change, so five words make three reports.
    for (const auto* word : { "chat", "MIDI", "MIDI", "Audio", "chat" })
        composer.noteModeChange (word, analytics);
    std::vector<std::string> seen;
    // Picks the mode events by name and joins both ends into one text, so that order, count and
    // direction are checked in a single comparison.
    for (const auto& e : analytics.events)
        if (e.name == "ai_mode_changed")
            seen.push_back (e.properties["from_mode"].get<std::string>() + ">" + e.properties["to_mode"].get<std::string>());
    EXPECT_EQ (seen, (std::vector<std::string> { "chat>MIDI", "MIDI>Audio", "Audio>chat" }));
}
