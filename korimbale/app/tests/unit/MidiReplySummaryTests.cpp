// The line the conversation shows after generated notes landed, and the
// colour of their preview: the instrument the reply added, its track found as
// the action table finds tracks (a track whose name only contains the one
// asked for is never taken for it).
#include "ViewModels/MidiReplySummary.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// The tests vary the id, the name and the colour; the other values are fixed, apart from a last
// argument of 100 + id that keeps it different from the id. No colour stands for a track that has
// none set.
Track track (std::int64_t id, std::string name, std::optional<std::string> color)
{
    return Track (id, std::move (name), TrackType::midi, 0.75f, 0.0f, -1.0f, 1.0f, false, false, false, std::move (color), 2, 100 + id);
}

// The operation and the plugin name go into the action, while the track and the preset are read
// from the details the result brings back. The default operation is the one that counts as adding
// the instrument; a test passes another to show that it is passed over.
ActionResult instrument (bool success, std::string plugin, json::Json details, std::string operation = "add_plugin_with_settings")
{
    ActionResult r;
    r.action = AIAction { AIAction::ActionType::pluginOperation, json::Json { { "operation", operation }, { "pluginName", plugin } }, 1.0 };
    r.success = success;
    r.details = std::move (details);
    return r;
}

// The result of placing the notes. It names no track, so a summary made from it alone has no track
// part.
ActionResult placed()
{
    ActionResult r;
    r.action = AIAction { AIAction::ActionType::midiOperation, json::Json { { "operation", "place_midi" } }, 1.0 };
    r.success = true;
    return r;
}
} // namespace

TEST (MidiReplySummary, TheTrackThatTookTheInstrumentAsTheActionTableFindsIt)
{
    // The ids follow the order of the list, so "2" means Synth Bass by either. Pads has no colour,
    // which lets a track be found and still give none.
    const std::vector<Track> tracks { track (1, "Track 1", "#111111"), track (2, "Synth Bass", "#222222"), track (3, "Pads", std::nullopt) };
    const struct
    {
        const char* identifier;
        // A track that is found appears under its own name, whatever the spelling asked for. One
        // that is not found appears as it was asked for, which is why "track 10" reads "track
        // track 10".
        const char* summary;
        std::optional<std::string> color;
    } rows[] = {
        { "2", "Added MIDI funky bass line to track Synth Bass", "#222222" },
        { "Track 3", "Added MIDI funky bass line to track Pads", std::nullopt },
        { "track_3", "Added MIDI funky bass line to track Pads", std::nullopt },
        { " synth bass ", "Added MIDI funky bass line to track Synth Bass", "#222222" },
        // A whole word of one track's name.
        { "Bass", "Added MIDI funky bass line to track Synth Bass", "#222222" },
        // Past the tracks: never "Track 1", whose name "track 10" contains.
        { "track 10", "Added MIDI funky bass line to track track 10", std::nullopt },
        { "0", "Added MIDI funky bass line to track 0", std::nullopt },
        { "7", "Added MIDI funky bass line to track 7", std::nullopt },
        { "Strings", "Added MIDI funky bass line to track Strings", std::nullopt },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.identifier);
        // The summary and the colour are worked out separately from the same results, so both are
        // checked against one list.
        const std::vector<ActionResult> results { instrument (true, "Dravo", { { "trackIdentifier", row.identifier } }), placed() };
        EXPECT_EQ (midireply::buildMidiConversationSummary ("funky bass line", results, tracks), std::optional<std::string> (row.summary));
        // Nothing is expected both for a track without a colour and for a track not found; the
        // summary above tells the two apart.
        EXPECT_EQ (midireply::resolveMidiTargetTrackColor (results, tracks), row.color);
    }
}

// An addition counts when it succeeded, used the operation with settings and has the instrument's
// name somewhere in the plugin name, in either case of letters. The first such result gives the
// track and the preset.
TEST (MidiReplySummary, WhichResultNamesTheInstrumentAndThePreset)
{
    const std::vector<Track> tracks { track (1, "Bass", "#123456") };
    // Shared by several rows, so that a row expecting no track fails for its plugin or its
    // operation and not for lack of details.
    const json::Json onBass { { "trackIdentifier", "1" }, { "presetName", "Deep Sub" } };
    const struct
    {
        const char* what;
        std::vector<ActionResult> results;
        const char* prompt;
        // Nothing here means that no line is made. The blank request shows that this leaves the
        // colour alone: it is still found from the results.
        std::optional<std::string> summary;
        std::optional<std::string> color;
    } rows[] = {
        { "no instrument added", { placed() }, "funky bass line", "Added MIDI funky bass line", std::nullopt },
        { "with its preset", { instrument (true, "Dravo", onBass), placed() }, "funky bass line", "Added MIDI funky bass line to track Bass preset Deep Sub", "#123456" },
        { "a failed addition is passed over for a later one",
          { instrument (false, "Dravo", { { "trackIdentifier", "Strings" } }), instrument (true, "My DRAVO Synth", { { "trackIdentifier", "1" } }) },
          "funky bass line",
          "Added MIDI funky bass line to track Bass",
          "#123456" },
        { "another instrument", { instrument (true, "Surge", onBass) }, "funky bass line", "Added MIDI funky bass line", std::nullopt },
        { "an addition without settings", { instrument (true, "Dravo", onBass, "add_plugin") }, "funky bass line", "Added MIDI funky bass line", std::nullopt },
        { "a preset but no track", { instrument (true, "Dravo", { { "presetName", "Deep Sub" } }) }, "funky bass line", "Added MIDI funky bass line to track preset Deep Sub", std::nullopt },
        { "a blank request", { instrument (true, "Dravo", onBass) }, " \n ", std::nullopt, "#123456" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (midireply::buildMidiConversationSummary (row.prompt, row.results, tracks), row.summary);
        EXPECT_EQ (midireply::resolveMidiTargetTrackColor (row.results, tracks), row.color);
    }
}

TEST (MidiReplySummary, OnlyAReplyWhoseNotesLandedAndWhoseActionsAllSucceededIsRewritten)
{
    const std::vector<Track> tracks { track (1, "Bass", "#123456") };
    const std::vector<ActionResult> good { instrument (true, "Dravo", { { "trackIdentifier", "1" } }), placed() };
    // The same results with one failed addition of an unrelated plugin. The notes and the
    // instrument still landed, yet that one failure is enough to leave the reply as it was.
    auto failing = good;
    failing.push_back (instrument (false, "Reverb", json::Json::object(), "add_plugin"));
    const struct
    {
        const char* what;
        bool notes;
        std::vector<ActionResult> results;
        const char* content;
        std::optional<std::string> color;
    } rows[] = {
        { "notes, all succeeded", true, good, "Added MIDI funky bass line to track Bass", "#123456" },
        { "one action failed", true, failing, "the model's words", std::nullopt },
        { "no notes in the reply", false, good, "the model's words", std::nullopt },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Made anew for each row, because applyToReply changes the message in place.
        auto reply = ConversationMessage::make (ConversationMessage::Role::assistant, "the model's words");
        midireply::applyToReply (reply, row.notes, "funky bass line", row.results, tracks);
        EXPECT_EQ (reply.content, row.content);
        // The text and the colour go together: where the model's words stay, no colour is set
        // either.
        EXPECT_EQ (reply.midiTrackColor, row.color);
    }
}
