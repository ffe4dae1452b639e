#include "Models/EngineMidiDocuments.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using json::Json;

namespace
{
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
        EXPECT_EQ (flexible::decodeInt (doc, { "a", "b" }, -1), row.integer.value_or (-1)) << row.doc;
        EXPECT_EQ (flexible::decodeOptionalDouble (doc, { "a", "b" }), row.number) << row.doc;
        EXPECT_EQ (flexible::decodeBool (doc, { "a", "b" }, false), row.flag) << row.doc;
        EXPECT_EQ (flexible::decodeGridFlag (doc, { "a", "b" }), row.grid) << row.doc;
    }
}

TEST (FlexibleReaders, TextsFromTextsAndNumbersOrTheMissingIdError)
{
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

    const auto unknown = EngineMidiTrackData::decode ("{}");
    ASSERT_FALSE (unknown.ok());
    EXPECT_EQ (unknown.error().description, "Missing id field (tried: trackId, track_id, id)");
    EXPECT_FALSE (EngineMidiTrackData::decode ("[]").ok());
    EXPECT_FALSE (EngineMidiTrackData::decode ("not json").ok());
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
    EXPECT_DOUBLE_EQ (c1.sourceDuration, 1.5);
    EXPECT_FALSE (c1.isLooping);
    EXPECT_EQ (c1.numNotes, 0);
    const auto& c2 = track->clips[1];
    EXPECT_EQ (c2.clipId, "9");
    EXPECT_DOUBLE_EQ (c2.sourceDuration, 0.0) << "an end before the start gives no negative length";
    EXPECT_TRUE (c2.isLooping);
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
    EXPECT_EQ (track->skippedClips, 2);
    ASSERT_EQ (track->clips[0].notes.size(), 1u) << "a note element that is no object is left out on its own too";
    EXPECT_EQ (track->clips[0].notes[0].pitch, 61);
    EXPECT_EQ (track->clips[0].skippedNotes, 1);
}

TEST (EngineMidiNoteDecoding, LenientFieldsAndFallbacks)
{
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
    EXPECT_EQ (note->endBarsBeats, std::nullopt);

    EXPECT_EQ (EngineMidiNote::fromJson (parsed (R"({"isOnGrid": "true"})"))->isOnGrid, std::nullopt);
    const auto bare = EngineMidiNote::fromJson (parsed ("{}"));
    ASSERT_TRUE (bare.ok());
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
        EXPECT_DOUBLE_EQ (notes.back().startTime, row.start) << row.clip;
        EXPECT_DOUBLE_EQ (notes.back().duration, row.duration) << row.clip;
        if (row.tempoLogged > 0)
            EXPECT_TRUE (log.contains ("EngineMidiClip: Inferred tempo: " + juce::String (row.tempoLogged, 1).toStdString() + " BPM from off-grid note")) << row.clip;
        else
            EXPECT_FALSE (log.contains ("Inferred tempo")) << row.clip;
    }
}

TEST (EngineMidiClipConversion, ClampsPitchAndVelocityAndCopiesTheGridFields)
{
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
    EXPECT_FALSE (notes[1].isOnGrid);
    EXPECT_EQ (notes[1].id, "b");
}

TEST (LiveMidiNoteDecoding, StrictEventsWhereOneBadEventFailsTheList)
{
    const auto list = LiveMidiNote::decodeList (R"([
        {"pitch": 60, "velocity": 90, "startTime": 10.25, "startBeat": 20.5, "isNoteOn": true, "channel": 1, "startBarsBeats": "6|1|480"},
        {"pitch": 60, "velocity": 0, "startTime": 10.75, "startBeat": 21.5, "isNoteOn": false, "channel": 1, "isOnGrid": null}])");
    ASSERT_TRUE (list.ok());
    ASSERT_EQ (list->size(), 2u);
    EXPECT_TRUE (list.value()[0].isNoteOn);
    EXPECT_FALSE (list.value()[1].isOnGrid.has_value());
    EXPECT_TRUE (LiveMidiNote::decodeList ("[]")->empty());

    const char* const bad[] = {
        R"([{"pitch": 60, "velocity": 90, "startTime": 1, "startBeat": 2, "isNoteOn": true}])",
        R"([{"pitch": "60", "velocity": 90, "startTime": 1, "startBeat": 2, "isNoteOn": true, "channel": 1}])",
        R"([{"pitch": 60, "velocity": 90, "startTime": 1, "startBeat": 2, "isNoteOn": 1, "channel": 1}])",
        R"({"pitch": 60})",
        "nope",
    };
    for (const auto* text : bad)
        EXPECT_FALSE (LiveMidiNote::decodeList (text).ok()) << text;

    const LiveMidiNote event { 60, 90, 1.5, 3.0, true, 0, std::nullopt };
    EXPECT_EQ (json::write (event.toJson()), R"({"pitch":60,"velocity":90,"startTime":1.5,"startBeat":3.0,"isNoteOn":true,"channel":0})");
}
