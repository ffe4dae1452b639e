// The conversation's fixed text rules as tables: what a reply shows, the MIDI
// payload in it, the reply rebuilt from action results, request kinds, the
// note rule, and the coded form of the conversation's values. Suggestions,
// labels and titles are ConversationTextRulesTests.cpp.
#include "Assistant/ConversationPrompts.h"
#include "ViewModels/PromptViewModel.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
namespace PVM = ConversationTextRules;

namespace
{
// Shortens the tables below. Without details the result carries an empty JSON object, not null,
// like an action that has nothing to ask.
ActionResult result (bool success, std::string message, json::Json details = json::Json::object())
{
    ActionResult r;
    r.success = success;
    r.message = std::move (message);
    r.details = std::move (details);
    return r;
}
} // namespace

// Two strippers and one extractor read the same marker. The extractor must find exactly the
// payload that the block stripper cuts out, so several texts are put through both.
TEST (PromptConversationText, ActionLinesAndPayloadsAreStrippedFromReplies)
{
    const std::string payload = R"({"notes":[{"pitch":60,"startTime":0,"duration":1}],"clipLength":4})";
    struct Case
    {
        std::string text, stripped;
    };
    // A block reaches from the start of the marker's line to the brace that closes its payload,
    // plus the line break after it; "Notes: " in the second row goes with it. The first opening
    // brace counts even on a later line, so the fifth row loses all but "End". With no brace, or
    // one that never closes, just the marker's line is emptied and its break stays, which gives
    // "A\n\nmore". The marker is matched in capitals only.
    const Case cases[] = {
        { "Here you go.\nMIDI_NOTES: " + payload + "\nEnjoy", "Here you go.\nEnjoy" },
        { "Notes: MIDI_NOTES: " + payload + " done", " done" },
        { "A\nMIDI_NOTES: {\"notes\":[\nmore", "A\n\nmore" },
        { "MIDI_NOTES: none\nText", "\nText" },
        { "x MIDI_NOTES: see below\nText {a}\nEnd", "End" },
        { "A\nMIDI_NOTES: {a}\nB\nMIDI_NOTES: {b}\nC", "A\nB\nC" },
        { "midi_notes: {a}", "midi_notes: {a}" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PVM::stripMidiNotesBlocks (c.text), c.stripped) << c.text;
    EXPECT_EQ (PVM::extractMidiNotesJsonString ("Here you go.\nMIDI_NOTES: " + payload + "\nEnjoy"), payload);
    // The text between the braces is returned as it stands and need not be valid JSON. A payload
    // that never closes gives nothing, not the part that was there.
    EXPECT_EQ (PVM::extractMidiNotesJsonString ("x MIDI_NOTES: see below\nText {a}\nEnd"), "{a}");
    EXPECT_EQ (PVM::extractMidiNotesJsonString ("A\nMIDI_NOTES: {\"notes\":[\nmore"), std::nullopt);
    EXPECT_EQ (PVM::extractMidiNotesJsonString ("midi_notes: {a}"), std::nullopt);

    // This stripper works by whole lines: a line that starts with a marker, after any indent, goes
    // with its break, so the last row gives "ok" where the block stripper would leave an empty
    // line. Code fences and inner blank lines stay, and trailing white space is trimmed.
    const Case lines[] = {
        { "Done.\n   ACTION: mixing_operation|set_volume|1|-6\nBye", "Done.\nBye" },
        { "action: stays\n\n\ninner blank lines stay\n  ", "action: stays\n\n\ninner blank lines stay" },
        { "Made it.\n```\nMIDI_NOTES: {a}\n```", "Made it.\n```\n```" },
        { "\tMIDI_NOTES: no brace here\nok", "ok" },
    };
    for (const auto& c : lines)
        EXPECT_EQ (PVM::stripActionLines (c.text), c.stripped) << c.text;
}

TEST (PromptConversationText, AddressesAreRedactedForDisplay)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    // A web link shrinks to its label and a bare address goes together with the full stop after
    // it. Other schemes and an address in capitals are left as they are. A "URL:" line that holds
    // an address vanishes whole, while one with plain words stays. Three blank lines in a row
    // become one.
    const Case cases[] = {
        { "See [the docs](https://example.com/a) now", "See the docs now" },
        { "See [the docs](ftp://example.com/a) now", "See [the docs](ftp://example.com/a) now" },
        { "Go to https://example.com/x.", "Go to" },
        { "Go to HTTPS://EXAMPLE.COM", "Go to HTTPS://EXAMPLE.COM" },
        { "Links:\n- URL: https://a.example/b\nend", "Links:\nend" },
        { "- url: see below", "- url: see below" },
        { "URL: https://a.example", "" },
        { "a\n\n\n\nb", "a\n\nb" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PVM::redactURLsForDisplay (c.text), c.shown) << c.text;
}

TEST (PromptConversationText, AgentCommentaryIsCondensed)
{
    struct Case
    {
        std::string text, shown;
    };
    // 10 characters and 100 more make 110, past what still counts as a short status line, although
    // it begins like one.
    const std::string longStatus = "Listening " + std::string (100, 'x');
    // Short status lines keep even their outer blanks. Prose loses headings and action lines, has
    // its lines joined, and may be cut to the sentence that matters. Where numbered tracks are
    // found, just these remain: the number goes, a missing colon is added, and a bullet must name
    // a frequency, so "Cut 300Hz" stays while "Boost the highs" and "Reduce 2 dB" go. Bullets
    // before the first track, and a track left without bullets such as Keys, are dropped.
    const Case cases[] = {
        { "\xF0\x9F\x8E\xA7 Listening to the mix...", "\xF0\x9F\x8E\xA7 Listening to the mix..." },
        { "  Applying EQ to the vocals  ", "  Applying EQ to the vocals  " },
        { "The mix sounds muddy in the low mids.\nI will cut 300 Hz on the bass and add gentle compression.\n\nACTION: mixing_operation|x",
          "The mix sounds muddy in the low mids. I will cut 300 Hz on the bass and add gentle compression." },
        { "### Mix notes\nThe drums appear to be too loud. The vocal can benefit from compression. Final note.",
          "The vocal can benefit from compression." },
        { "1. **Track 1 (Drums)**:\n- Cut 250 Hz by 3 dB", "**Track 1 (Drums)**:\n- Cut 250 Hz by 3 dB" },
        { "Mix notes\n\n1. **Track 1 (Drums)**:\n- Boost 5 kHz by 2 dB\n- Cut 300Hz\n- Boost the highs\n- Reduce 2 dB",
          "**Track 1 (Drums)**:\n- Boost 5 kHz by 2 dB\n- Cut 300Hz" },
        { "Mix notes\n\n1. **Track 1 (Drums)**:\n- Cut 300Hz\n### Action Strings\nACTION: x", "**Track 1 (Drums)**:\n- Cut 300Hz" },
        { "Done\n\n\nACTION: track_operation|rename_track|Drums|Kit\nNext", "Done\n\nNext" },
        { "### Notes\n- Cut 100 Hz by 2 dB\n2. **Track 2 (Bass)**\n- Cut 200 Hz by 2 dB\n3. **Track 3 (Keys)**\nprose", "**Track 2 (Bass)**:\n- Cut 200 Hz by 2 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PVM::filterResponseForDisplay (c.text), c.shown) << c.text;
    EXPECT_EQ (PVM::filterResponseForDisplay (longStatus), longStatus) << "a long text is no status line, and nothing else touches it";
}

TEST (PromptConversationText, TheReplyIsRebuiltFromWhatTheActionsDid)
{
    // The confidence of 0.3 and the time of 2.0 differ from the 1.0 and 0.0 a rewritten reply
    // gets, so the loop below can tell a rewrite from a reply passed through.
    AIResponse reply;
    reply.message = "ACTION: mixing_operation|set_volume|1|-3";
    reply.provider = "claude";
    reply.model = "m";
    reply.confidence = 0.3;
    reply.processingTime = 2.0;
    const auto plugin = json::Json { { "pendingSelection", true }, { "selectionType", "plugin" } };
    struct Case
    {
        const char* what;
        std::vector<ActionResult> results;
        const char* prompt;
        std::string message;
        bool rewritten;
    };
    // Successes are joined by a space. With a failure, the apology comes first, then the failures,
    // then what was applied. A pending plug-in, track or marker choice overrides all that: its
    // question stands alone, and even "Track 9 not found" is dropped. The flag must be a JSON
    // boolean and the kind one of those three, otherwise it is an ordinary failure. With no
    // results, an operation word in the prompt decides, in any case and even inside another word:
    // "expand" contains "pan".
    const Case cases[] = {
        { "all succeeded", { result (true, "Set Drums volume to -3.0 dB"), result (true, "Muted Bass") }, "x", "Set Drums volume to -3.0 dB Muted Bass", true },
        // The failures, then what was applied: the request is one undo step either way.
        { "one failed", { result (true, "Muted Bass"), result (false, "No track named Vox") }, "x", "I couldn't complete that request. No track named Vox What was applied: Muted Bass", true },
        { "none applied", { result (false, "No track named Vox"), result (false, "Not run: the request was stopped before it") }, "x", "I couldn't complete that request. No track named Vox Not run: the request was stopped before it", true },
        { "a plug-in to choose", { result (false, "Track 9 not found"), result (false, "Which Reverb?", plugin) }, "x", "Which Reverb?", true },
        // A track or a marker the request names ambiguously: the reply is the question.
        { "a track to choose", { result (true, "Muted Bass"), result (false, "Which track: 3. Keys or 4. Keys 2?", { { "pendingSelection", true }, { "selectionType", "track" } }) }, "x", "Which track: 3. Keys or 4. Keys 2?", true },
        { "a marker to choose", { result (false, "Which marker: Chorus (id 13) or Chorus (id 15)?", { { "pendingSelection", true }, { "selectionType", "marker" } }) }, "x", "Which marker: Chorus (id 13) or Chorus (id 15)?", true },
        { "pending selection of another kind", { result (false, "Which?", { { "pendingSelection", true }, { "selectionType", "clip" } }) }, "x", "I couldn't complete that request. Which?", true },
        { "pending selection as a text", { result (false, "Which?", { { "pendingSelection", "true" }, { "selectionType", "plugin" } }) }, "x", "I couldn't complete that request. Which?", true },
        { "no results, an operation word", {}, "Please MUTE the bass", "I couldn't understand that request. Please try rephrasing it, for example: 'turn up track 1 by 3dB' or 'turn down track 2 by 6dB'.", true },
        { "no results, a word inside a word", {}, "expand the intro", "I couldn't understand that request. Please try rephrasing it, for example: 'turn up track 1 by 3dB' or 'turn down track 2 by 6dB'.", true },
        { "no results, a question", {}, "What key is this?", "I turned it up. ACTION: ...", false },
    };
    AIResponse asking = reply;
    asking.message = "Which track did you mean: Keys or Keys 2?";
    AIResponse explaining = reply;
    explaining.message = "There is no track called Vox; the tracks are Drums and Bass.";
    // Without results the reply claims a change; with them it holds only its
    // action, so the results alone are shown.
    AIResponse claimingTurn = reply;
    claimingTurn.message = "I turned it up. ACTION: ...";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rows without results need a reply that claims a change, since a question or an
        // explanation would be let through, as the checks after the loop show.
        const auto out = PVM::modifyResponseBasedOnResults (c.results.empty() ? claimingTurn : reply, c.results, c.prompt);
        EXPECT_EQ (out.message, c.message);
        EXPECT_EQ (out.provider, "claude");
        EXPECT_EQ (out.model, std::optional<std::string> ("m"));
        // A rewritten reply no longer rests on the model's own estimate, so its confidence and
        // time are replaced, while provider and model carry over.
        EXPECT_EQ (out.confidence, c.rewritten ? 1.0 : 0.3);
        EXPECT_EQ (out.processingTime, c.rewritten ? 0.0 : 2.0);
    }
    // Without actions, a question back and an answer that claims no change are shown as written.
    EXPECT_EQ (PVM::modifyResponseBasedOnResults (asking, {}, "mute the keys"), asking);
    EXPECT_EQ (PVM::modifyResponseBasedOnResults (explaining, {}, "mute the vox"), explaining);
    AIResponse claiming = reply;
    claiming.message = "Done, I muted the keys.";
    // Finding the text at position 0 with rfind is a check that the message starts with it; the
    // rest of the wording is covered by the table above.
    EXPECT_EQ (PVM::modifyResponseBasedOnResults (claiming, {}, "mute the keys").message.rfind ("I couldn't understand that request.", 0), 0u);
    // The same claim as before, with a prompt that holds no operation word: now the reply is
    // returned unchanged.
    EXPECT_EQ (PVM::modifyResponseBasedOnResults (claiming, {}, "what key is this"), claiming) << "nothing was asked to change";
}

TEST (PromptConversationText, WhatTheReplySaysItCouldNotDoStaysBesideTheResults)
{
    AIResponse reply;
    reply.provider = "claude";
    // Most rows share this one success, so what differs between them is the reply's own wording.
    const auto tempo = result (true, "Set tempo to 90 BPM");
    struct Case
    {
        const char* what;
        std::string message;
        std::vector<ActionResult> results;
        std::string shown;
    };
    const Case cases[] = {
        { "a time signature it could not change",
          "Done! I set the tempo to 90 BPM. I can't change the time signature to 3/4 from here, so set it in the transport bar.\n"
          "ACTION: tempo_operation|set_tempo|90",
          { tempo },
          "Set tempo to 90 BPM\n\nI can't change the time signature to 3/4 from here, so set it in the transport bar." },
        { "a typographic apostrophe, and the sentence alone",
          "Tempo is now 90. The time signature isn\xE2\x80\x99t something I can set.\nACTION: tempo_operation|set_tempo|90",
          { tempo },
          "Set tempo to 90 BPM\n\nThe time signature isn\xE2\x80\x99t something I can set." },
        { "beside a failure", "There is no action for time signatures, sorry!\nACTION: mixing_operation|set_volume|Vox|-6", { result (false, "No track named Vox") }, "I couldn't complete that request. No track named Vox\n\nThere is no action for time signatures, sorry!" },
        // What the reply says it did, written before anything ran, is not
        // what the results say was applied.
        { "a claim beside a failure",
          "I've boosted the highs on the vocal for more air. Time signatures are outside what I can touch.\nACTION: mixing_operation|set_volume|Vox|-6",
          { result (false, "No track named Vox") },
          "I couldn't complete that request. No track named Vox\n\nTime signatures are outside what I can touch." },
        // Every sentence that says more than the results, whatever its words.
        { "a caveat in words of its own", "Tempo is 90 now.\nTime signatures are outside what I can touch from here.\nACTION: tempo_operation|set_tempo|90", { tempo }, "Set tempo to 90 BPM\n\nTime signatures are outside what I can touch from here." },
        { "a sentence the results say is not said twice", "Sure, I set the tempo. I can't wait to hear it!\nACTION: tempo_operation|set_tempo|90", { tempo }, "Set tempo to 90 BPM\n\nI can't wait to hear it!" },
        { "only what the results say", "Okay! Here's what I did: setting the tempo to 90 BPM now.\nACTION: tempo_operation|set_tempo|90", { tempo }, "Set tempo to 90 BPM" },
        { "paragraphs and a payload",
          "Setting the tempo.\n\nThe meter stays 4/4: that is yours to change.\nMIDI_NOTES: {\"notes\": []}\n\nACTION: tempo_operation|set_tempo|90\n\nEnjoy the slower groove.",
          { tempo },
          "Set tempo to 90 BPM\n\nThe meter stays 4/4: that is yours to change.\n\nEnjoy the slower groove." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reply.message = c.message;
        // The prompt is the same for all rows and holds two wishes, the tempo and the time
        // signature, of which the actions cover at most the first.
        EXPECT_EQ (PVM::modifyResponseBasedOnResults (reply, c.results, "set the tempo to 90 and the time signature to 3/4").message, c.shown);
    }
}

// Reading turns one JSON object into a note or nothing; clamping then fits a list of notes into a
// selection given by its length.
TEST (PromptConversationText, NotesAreReadByOneRuleAndClampedToTheSelection)
{
    struct Case
    {
        const char* json;
        std::optional<MidiNote> note;
    };
    // Pitch and start are required and must be numbers; 60.0 passes as a whole pitch and 60.5 does
    // not. Everything else falls back: "length" stands in for a missing "duration", then 0.5 is
    // used, and velocity becomes 100, also when the value has the wrong type. Numbers out of range
    // are clamped, not refused: pitch 130 becomes 127 and velocity -5 becomes 0.
    const Case cases[] = {
        { R"({"pitch":60,"startTime":0,"duration":1,"velocity":90})", MidiNote (60, 0.0, 1.0, 90) },
        { R"({"pitch":60,"startTime":0.5,"length":2})", MidiNote (60, 0.5, 2.0, 100) },
        { R"({"pitch":60.0,"startTime":1})", MidiNote (60, 1.0, 0.5, 100) },
        { R"({"pitch":130,"startTime":0,"velocity":-5})", MidiNote (127, 0.0, 0.5, 0) },
        { R"({"pitch":60.5,"startTime":0})", std::nullopt },
        { R"({"startTime":0})", std::nullopt },
        { R"({"pitch":60})", std::nullopt },
        { R"({"pitch":"60","startTime":0})", std::nullopt },
        { R"({"pitch":60,"startTime":"0"})", std::nullopt },
        { R"({"pitch":60,"startTime":0,"velocity":"loud","duration":"long"})", MidiNote (60, 0.0, 0.5, 100) },
    };
    for (const auto& c : cases)
    {
        const auto note = PVM::noteFromDictionary (*json::parse (c.json));
        // Stops the test on a mismatch, so that past the check below both notes exist and can be
        // compared.
        ASSERT_EQ (note.has_value(), c.note.has_value()) << c.json;
        if (! note)
            continue;
        // The id is made while reading and differs from the expected note's, so its prefix is
        // checked here and the four musical fields are compared without it.
        EXPECT_EQ (note->id.rfind ("temp_", 0), 0u);
        EXPECT_EQ (std::tie (note->pitch, note->startTime, note->duration, note->velocity),
                   std::tie (c.note->pitch, c.note->startTime, c.note->duration, c.note->velocity))
            << c.json;
    }

    // The selection is 2.0 long. The first note fits and stays whole. The second, from 1.5 to 2.5,
    // is cut to 0.5. The third starts exactly at the end and is dropped, as nothing of it would be
    // left. The fourth, starting at 1.99, keeps 0.01, so three remain in their old order.
    const std::vector<MidiNote> notes { MidiNote (60, 0.0, 1.0, 100), MidiNote (62, 1.5, 1.0, 100), MidiNote (64, 2.0, 1.0, 100), MidiNote (65, 1.99, 0.5, 80) };
    const auto clamped = PVM::clampNotes (notes, 2.0);
    ASSERT_EQ (clamped.size(), 3u);
    EXPECT_EQ (clamped[0].duration, 1.0);
    EXPECT_DOUBLE_EQ (clamped[1].duration, 0.5);
    EXPECT_NE (clamped[1].id, notes[1].id) << "a cut note is a new note";
    EXPECT_EQ (clamped[2].pitch, 65);
    // 1.99 has no exact binary form, so the difference is compared with a tolerance.
    EXPECT_NEAR (clamped[2].duration, 0.01, 1e-9);
}

TEST (PromptConversationText, MidiGenerationContextLines)
{
    SessionContext c;
    c.tempo = 120.0;
    c.key = "A minor";
    // The selection line shows the length, 12.0 - 4.0 = 8.0, not the two ends.
    EXPECT_EQ (PVM::buildMidiGenerationContext (c, 4.0, 12.0), (std::vector<std::string> { "Tempo: 120 BPM", "Key: A minor", "Selection: 8.0s" }));
    // 99.9 is cut to 99, not rounded to 100. An empty key gives no line, and neither does a
    // selection whose start and end are equal.
    c.tempo = 99.9;
    c.key = "";
    c.genre = "House";
    EXPECT_EQ (PVM::buildMidiGenerationContext (c, 4.0, 4.0), (std::vector<std::string> { "Tempo: 99 BPM", "Genre: House" }));
    // Without a start there is no selection either, so the tempo and genre lines are all that is
    // left.
    EXPECT_EQ (PVM::buildMidiGenerationContext (c, std::nullopt, 4.0).size(), 2u);
}

//==============================================================================
TEST (PromptConversationModel, MessagesRoundTripTheirCodedFormAndFailWhole)
{
    auto m = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Hi");
    // Cut to whole seconds, for example 1234567 ms to 1234000 ms, so the comparison after the
    // round trip does not hang on milliseconds in the coded form.
    m.timestamp = juce::Time (juce::Time::currentTimeMillis() / 1000 * 1000);
    // Values that are not set must be left out of the coded form, not written as null.
    const auto bare = m.toJson();
    for (const auto* absent : { "selectionContextLabel", "pluginOptions", "selectedPluginOptionId", "audioURL", "audioFormat", "midiNotes", "midiClipLength",
                                "midiDescription", "midiTrackColor" })
        EXPECT_FALSE (bare.contains (absent)) << absent;
    // Goes through text and back, so the written JSON is tested and not just the object in memory.
    EXPECT_EQ (ConversationMessage::fromJson (json::Json::parse (bare.dump())).toOptional(), m);

    // The optional parts are filled in now, so that the second round trip and the edits below also
    // cover nested options, notes and steps.
    m.pluginOptions = std::vector<PluginOption> { { juce::Uuid(), "Reverb A", "Reverb A", "2", "Reverb" } };
    m.selectedPluginOptionId = m.pluginOptions->front().id;
    m.midiNotes = std::vector<MidiNote> { MidiNote (60, 0.0, 1.0, 100) };
    m.midiClipLength = 4.0;
    m.toolCallSteps = { { juce::Uuid(), "Listening", true, false } };
    const auto full = json::Json::parse (m.toJson().dump());
    EXPECT_EQ (ConversationMessage::fromJson (full).toOptional(), m);
    EXPECT_EQ (m.pluginOptions->front().toJson().size(), 5u);

    struct Case
    {
        const char* what;
        std::function<void (json::Json&)> edit;
        bool reads;
    };
    // Each row spoils one thing in a valid message. Steps and flags are required, though the steps
    // may be empty; roles are matched in lower case; an id must be a UUID. A null clip length is
    // read like a missing one and unknown keys are ignored. One bad option makes the whole message
    // fail instead of being skipped.
    const Case cases[] = {
        { "no steps", [] (json::Json& j) { j.erase ("toolCallSteps"); }, false },
        { "empty steps", [] (json::Json& j) { j["toolCallSteps"] = json::Json::array(); }, true },
        { "no flag", [] (json::Json& j) { j.erase ("isStreaming"); }, false },
        { "role in capitals", [] (json::Json& j) { j["role"] = "User"; }, false },
        { "system role", [] (json::Json& j) { j["role"] = "system"; }, true },
        { "null clip length", [] (json::Json& j) { j["midiClipLength"] = nullptr; }, true },
        { "not a UUID", [] (json::Json& j) { j["id"] = "nope"; }, false },
        { "a bad option", [] (json::Json& j) { j["pluginOptions"][0].erase ("name"); }, false },
        { "an unknown key", [] (json::Json& j) { j["extra"] = 1; }, true },
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each row, so the edits do not add up.
        auto j = full;
        c.edit (j);
        EXPECT_EQ (ConversationMessage::fromJson (j).ok(), c.reads) << c.what;
    }

    // Messages are compared with their id included: everything else is equal here, and they still
    // differ.
    auto other = m;
    other.id = juce::Uuid();
    EXPECT_NE (other, m);
    other = m;
    other.isStreaming = true;
    EXPECT_NE (other, m);
}

//==============================================================================
namespace
{
// A conversation for rules that look at the request's words and the edit view's state. It has no
// mixer, and the factory for the AI service is left empty, since nothing is sent.
struct Classification : ::testing::Test, test::EditViewModelFixture
{
    std::unique_ptr<PromptViewModel> prompt;
    // The fixture owns the conversation and the caller gets a reference. A second call would
    // destroy the first one and leave that reference dangling.
    PromptViewModel& make (std::vector<std::string> audio = { "stability ai", "zorvigenerate" })
    {
        PromptViewModel::Services s { queue, analytics, settings, {} };
        prompt = std::make_unique<PromptViewModel> (s, nullptr, nullptr, std::nullopt, nullptr);
        bound (R"({"tracks":[{"track_name":"Gtr","track_id":4}]})");
        prompt->setDependencies (manager.get(), nullptr, vm.get(), nullptr, std::string ("Song"), nullptr);
        // Set by hand, so the provider choice below depends on this list alone.
        prompt->availableAudioProviders = std::move (audio);
        queue.runPending();
        return *prompt;
    }
};
} // namespace

TEST_F (Classification, RequestKindsFollowTheirWordLists)
{
    auto& p = make();
    struct Case
    {
        const char* prompt;
        bool pluginAdjustment, sessionAnalysis;
    };
    // The words decide, not the sense: "Describe the drums on track 2" counts as a question about
    // the session and "describe the sound" does not. No row is both kinds, several are neither,
    // and a blank text is neither.
    const Case words[] = {
        { "Make a sequence", true, false },
        { "add a bright pad", true, false },
        { "write something catchy", true, false },
        { "What key are we in?", false, true },
        { "Describe the drums on track 2", false, true },
        { "describe the sound", false, false },
        { "analyse the song", false, false },
        { " \n ", false, false },
        { "Add an FX send", true, false },
    };
    for (const auto& c : words)
    {
        EXPECT_EQ (PVM::isPluginAdjustmentRequest (c.prompt), c.pluginAdjustment) << c.prompt;
        EXPECT_EQ (PVM::isSessionAnalysisRequest (c.prompt), c.sessionAnalysis) << c.prompt;
    }

    p.mode = "chat";
    EXPECT_FALSE (p.isGenerationRequest ("create a bassline"));
    // The mode is compared without regard to capitals; further down "midi" works as well. In chat
    // mode the same words were no generation request.
    p.mode = "MIDI";
    EXPECT_TRUE (p.isGenerationRequest ("create a bassline"));
    EXPECT_FALSE (p.isGenerationRequest ("remix this"));
    EXPECT_FALSE (p.isGenerationRequest ("write something catchy"));
    EXPECT_FALSE (p.isGenerationRequest ("  "));
    // In audio mode the words no longer matter: even an empty prompt is a generation request.
    p.isAudioMode = true;
    EXPECT_TRUE (p.isGenerationRequest (""));
    p.isAudioMode = false;

    // The requests whose prompt holds the plug-ins and the instrument's presets.
    p.mode = "chat";
    // Run in chat mode, so a true result comes from the words and not from a generation mode.
    const struct
    {
        const char* prompt;
        bool instrument;
    } instruments[] = {
        { "write a cinematic dark melody", true }, // a part, asked for in chat
        { "give the keys a warm pad sound", true },
        { "use the glass harmonica preset", true },
        { "change the instrument on track 2", true },
        { "put dravo on the keys", true },
        { "turn the drums down", false },
        { "tell me about this session", false },
        { " ", false },
    };
    for (const auto& c : instruments)
        EXPECT_EQ (p.mayChangeInstrument (c.prompt), c.instrument) << c.prompt;
    p.mode = "midi";
    EXPECT_TRUE (p.mayChangeInstrument ("something in E minor")) << "a generation request";

    struct Default
    {
        const char* prompt;
        bool audio;
    };
    // So far no time range and no track are selected. A request to create something musical then
    // goes to audio, unless it speaks of MIDI, an effect or a level. "create something" names
    // nothing to generate.
    const Default defaults[] = {
        { "create a groove", true },
        { "create a midi groove", false },
        { "make a drum beat with reverb", false },
        { "make a beat, 3 db louder", false },
        { "create something", false },
    };
    for (const auto& d : defaults)
        EXPECT_EQ (p.shouldDefaultToAudioGenerationWhenNoSelection (d.prompt), d.audio) << d.prompt;
    vm->hasActiveSelection = true;
    // Start and end are both 2.0 while the selection flag is on, so the flag alone must not count.
    vm->selectionStartTime = 2.0f;
    vm->selectionEndTime = 2.0f;
    EXPECT_TRUE (p.shouldDefaultToAudioGenerationWhenNoSelection ("create a groove")) << "an empty range is no selection";
    vm->selectionEndTime = 3.0f;
    EXPECT_FALSE (p.shouldDefaultToAudioGenerationWhenNoSelection ("create a groove"));
    vm->hasActiveSelection = false;
    // The time range is off again; now one selected track is enough to turn the default down.
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    EXPECT_FALSE (p.shouldDefaultToAudioGenerationWhenNoSelection ("create a groove"));

    // The preferred provider wins although it is second in the list. Its name is matched in any
    // letters and returned as the list spells it; without it the first entry is taken, and an
    // empty list gives nothing.
    EXPECT_EQ (p.resolveDefaultAudioProviderName(), "zorvigenerate");
    p.availableAudioProviders = std::vector<std::string> { "stability ai", "ZorviGenerate" };
    EXPECT_EQ (p.resolveDefaultAudioProviderName(), "ZorviGenerate");
    p.availableAudioProviders = std::vector<std::string> { "stability ai", "elevenlabs" };
    EXPECT_EQ (p.resolveDefaultAudioProviderName(), "stability ai");
    p.availableAudioProviders = std::vector<std::string> {};
    EXPECT_EQ (p.resolveDefaultAudioProviderName(), std::nullopt);
    // Back to no range and no track, where this prompt gave true above. The list of audio
    // providers is now empty, and with nothing to generate the audio the default must be off.
    vm->selectedTrackIndices = std::set<std::int64_t> {};
    EXPECT_FALSE (p.shouldDefaultToAudioGenerationWhenNoSelection ("create a groove"));
}

// The requests whose prompt carries the settings each plug-in takes: any that
// may set one, in the words people use for a filter, a cut, a band, a tone, a
// frequency or an effect, with no plug-in word among them.
TEST (PromptConversationText, ARequestThatMaySetAPlugInCarriesTheirSettingsWhateverItsWords)
{
    // The names have capitals, as a plug-in list shows them, while prompts below write
    // "simplembcomp" and "chowtapemodel" in lower case.
    const std::vector<std::string> installed { "Reverb", "Low/High-Pass Filter", "SimpleMBComp", "Zorvi Stutter", "CHOWTapeModel" };
    struct Case
    {
        const char* prompt;
        bool settings;
    };
    // A false here would leave the plug-in settings out of the prompt, so the rows favour wide
    // matching. A number alone is not enough, though: "take everything under 80 out of the pad"
    // counts, "move the verse to 32 s" does not. Nor is an instrument's name: "warmer keys please"
    // counts, "mute the keys" does not.
    const Case cases[] = {
        { "High-pass the BGV at 120 Hz", true },
        { "put a high-pass at 100 on the vocal", true },
        { "filter the rumble out of the guitar below 90", true },
        { "make the keys darker above 6 kHz", true },
        { "HPF the vox", true },
        { "lowpass the synth", true },
        { "hi pass the hats", true },
        { "a low cut on the bass", true },
        { "roll off the top end of the cymbals", true },
        { "cut the lows on the pad", true },
        { "tame the highs of the snare", true },
        { "less mud in the guitars", true },
        { "get rid of the hiss on the vocal", true },
        { "warmer keys please", true },
        { "make the strings brighter", true },
        { "take everything under 80 out of the pad", true },
        { "notch 3.5k on the lead", true },
        { "a high shelf on the overheads", true },
        { "take the sub out of the pad", true },
        { "make the drums sound lo-fi", true },
        { "give the snare some space with a plate", true },
        { "bring the guitar's cut up to 150", true },
        { "add some stutter to the drums", true },
        { "put simplembcomp on the mix bus", true },
        { "run the bass through chowtapemodel", true },
        { "some echo on the lead", true },
        { "pitch shift the vocal up an octave", true },
        // Requests that touch no plug-in.
        { "mute the keys", false },
        { "rename track 2 to Lead", false },
        { "undo that", false },
        { "set the tempo to 90 bpm", false },
        { "move the verse to 32 s", false },
        { "what key are we in?", false },
        { "I think the intro is long", false },
        { " ", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PVM::mayNeedPluginSettings (c.prompt, installed), c.settings) << c.prompt;
    // The three checks belong together: without "Glue" in the list the word means nothing, with it
    // the request counts, and "gluey" does not match because names are compared as whole words.
    EXPECT_FALSE (PVM::mayNeedPluginSettings ("put the glue on the bus", {})) << "a name only the catalogue knows";
    EXPECT_TRUE (PVM::mayNeedPluginSettings ("put the Glue on the bus", { "Glue" }));
    EXPECT_FALSE (PVM::mayNeedPluginSettings ("the song needs more gluey parts", { "Glue" })) << "no part of a word";
}

//==============================================================================
namespace
{
// Takes each clip as a pair of start and duration in seconds. Names count from 1 and the track ids
// go round 0, 1, 2, so clip 60 has index 59 and track id 2, shown in the prompt as Track 3.
MusicContext sessionWith (double tempo, std::vector<std::pair<double, double>> clips)
{
    MusicContext c;
    c.sessionInfo.name = "Song";
    c.tempo = tempo;
    for (std::size_t i = 0; i < clips.size(); ++i)
    {
        ClipInfo clip;
        clip.name = "Clip " + std::to_string (i + 1);
        clip.startTime = clips[i].first;
        clip.duration = clips[i].second;
        clip.trackId = (std::int64_t) (i % 3);
        c.allClips.push_back (clip);
    }
    return c;
}

// Splits at line breaks and keeps empty lines. The rest after the last break is added too, so
// "a\n" gives "a" and an empty line, and an empty text gives one empty line.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (auto at = text.find ('\n'); at != std::string::npos; at = text.find ('\n', from))
    {
        out.push_back (text.substr (from, at - from));
        from = at + 1;
    }
    out.push_back (text.substr (from));
    return out;
}

// Compares whole lines, so an expected text that is merely part of a longer line does not pass.
bool hasLine (const std::string& text, const std::string& line)
{
    const auto lines = linesOf (text);
    return std::find (lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST (PromptSystemPrompts, TheActionPromptPicturesTheSessionAsTheRulesSay)
{
    struct Case
    {
        const char* what;
        MusicContext context;
        std::vector<std::string> lines;
    };
    // Track ids start at 0 and the prompt counts from 1, so the selected id 1 is the line "2.
    // Bass". Of the chords C, C, G, C only neighbours that repeat are merged, which leaves C - G -
    // C.
    auto selected = sessionWith (120.0, {});
    selected.tracks = { { 0, "Drums", "audio" }, { 1, "Bass", "midi" }, { 2, "Bus", "aux" } };
    selected.selectedTrackIndices = { 1 };
    selected.key = "";
    selected.chordProgression = MusicContext::ChordProgression { std::nullopt, { { "C", 0 }, { "C", 1 }, { "G", 2 }, { "C", 3 } }, std::nullopt };
    // Markers are edited and removed by the id the prompt lists beside each.
    auto marked = sessionWith (120.0, {});
    // At 120 BPM in 4/4 a bar lasts 2 s, so the Verse at 8 s starts in bar 8 / 2 + 1 = 5 and its
    // 16 s are 8 bars.
    marked.sectionMarkers = { SectionMarker ("m1", 1, "Intro", 0.0, 8.0, 8.0, 0, 0), SectionMarker ("m2", 2, "Verse", 8.0, 24.0, 16.0, 4, 0) };
    // Starts run from 10.00 to 10.74 in steps of 0.01, each clip 1 s long. There are 75 of them,
    // more than the 60 the prompt lists.
    std::vector<std::pair<double, double>> many;
    for (int i = 0; i < 75; ++i)
        many.emplace_back (10.0 + i * 0.01, 1.0);
    // A beat is 0.5 s and a bar 2 s. An end at 9 s is 1 s into bar 5, so beat 3, and the last two
    // bars are 4 and 5, from 6 s. An end at 10 s falls on the line that opens bar 6, and bar 6
    // then counts as the last, so the two start at 8 s. Clip 60 starts at 10 + 59 * 0.01 = 10.59,
    // bar 6 beat 2, and 75 - 60 = 15 clips are summed up in one line.
    const Case cases[] = {
        { "no clips",
          sessionWith (120.0, {}),
          { "- Arrangement end: 0:00.00 (Bar 1 Beat 1, \xE2\x89\x88 1 bars)", "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:00.00 (Bar 1 Beat 1; bars 1-1)",
            "- (No clips found)", "- (No section markers)", "- Tempo: 120 BPM", "- Time signature: 4/4", "- Name: Song" } },
        { "two markers",
          marked,
          { "## Section markers (use the clipId to edit or remove a marker)", "- Intro: bar 1 (0.0s, 4 bars) [clipId: m1]",
            "- Verse: bar 5 (8.0s, 8 bars) [clipId: m2]" } },
        { "an end at 9 s",
          sessionWith (120.0, { { 1.0, 8.0 } }),
          { "- Arrangement end: 0:09.00 (Bar 5 Beat 3, \xE2\x89\x88 5 bars)", "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:06.00 (Bar 4 Beat 1; bars 4-5)",
            "- 1. Track 1: Clip 1 @ 0:01.00\xE2\x80\x93"
            "0:09.00 (Bar 1 Beat 3 \xE2\x86\x92 Bar 5 Beat 3)" } },
        { "an end on a bar line", sessionWith (120.0, { { 0.0, 10.0 } }), { "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:08.00 (Bar 5 Beat 1; bars 5-6)" } },
        { "tempo 0", sessionWith (0.0, {}), { "- Tempo: 0 BPM" } },
        { "a selected track and chords",
          selected,
          { "- 1. Drums (audio)", "- 2. Bass (midi) [SELECTED]", "- 3. Bus (aux)", "- Chord progression: C - G - C" } },
        { "75 clips", sessionWith (120.0, many), { "- 60. Track 3: Clip 60 @ 0:10.59\xE2\x80\x93"
                                                   "0:11.59 (Bar 6 Beat 2 \xE2\x86\x92 Bar 6 Beat 4)",
                                                   "- \xE2\x80\xA6"
                                                   "and 15 more clips near the end" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = assistant::actionSystemPrompt (c.context);
        // The opening and the closing text are compared at the exact ends, so nothing may come
        // before the one or after the other.
        EXPECT_EQ (text.rfind ("You are an AI assistant for Korimbale, a professional music production DAW.\n\n## Session\n", 0), 0u);
        const std::string last = "\n\nIf the user requests MIDI/audio generation, do NOT use this prompt; instead treat it as a generation request.";
        EXPECT_EQ (text.substr (text.size() - last.size()), last);
        for (const auto& l : c.lines)
            EXPECT_TRUE (hasLine (text, l)) << l << "\n---\n"
                                            << text;
        EXPECT_FALSE (hasLine (text, "- Key: ")) << "an empty key gives no key line";
        EXPECT_TRUE (hasLine (text, "- ACTION: clip_operation|separate_stems||<trackNumber>  (split audio into vocals/drums/bass/other)"));
    }
    const auto text = assistant::actionSystemPrompt (sessionWith (120.0, many));
    // Each listed clip has one "@" before its start time, so counting them counts the clip lines.
    // This holds as long as no other part of the prompt uses that sign.
    EXPECT_EQ (std::count (text.begin(), text.end(), '@'), 60);
}

TEST (PromptSystemPrompts, TheAgentPromptAddsItsToolsAndTheAutoMixBlockOnlyWhileAMixRuns)
{
    // Declared before the conversation that is given them, so they are destroyed after it.
    ManualScheduler queue;
    test::RecordingAnalytics analytics;
    InMemorySettingsStore store;
    EnvUserDefaults settings (store, "tests");
    PromptViewModel p (PromptViewModel::Services { queue, analytics, settings, {} }, nullptr, nullptr, std::nullopt, nullptr);
    const auto context = sessionWith (120.0, { { 0.0, 4.0 } });
    const auto action = assistant::actionSystemPrompt (context);
    const auto off = p.buildAgentSystemPrompt (context);
    // The agent gets the whole action prompt unchanged, and its own section starts right behind
    // it.
    EXPECT_EQ (off.rfind (action + "\n\n## Tool calling (CRITICAL: agent provider)\n", 0), 0u);
    EXPECT_NE (off.find ("- To change the session, you MUST call tools."), std::string::npos);
    // While no mix runs, the reminder follows the tool text directly. With the auto-mix block on,
    // the same tool text must be followed by that block instead.
    EXPECT_NE (off.find ("- Use this to evaluate volume balance, frequency content, and overall mix quality.\n\n## IMPORTANT REMINDER \xE2\x80\x94 Mix continuation\n"),
               std::string::npos);
    EXPECT_EQ (off.find ("## Auto-Mix Mode (ACTIVE)"), std::string::npos);
    const std::string last = "You will be automatically called again. Only omit [CONTINUE_MIX] when every track has been processed and verified.";
    EXPECT_EQ (off.substr (off.size() - last.size()), last);

    // The flag is the one thing that changes between the two prompts, so the block depends on it
    // and is decided anew at each build. The closing reminder stays last in both.
    p.isRealtimeStreaming = true;
    const auto on = p.buildAgentSystemPrompt (context);
    EXPECT_NE (on.find ("overall mix quality.\n\n## Auto-Mix Mode (ACTIVE)\nYou are in auto-mix mode."), std::string::npos);
    EXPECT_NE (on.find ("  \"\xE2\x9C\x85 Auto-mix complete.\"\n  \"\"\n  \"**Changes made:**\""), std::string::npos);
    EXPECT_EQ (on.substr (on.size() - last.size()), last);
    EXPECT_GE (std::count (on.begin(), on.end(), '['), 3);
}
