/*
 * Checks how the engine's MIDI documents are read and turned into notes. The flexible readers take
 * a value under one of several spellings and types, and the track, clip and note decoders rest on
 * that leniency, while LiveMidiNote is strict. EngineMidiTrackData::decode answers as the general
 * reader does, with a one-pass reader for documents in the engine's own shape. The later tests
 * send the same text through both and compare the results down to the bits of a number. Clip
 * conversion then turns decoded notes into seconds from the clip's start, using a tempo taken from
 * the notes when needed.
 */
#include "Models/EngineMidiDocuments.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

using namespace korimbale;
using json::Json;

namespace
{
// The text has to be valid JSON, because the result is dereferenced without a check.
Json parsed (const char* text)
{
    return *json::parse (text);
}
} // namespace

// One fragment per row: what each lenient reader makes of a value under the
// first or a later spelling.
TEST (FlexibleReaders, TheLenientDecodingMatrix)
{
    struct Row
    {
        const char* doc;
        std::optional<std::int64_t> integer; // decodeInt ({ "a", "b" }, fallback -1)
        std::optional<double> number;        // decodeOptionalDouble ({ "a", "b" })
        bool flag;                           // decodeBool ({ "a", "b" }, fallback false)
        std::optional<bool> grid;            // decodeGridFlag ({ "a", "b" })
    };
    // Fractions are cut towards zero, so 7.9 gives 7 and -7.9 gives -7. Text is stricter for
    // integers than for numbers: "3e2" and "0x1F" read as 300 and 31 but give no integer, and a
    // leading blank spoils both. A value that cannot be used does not end the search: with [1]
    // under a, the reader goes on to b. 1e300 is a valid number but lies beyond a 64-bit integer.
    const Row rows[] = {
        { R"({"a": 7})", 7, 7.0, true, true },
        { R"({"a": 7.9})", 7, 7.9, true, std::nullopt },
        { R"({"a": -7.9})", -7, -7.9, true, std::nullopt },
        { R"({"a": "64"})", 64, 64.0, false, std::nullopt },
        { R"({"a": "+3"})", 3, 3.0, false, std::nullopt },
        { R"({"a": " 3"})", -1, std::nullopt, false, std::nullopt },
        { R"({"a": "3e2"})", -1, 300.0, false, std::nullopt },
        { R"({"a": "0x1F"})", -1, 31.0, false, std::nullopt },
        { R"({"a": ""})", -1, std::nullopt, false, std::nullopt },
        { R"({"a": "TRUE"})", -1, std::nullopt, true, std::nullopt },
        { R"({"a": "false", "b": true})", -1, std::nullopt, false, true },
        { R"({"a": "yes", "b": 1})", 1, 1.0, true, true },
        { R"({"a": 0})", 0, 0.0, false, false },
        { R"({"a": true})", -1, std::nullopt, true, true },
        { R"({"a": null, "b": 5})", 5, 5.0, true, true },
        { R"({"a": [1], "b": "2.5"})", -1, 2.5, false, std::nullopt },
        { R"({"a": 1e300})", -1, 1e300, true, std::nullopt },
        { R"({"b": 2})", 2, 2.0, true, true },
        { R"({})", -1, std::nullopt, false, std::nullopt },
    };
    for (const auto& row : rows)
    {
        const auto doc = parsed (row.doc);
        // The fallback -1 doubles as the mark for nothing read. No row holds a real -1, so the two
        // cannot be confused.
        EXPECT_EQ (flexible::decodeInt (doc, { "a", "b" }, -1), row.integer.value_or (-1)) << row.doc;
        EXPECT_EQ (flexible::decodeOptionalDouble (doc, { "a", "b" }), row.number) << row.doc;
        // Numbers other than 0 count as true, and the words true and false are accepted in any of
        // the cases shown. Other text, such as "64" or "yes", is passed over, so "yes" followed by
        // 1 under b gives true.
        EXPECT_EQ (flexible::decodeBool (doc, { "a", "b" }, false), row.flag) << row.doc;
        // The grid flag takes booleans and whole numbers only. That is why "false" as text is
        // skipped and the true under b is used, while decodeBool stops at the text and answers
        // false.
        EXPECT_EQ (flexible::decodeGridFlag (doc, { "a", "b" }), row.grid) << row.doc;
    }
}

TEST (FlexibleReaders, TextsFromTextsAndNumbersOrTheMissingIdError)
{
    // A number becomes its JSON text, so 5.0 stays "5.0" and does not shrink to "5". Empty text
    // and booleans count as unusable and send the reader on to the next spelling.
    const std::pair<const char*, const char*> rows[] = {
        { R"({"a": "c1"})", "c1" },
        { R"({"a": 42})", "42" },
        { R"({"a": 5.5})", "5.5" },
        { R"({"a": 5.0})", "5.0" },
        { R"({"a": "", "b": "x"})", "x" },
        { R"({"a": true, "b": 3})", "3" },
    };
    for (const auto& [doc, text] : rows)
        EXPECT_EQ (flexible::decodeString (parsed (doc), { "a", "b" }), text) << doc;
    try
    {
        // An empty id is treated like a missing one. The error carries the first spelling as its
        // key and lists all spellings in the order they were tried, so the order in the call shows
        // in the message.
        flexible::decodeString (parsed (R"({"clipId": ""})"), { "clipId", "clip_id", "id" });
        FAIL() << "no id should fail";
    }
    catch (const json::DecodeFailure& f)
    {
        EXPECT_EQ (f.error.kind, json::DecodeError::Kind::keyNotFound);
        EXPECT_EQ (f.error.key, "clipId");
        EXPECT_EQ (f.error.description, "Missing id field (tried: clipId, clip_id, id)");
    }
}

TEST (EngineMidiTrackDataDecoding, DefaultsAndIdsOfAMinimalDocument)
{
    const auto track = EngineMidiTrackData::decode (R"({"trackId": 7, "clips": []})");
    ASSERT_TRUE (track.ok());
    EXPECT_EQ (track->trackId, "7");
    EXPECT_EQ (track->trackName, "");
    EXPECT_TRUE (track->tags.empty());
    EXPECT_EQ (track->loopStart + track->loopEnd + track->loopStartAbs + track->loopEndAbs, 0.0);
    EXPECT_EQ (track->numClips, 0);

    // An empty object is valid JSON but has no id, and the id is the one thing a track cannot do
    // without. The two lines below fail earlier, on a document that is no object or no JSON.
    const auto unknown = EngineMidiTrackData::decode ("{}");
    ASSERT_FALSE (unknown.ok());
    EXPECT_EQ (unknown.error().description, "Missing id field (tried: trackId, track_id, id)");
    EXPECT_FALSE (EngineMidiTrackData::decode ("[]").ok());
    EXPECT_FALSE (EngineMidiTrackData::decode ("not json").ok());
    // Names are taken from text only: the number 5 under track_name is passed over for trackName.
    // Ids differ here, since a numeric id is accepted and turned into text.
    EXPECT_EQ (EngineMidiTrackData::decode (R"({"track_name": 5, "trackName": "Keys", "id": "t"})")->trackName, "Keys");
}

TEST (EngineMidiTrackDataDecoding, ClipsReadTheirSpellingsAndDurationFallback)
{
    const auto track = EngineMidiTrackData::decode (R"({"track_id": "3", "clips": [
        {"id": "c1", "start_time": "2.5", "end_time": 4},
        {"clip_id": 9, "startTime": 5, "endTime": 3, "isLooping": "TRUE", "num_notes": "2"}]})");
    ASSERT_TRUE (track.ok());
    ASSERT_EQ (track->clips.size(), 2u);
    const auto& c1 = track->clips[0];
    EXPECT_EQ (c1.clipId, "c1");
    EXPECT_DOUBLE_EQ (c1.startTime, 2.5);
    EXPECT_DOUBLE_EQ (c1.endTime, 4.0);
    // With no sourceDuration in the document, the length comes from the clip's ends: 4 - 2.5 =
    // 1.5. For the second clip the same sum gives 3 - 5 = -2, which is raised to 0.
    EXPECT_DOUBLE_EQ (c1.sourceDuration, 1.5);
    EXPECT_FALSE (c1.isLooping);
    EXPECT_EQ (c1.numNotes, 0);
    const auto& c2 = track->clips[1];
    EXPECT_EQ (c2.clipId, "9");
    EXPECT_DOUBLE_EQ (c2.sourceDuration, 0.0) << "an end before the start gives no negative length";
    EXPECT_TRUE (c2.isLooping);
    // The count comes from the document, here as the text "2", although the clip lists no notes.
    EXPECT_EQ (c2.numNotes, 2);
    EXPECT_EQ (track->numClips, 2) << "the decoded count when the document gives none";
}

// Mended: one clip without an id used to empty the whole list.
TEST (EngineMidiTrackDataDecoding, AClipWithoutAnIdIsLeftOutOnItsOwn)
{
    const auto track = EngineMidiTrackData::decode (R"({"trackId": "1", "clips": [
        {"startTime": 0, "endTime": 1}, {"clipId": "kept", "notes": [5, {"pitch": 61}]}, "not a clip"]})");
    ASSERT_TRUE (track.ok());
    ASSERT_EQ (track->clips.size(), 1u);
    EXPECT_EQ (track->clips[0].clipId, "kept");
    // Both the clip without an id and the plain text are counted, so what was left out remains
    // visible next to the clips that were kept.
    EXPECT_EQ (track->skippedClips, 2);
    ASSERT_EQ (track->clips[0].notes.size(), 1u) << "a note element that is no object is left out on its own too";
    EXPECT_EQ (track->clips[0].notes[0].pitch, 61);
    EXPECT_EQ (track->clips[0].skippedNotes, 1);
}

TEST (EngineMidiNoteDecoding, LenientFieldsAndFallbacks)
{
    // Mixes both spellings and several value types in one note. Pitch comes from text, velocity
    // 100.7 is cut to 100, and the number 1 sets the grid flag.
    const auto note = EngineMidiNote::fromJson (parsed (R"({"note_id": "n-1", "pitch": "64", "velocity": 100.7, "isOnGrid": 1,
        "start_bars": 2, "startBeats": "3", "startBarsBeats": "2|1|000", "end_bars_beats": 7})"));
    ASSERT_TRUE (note.ok());
    EXPECT_EQ (note->noteId, "n-1");
    EXPECT_EQ (note->pitch, 64);
    EXPECT_EQ (note->velocity, 100);
    EXPECT_EQ (note->isOnGrid, true);
    EXPECT_EQ (note->startBars, 2);
    EXPECT_EQ (note->startBeats, std::nullopt) << "bar fields are integers only";
    EXPECT_EQ (note->startBarsBeats, "2|1|000");
    // The bars-and-beats field takes text only, so the number 7 is dropped and the note is still
    // read.
    EXPECT_EQ (note->endBarsBeats, std::nullopt);

    EXPECT_EQ (EngineMidiNote::fromJson (parsed (R"({"isOnGrid": "true"})"))->isOnGrid, std::nullopt);
    const auto bare = EngineMidiNote::fromJson (parsed ("{}"));
    ASSERT_TRUE (bare.ok());
    // A note without an id is given one of 36 characters, the length of a UUID in text. Pitch and
    // velocity fall back to 60 and 80.
    EXPECT_EQ (bare->noteId.size(), 36u);
    EXPECT_EQ (bare->pitch, 60);
    EXPECT_EQ (bare->velocity, 80);
    EXPECT_NE (EngineMidiNote::fromJson (parsed ("{}"))->noteId, bare->noteId) << "every reading gives a missing id a new one";
    EXPECT_FALSE (EngineMidiNote::fromJson (parsed ("3")).ok());
}

TEST (EngineMidiClipConversion, SecondsWhenTheNoteHasThemElseBeatsAtTheInferredTempo)
{
    struct Row
    {
        const char* clip;
        double start, duration;
        double tempoLogged; // 0: no tempo line
    };
    // Beats become seconds at 60 / tempo, less the clip's start. At 120 BPM beat 16 lies at 8 s,
    // which is 2 s into a clip that starts at 6. At 240 BPM beat 8 lies at 2 s, 1 s into a clip
    // that starts at 1. In the first row the tempo is still worked out, as 99 * 60 / 10 = 594, but
    // it has no effect on a note that has its own seconds.
    const Row rows[] = {
        // start time and length in seconds win, whatever the beats say
        { R"({"clipId": "c", "startTime": 8, "notes": [{"startTime": 10, "length": 0.5, "startBeat": 99, "lengthBeats": 9}]})", 2.0, 0.5, 594.0 },
        // no timed note: 120 BPM
        { R"({"clipId": "c", "startTime": 6, "notes": [{"startBeat": 16, "lengthBeats": 1}]})", 2.0, 0.5, 0 },
        // the first timed note decides: beat 4 at 1 s is 240 BPM
        { R"({"clipId": "c", "startTime": 1, "notes": [{"startTime": 1, "startBeat": 4, "length": 0.25}, {"startBeat": 8, "lengthBeats": 2}]})", 1.0, 0.5, 240.0 },
        // ... unless it starts at 0: 120 BPM, later notes not consulted
        { R"({"clipId": "c", "startTime": 1, "notes": [{"startTime": 0, "startBeat": 4}, {"startTime": 2, "startBeat": 8}, {"startBeat": 8, "lengthBeats": 2}]})", 3.0, 1.0, 0 },
    };
    for (const auto& row : rows)
    {
        test::LogCapture log;
        const auto clip = EngineMidiClip::fromJson (parsed (row.clip));
        ASSERT_TRUE (clip.ok());
        const auto notes = clip->toMidiNotes();
        ASSERT_FALSE (notes.empty());
        // The last note is the one under test. In the rows with several notes, the earlier ones
        // are there to settle the tempo.
        EXPECT_DOUBLE_EQ (notes.back().startTime, row.start) << row.clip;
        EXPECT_DOUBLE_EQ (notes.back().duration, row.duration) << row.clip;
        // The tempo line is expected only when a tempo was really inferred. The 120 BPM fallback
        // is silent.
        if (row.tempoLogged > 0)
            EXPECT_TRUE (log.contains ("EngineMidiClip: Inferred tempo: " + juce::String (row.tempoLogged, 1).toStdString() + " BPM from off-grid note")) << row.clip;
        else
            EXPECT_FALSE (log.contains ("Inferred tempo")) << row.clip;
    }
}

TEST (EngineMidiClipConversion, ClampsPitchAndVelocityAndCopiesTheGridFields)
{
    // The values lie on both sides of the MIDI range of 0 to 127, so each limit is met once for
    // pitch and once for velocity. The first note starts at 1 in a clip that starts at 2, which
    // would give -1 without the clamp.
    const auto clip = EngineMidiClip::fromJson (parsed (R"({"clipId": "c", "startTime": 2, "notes": [
        {"noteId": "a", "pitch": 130, "velocity": -1, "startTime": 1, "length": 1, "isOnGrid": true, "startBars": 1, "startBarsBeats": "1|1|000"},
        {"noteId": "b", "pitch": -4, "velocity": 300, "startTime": 3, "length": 1}]})"));
    const auto notes = clip->toMidiNotes();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].pitch, 127);
    EXPECT_EQ (notes[0].velocity, 0);
    EXPECT_DOUBLE_EQ (notes[0].startTime, 0.0) << "a start before the clip becomes 0";
    EXPECT_TRUE (notes[0].isOnGrid);
    EXPECT_EQ (notes[0].startBars, 1);
    EXPECT_EQ (notes[0].startBarsBeats, "1|1|000");
    EXPECT_EQ (notes[1].pitch, 0);
    EXPECT_EQ (notes[1].velocity, 127);
    // A grid flag missing from the document becomes false in the converted note, whose flag is a
    // plain bool.
    EXPECT_FALSE (notes[1].isOnGrid);
    EXPECT_EQ (notes[1].id, "b");
}

TEST (LiveMidiNoteDecoding, StrictEventsWhereOneBadEventFailsTheList)
{
    // A note that is held and released comes as two events, told apart by isNoteOn. The optional
    // fields may be absent or null, and both leave them empty.
    const auto list = LiveMidiNote::decodeList (R"([
        {"pitch": 60, "velocity": 90, "startTime": 10.25, "startBeat": 20.5, "isNoteOn": true, "channel": 1, "startBarsBeats": "6|1|480"},
        {"pitch": 60, "velocity": 0, "startTime": 10.75, "startBeat": 21.5, "isNoteOn": false, "channel": 1, "isOnGrid": null}])");
    ASSERT_TRUE (list.ok());
    ASSERT_EQ (list->size(), 2u);
    EXPECT_TRUE (list.value()[0].isNoteOn);
    EXPECT_FALSE (list.value()[1].isOnGrid.has_value());
    EXPECT_TRUE (LiveMidiNote::decodeList ("[]")->empty());

    // In order: a missing channel, a pitch given as text, a flag given as a number, an object in
    // place of the list, and text that is no JSON. The lenient readers above would accept the
    // second and third, so this decoder must not be moved onto them.
    const char* const bad[] = {
        R"([{"pitch": 60, "velocity": 90, "startTime": 1, "startBeat": 2, "isNoteOn": true}])",
        R"([{"pitch": "60", "velocity": 90, "startTime": 1, "startBeat": 2, "isNoteOn": true, "channel": 1}])",
        R"([{"pitch": 60, "velocity": 90, "startTime": 1, "startBeat": 2, "isNoteOn": 1, "channel": 1}])",
        R"({"pitch": 60})",
        "nope",
    };
    for (const auto* text : bad)
        EXPECT_FALSE (LiveMidiNote::decodeList (text).ok()) << text;

    // The grid flag is empty and is left out of the written object, not written as null. Whole
    // seconds and beats keep their fraction, as in 3.0.
    const LiveMidiNote event { 60, 90, 1.5, 3.0, true, 0, std::nullopt };
    EXPECT_EQ (json::write (event.toJson()), R"({"pitch":60,"velocity":90,"startTime":1.5,"startBeat":3.0,"isNoteOn":true,"channel":0})");
}

namespace
{
// A note id the general reader made up for a note without one.
bool isMadeUpId (const std::string& id)
{
    // The length is tested first, which also keeps the two index reads within the text. Engine ids
    // such as 60_2.000000_100 are shorter and do not match.
    return id.size() == 36 && id[8] == '-' && id[13] == '-';
}

// Every reading makes up new ids, so two readings of one document would differ in those fields
// alone. Blanking them lets the rest be compared with ==. The track is taken by value, so the
// caller's copy keeps its ids.
EngineMidiTrackData withMadeUpIdsBlanked (EngineMidiTrackData t)
{
    for (auto& c : t.clips)
        for (auto& n : c.notes)
            if (isMadeUpId (n.noteId))
                n.noteId = "<made up>";
    return t;
}
} // namespace

// The same documents through the one-pass reader of the engine's shape and
// through the general reader: the one-pass reader takes the engine's shape
// (keys in any order, missing fields, escapes, any JSON number) and gives the
// general reader's value; it leaves everything else to the general reader,
// and decode then answers what the general reader answers.
TEST (EngineMidiTrackDataDecoding, TheOnePassReaderGivesWhatTheGeneralReaderGives)
{
    struct Row
    {
        const char* what;
        std::string doc;
        bool onePass; // read by the one-pass reader
    };
    // An on-grid note in the engine's shape, with all bar fields present. Beat 4 at 2 s and the
    // off-grid note below both fit 120 BPM.
    const std::string note = R"({"index":0,"noteId":"60_2.000000_100","pitch":60,"velocity":100,"startBeat":4.0,"endBeat":5.0,"lengthBeats":1.0,)"
                             R"("startTime":2.0,"endTime":2.5,"length":0.5,"startBarsBeats":"2|1|000","endBarsBeats":"2|2|000","startBars":2,)"
                             R"("startBeats":1,"startTicks":0,"endBars":2,"endBeats":2,"endTicks":0,"isOnGrid":true})";
    const std::string offGrid = R"({"index":1,"noteId":"67_2.142857_80","pitch":67,"velocity":80,"startBeat":4.285714285714286,)"
                                R"("endBeat":4.428571428571429,"lengthBeats":0.142857142857143,"startTime":2.142857142857143,)"
                                R"("endTime":2.214285714285714,"length":0.071428571428571,"isOnGrid":false})";
    // head replaces the leading fields and has to end in a comma, since loopStart follows
    // directly. numClips stays 1 whatever clips are passed in.
    const auto track = [] (const std::string& clips, const std::string& head = R"("trackId":"1006","trackName":"MIDI 1","tags":["midi"],)") {
        return "{" + head + R"("loopStart":0.0,"loopEnd":8.0,"loopStartAbs":0.0,"loopEndAbs":8.0,"clips":[)" + clips + R"(],"numClips":1})";
    };
    // Works like track: head must end in a comma, and numNotes says 2 however many notes are
    // given. Rows with one note therefore also check that the stated count is kept apart from the
    // list.
    const auto clip = [] (const std::string& notes, const std::string& head = R"("clipId":"1007",)") {
        return "{" + head + R"("startTime":2.0,"endTime":10.0,"sourceDuration":8.0,"isLooping":false,"numNotes":2,"notes":[)" + notes + "]}";
    };
    // The rows above the blank line must be read in one pass. Those below must be handed on, some
    // because only the general reader accepts them, such as snake_case keys, and others because no
    // reader does, such as an empty answer. A new field or form accepted by the one-pass reader
    // needs its row moved up.
    const Row rows[] = {
        { "the engine's document", track (clip (note + "," + offGrid)), true },
        { "no clips", R"({"trackId":"5","trackName":"","tags":[],"loopStart":0.0,"loopEnd":0.0,"loopStartAbs":0.0,"loopEndAbs":0.0,"clips":[],"numClips":0})", true },
        { "keys in another order, blanks between the tokens",
          " {\n\t\"clips\" : [ {\"notes\" : [ {\"pitch\" : 61 , \"noteId\" : \"x\" } ] , \"clipId\" : \"c\" } ] ,\r\n \"trackId\" : \"t\" } \n", true },
        { "missing fields take the general reader's fallbacks",
          R"({"trackId":"t","clips":[{"clipId":"c","startTime":3,"endTime":5,"notes":[{"noteId":"n"},{"noteId":"m","startBeat":8,"lengthBeats":2}]},{"clipId":"d","startTime":4,"endTime":1}]})", true },
        { "escapes and UTF-8 in texts",
          track (clip (note), R"("trackId":"1006","trackName":"Bass \"low\" \\ \/ \b\f\n\r\t \u00e9 \ud83c\udfb9 é – 🎹 \u0001","tags":["a \"tag\"","ñ"],)"), true },
        { "numbers in every JSON form",
          track (clip (R"({"noteId":"n","index":-3,"pitch":0,"velocity":127,"startBeat":-0.0,"endBeat":1E2,"lengthBeats":2.5e-3,"startTime":12,"endTime":1.0e+1,"length":-7,"startBars":123456789012345678,"endTicks":-123456789012345678})")), true },
        { "ids with every character a note id may carry", track (clip (R"({"noteId":"60_2.000000_100#2"},{"noteId":"c7::60_1.5_9"})")), true },

        { "snake_case keys", R"({"track_id":"3","clips":[{"clip_id":"c","start_time":1,"notes":[{"note_id":"n","start_time":"2"}]}]})", false },
        { "numbers as text", track (clip (R"({"noteId":"n","pitch":"64","startTime":"2.5","velocity":"90"})")), false },
        { "a track id that is a number", R"({"trackId":7,"clips":[]})", false },
        { "notes without ids", track (clip (R"({"pitch":61},{"pitch":62,"noteId":""})")), false },
        { "a clip without an id and notes that are no objects", track (clip (R"(5,{"noteId":"n"},"x")") + R"(,{"startTime":1})"), false },
        { "nulls", track (clip (R"({"noteId":"n","startTime":null,"isOnGrid":null})"), R"("trackId":"1","trackName":null,)"), false },
        { "flags as numbers and texts", track (clip (R"({"noteId":"n","isOnGrid":1})", R"("clipId":"c","isLooping":"TRUE",)")), false },
        { "fractions where integers belong", track (clip (R"({"noteId":"n","velocity":100.7,"pitch":6.4e1,"startBars":2.0})")), false },
        { "texts where numbers belong and the reverse", track (clip (R"({"noteId":"n","startBarsBeats":7,"startBars":"2"})")), false },
        { "tags that are not all texts", track (clip (note), R"("trackId":"1","tags":["midi",3],)"), false },
        { "a repeated key", track (clip (R"({"noteId":"n","pitch":60,"pitch":61})")), false },
        { "a key it does not know, with nested values", track (clip (R"({"noteId":"n","colour":{"a":[[[1]]]}})")), false },
        { "an escaped key", track (clip (R"({"noteId":"n","pi\u0074ch":70})")), false },
        { "integers beyond 18 digits", track (clip (R"({"noteId":"n","index":1234567890123456789,"numNotes":18446744073709551615})")), false },
        { "a number too large for a double", track (clip (R"({"noteId":"n","startTime":1e400})")), false },
        { "a number too small for a double", track (clip (R"({"noteId":"n","startTime":1e-400})")), false },
        { "text after the document", track (clip (note)) + " x", false },
        { "a second document", track (clip (note)) + "{}", false },
        { "bytes that are no UTF-8", track (clip (note), "\"trackId\":\"1\",\"trackName\":\"a\xff\xfe\","), false },
        { "an overlong UTF-8 form", track (clip (note), "\"trackId\":\"1\",\"trackName\":\"\xc0\xaf\","), false },
        { "a surrogate written in UTF-8", track (clip (note), "\"trackId\":\"1\",\"trackName\":\"\xed\xa0\x80\","), false },
        { "a lone surrogate escape", track (clip (note), R"("trackId":"1","trackName":"\ud800x",)"), false },
        { "a control character in a text", track (clip (note), "\"trackId\":\"1\",\"trackName\":\"a\tb\","), false },
        { "numbers JSON does not have", track (clip (R"({"noteId":"n","startTime":01})")), false },
        { "a leading plus", track (clip (R"({"noteId":"n","pitch":+1})")), false },
        { "a cut document", track (clip (note)).substr (0, 200), false },
        { "the engine's answer for an unknown track", "{}", false },
        { "an empty answer", "", false },
        { "an array", "[]", false },
        { "a byte-order mark first", "\xef\xbb\xbf" + track (clip (note)), false },
    };
    for (const auto& row : rows)
    {
        // Each row goes through both readers directly and through decode, so a failure shows
        // whether a reader or the choice between them is wrong.
        const auto onePass = EngineMidiTrackData::decodeEngineShape (row.doc);
        const auto general = EngineMidiTrackData::decodeAnyShape (row.doc);
        const auto decoded = EngineMidiTrackData::decode (row.doc);
        EXPECT_EQ (onePass.has_value(), row.onePass) << row.what;
        if (onePass)
        {
            ASSERT_TRUE (general.ok()) << row.what;
            // No blanking is needed here: a note without an id is never read in one pass, so
            // neither side holds a made-up id.
            EXPECT_TRUE (*onePass == general.value()) << row.what;
        }
        // This has to hold before the branch below, which reads a value from both results or an
        // error from both.
        ASSERT_EQ (decoded.ok(), general.ok()) << row.what;
        if (general.ok())
            EXPECT_TRUE (withMadeUpIdsBlanked (decoded.value()) == withMadeUpIdsBlanked (general.value())) << row.what;
        else
            EXPECT_EQ (decoded.error().description, general.error().description) << row.what;
    }
}

TEST (EngineMidiTrackDataDecoding, TheOnePassReaderReservesNoMoreThanTheTextCanHold)
{
    // A note count far beyond the text: the reader keeps to what it reads.
    const auto read = EngineMidiTrackData::decodeEngineShape (R"({"trackId":"1","clips":[{"clipId":"c","numNotes":400000000000000000,"notes":[{"noteId":"n"}]}]})");
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->clips.size(), 1u);
    EXPECT_EQ (read->clips[0].notes.size(), 1u);
    // The capacity is checked because a reserve taken from numNotes would not show in the size. A
    // limit of four leaves room for a vector's ordinary growth.
    EXPECT_LE (read->clips[0].notes.capacity(), 4u);
}

// Numbers in every form a writer may give them (shortest, fixed with many
// digits, long runs of digits, leading zeros, exponents, signs), each read by
// the one-pass reader as the general reader reads it.
TEST (EngineMidiTrackDataDecoding, EveryNumberReadsAsTheGeneralReaderReadsIt)
{
    // The fixed values sit where reading a number goes wrong most easily. 9007199254740993 is 2^53
    // + 1, which no double holds, so it must be rounded. 4.9e-324 and 1.7976931348623157e308 are
    // the ends of the positive range, and -0.0 differs from 0.0 only in its sign bit.
    std::vector<std::string> numbers { "0", "-0", "0.0", "-0.0", "1", "-1", "0.025", "37.450000000000003", "249.97500000000002", "9007199254740993",
                                       "9007199254740993.0", "123456789012345678", "-123456789012345678", "12345678.123456789", "0.000000000000000000001234",
                                       "1e22", "1e23", "1.5e-3", "2E+2", "-7.25e-300", "4.9e-324", "1.7976931348623157e308", "0.1000000000000000055511151231257827",
                                       "99999999.99999999", "12345678", "1234567890123456", "0.12345678901234567890123" };
    // The fixed seed makes the generator give the same sequence in every run, so a failure can be
    // repeated.
    std::mt19937_64 random (40);
    char buf[64];
    for (int i = 0; i < 3000; ++i)
    {
        // Random bits taken as a double spread over all exponents, which a uniform range of values
        // would not do. Infinities and NaNs are dropped, since JSON cannot write them.
        const auto bits = std::bit_cast<double> (random());
        if (std::isfinite (bits))
            numbers.push_back (std::string (buf, std::to_chars (buf, buf + sizeof (buf), bits).ptr));
        const auto scaled = std::ldexp (std::uniform_real_distribution<double> (-1.0, 1.0) (random), std::uniform_int_distribution<int> (-40, 60) (random));
        numbers.push_back (std::string (buf, std::to_chars (buf, buf + sizeof (buf), scaled).ptr));
        // Up to 20 decimals are written. With a magnitude of at most 2^60, that is 19 digits, a
        // sign, a point and 20 decimals, 41 characters in all, so the 64-byte buffer is large
        // enough.
        numbers.push_back (std::string (buf, std::to_chars (buf, buf + sizeof (buf), scaled, std::chars_format::fixed, (int) (random() % 21)).ptr));
        // The random shift of 0 to 63 bits gives integers of very different lengths; without it
        // nearly all would have 18 or more digits. The factor alternates between 1 and -1.
        numbers.push_back (std::to_string ((std::int64_t) (random() >> (random() % 64)) * (i % 2 == 0 ? 1 : -1)));
    }
    std::string notes;
    // All numbers go into one document, a note for each. The ids are needed, because a note
    // without one would send the whole document to the general reader.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        notes += (i > 0 ? "," : "") + std::string (R"({"noteId":"n)") + std::to_string (i) + R"(","startBeat":)" + numbers[i] + "}";
    const auto doc = R"({"trackId":"1","clips":[{"clipId":"c","notes":[)" + notes + "]}]}";
    const auto onePass = EngineMidiTrackData::decodeEngineShape (doc);
    const auto general = EngineMidiTrackData::decodeAnyShape (doc);
    ASSERT_TRUE (general.ok());
    // A single number refused by the one-pass reader leaves this empty, so it also shows that
    // every form above was accepted. Long integers are fine here because startBeat is a double;
    // the 18-digit limit applies to integer fields.
    ASSERT_TRUE (onePass.has_value());
    ASSERT_EQ (onePass->clips[0].notes.size(), numbers.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        const auto a = onePass->clips[0].notes[i].startBeat, b = general->clips[0].notes[i].startBeat;
        // Comparing bits also catches a lost minus sign on zero, which == would let pass. Every
        // mismatch is counted, but only the first ten are printed.
        if (std::bit_cast<std::uint64_t> (a) != std::bit_cast<std::uint64_t> (b) && ++mismatches <= 10)
            ADD_FAILURE() << numbers[i] << ": " << a << " instead of " << b;
    }
    EXPECT_EQ (mismatches, 0);

    // Integers where integers belong: up to 18 digits in one pass, beyond
    // them the general reader.
    for (const char* index : { "0", "-0", "7", "-123456789012345678", "123456789012345678", "99999999", "100000000" })
    {
        // The eight- and nine-digit values stand next to each other to cover the step from
        // 99999999 to 100000000, and the longest have exactly 18 digits. "-0" must read as plain
        // 0, which is also what std::stoll gives.
        const auto one = EngineMidiTrackData::decodeEngineShape (std::string (R"({"trackId":"1","clips":[{"clipId":"c","notes":[{"noteId":"n","index":)") + index + "}]}]}");
        ASSERT_TRUE (one.has_value()) << index;
        EXPECT_EQ (one->clips[0].notes[0].index, std::stoll (index)) << index;
    }
}
