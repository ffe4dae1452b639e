// The assistant panel's rules without a display: step summaries and their
// settle time (virtual time), outlines, the waveform reduction, time texts,
// the chip, status and button rules, drag-file names and content, the
// typewriter's ticks, the markdown fallback, links and the composer's keys.
#include "Layout/Assistant/AssistantPanelRules.h"
#include "Layout/Assistant/AssistantPanelTimers.h"
#include "Utils/Json.h"
#include "Utils/Reactive/ManualScheduler.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;
using namespace korimbale::AssistantPanelRules;

namespace
{
// Gives each step a fresh id, so steps in one list stay distinct even with equal labels and flags.
// As success defaults to true, step (false) is a running step that has not failed.
ToolCallStep step (bool complete, bool success = true, std::string label = "Set volume")
{
    return { juce::Uuid(), std::move (label), complete, success };
}
} // namespace

// The displayed flag, not the steps, chooses between the running and the finished wording. Three
// complete steps still read "Running 3/3" until the flag is set.
TEST (AssistantPanelRules, StepSummaryCountsEveryCompleteStepAndShowsFailuresOnlyWhenFinished)
{
    struct Case
    {
        std::vector<ToolCallStep> steps;
        bool displayed;
        const char* text;
    };
    // While running, a failed step counts as complete: one success, one failure and one open step
    // give 2/3. Once finished, failures are taken off: 3 complete minus 1 failed gives "2/3
    // actions completed", and without failures the fraction is dropped.
    const std::vector<Case> cases {
        { { step (true), step (true), step (true) }, false, "Running 3/3 actions..." },
        { { step (true), step (true), step (true) }, true, "3 actions completed" },
        { { step (true), step (true, false), step (true) }, true, "2/3 actions completed" },
        { { step (true), step (true, false), step (false) }, false, "Running 2/3 actions..." },
        { { step (false) }, false, "Running 0/1 actions..." },
        { { step (true) }, true, "1 actions completed" },
        { {}, false, "Running 0/0 actions..." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (stepsSummary (c.steps, c.displayed), c.text);
    // An empty list counts as not complete. A plain "no step is open" test would answer true here
    // and let a message without steps look finished.
    EXPECT_FALSE (allComplete ({}));
    EXPECT_TRUE (allComplete ({ step (true, false) }));
    // Only the first step counts: the second has success false too, but it is still running, so
    // its result is not yet a failure.
    EXPECT_EQ (failedCount ({ step (true, false), step (false, false) }), 1);
}

TEST (AssistantPanelRules, TheFinishedLookWaitsForEveryStepToStayCompleteForPointEightSeconds)
{
    ManualScheduler queue;
    int changes = 0;
    // The callback reports a change of the displayed state. It must fire once for the whole wait,
    // not once for each update or advance.
    StepCompletionSettle settle (queue, [&] { ++changes; });
    settle.appear (false);
    settle.update (true);
    // 0.79 s stops just short of the 0.8 s wait and the next 0.02 s crosses it. The queue moves
    // only when advanced, so no real time passes and the result doesn't depend on the machine.
    queue.advance (0.79);
    EXPECT_FALSE (settle.displayedComplete());
    queue.advance (0.02);
    EXPECT_TRUE (settle.displayedComplete());
    EXPECT_EQ (changes, 1);

    // A new running step 0.5 s after all were complete: the finished look
    // never appears, and the wait starts again once it completes.
    StepCompletionSettle again (queue, [] {});
    again.appear (false);
    again.update (true);
    queue.advance (0.5);
    // Going back to incomplete must drop the pending wait. If it stayed queued, it would fire
    // during the following second and show the finished look over a running step.
    again.update (false);
    queue.advance (1.0);
    EXPECT_FALSE (again.displayedComplete());
    again.update (true);
    // The wait is measured from the latest completion: 0.7 s is too early, and a further 0.1 s
    // brings it to 0.8 s. Time from the first, interrupted wait doesn't count.
    queue.advance (0.7);
    EXPECT_FALSE (again.displayedComplete());
    queue.advance (0.1);
    EXPECT_TRUE (again.displayedComplete());
    again.update (false);
    EXPECT_FALSE (again.displayedComplete()) << "a running step hides the finished look at once";

    // A restored message whose steps are all complete: at once.
    StepCompletionSettle restored (queue, [] {});
    // appear (true) skips the wait that update (true) starts, and leaves no timer pending that
    // could report a change later.
    restored.appear (true);
    EXPECT_TRUE (restored.displayedComplete());
    EXPECT_FALSE (restored.isWaiting());
}

// Walks the outline clockwise with y pointing down: start at (12, 0), along the top to the square
// corner (200, 0), down to y 48, then the three arcs with straight edges between them.
TEST (AssistantPanelRules, TheBubbleHasThreeRoundCornersAndASquareTopRight)
{
    const auto outline = userBubbleOutline (200, 60);
    // The checks below index up to outline[7], so a shorter outline must end the test here.
    ASSERT_EQ (outline.size(), 8u);
    EXPECT_EQ (outline[0].kind, OutlineSegment::Kind::moveTo);
    EXPECT_FLOAT_EQ (outline[0].x, 12);
    EXPECT_FLOAT_EQ (outline[0].y, 0);
    EXPECT_FLOAT_EQ (outline[1].x, 200);
    EXPECT_FLOAT_EQ (outline[1].y, 0);
    EXPECT_FLOAT_EQ (outline[2].y, 48);
    struct Corner
    {
        std::size_t index;
        float cx, cy, endX, endY;
    };
    // Each centre lies 12 in from both edges, for example 200 - 12 = 188 and 60 - 12 = 48 at the
    // bottom right. The last arc ends at (12, 0), where the outline began, so the shape closes.
    for (const auto& c : { Corner { 3, 188, 48, 188, 60 }, Corner { 5, 12, 48, 0, 48 }, Corner { 7, 12, 12, 12, 0 } })
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (outline[c.index].kind, OutlineSegment::Kind::arc);
        EXPECT_FLOAT_EQ (outline[c.index].radius, 12);
        EXPECT_FLOAT_EQ (outline[c.index].centreX, c.cx);
        EXPECT_FLOAT_EQ (outline[c.index].centreY, c.cy);
        EXPECT_FLOAT_EQ (outline[c.index].x, c.endX);
        EXPECT_FLOAT_EQ (outline[c.index].y, c.endY);
        // Pins the sweep as well as the end point: an arc drawn the other way round could end at
        // the same place but cut into the bubble or bulge out of it.
        EXPECT_FLOAT_EQ (outline[c.index].toDegrees - outline[c.index].fromDegrees, 90);
    }
}

TEST (AssistantPanelRules, TimeTextsAndProgress)
{
    struct Case
    {
        double seconds;
        const char* player;
        const char* midi;
    };
    // The player text cuts fractions off, while the MIDI text rounds below a minute: 59.96 gives
    // "0:59" and "60.0s". The MIDI format is chosen from the value before rounding, so "60.0s" is
    // expected there and not "1:00". From a minute on both cut, 75.9 giving "1:15", and minutes
    // run past 59 without an hours field.
    for (const auto& c : std::vector<Case> { { 0, "0:00", "0.00s" },
                                             { 0.5, "0:00", "0.50s" },
                                             { 4, "0:04", "4.0s" },
                                             { 59.96, "0:59", "60.0s" },
                                             { 59.99, "0:59", "60.0s" },
                                             { 75.9, "1:15", "1:15" },
                                             { 600, "10:00", "10:00" },
                                             { 3600, "60:00", "60:00" } })
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (playerTimeText (c.seconds), c.player);
        EXPECT_EQ (midiDurationText (c.seconds), c.midi);
    }
    // NaN has to be caught before the split into minutes and seconds, as converting it to an
    // integer is undefined in C++.
    EXPECT_EQ (playerTimeText (std::nan ("")), "0:00");
    // The escaped bytes are the UTF-8 bullet. The duration follows the same format as
    // midiDurationText, and the word "notes" doesn't change for a single note.
    EXPECT_EQ (midiSummaryText (12, 4), "12 notes \xe2\x80\xa2 4.0s");
    EXPECT_EQ (midiSummaryText (1, 0.5), "1 notes \xe2\x80\xa2 0.50s");
    // A zero duration gives 0 instead of a division by zero, and a position past the end is held
    // at 1: 12 / 10 would be 1.2.
    EXPECT_DOUBLE_EQ (playbackProgress (3, 0), 0);
    EXPECT_DOUBLE_EQ (playbackProgress (12, 10), 1);
    EXPECT_DOUBLE_EQ (playbackProgress (2.5, 10), 0.25);
}

TEST (AssistantPanelRules, ChipLabelSymbolStatusAndActionLabels)
{
    struct Chip
    {
        const char* mode;
        std::vector<std::int64_t> tracks;
        std::int64_t start, end;
        bool range;
        const char* label;
        const char* symbol;
    };
    // Track indices count from 0 and are shown from 1, so { 0, 2 } reads "1,3"; bar numbers are
    // shown as given. Equal start and end give "Bar 3" instead of "Bars 3-3". Without a range the
    // bars are left out, whatever start and end hold.
    for (const auto& c : std::vector<Chip> {
             { "Audio", { 0, 2 }, 5, 8, true, "Audio 1,3 Bars 5-8", "waveform" },
             { "MIDI", { 1 }, 3, 3, true, "Midi 2 Bar 3", "pianokeys" },
             { "Audio", { 0 }, 5, 8, false, "Audio 1", "waveform" },
             { "audio", { 0, 1, 2, 3, 4 }, 1, 1, false, "Audio 1,2,3,4,5", "waveform" },
             { "Audio", {}, 4, 4, true, "Audio Bar 4", "waveform" },
             { "Audio", {}, 2, 6, true, "Audio Bars 2-6", "waveform" },
             { "chat", {}, 1, 1, false, "Chat", "selection.pin.in.out" },
         })
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (selectionChipLabel (c.mode, c.tracks, c.start, c.end, c.range), c.label);
        EXPECT_EQ (selectionChipSymbol (c.mode), c.symbol);
    }

    struct Status
    {
        bool audio;
        const char* mode;
        bool running;
        const char* text;
    };
    // The audio flag is looked at before the mode: with mode "midi" it still gives the audio text.
    // The mode "audio" without the flag is not enough and reads as thinking.
    for (const auto& s : std::vector<Status> { { true, "midi", false, "Generating audio\xe2\x80\xa6" },
                                               { false, "MIDI", false, "Generating MIDI\xe2\x80\xa6" },
                                               { false, "auto-mix", true, "Auto-mixing\xe2\x80\xa6" },
                                               // A request after the run stopped: the mode is still "auto-mix".
                                               { false, "auto-mix", false, "Thinking\xe2\x80\xa6" },
                                               { false, "chat", true, "Thinking\xe2\x80\xa6" },
                                               { false, "chat", false, "Thinking\xe2\x80\xa6" },
                                               { false, "audio", false, "Thinking\xe2\x80\xa6" } })
        EXPECT_EQ (processingStatusText (s.audio, s.mode, s.running), s.text) << s.mode << (s.running ? " with a run" : "");

    // Underscores become spaces and each word gets a capital, so the label is derived from the raw
    // value and needs no table of its own.
    EXPECT_EQ (actionRowLabel ("midi_operation"), "Midi Operation");
    EXPECT_EQ (actionRowLabel ("timeline_operation"), "Timeline Operation");
    EXPECT_EQ (pluginChoiceRequest ("Compressor", "2"), "Add Compressor to track 2");
}

TEST (AssistantPanelRules, SendButtonAutoMixTintAndErrorMessages)
{
    struct Send
    {
        bool processing;
        const char* text;
        const char* symbol;
        bool enabled, stops, bright;
    };
    // While processing, the button stops the request, so it stays enabled even with an empty
    // field. Otherwise it needs text with something other than white space in it; "\n\t" counts as
    // empty.
    for (const auto& s : std::vector<Send> { { true, "", "stop.fill", true, true, true },
                                             { false, "louder", "arrow.up", true, false, true },
                                             { false, "   ", "arrow.up", false, false, false },
                                             { false, "\n\t", "arrow.up", false, false, false },
                                             { false, "", "arrow.up", false, false, false } })
    {
        SCOPED_TRACE (s.text);
        const auto look = sendButtonLook (s.processing, s.text);
        EXPECT_EQ (look.symbol, s.symbol);
        EXPECT_EQ (look.enabled, s.enabled);
        EXPECT_EQ (look.stops, s.stops);
        EXPECT_EQ (look.bright, s.bright);
    }
    // The mode is checked before the flags: outside "auto-mix" there is no tint even with both
    // set. Within it, the first flag alone gives green, the second alone grey, and neither gives
    // orange.
    EXPECT_EQ (autoMixTint ("chat", true, true), Tint::none);
    EXPECT_EQ (autoMixTint ("Auto-Mix", true, true), Tint::none) << "exactly \"auto-mix\"";
    EXPECT_EQ (autoMixTint ("auto-mix", true, false), Tint::green);
    EXPECT_EQ (autoMixTint ("auto-mix", false, true), Tint::grey);
    EXPECT_EQ (autoMixTint ("auto-mix", false, false), Tint::orange);
    EXPECT_TRUE (autoMixButtonEnabled (false, false));
    // Processing blocks the button unless the run itself causes it. Looking at processing alone
    // would disable the button during a run and leave no way to stop it from here.
    EXPECT_FALSE (autoMixButtonEnabled (true, false)) << "a request of the person's own runs";
    EXPECT_TRUE (autoMixButtonEnabled (true, true)) << "the run's passes keep it processing: the button stops the run";

    // Leading spaces and letter case don't matter, but the text has to begin with the error
    // prefix, and the first argument must be true. Words typed by the user therefore never take on
    // the error look.
    EXPECT_TRUE (isErrorMessage (true, "  ERROR: timeout"));
    EXPECT_TRUE (isErrorMessage (true, "Error: Network error"));
    EXPECT_FALSE (isErrorMessage (false, "error: typed by the user"));
    EXPECT_FALSE (isErrorMessage (true, "An error: happened"));
}

TEST (AssistantPanelRules, DragFileNamesMendControlCharactersAndLongDescriptions)
{
    const std::string uuid = "3F2A9C1D-1111-2222-3333-444455556666";
    struct Case
    {
        std::optional<std::string> description;
        std::string name;
    };
    // Each unwanted character becomes one underscore: the space, slash and space in "Bass / Verse
    // 1" give three. A two-byte control character also gives one, and the accented letter is kept.
    // A missing and an empty description both drop the part with its separator. The literal is
    // split after \x7f because a hex escape takes in every hex digit that follows, and B is one.
    const std::vector<Case> cases {
        { "Bass / Verse 1", "midi_1733000000_Bass___Verse_1_3F2A9C1D.json" },
        { "Bass Line", "midi_1733000000_Bass_Line_3F2A9C1D.json" },
        { std::nullopt, "midi_1733000000_3F2A9C1D.json" },
        { std::string(), "midi_1733000000_3F2A9C1D.json" },
        { std::string ("Lead\n\tA\x01\x7f"
                       "B"),
          "midi_1733000000_Lead__A__B_3F2A9C1D.json" },
        { std::string ("Caf\xc3\xa9 \xc2\x85"
                       "x"),
          "midi_1733000000_Caf\xc3\xa9__x_3F2A9C1D.json" },
        { std::string (300, 'x'), "midi_1733000000_" + std::string (64, 'x') + "_3F2A9C1D.json" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = midiDragFileName (1733000000, c.description, uuid);
        EXPECT_EQ (name, c.name);
        // Common file systems limit one name to 255 units, so the description is shortened to 64
        // characters: 16 characters before it and 14 after it make 94 for the longest case here.
        EXPECT_LT (name.size(), 255u);
    }
    // 64 characters, not 64 bytes: a name of two-byte letters is not cut inside one.
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\xc3\xa9";
    // 100 letters are cut to 64, at 2 bytes each 128 bytes. A cut by bytes would give 64 and could
    // split a letter, leaving invalid UTF-8.
    EXPECT_EQ (fileNamePartForDescription (accents).size(), 128u);
}

TEST (AssistantPanelRules, DragFileContentAndOneFilePerMessage)
{
    const auto content = midiDragFileContent ({ MidiNote (60, 0.0, 0.5, 100) }, 4.0);
    EXPECT_NE (content.find ('\n'), std::string::npos) << "pretty-printed";
    const auto parsed = json::parse (content);
    ASSERT_TRUE (parsed.has_value());
    ASSERT_EQ ((*parsed)["notes"].size(), 1u);
    const auto& note = (*parsed)["notes"][0];
    // Exactly these four keys: anything else written for a note changes the content of the file
    // and fails here.
    EXPECT_EQ (note.size(), 4u);
    EXPECT_TRUE (note["pitch"].is_number_integer());
    EXPECT_EQ (note["pitch"], 60);
    EXPECT_DOUBLE_EQ (note["startTime"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ (note["duration"].get<double>(), 0.5);
    EXPECT_EQ (note["velocity"], 100);
    EXPECT_DOUBLE_EQ ((*parsed)["clipLength"].get<double>(), 4.0);
    // No notes must still write an empty array, not null or a missing key, so that a reader can
    // loop over it without a special case.
    EXPECT_EQ (json::parse (midiDragFileContent ({}, 2.0)).value()["notes"], json::Json::array());

    const juce::TemporaryFile root;
    // The temporary path serves as a folder and nothing in this test creates it, so the folders
    // below it have to be made when the first file is written.
    MidiDragFiles files (root.getFile().getChildFile ("Korimbale").getChildFile ("MIDI"));
    const std::vector<MidiNote> notes { MidiNote (48, 0.0, 1.0, 90) };
    const auto first = files.fileFor ("message-1", notes, 4.0, std::string ("Bass / Verse 1"));
    ASSERT_TRUE (first.has_value());
    EXPECT_TRUE (first->getFileName().startsWith ("midi_"));
    EXPECT_TRUE (first->getFileName().contains ("_Bass___Verse_1_"));
    EXPECT_EQ (first->getFileExtension(), ".json");
    // The message id is the key: asking again for the same message returns the same file, so a
    // card that is shown repeatedly doesn't pile up copies.
    EXPECT_EQ (files.fileFor ("message-1", notes, 4.0, std::string ("Bass / Verse 1")), first) << "the card appearing again";
    const auto other = files.fileFor ("message-2", notes, 4.0, std::string ("Bass / Verse 1"));
    ASSERT_TRUE (other.has_value());
    // Description and, as a rule, timestamp are equal for both messages, so the id part of the
    // name has to keep them apart.
    EXPECT_NE (*other, *first) << "two cards within one second get their own files";
    // Three calls so far, two files: the repeated call for message-1 wrote nothing new.
    EXPECT_EQ (files.folder().getNumberOfChildFiles (juce::File::findFiles), 2);
    const auto long300 = files.fileFor ("message-3", notes, 4.0, std::string (300, 'x'));
    ASSERT_TRUE (long300.has_value()) << "a long description no longer makes the write fail";
    EXPECT_TRUE (long300->existsAsFile());
    first->deleteFile();
    // A remembered path is not enough. The file must be looked for on disk again, or a drag would
    // offer a path that no longer exists.
    const auto rewritten = files.fileFor ("message-1", notes, 4.0, std::string ("Bass / Verse 1"));
    ASSERT_TRUE (rewritten.has_value());
    EXPECT_TRUE (rewritten->existsAsFile()) << "a file that has gone is written again";
    // JUCE's File::deleteFile removes a folder only when it is empty, so the tree goes first and
    // the cleanup of root can then take away the folder itself.
    root.getFile().getChildFile ("Korimbale").deleteRecursively();
}

TEST (AssistantPanelRules, ClipColoursAndMiniRollBars)
{
    // Six digits get full opacity. With eight, the alpha comes last in the text but first in the
    // result, so "#FF880080" turns into 0x80ff8800. White space around the text and a missing #
    // are accepted; three digits or a letter outside A to F give no colour.
    EXPECT_EQ (argbFromHexColour ("#FF8800"), 0xffff8800u);
    EXPECT_EQ (argbFromHexColour ("ff8800"), 0xffff8800u);
    EXPECT_EQ (argbFromHexColour ("  #ff8800 \n"), 0xffff8800u);
    EXPECT_EQ (argbFromHexColour ("#FF880080"), 0x80ff8800u);
    EXPECT_EQ (argbFromHexColour ("#F80"), std::nullopt);
    EXPECT_EQ (argbFromHexColour ("#GG8800"), std::nullopt);

    // In a 4 s clip 300 wide, a start at 1.0 lies at 1 / 4 * 300 = 75. The length 0.01 would be
    // 0.75 wide and is raised to 12. Pitch 127 sits at the top, y 0, and velocity 127 is fully
    // opaque.
    const auto bar = miniRollNoteBar (MidiNote (127, 1.0, 0.01, 127), 4.0f, 300, 42);
    ASSERT_TRUE (bar.has_value());
    EXPECT_FLOAT_EQ (bar->width, 12) << "at least 12 points wide";
    EXPECT_FLOAT_EQ (bar->x, 75);
    EXPECT_FLOAT_EQ (bar->y, 0);
    EXPECT_FLOAT_EQ (bar->opacity, 1);
    // The quietest note keeps an opacity of 0.3; in proportion to its velocity it would be below
    // 0.01 and could not be seen.
    EXPECT_FLOAT_EQ (miniRollNoteBar (MidiNote (0, 0, 4, 1), 4.0f, 300, 42)->opacity, 0.3f);
    // The clip's end is exclusive: a start equal to the length already lies outside. The next note
    // runs from -2 to -1 and is over before the clip begins.
    EXPECT_FALSE (miniRollNoteBar (MidiNote (60, 4.0, 1, 100), 4.0f, 300, 42).has_value()) << "starts at the clip's end";
    EXPECT_FALSE (miniRollNoteBar (MidiNote (60, -2.0, 1, 100), 4.0f, 300, 42).has_value()) << "ends before 0";
}

TEST (AssistantPanelRules, HistoryListLeavesOutOpenAndUnsavedSessions)
{
    const std::vector<ChatSession> fetched { { "a", std::string ("A"), {}, {} }, { "b", std::nullopt, {}, {} }, { "c", std::string ("C"), {}, {} } };
    auto ids = [] (const std::vector<ChatSession>& sessions) {
        std::vector<std::string> out;
        for (const auto& s : sessions)
            out.push_back (s.id);
        return out;
    };
    // The second argument holds the open sessions, the third the saved ones. Without a saved list
    // nothing is filtered by it, while an empty list lets nothing through, so the two must not be
    // treated alike. In the second call b is saved but open, which leaves c. The fetched order is
    // kept.
    EXPECT_EQ (ids (listedHistorySessions (fetched, { "b" }, std::nullopt)), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ (ids (listedHistorySessions (fetched, { "b" }, std::set<std::string> { "b", "c" })), (std::vector<std::string> { "c" }));
    EXPECT_TRUE (listedHistorySessions (fetched, {}, std::set<std::string> {}).empty()) << "a saved list that is empty";
}

TEST (AssistantPanelRules, TypewriterLinesAndTicks)
{
    // Empty text is one empty line, not none, so it still takes a tick. Carriage return and line
    // feed split separately, which puts an empty line between "a" and "b", and the line separator
    // U+2028 splits too.
    EXPECT_EQ (typewriterLines (""), (std::vector<std::string> { "" }));
    EXPECT_EQ (typewriterLines ("a\n"), (std::vector<std::string> { "a", "" }));
    EXPECT_EQ (typewriterLines ("a\r\nb"), (std::vector<std::string> { "a", "", "b" }));
    EXPECT_EQ (typewriterLines ("a\xe2\x80\xa8"
                                "b"),
               (std::vector<std::string> { "a", "b" }));

    struct Case
    {
        const char* text;
        std::vector<std::string> shown; ///< after each tick, until it finishes
    };
    // Each tick adds one line, joined with "\n", so "a\r\nb" ends as "a\n\nb" and not as its
    // source text. A trailing newline costs a tick of its own for the empty last line.
    for (const auto& c : std::vector<Case> { { "", { "" } }, { "one\ntwo\n", { "one", "one\ntwo", "one\ntwo\n" } }, { "a\r\nb", { "a", "a\n", "a\n\nb" } } })
    {
        SCOPED_TRACE (c.text);
        ManualScheduler queue;
        int updates = 0, marked = 0, finished = 0;
        std::vector<std::string> shown;
        TypewriterReveal reveal (queue, queue, false,
                                 { [&] (const std::string& t) { shown.push_back (t); }, [&] { ++updates; }, [&] { ++marked; }, [&] { ++finished; } });
        reveal.appear (c.text, false);
        // Marked as animated when the reveal starts, not when it ends, and before the first tick
        // shows any text.
        EXPECT_EQ (marked, 1);
        EXPECT_EQ (reveal.displayedText(), "");
        for (std::size_t tick = 0; tick < c.shown.size(); ++tick)
        {
            queue.advance (TypewriterReveal::typingSpeed);
            EXPECT_EQ (reveal.displayedText(), c.shown[tick]) << "tick " << tick + 1;
            // Showing the last line doesn't finish the reveal; that takes one more tick.
            // "one\ntwo\n" has 3 lines and finishes at tick 4.
            EXPECT_EQ (finished, 0);
        }
        // Taken before the last tick, so the check below holds however many throttled updates came
        // earlier.
        const auto updatesBeforeEnd = updates;
        queue.advance (TypewriterReveal::typingSpeed);
        EXPECT_EQ (finished, 1) << "finished at tick n + 1";
        EXPECT_EQ (updates, updatesBeforeEnd + 1) << "one unthrottled update at the end";
        EXPECT_FALSE (reveal.isRevealing());
        // Far more time than a tick: a timer still running after the end would report finished a
        // second time.
        queue.advance (1.0);
        EXPECT_EQ (finished, 1);
    }

    // Throttled: every second tick during the reveal.
    ManualScheduler queue;
    int updates = 0;
    TypewriterReveal reveal (queue, queue, false, { {}, [&] { ++updates; }, {}, {} });
    reveal.appear ("1\n2\n3\n4\n5\n6", false);
    // Six ticks show the six lines and report at ticks 2, 4 and 6. The seventh, which would finish
    // and add its own update, has not run yet.
    queue.advance (6 * TypewriterReveal::typingSpeed);
    EXPECT_EQ (updates, 3);

    // Shown at once: complete, or animated before.
    for (bool complete : { true, false })
    {
        int marked = 0, finished = 0;
        // Each pass has just one reason to skip the animation: a complete message not animated
        // before, or an incomplete one that was. In both, finished comes straight from appear,
        // with no advance of the queue, and nothing is marked.
        TypewriterReveal once (queue, queue, ! complete, { {}, {}, [&] { ++marked; }, [&] { ++finished; } });
        once.appear ("all\nat once", complete);
        EXPECT_EQ (once.displayedText(), "all\nat once");
        EXPECT_EQ (marked, 0);
        EXPECT_EQ (finished, 1);
        // A later change of text doesn't replace what a finished reveal shows.
        once.textChanged ("replaced", complete);
        EXPECT_EQ (once.displayedText(), "all\nat once");
    }

    // Cut off by disappearing: not resumed.
    int finished = 0;
    TypewriterReveal cut (queue, queue, false, { {}, {}, {}, [&] { ++finished; } });
    cut.appear ("a\nb\nc", false);
    // Long enough for one tick but not for two, so the reveal is cut off with "a" showing and two
    // lines to go.
    queue.advance (0.16);
    cut.disappear();
    queue.advance (2.0);
    EXPECT_EQ (cut.displayedText(), "a");
    EXPECT_EQ (finished, 0);
    // The reveal remembers that it has started, so appearing again shows the whole text at once,
    // though complete is still false.
    cut.appear ("a\nb\nc", false);
    EXPECT_EQ (cut.displayedText(), "a\nb\nc");
}

TEST (AssistantPanelRules, InlineMarkdownAndItsFallback)
{
    using Runs = std::vector<TextRun>;
    auto plain = [] (std::string t) {
        TextRun r;
        r.text = std::move (t);
        return r;
    };
    auto styled = [] (std::string t, bool bold, bool italic, bool code = false, bool strike = false) {
        TextRun r;
        r.text = std::move (t);
        r.bold = bold;
        r.italic = italic;
        r.code = code;
        r.strikethrough = strike;
        return r;
    };
    // Markers are removed and the text is cut into runs at each change of style. Spaces beside a
    // marker stay with the plain runs, so joining the runs gives the readable sentence.
    EXPECT_EQ (markdownRuns ("make the **drums** louder"), (Runs { plain ("make the "), styled ("drums", true, false), plain (" louder") }));
    EXPECT_EQ (markdownRuns ("an *accent* and `code` and ~~gone~~"),
               (Runs { plain ("an "), styled ("accent", false, true), plain (" and "), styled ("code", false, false, true), plain (" and "),
                       styled ("gone", false, false, false, true) }));
    EXPECT_EQ (markdownRuns ("# Heading\n- item"), (Runs { plain ("# Heading\n- item") })) << "block syntax stays as typed";
    // A marker without its partner stays as typed, as do underscores inside a word; otherwise tool
    // names such as set_track_volume would lose theirs and turn italic.
    EXPECT_EQ (markdownRuns ("an **unclosed marker"), (Runs { plain ("an **unclosed marker") }));
    EXPECT_EQ (markdownRuns ("set_track_volume stays"), (Runs { plain ("set_track_volume stays") }));
    EXPECT_EQ (markdownRuns ("  two  spaces\n\nkept"), (Runs { plain ("  two  spaces\n\nkept") }));

    // Links: opened only for web addresses; others show as their text.
    const auto web = markdownRuns ("see [the docs](https://example.org/a) now");
    ASSERT_EQ (web.size(), 3u);
    EXPECT_EQ (web[1].text, "the docs");
    EXPECT_EQ (web[1].link, "https://example.org/a");
    // File, script and app addresses must not become links. Every run is checked, as the text may
    // be cut into several.
    for (const char* bad : { "[run](file:///etc/passwd)", "[run](javascript:alert(1))", "[x](korimbale://oauth/callback)" })
    {
        const auto runs = markdownRuns (bad);
        for (const auto& r : runs)
            EXPECT_TRUE (r.link.empty()) << bad;
    }
    EXPECT_TRUE (isOpenableLink ("http://example.org"));
    EXPECT_TRUE (isOpenableLink ("HTTPS://Example.org/x?y=1"));
    EXPECT_FALSE (isOpenableLink ("https://"));
    EXPECT_FALSE (isOpenableLink ("ftp://example.org"));
    EXPECT_FALSE (isOpenableLink ("https://example.org/a b"));
    EXPECT_FALSE (isOpenableLink ("https://example.org/\n"));

    // Not UTF-8: the text as it came, nothing styled.
    EXPECT_FALSE (parseInlineMarkdown ("**bad \xff byte**").has_value());
    const auto fallback = markdownRuns ("**bad \xff byte**");
    ASSERT_EQ (fallback.size(), 1u);
    EXPECT_FALSE (fallback[0].bold);
    EXPECT_EQ (fallback[0].text, "**bad \xef\xbf\xbd byte**");
}

TEST (AssistantPanelRules, ComposerKeys)
{
    using K = ComposerKey;
    using A = ComposerKeyAction;
    struct Case
    {
        K key;
        bool command, focused;
        const char* text;
        bool processing;
        A action;
    };
    // Consumed and ignored differ: Return on blank text or during processing is taken but sends
    // nothing, while an ignored key is left to others. Command makes no difference to Return but
    // is needed for V and A. Without focus even Return and Command-V are ignored.
    for (const auto& c : std::vector<Case> {
             { K::returnKey, false, true, "louder", false, A::send },
             { K::returnKey, true, true, "louder", false, A::send },
             { K::returnKey, false, true, "  \n ", false, A::consumed },
             { K::returnKey, false, true, "louder", true, A::consumed },
             { K::v, true, true, "", false, A::appendClipboard },
             { K::v, false, true, "", false, A::ignored },
             { K::a, true, true, "", false, A::selectAll },
             { K::a, false, true, "", false, A::ignored },
             { K::escape, false, true, "", false, A::leaveField },
             { K::other, true, true, "", false, A::ignored },
             { K::returnKey, false, false, "louder", false, A::ignored },
             { K::v, true, false, "", false, A::ignored },
         })
        EXPECT_EQ (composerKeyAction (c.key, c.command, c.focused, c.text, c.processing), c.action)
            << static_cast<int> (c.key) << " command " << c.command << " focused " << c.focused << " '" << c.text << "'";
}

TEST (AssistantPanelRules, RelativeDates)
{
    // The offset is in seconds, negative for the past: -7200 / 3600 gives 2 hours. One unit reads
    // in the singular, and a few seconds read as "just now" instead of a count. Positive offsets
    // use the "in" form.
    EXPECT_EQ (relativeDateText (-5), "just now");
    EXPECT_EQ (relativeDateText (-60), "1 minute ago");
    EXPECT_EQ (relativeDateText (-7200), "2 hours ago");
    EXPECT_EQ (relativeDateText (-3 * 86400.0), "3 days ago");
    EXPECT_EQ (relativeDateText (120), "in 2 minutes");
}

TEST (AssistantPanelRules, ThePickerNamesItsChoiceAsItsProviderDoes)
{
    const std::vector<ProviderPickerEntry> entries { { "openai", "OpenAI", false }, { "claude", "Claude", true } };
    // The flag in each entry decides the suffix: false adds "no key" after a middle dot.
    EXPECT_EQ (providerPickerLabel (entries, "claude"), "Claude");
    EXPECT_EQ (providerPickerLabel (entries, "openai"), "OpenAI \xC2\xB7 no key");
    // An audio provider a regenerate chose is no entry: its own name, never its key in lower case.
    EXPECT_EQ (providerPickerLabel (entries, "stability ai", "Stability AI"), "Stability AI");
    // The order of choice is the entry's own name, then the name passed in, then the bare key. The
    // passed "claude" therefore doesn't replace "Claude", and "nobody", with neither, is shown as
    // it is.
    EXPECT_EQ (providerPickerLabel (entries, "claude", "claude"), "Claude") << "an entry keeps its name";
    EXPECT_EQ (providerPickerLabel (entries, "nobody"), "nobody");
}
