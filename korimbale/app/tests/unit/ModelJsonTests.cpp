/*
 * Pins the JSON form and the value behaviour of the session's model records: which keys a decode
 * insists on, which may be missing or null, the order keys are written in and the key an error
 * names. The JSON tests start from a valid literal, break one key of it at a time through small
 * helpers and hand the result to the record's fromJson. Round trips go through written text and
 * back, so number and date formatting are covered as well as the document in memory. The last test
 * repeats this through a real sidecar file in a temporary folder.
 */
#include "Models/AudioChannelInfo.h"
#include "Models/AudioClip.h"
#include "Models/MidiClipData.h"
#include "Models/SavedStructure.h"
#include "Models/SessionMetadata.h"
#include "Models/Track.h"
#include "Models/User.h"
#include "Services/SessionMetadataSidecar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <set>
#include <unordered_set>

using namespace korimbale;
using json::Json;

namespace
{
// Takes only text that is valid JSON, because the parse result is dereferenced without a check.
Json parsed (const char* text)
{
    return *json::parse (text);
}

// Works on its own copy, so one valid document can be reused for a whole series of broken
// variants. Erasing a key that is not there changes nothing.
Json without (Json doc, const std::string& key)
{
    doc.erase (key);
    return doc;
}

// Replaces the value of a key, or adds the key if it is missing. Passing nullptr stores a JSON
// null, which is a different document from one without the key.
Json with (Json doc, const std::string& key, Json value)
{
    doc[key] = std::move (value);
    return doc;
}

// Takes the ordered document type because its items come out in the order they were written. A
// plain Json sorts its keys, so the order checks would mean nothing there.
std::vector<std::string> keysOf (const json::OrderedJson& doc)
{
    std::vector<std::string> keys;
    for (const auto& item : doc.items())
        keys.push_back (item.key());
    return keys;
}

// Every required key of a strict record: leaving it out fails the whole
// document with a key-not-found error naming it.
template <typename Record>
void expectEachRequiredKeyIsRequired (const Json& valid, const std::vector<std::string>& required)
{
    // The intact document has to decode first. Otherwise a failure in the loop could come from
    // something other than the key that was removed.
    ASSERT_TRUE (Record::fromJson (valid).ok()) << Record::fromJson (valid).error().message();
    for (const auto& key : required)
    {
        const auto result = Record::fromJson (without (valid, key));
        // A failed ASSERT returns from this helper only, so the remaining keys go unchecked while
        // the calling test carries on.
        ASSERT_FALSE (result.ok()) << "without " << key;
        // The kind separates a missing key from a value of the wrong type, which fails as well but
        // for another reason.
        EXPECT_EQ (result.error().kind, json::DecodeError::Kind::keyNotFound) << key;
        EXPECT_EQ (result.error().key, key);
    }
}

// Every optional key may be missing or null and reads as absent.
template <typename Record, typename Field>
void expectOptionalKeysReadAsAbsent (const Json& valid, const std::vector<std::pair<std::string, Field>>& optionals)
{
    // The second half of each pair is a predicate that answers true when the value is absent. The
    // optionals of a record have different types, so a member pointer of one type could not cover
    // them.
    for (const auto& [key, field] : optionals)
    {
        for (const auto& doc : { without (valid, key), with (valid, key, nullptr) })
        {
            const auto result = Record::fromJson (doc);
            ASSERT_TRUE (result.ok()) << key << ": " << result.error().message();
            EXPECT_TRUE (field (result.value())) << key << " should be absent";
        }
    }
}
} // namespace

// Volume 0.37 has no exact float form, which the round-trip test relies on. The pan is a whole
// number on purpose: an integer has to be accepted where a float is kept.
const char* const validTrack = R"({"id": 2, "name": "Drums", "type": "audio", "volume": 0.37, "pan": 0, "panLeft": 0.5,
    "panRight": 0.5, "isMuted": false, "isSoloed": true, "isArmed": false, "color": "#FF0000", "channelCount": 2, "engineTrackId": 7})";

TEST (TrackJson, EveryKeyButColorIsRequired)
{
    expectEachRequiredKeyIsRequired<Track> (parsed (validTrack), { "id", "name", "type", "volume", "pan", "panLeft", "panRight", "isMuted",
                                                                   "isSoloed", "isArmed", "channelCount", "engineTrackId" });
}

TEST (TrackJson, AMissingOrNullColorIsAbsentAndIsNotWrittenBack)
{
    using Check = bool (*) (const Track&);
    // The template arguments are spelled out because the nested braces give the compiler nothing
    // to deduce Field from. The lambda captures nothing, so it converts to the function pointer
    // type.
    expectOptionalKeysReadAsAbsent<Track, Check> (parsed (validTrack), { { "color", [] (const Track& t) { return ! t.color.has_value(); } } });
    // A color read as null is dropped on writing instead of being written back as null, so both
    // forms of absence end up as the same output.
    const auto track = Track::fromJson (with (parsed (validTrack), "color", nullptr)).value();
    EXPECT_FALSE (track.toJson().contains ("color"));
}

TEST (TrackJson, RoundTripsInTheKeyOrderWithFloatsAsTheyRead)
{
    const auto track = Track::fromJson (parsed (validTrack)).value();
    EXPECT_EQ (track.engineTrackId, 7);
    EXPECT_EQ (track.id, 2);
    EXPECT_EQ (track.type, TrackType::audio);
    const auto out = track.toJson();
    // The optional color keeps its place between isArmed and channelCount when it is present; it
    // is not moved to the end.
    EXPECT_EQ (keysOf (out), (std::vector<std::string> { "id", "name", "type", "volume", "pan", "panLeft", "panRight", "isMuted", "isSoloed",
                                                         "isArmed", "color", "channelCount", "engineTrackId" }));
    // The float nearest to 0.37 is about 0.3700000048. Writing it as a plain double would show
    // those extra digits, so the writer has to choose the shortest text that still reads back as
    // the same float.
    EXPECT_EQ (json::write (out["volume"]), "0.37");
    const auto again = Track::fromJson (Json::parse (json::write (out))).value();
    EXPECT_EQ (again.name, "Drums");
    EXPECT_FLOAT_EQ (again.volume, 0.37f);
}

TEST (TrackJson, WrongTypesAndUnknownTrackTypesFailTheWholeDecode)
{
    // One wrong value is put in at a time. Track types must match in case, 2.5 is refused for an
    // integer and not cut to 2, and numbers and booleans do not stand in for each other. Null
    // fails here for the required name, and a color of the wrong type fails too: being optional
    // allows absence, not any value.
    const std::vector<std::pair<std::string, Json>> bad = {
        { "type", "MIDI" },
        { "type", "Audio" },
        { "type", "bus" },
        { "type", 1 },
        { "id", "2" },
        { "id", 2.5 },
        { "isMuted", 1 },
        { "volume", "0.5" },
        { "color", 5 },
        { "channelCount", true },
        { "name", nullptr },
    };
    for (const auto& [key, value] : bad)
    {
        const auto result = Track::fromJson (with (parsed (validTrack), key, value));
        ASSERT_FALSE (result.ok()) << key << " = " << value.dump();
        EXPECT_EQ (result.error().key, key);
    }
    // The counterpart to the rejected "MIDI": the same word in lower case decodes, so the spelling
    // alone made the difference.
    EXPECT_EQ (Track::fromJson (with (parsed (validTrack), "type", "midi")).value().type, TrackType::midi);
}

TEST (TrackType, TextsAreExactAndInOrder)
{
    EXPECT_EQ (trackTypeFromText ("midi"), TrackType::midi);
    EXPECT_EQ (trackTypeFromText ("MIDI"), std::nullopt);
    // The whole list is compared, so adding, removing or reordering an entry of allTrackTypes
    // fails here and not only a changed spelling.
    std::vector<std::string> texts;
    for (const auto t : allTrackTypes)
        texts.emplace_back (toText (t));
    EXPECT_EQ (texts, (std::vector<std::string> { "audio", "midi", "stem", "aux", "master" }));
}

TEST (AudioClipModel, TimingFromStartAndEndAndCopiesAreIndependent)
{
    // The duration is derived, 5.5 - 2.0 = 3.5, while the end is passed through as given.
    const auto timing = AudioClip::timingFromStartAndEnd (2.0f, 5.5f);
    EXPECT_FLOAT_EQ (timing.duration, 3.5f);
    EXPECT_FLOAT_EQ (timing.endTime, 5.5f);

    const AudioClip published ("c1", 0, "Clip 1", timing.startTime, timing.duration, timing.endTime, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 1, 1,
                               std::nullopt, std::nullopt, false);
    // The copy has to own its flags and optionals. If it shared state with the original, the two
    // assignments below would show up in the const clip.
    auto copy = published;
    copy.isSelected = true;
    copy.selectionStart = 1.0f;
    EXPECT_FALSE (published.isSelected);
    EXPECT_FALSE (published.selectionStart.has_value());
}

TEST (SectionMarkerModel, EqualOnlyWhenAllFieldsAre)
{
    const SectionMarker a ("m1", 1, "Verse", 0.0, 8.0, 8.0, 1, 1);
    auto b = a;
    EXPECT_EQ (a, b);
    // Only length changes and the other fields keep their old values, so equality has to compare
    // the stored length itself. The renamed marker starts from a fresh copy of a, which keeps it
    // to one difference as well.
    b.length = 4.0;
    EXPECT_NE (a, b);
    auto c = a;
    c.name = "Chorus";
    EXPECT_NE (a, c);
}

TEST (AudioChannelInfoModel, AnAbsentOptionalDiffersFromFalseOrZero)
{
    // The two trailing optionals, isStereoPair and channelIndex, start out empty. Reading them
    // with a default of false or 0 before comparing would make base equal to both variants below.
    const AudioChannelInfo base ("input-0", "In 1", AudioChannelInfo::Direction::input, true, false, true, "dev", std::nullopt, std::nullopt);
    auto stereoFalse = base;
    stereoFalse.isStereoPair = false;
    auto indexZero = base;
    indexZero.channelIndex = 0;
    EXPECT_NE (base, stereoFalse);
    EXPECT_NE (base, indexZero);
    EXPECT_EQ (base, AudioChannelInfo (base));
    EXPECT_EQ (AudioChannelInfo::directionFromText ("input"), AudioChannelInfo::Direction::input);
    // Direction texts must match in case, and an unknown text gives no value instead of falling
    // back to a direction.
    EXPECT_EQ (AudioChannelInfo::directionFromText ("Input"), std::nullopt);
    EXPECT_EQ (AudioChannelInfo::toText (AudioChannelInfo::Direction::output), "output");
}

TEST (IOOptionModel, RowsAreKeyedBySelectorWhileEqualityTakesBothFields)
{
    // The two lists are mirror images: one repeats the selector under two labels, the other
    // repeats the label over two selectors. Their row counts of 1 and 2 show that rowKey follows
    // the selector and ignores the label.
    const std::vector<IOOption> sameSelector { { "Input 1", "in:1" }, { "Mic", "in:1" } };
    const std::vector<IOOption> sameLabel { { "Input", "in:1" }, { "Input", "in:2" } };
    const auto rowCount = [] (const std::vector<IOOption>& options) {
        std::set<std::string> keys;
        for (const auto& o : options)
            keys.insert (o.rowKey());
        return keys.size();
    };
    EXPECT_EQ (rowCount (sameSelector), 1u);
    EXPECT_EQ (rowCount (sameLabel), 2u);
    EXPECT_NE (sameSelector[0], sameSelector[1]);
    // The hash set decides by equality and not by rowKey, so it keeps both options although they
    // would share one row.
    std::unordered_set<IOOption> set (sameSelector.begin(), sameSelector.end());
    EXPECT_EQ (set.size(), 2u);
}

// The six required keys come first and the bar, beat and tick positions after them, in the same
// order as the writer puts them out.
const char* const validNote = R"({"id": "60_1.000000_100", "pitch": 60, "startTime": 1.0, "duration": 0.5, "velocity": 100, "isOnGrid": true,
    "startBars": 1, "startBeats": 3, "startTicks": 0, "endBars": 1, "endBeats": 4, "endTicks": 0, "startBarsBeats": "1|3|000", "endBarsBeats": "1|4|000"})";

TEST (MidiNoteJson, SixKeysRequiredTheRestOptionalNoLenientSpellings)
{
    expectEachRequiredKeyIsRequired<MidiNote> (parsed (validNote), { "id", "pitch", "startTime", "duration", "velocity", "isOnGrid" });
    using Check = bool (*) (const MidiNote&);
    // Samples the optional positions, taking both the numeric ones and the two combined texts.
    expectOptionalKeysReadAsAbsent<MidiNote, Check> (parsed (validNote), {
                                                                             { "startBars", [] (const MidiNote& n) { return ! n.startBars.has_value(); } },
                                                                             { "startTicks", [] (const MidiNote& n) { return ! n.startTicks.has_value(); } },
                                                                             { "endBeats", [] (const MidiNote& n) { return ! n.endBeats.has_value(); } },
                                                                             { "startBarsBeats", [] (const MidiNote& n) { return ! n.startBarsBeats.has_value(); } },
                                                                             { "endBarsBeats", [] (const MidiNote& n) { return ! n.endBarsBeats.has_value(); } },
                                                                         });
    // Texts are not converted to numbers, 1 is not taken for true, and a numeric id is not turned
    // into text.
    for (const auto& [key, value] : std::vector<std::pair<std::string, Json>> { { "pitch", "60" }, { "isOnGrid", 1 }, { "startTime", "1.0" }, { "id", 5 } })
        EXPECT_FALSE (MidiNote::fromJson (with (parsed (validNote), key, value)).ok()) << key;
    // With the proper key removed, the snake-case spelling is no substitute, so isOnGrid counts as
    // missing.
    EXPECT_FALSE (MidiNote::fromJson (with (without (parsed (validNote), "isOnGrid"), "is_on_grid", true)).ok());
}

TEST (MidiNoteJson, WritesTheKeysInOrderLeavingAbsentOnesOut)
{
    const auto full = MidiNote::fromJson (parsed (validNote)).value();
    EXPECT_EQ (keysOf (full.toJson()), (std::vector<std::string> { "id", "pitch", "startTime", "duration", "velocity", "isOnGrid", "startBars",
                                                                   "startBeats", "startTicks", "endBars", "endBeats", "endTicks",
                                                                   "startBarsBeats", "endBarsBeats" }));
    // The positional constructor takes the eight optional positions last. Leaving them all empty
    // must produce exactly the six required keys and no nulls.
    const MidiNote plain ("n1", 60, 0.0, 1.0, 90, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
    const auto out = plain.toJson();
    EXPECT_EQ (keysOf (out), (std::vector<std::string> { "id", "pitch", "startTime", "duration", "velocity", "isOnGrid" }));
    // Equality also covers the empty optionals, so this shows that keys left out on writing come
    // back as absent and not as zero or an empty text.
    EXPECT_EQ (MidiNote::fromJson (Json::parse (json::write (out))).value(), plain);
}

TEST (MidiNoteModel, TheConvenienceNoteIsTemporaryClampedAndOffTheGrid)
{
    // Both notes get the same out-of-range input. Pitch 200 is clamped to 127 and velocity -3 to
    // 0, while the times pass through unchanged.
    const MidiNote a (200, 1.0, 0.5, -3);
    const MidiNote b (200, 1.0, 0.5, -3);
    EXPECT_EQ (a.pitch, 127);
    EXPECT_EQ (a.velocity, 0);
    EXPECT_DOUBLE_EQ (a.startTime, 1.0);
    EXPECT_DOUBLE_EQ (a.duration, 0.5);
    EXPECT_FALSE (a.isOnGrid);
    EXPECT_FALSE (a.startBars.has_value() || a.endTicks.has_value() || a.startBarsBeats.has_value());
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ (a.id.rfind ("temp_", 0), 0u);
    // 41 is the five characters of "temp_" plus the 36 of a UUID with its dashes.
    EXPECT_EQ (a.id.size(), 41u);
    // Compares the part after the prefix with its own upper-case form, so a lower-case hex digit
    // anywhere in it fails.
    EXPECT_EQ (a.id.substr (5), juce::String (a.id.substr (5)).toUpperCase().toStdString());
    // The id is made afresh for each note, so equal input does not give equal notes. Code that
    // looks for a note by equality has to keep the note it was given.
    EXPECT_NE (a, b) << "two notes differ in their ids";
}

TEST (MidiClipDataModel, StartsEmptyAt120Bpm44AndTwelveSeconds)
{
    MidiClipData data;
    EXPECT_TRUE (data.notes->empty());
    EXPECT_DOUBLE_EQ (data.tempo, 120.0);
    // The parentheses around the braces are needed: without them the preprocessor would take the
    // comma between the fours as an argument separator of the macro.
    EXPECT_EQ (data.timeSignature.get(), (TimeSignature { 4, 4 }));
    EXPECT_DOUBLE_EQ (data.clipLength, 12.0);
    int changes = 0;
    auto c = data.changed.connect ([&] { ++changes; });
    data.clipLength = 4.0;
    // The vector is edited in place through modify so that the change is announced. It must count
    // once, which with the assignment to clipLength makes 2.
    data.notes.modify ([] (std::vector<MidiNote>& n) { n.emplace_back (60, 0.0, 1.0, 100); });
    EXPECT_EQ (changes, 2);
}

// The session document and sidecar tests below use this record too, so changing it affects them.
// The timestamp is ISO text in whole seconds, and the track id is a text although it looks like a
// number.
const char* const validRecord = R"({"generationPrompt": "warm pad", "generationContext": "in A minor", "generationProvider": "stability",
    "generationDuration": 8, "generationTimestamp": "2025-01-31T09:15:00Z", "originalPrompt": "make a pad", "requestedKeyOrScale": "A minor",
    "audioFileName": "pad.wav", "audioDirectory": "/s/Audio", "insertedOnTrackId": "3", "insertStartTime": 4.5})";

TEST (GeneratedClipMetadataJson, ThreeKeysRequiredEveryOtherOptional)
{
    expectEachRequiredKeyIsRequired<GeneratedClipMetadata> (parsed (validRecord), { "generationPrompt", "generationProvider", "generationTimestamp" });
    using Check = bool (*) (const GeneratedClipMetadata&);
    expectOptionalKeysReadAsAbsent<GeneratedClipMetadata, Check> (parsed (validRecord), {
                                                                                            { "generationContext", [] (const GeneratedClipMetadata& m) { return ! m.generationContext.has_value(); } },
                                                                                            { "generationDuration", [] (const GeneratedClipMetadata& m) { return ! m.generationDuration.has_value(); } },
                                                                                            { "originalPrompt", [] (const GeneratedClipMetadata& m) { return ! m.originalPrompt.has_value(); } },
                                                                                            { "requestedKeyOrScale", [] (const GeneratedClipMetadata& m) { return ! m.requestedKeyOrScale.has_value(); } },
                                                                                            { "audioFileName", [] (const GeneratedClipMetadata& m) { return ! m.audioFileName.has_value(); } },
                                                                                            { "audioDirectory", [] (const GeneratedClipMetadata& m) { return ! m.audioDirectory.has_value(); } },
                                                                                            { "insertedOnTrackId", [] (const GeneratedClipMetadata& m) { return ! m.insertedOnTrackId.has_value(); } },
                                                                                            { "insertStartTime", [] (const GeneratedClipMetadata& m) { return ! m.insertStartTime.has_value(); } },
                                                                                        });
}

TEST (GeneratedClipMetadataJson, TimeStampsAreWholeSecondIso8601AndTrackIdsAreTexts)
{
    // A timestamp given as a number fails, and so does one with a fraction of a second. Users and
    // saved structures do the opposite and store their dates as numbers, so the date readers
    // cannot be swapped between the records.
    for (const auto& [key, value] : std::vector<std::pair<std::string, Json>> {
             { "generationTimestamp", 759921300.0 }, { "generationTimestamp", "2025-01-31T09:15:00.250Z" }, { "insertedOnTrackId", 3 } })
        EXPECT_FALSE (GeneratedClipMetadata::fromJson (with (parsed (validRecord), key, value)).ok()) << key << " = " << value.dump();

    const GeneratedClipMetadata bare ("p", std::nullopt, "x", std::nullopt, *fromIso8601 ("2025-01-31T09:15:00Z"), std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Comparing the whole text pins the key order, the compact form, the date format and the
    // absence of the eight optional keys in one check.
    EXPECT_EQ (json::write (bare.toJson()), R"({"generationPrompt":"p","generationProvider":"x","generationTimestamp":"2025-01-31T09:15:00Z"})");
    const auto full = GeneratedClipMetadata::fromJson (parsed (validRecord)).value();
    EXPECT_EQ (GeneratedClipMetadata::fromJson (Json::parse (json::write (full.toJson()))).value(), full);
}

TEST (SessionMetadataJson, EverythingOptionalButOneBadRecordFailsTheWholeDocument)
{
    const auto empty = SessionMetadata::fromJson (parsed ("{}")).value();
    EXPECT_FALSE (empty.generatedClipMetadata || empty.zoomLevel || empty.scrollPosition);
    EXPECT_EQ (json::write (empty.toJson()), "{}");

    // Three rules in one document: a whole number is accepted for the float zoom, null reads as
    // absent, and a key the record does not know is ignored.
    const auto zoomOnly = SessionMetadata::fromJson (parsed (R"({"zoomLevel": 2, "scrollPosition": null, "unknown": [1]})")).value();
    EXPECT_EQ (zoomOnly.zoomLevel, 2.0f);
    EXPECT_FALSE (zoomOnly.scrollPosition.has_value());

    auto doc = parsed (R"({"zoomLevel": 1.5})");
    // Indexing by a missing key creates the nested object, so this adds the clip map and its first
    // record in one step.
    doc["generatedClipMetadata"]["clip-1"] = parsed (validRecord);
    const auto ok = SessionMetadata::fromJson (doc);
    ASSERT_TRUE (ok.ok());
    EXPECT_EQ (ok.value().generatedClipMetadata->at ("clip-1").generationProvider, "stability");
    EXPECT_EQ (SessionMetadata::fromJson (Json::parse (json::write (ok.value().toJson()))).value(), ok.value());

    // clip-1 is still valid here. The decode must fail as a whole instead of returning a map that
    // has silently lost clip-2.
    doc["generatedClipMetadata"]["clip-2"] = without (parsed (validRecord), "generationProvider");
    const auto failed = SessionMetadata::fromJson (doc);
    ASSERT_FALSE (failed.ok());
    // The error key is a path: the outer key, the clip's own key in the map, then the field that
    // is missing.
    EXPECT_EQ (failed.error().key, "generatedClipMetadata.clip-2.generationProvider");
}

TEST (SessionMetadataJson, TheBareMapOfEarlierVersionsReadsAsClipRecords)
{
    Json legacy;
    // Here the clip ids are the top-level keys. The normal reader ignores unknown keys, so it
    // cannot be counted on to notice this shape, and the bare map gets a reader of its own.
    legacy["clip-9"] = parsed (validRecord);
    EXPECT_FALSE (SessionMetadata::fromJson (parsed ("[]")).ok());
    const auto map = SessionMetadata::clipMapFromJson (legacy);
    ASSERT_TRUE (map.ok());
    EXPECT_EQ (map.value().at ("clip-9").generationPrompt, "warm pad");
}

// The expiry has a half second, so the tests can tell a date kept as read from one rounded to
// whole seconds.
const char* const validUser = R"({"id": "auth0|1", "email": "a@b.c", "name": "Ann", "profileImageURL": "https://x/p.png", "provider": "auth0",
    "accessToken": "at", "refreshToken": "rt", "tokenExpiresAt": 760007700.5})";

TEST (UserJson, FourKeysRequiredAndDatesAreSecondsSince2001)
{
    expectEachRequiredKeyIsRequired<User> (parsed (validUser), { "id", "email", "provider", "accessToken" });
    using Check = bool (*) (const User&);
    expectOptionalKeysReadAsAbsent<User, Check> (parsed (validUser), {
                                                                         { "name", [] (const User& u) { return ! u.name.has_value(); } },
                                                                         { "profileImageURL", [] (const User& u) { return ! u.profileImageURL.has_value(); } },
                                                                         { "refreshToken", [] (const User& u) { return ! u.refreshToken.has_value(); } },
                                                                         { "tokenExpiresAt", [] (const User& u) { return ! u.tokenExpiresAt.has_value(); } },
                                                                     });
    // Provider names must match exactly, and an ISO text is no valid date here although the clip
    // records require one.
    for (const auto& [key, value] : std::vector<std::pair<std::string, Json>> {
             { "provider", "Auth0" }, { "provider", "google" }, { "tokenExpiresAt", "2025-01-31T09:15:00Z" }, { "email", 1 } })
        EXPECT_FALSE (User::fromJson (with (parsed (validUser), key, value)).ok()) << key << " = " << value.dump();

    const auto user = User::fromJson (parsed (validUser)).value();
    EXPECT_DOUBLE_EQ (user.tokenExpiresAt->secondsSinceReferenceDate, 760007700.5);
    // From the start of 2001 to 31 January 2025 is 8796 days, or 759974400 seconds. Adding 33300
    // for 09:15 gives 760007700. The remaining half second stays in the value but is left out of
    // the ISO text.
    EXPECT_EQ (toIso8601 (*user.tokenExpiresAt), "2025-01-31T09:15:00Z");
}

TEST (UserJson, ARequiredOnlyUserWritesExactlyFourKeysAndReadsBackFieldByField)
{
    const User user ("id1", "e@x", std::nullopt, std::nullopt, OAuthProvider::auth0, "secret-token", std::nullopt, std::nullopt);
    const auto out = user.toJson();
    EXPECT_EQ (keysOf (out), (std::vector<std::string> { "id", "email", "provider", "accessToken" }));
    const auto back = User::fromJson (Json::parse (json::write (out))).value();
    EXPECT_EQ (back.id, user.id);
    EXPECT_EQ (back.email, user.email);
    EXPECT_EQ (back.provider, user.provider);
    EXPECT_EQ (back.accessToken, user.accessToken);
    // The optionals must come back absent and not as empty texts.
    EXPECT_FALSE (back.name || back.profileImageURL || back.refreshToken || back.tokenExpiresAt);
    // The token is an easily recognised word, so searching the description for it shows whether
    // redaction left it out.
    EXPECT_EQ (user.redactedDescription().find ("secret-token"), std::string::npos);
}

// The fraction .25 is exact in binary, so comparing the structure for equality after a round trip
// does not depend on rounding.
const char* const validStructure = R"({"id": "0A1B2C3D-0000-4000-8000-ABCDEFABCDEF", "name": "Song form",
    "sections": [{"label": "Intro", "startTime": 0, "endTime": 12.5}, {"label": "Chorus", "startTime": 32, "endTime": 48}],
    "createdAt": 759921300.25})";

TEST (SavedStructureJson, EveryKeyRequiredAndSectionsKeepTheirOrder)
{
    expectEachRequiredKeyIsRequired<SavedStructure> (parsed (validStructure), { "id", "name", "sections", "createdAt" });
    expectEachRequiredKeyIsRequired<SavedStructureSection> (parsed (R"({"label": "A", "startTime": 1, "endTime": 2})"), { "label", "startTime", "endTime" });
    // The id must have the form of a UUID; being a text is not enough.
    EXPECT_FALSE (SavedStructure::fromJson (with (parsed (validStructure), "id", "nope")).ok());
    EXPECT_FALSE (SavedStructure::fromJson (with (parsed (validStructure), "createdAt", "2025-01-31T09:15:00Z")).ok());
    auto broken = parsed (validStructure);
    broken["sections"][1].erase ("endTime");
    const auto failed = SavedStructure::fromJson (broken);
    ASSERT_FALSE (failed.ok());
    // A list contributes only its own key to the path, without the index of the failing section.
    // The clip map above does name its entry.
    EXPECT_EQ (failed.error().key, "sections.endTime");

    const auto s = SavedStructure::fromJson (parsed (validStructure)).value();
    ASSERT_EQ (s.sections.size(), 2u);
    EXPECT_EQ (s.sections[1].label, "Chorus");
    const auto out = s.toJson();
    EXPECT_EQ (keysOf (out), (std::vector<std::string> { "id", "name", "sections", "createdAt" }));
    EXPECT_EQ (keysOf (out["sections"][0]), (std::vector<std::string> { "label", "startTime", "endTime" }));
    EXPECT_EQ (SavedStructure::fromJson (Json::parse (json::write (out))).value(), s);
}

TEST (SavedStructureJson, AStructureWithoutSectionsRoundTrips)
{
    const auto s = SavedStructure::create ("Empty", {}, Date { 1.5 });
    EXPECT_EQ (s.id.size(), 36u);
    // The empty list is written and not left out. Sections is a required key, so a document
    // without it could not be read back.
    EXPECT_EQ (json::write (s.toJson()["sections"]), "[]");
    EXPECT_EQ (SavedStructure::fromJson (Json::parse (json::write (s.toJson()))).value(), s);
}

TEST (SavedStructureSectionModel, IdentityIsTheLabelAndTheShortestStart)
{
    // The start always shows a decimal, 32 as "32.0", and no more digits than it needs. Two
    // sections with the same label stay apart as long as they start at different times.
    EXPECT_EQ (SavedStructureSection ("Chorus", 32.0, 40.0).identity(), "Chorus-32.0");
    EXPECT_EQ (SavedStructureSection ("Intro", 0.0, 4.0).identity(), "Intro-0.0");
    EXPECT_EQ (SavedStructureSection ("Intro", 12.5, 20.0).identity(), "Intro-12.5");
}

TEST (StructureDragItemPayload, EncodesTheIdAndRejectsAnythingElse)
{
    const StructureDragItem item ("0A1B2C3D-0000-4000-8000-ABCDEFABCDEF");
    EXPECT_EQ (item.encode(), R"({"structureId":"0A1B2C3D-0000-4000-8000-ABCDEFABCDEF"})");
    EXPECT_EQ (StructureDragItem::decode (item.encode()), item);
    EXPECT_EQ (std::string (StructureDragItem::dragType), "com.korimbale.structure-drag-item");
    // The list covers text that is no JSON, a missing key, a number for the id and a text that is
    // not a UUID. All of them give no item instead of an error.
    for (const auto* bad : { "", "{}", R"({"structureId": 5})", R"({"structureId": "x"})", "not json" })
        EXPECT_FALSE (StructureDragItem::decode (bad).has_value()) << bad;
}

TEST (SessionMetadataFile, WrittenPrettyBesideTheSessionAndReadInEitherForm)
{
    test::TemporaryFolder folder;
    const auto session = folder.child ("Song.dravoedit");
    // The suffix is added to the full file name, so the session's own extension stays inside the
    // sidecar's name.
    EXPECT_EQ (SessionMetadataSidecar::fileFor (session), folder.child ("Song.dravoedit.metadata.json"));
    // With no sidecar on disk the answer is nothing, which a caller can tell apart from metadata
    // that is merely empty.
    EXPECT_FALSE (SessionMetadataSidecar::read (session).has_value());

    SessionMetadata::ClipMap records;
    records.emplace ("clip-1", GeneratedClipMetadata::fromJson (parsed (validRecord)).value());
    const SessionMetadata metadata (records, 1.5f, 200.0f);
    ASSERT_TRUE (SessionMetadataSidecar::write (metadata, session).wasOk());
    const auto text = SessionMetadataSidecar::fileFor (session).loadFileAsString();
    // A line break followed by two spaces shows the indented form; compact output would have
    // neither.
    EXPECT_TRUE (text.contains ("\n  \"generatedClipMetadata\""));
    EXPECT_TRUE (text.contains ("\"2025-01-31T09:15:00Z\""));
    const auto back = SessionMetadataSidecar::read (session);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->metadata, metadata);
    EXPECT_FALSE (back->oldFormat);

    // This writes over the file from the step above, so the missing key also shows that the old
    // content is replaced and not merged.
    ASSERT_TRUE (SessionMetadataSidecar::write (SessionMetadata (SessionMetadata::ClipMap {}, 2.0f, std::nullopt), session).wasOk());
    EXPECT_FALSE (SessionMetadataSidecar::fileFor (session).loadFileAsString().contains ("generatedClipMetadata")) << "an empty map is left out";

    json::Json legacy;
    legacy["clip-9"] = parsed (validRecord);
    // The old form has to be put in the file directly, because write produces only the current
    // one. Reading must recognise the bare map and report it through oldFormat.
    SessionMetadataSidecar::fileFor (session).replaceWithText (legacy.dump());
    const auto old = SessionMetadataSidecar::read (session);
    ASSERT_TRUE (old.has_value());
    EXPECT_TRUE (old->oldFormat);
    EXPECT_EQ (old->metadata.generatedClipMetadata->count ("clip-9"), 1u);
    EXPECT_FALSE (old->metadata.zoomLevel.has_value());

    // The outer key marks this as the current form, but its record is broken. The reader must give
    // up and not retry the text as a bare clip map.
    SessionMetadataSidecar::fileFor (session).replaceWithText (R"({"generatedClipMetadata": {"c": {"generationPrompt": 1}}})");
    EXPECT_FALSE (SessionMetadataSidecar::read (session).has_value());
}
