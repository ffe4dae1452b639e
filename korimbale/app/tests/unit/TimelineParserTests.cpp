/*
 * Feeds short JSON texts to the timeline parsers and compares the tracks and clips that come out
 * with expected values, field by field. Two document shapes are covered: an object with a "tracks"
 * list whose clips sit inside their tracks, and a bare list, which has other keys and defaults.
 * Two helpers wrap a single track or clip object into the first shape, so a table row holds just
 * the object under test. The later tests decode a whole text first, then check that peak lists
 * taken out of it read like plain JSON and that equal peak texts share one block of memory.
 */
#include "Models/TimelineParser.h"
#include "Utils/FaderLaw.h"
#include "Utils/Uuid.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Gives a value when exactly one track comes out, so a dropped track and a surplus one look the
// same to the caller: an empty optional.
std::optional<Track> onlyTrack (const std::string& trackObject)
{
    const auto tracks = TimelineParser::parseTracks (R"({"tracks":[)" + trackObject + "]}");
    return tracks.size() == 1 ? std::optional<Track> (tracks[0]) : std::nullopt;
}

// The clip sits in a named track at position 0; like onlyTrack, this gives nothing unless exactly
// one clip comes out.
std::optional<AudioClip> onlyClip (const std::string& clipObject)
{
    const auto clips = TimelineParser::parseClips (R"({"tracks":[{"track_name":"T","clips":[)" + clipObject + "]}]}");
    return clips.size() == 1 ? std::optional<AudioClip> (clips[0]) : std::nullopt;
}
} // namespace

TEST (TimelineParser, TextsThatAreNoDocumentGiveNothing)
{
    // One bad member spoils the whole document: the valid track "a" in front of the 3 is not
    // returned either. The last text fails through its byte 0xFF, which cannot occur in UTF-8.
    for (const char* text : { "", "[]", "{}", "null", "42", "\"tracks\"", "{\"tracks\":7}", "[1,2]", "{\"tracks\":[{\"track_name\":\"a\"},3]}",
                              "{\"tracks\":[{\"track_name\":\"\xff\"}]}" })
    {
        EXPECT_TRUE (TimelineParser::parseTracks (text).empty()) << text;
        EXPECT_TRUE (TimelineParser::parseClips (text).empty()) << text;
    }
}

TEST (TimelineParser, TrackIdsTypesAndChannelsFollowTheValueRules)
{
    struct Row
    {
        std::string track;
        // id is "track_index" or else the position in the list, 0 for a lone track; engineTrackId
        // is "track_id", then "id", then 0.
        std::int64_t id, engineTrackId;
        TrackType type;
        std::int64_t channels;
    };
    // Text must be a whole integer that fits: "7a", " 7" and a twenty-digit number are refused,
    // whereas real numbers are truncated (7.9 gives 7) and true counts as 1. Usable tags win over
    // "track_type", tags are case-sensitive, and one non-text tag makes the whole list count for
    // nothing. A master has two channels even when "channel_count" says 1.
    const Row rows[] = {
        { R"({"track_name":"a","track_id":"7"})", 0, 7, TrackType::audio, 1 },
        { R"({"track_name":"a","track_id":7})", 0, 7, TrackType::audio, 1 },
        { R"({"track_name":"a","track_id":7.9})", 0, 7, TrackType::audio, 1 },
        { R"({"track_name":"a","track_id":"7a","id":3})", 0, 3, TrackType::audio, 1 },
        { R"({"track_name":"a","track_id":"7a"})", 0, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","track_id":" 7"})", 0, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","track_id":"99999999999999999999"})", 0, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","track_id":true})", 0, 1, TrackType::audio, 1 },
        { R"({"track_name":"a","track_index":"3"})", 3, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","track_index":""})", 0, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","track_index":"x"})", 0, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","track_index":4.5})", 4, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","tags":["midi","master"]})", 0, 0, TrackType::midi, 1 },
        { R"({"track_name":"a","tags":["aux"],"track_type":"midi"})", 0, 0, TrackType::aux, 1 },
        { R"({"track_name":"a","tags":["master"],"channel_count":1})", 0, 0, TrackType::master, 2 },
        { R"({"track_name":"a","tags":["MIDI"],"channel_count":2})", 0, 0, TrackType::audio, 2 },
        { R"({"track_name":"a","tags":["midi",3]})", 0, 0, TrackType::audio, 1 },
        { R"({"track_name":"a","channel_count":"2"})", 0, 0, TrackType::audio, 1 },
    };
    for (const auto& row : rows)
    {
        const auto track = onlyTrack (row.track);
        // Must stop the test here, since the lines below dereference the optional.
        ASSERT_TRUE (track) << row.track;
        EXPECT_EQ (track->id, row.id) << row.track;
        EXPECT_EQ (track->engineTrackId, row.engineTrackId) << row.track;
        EXPECT_EQ (track->type, row.type) << row.track;
        EXPECT_EQ (track->channelCount, row.channels) << row.track;
        EXPECT_FLOAT_EQ (track->volume, defaultFaderPosition) << "the engine's default level, 0 dB";
        EXPECT_FALSE (track->isMuted || track->isSoloed || track->isArmed);
    }
}

TEST (TimelineParser, PositionsCountTheTracksLeftOut)
{
    // The second track has no name, so parseTracks leaves it out while parseClips still reads its
    // clips. Clip "b" takes its track's position, 1; clip "c" brings its own "track_index", 9,
    // which wins over the position.
    const std::string doc = R"({"tracks":[{"track_name":"one","clips":[]},{"clips":[{"start_time":1,"end_time":2,"clip_id":"b"},)"
                            R"({"start_time":1,"end_time":2,"clip_id":"c","track_index":9}]},{"track_name":"three"}]})";
    const auto tracks = TimelineParser::parseTracks (doc);
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[0].id, 0);
    // The id is 2 and not 1 because the nameless track keeps its place in the count. Clips refer
    // to tracks by the same position, so renumbering after the omission would attach them to the
    // wrong track.
    EXPECT_EQ (tracks[1].id, 2);
    EXPECT_EQ (tracks[1].name, "three");
    const auto clips = TimelineParser::parseClips (doc);
    ASSERT_EQ (clips.size(), 2u);
    EXPECT_EQ (clips[0].trackId, 1);
    EXPECT_EQ (clips[1].trackId, 9);
}

TEST (TimelineParser, ColoursFollowTheColourRule)
{
    struct Row
    {
        std::string value;
        TrackType type;
        std::optional<std::string> colour;
    };
    // Text loses surrounding blanks and a leading "#"; then the length decides, so five characters
    // are refused and "zzzzzz" passes unchanged. Numbers become six hex digits without the top
    // byte: 4294901760 is 0xFFFF0000 and gives FF0000. A zero, as text or number, means no colour,
    // except on a master, which then gets E74C3C.
    const Row rows[] = {
        { R"("#ff8800")", TrackType::audio, "ff8800" },
        { R"(" 336699\n")", TrackType::audio, "336699" },
        { R"("#12345")", TrackType::audio, std::nullopt },
        { R"("zzzzzz")", TrackType::audio, "zzzzzz" },
        { R"("FF336699")", TrackType::audio, "FF336699" },
        { R"("0")", TrackType::audio, std::nullopt },
        { R"("  ")", TrackType::audio, std::nullopt },
        { "16711680", TrackType::audio, "FF0000" },
        { "4294901760", TrackType::audio, "FF0000" },
        { "0", TrackType::audio, std::nullopt },
        { "[1]", TrackType::audio, std::nullopt },
        { R"("0")", TrackType::master, "E74C3C" },
        { R"("#0")", TrackType::master, "E74C3C" },
        { "0", TrackType::master, "E74C3C" },
    };
    for (const auto& row : rows)
    {
        // The row holds JSON source, so the \n inside the raw string is still an escape here and
        // turns into a line break in this parse.
        const auto value = json::Json::parse (row.value);
        EXPECT_EQ (TimelineParser::parseColorValue (&value, row.type), row.colour) << row.value;
    }
    // A null pointer differs from a zero: even a master gets no default colour then.
    EXPECT_EQ (TimelineParser::parseColorValue (nullptr, TrackType::master), std::nullopt);

    // "track_color" first, then "color" when it gives nothing; the list form the other way round.
    EXPECT_EQ (onlyTrack (R"({"track_name":"a","track_color":"#12","color":"abcdef"})")->color, "abcdef");
    EXPECT_EQ (onlyTrack (R"({"track_name":"a","track_color":"123456","color":"abcdef"})")->color, "123456");
    EXPECT_EQ (TimelineParser::parseTracks (R"([{"track_color":"123456","color":"abcdef"}])")[0].color, "abcdef");
}

TEST (TimelineParser, DocumentClipsTakeTheirFieldsByTheValueRules)
{
    // Both times are required, and they must be numbers: the text "1" is not converted here,
    // although "track_id" accepts text.
    EXPECT_FALSE (onlyClip (R"({"start_time":1})"));
    EXPECT_FALSE (onlyClip (R"({"start_time":"1","end_time":2})"));

    // An end before the start is kept as given, not swapped or clamped: 1.5 - 2 = -0.5. Code that
    // uses a duration must expect negative values.
    const auto reversed = onlyClip (R"({"start_time":2,"end_time":1.5,"clip_id":"x"})");
    ASSERT_TRUE (reversed);
    EXPECT_FLOAT_EQ (reversed->duration, -0.5f);
    EXPECT_FLOAT_EQ (reversed->endTime, 1.5f);

    // Many rules in one clip: the file name is trimmed for display, true among the peaks reads as
    // 1, and a null makes its whole list absent. The unusable "fadeOut" text gives way to
    // "fade_out", and the missing fade-out type becomes 1.
    const auto full = onlyClip (R"({"start_time":1,"end_time":3,"clip_id":42,"file_name":"  kick.wav ","file_path":"/a/kick.wav",)"
                                R"("full_source_duration":9,"waveform":[1,true,0.5],"waveform_left":[],"waveform_right":[1,null],)"
                                R"("is_disabled":1,"fade_in":0.25,"fadeOut":"x","fade_out":0.5,"fade_in_type":2})");
    ASSERT_TRUE (full);
    EXPECT_EQ (full->id, "42");
    EXPECT_EQ (full->name, "kick.wav");
    EXPECT_EQ (full->filePath, "/a/kick.wav");
    EXPECT_EQ (full->fullSourceDuration, 9.0f);
    EXPECT_EQ (full->waveformData, (std::vector<float> { 1.0f, 1.0f, 0.5f }));
    // An empty list is present but holds nothing, which is not the same as the absent right-hand
    // list checked next.
    EXPECT_EQ (full->waveformLeft, std::vector<float>());
    EXPECT_FALSE (full->waveformRight);
    EXPECT_TRUE (full->isDisabled);
    EXPECT_DOUBLE_EQ (full->fadeIn, 0.25);
    EXPECT_DOUBLE_EQ (full->fadeOut, 0.5);
    EXPECT_EQ (full->fadeInType, 2);
    EXPECT_EQ (full->fadeOutType, 1);
    EXPECT_FALSE (full->isSelected || full->color || full->midiNotes || full->selectionStart);

    // An empty "clip_id" is passed over for "clipId", and "id" serves when neither is there.
    // Values that are not text are written as integers, so 5.0 gives "5" and true gives "1".
    const std::pair<std::string, std::string> ids[] = {
        { R"({"start_time":0,"end_time":1,"clip_id":"","clipId":"b"})", "b" },
        { R"({"start_time":0,"end_time":1,"clip_id":true})", "1" },
        { R"({"start_time":0,"end_time":1,"clipId":5.0})", "5" },
        { R"({"start_time":0,"end_time":1,"id":"c"})", "c" },
    };
    for (const auto& [clip, id] : ids)
        EXPECT_EQ (onlyClip (clip)->id, id) << clip;
    // Without any id key the clip still gets an id, in canonical UUID form.
    const auto fresh = onlyClip (R"({"start_time":0,"end_time":1})");
    EXPECT_TRUE (canonicalUuidText (fresh->id));

    // A file name of blanks counts as none, so the third clip is named after its place, counted
    // from 1.
    const auto clips = TimelineParser::parseClips (R"({"tracks":[{"clips":[{"start_time":0,"end_time":1},{"start_time":0,"end_time":1},)"
                                                   R"({"start_time":0,"end_time":1,"file_name":" \t"}]}]})");
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_EQ (clips[2].name, "Clip 3");
}

TEST (TimelineParser, AClipShowsTheNameTheSessionStoresBeforeItsFilesName)
{
    // The name is taken from "clip_name", then from "file_name", then from the clip's number;
    // blank text and the number 7 both fall through to the next choice. sourceFileName follows
    // "file_name" alone, so it stays empty when there is none, whatever name is shown.
    const struct
    {
        const char* clip;
        const char* name;
        const char* sourceFileName;
    } cases[] = {
        { R"({"start_time":0,"end_time":1,"file_name":"kick.wav","clip_name":"Kick take 2"})", "Kick take 2", "kick.wav" },
        { R"({"start_time":0,"end_time":1,"file_name":"","clip_name":" Bass riff "})", "Bass riff", "" },
        { R"({"start_time":0,"end_time":1,"file_name":"kick.wav","clip_name":"  "})", "kick.wav", "kick.wav" },
        { R"({"start_time":0,"end_time":1,"file_name":"kick.wav","clip_name":7})", "kick.wav", "kick.wav" },
        { R"({"start_time":0,"end_time":1,"clip_name":""})", "Clip 1", "" },
    };
    for (const auto& c : cases)
    {
        const auto clip = onlyClip (c.clip);
        ASSERT_TRUE (clip) << c.clip;
        EXPECT_EQ (clip->name, c.name) << c.clip;
        EXPECT_EQ (clip->sourceFileName, c.sourceFileName) << c.clip;
    }
    // Every MIDI clip of a track with its own name, not "Clip 1" for each.
    const auto clips = TimelineParser::parseClips (R"({"tracks":[{"clips":[{"start_time":0,"end_time":1,"file_name":"","clip_name":"Verse"},)"
                                                   R"({"start_time":1,"end_time":2,"file_name":"","clip_name":"Chorus"}]}]})");
    ASSERT_EQ (clips.size(), 2u);
    EXPECT_EQ (clips[0].name, "Verse");
    EXPECT_EQ (clips[1].name, "Chorus");
}

TEST (TimelineParser, TheListFormHasItsOwnKeysAndDefaults)
{
    // In the list form even {} makes a track, named after its place. "type" is read without regard
    // to case, so "MIDI" works here though it fails as a tag in the document form. Tags do not
    // decide the type, so the fourth entry stays audio.
    const auto tracks = TimelineParser::parseTracks (R"([{},{"title":"B","type":"MIDI","volume":0.5,"muted":1},{"type":"master","channel_count":2},)"
                                                     R"({"tags":["master"]},{"trackType":"stem","name":"S"}])");
    ASSERT_EQ (tracks.size(), 5u);
    EXPECT_EQ (tracks[0].name, "Track 1");
    EXPECT_EQ (tracks[0].type, TrackType::audio);
    EXPECT_EQ (tracks[1].name, "B");
    EXPECT_EQ (tracks[1].type, TrackType::midi);
    EXPECT_FLOAT_EQ (tracks[1].volume, 0.5f);
    EXPECT_TRUE (tracks[1].isMuted);
    EXPECT_EQ (tracks[2].type, TrackType::master);
    // "channel_count" has no effect in this form, and a master gets 1 channel here, not the 2 of
    // the document form.
    EXPECT_EQ (tracks[2].channelCount, 1);
    EXPECT_EQ (tracks[3].type, TrackType::audio);
    EXPECT_EQ (tracks[4].type, TrackType::stem);
    EXPECT_EQ (tracks[4].id, 4);

    // Clips of a list need no times: a missing start is 0 and a missing duration is 4. The end is
    // computed, 2 + 3 = 5 for the third entry.
    const auto clips = TimelineParser::parseClips (R"([{"x":1},{},{"name":" n ","startTime":2,"sourceDuration":3,"trackId":5,"color":"red"}])");
    ASSERT_EQ (clips.size(), 3u);
    const auto& bare = clips[1];
    EXPECT_EQ (bare.name, "Clip 2");
    EXPECT_FLOAT_EQ (bare.startTime, 0.0f);
    EXPECT_FLOAT_EQ (bare.duration, 4.0f);
    EXPECT_EQ (bare.trackId, 1);
    EXPECT_EQ (bare.fadeInType, 1);
    EXPECT_DOUBLE_EQ (bare.fadeIn, 0.0);
    // Neither entry has an id, so each must get one of its own; equal ids would make the two clips
    // indistinguishable.
    EXPECT_NE (clips[0].id, clips[1].id);
    // Unlike names in the document form, this one is not trimmed.
    EXPECT_EQ (clips[2].name, " n ");
    EXPECT_FLOAT_EQ (clips[2].endTime, 5.0f);
    EXPECT_EQ (clips[2].trackId, 5);
    EXPECT_EQ (clips[2].color, "red");
}

TEST (DecodedTimeline, LiftedPeakListsReadAsTheDocumentWould)
{
    // Each clip's peaks read through the lifted lists equal those of the
    // same document decoded as plain JSON (the parser's fallback); the lists
    // that are not plain numbers stay JSON.
    const std::string clipsWith[] = {
        R"("waveform":[0,0.5,-0.25,1e-3,2E+1,-0.0,0.499643653631210])",
        R"("waveform" : [ 1 , 2 ] ,"Waveform_Left":[3],"waveform_right":[])",
        R"("waveform":[1,true,0.5],"waveform_left":[1,"2"],"waveform_right":[1,null])",
        R"("waveform":[01],"waveform_left":[1.],"waveform_right":[.5])",
        R"("name":"\"waveform\":[9]","waveform":[7,8])",
        R"("wave\u0066orm":[4],"waveform":[[1],2])",
        R"("waveform":"\u0001peaks:0","waveform_left":[5])",
        R"("waveform":[1e400],"waveform_left":[-1e-400])",
        R"("waveform":[1,2],"waveform_left":[1,2],"waveform_right":[1,2 ])",
    };
    for (const auto& fields : clipsWith)
    {
        const auto text = R"({"tracks":[{"track_name":"T","clips":[{"start_time":0,"end_time":1,)" + fields + "}]}]}";
        const auto decoded = DecodedTimeline::decode (text);
        const auto plain = json::parse (text);
        // Both decoders must refuse the same texts. The row with 01, 1. and .5 is such a case, as
        // JSON allows none of these as numbers.
        ASSERT_EQ (decoded == nullptr, ! plain.has_value()) << text;
        if (decoded == nullptr)
            continue;
        const auto lifted = TimelineParser::clipsOf (*decoded);
        const auto asJson = TimelineParser::parseClipsFromDictionary (*plain);
        ASSERT_EQ (lifted.size(), asJson.size()) << text;
        for (std::size_t i = 0; i < lifted.size(); ++i)
        {
            // The comparison also tells an absent list from an empty one, so a list lost on the
            // way would show up here.
            EXPECT_EQ (lifted[i].waveformData, asJson[i].waveformData) << text;
            EXPECT_EQ (lifted[i].waveformLeft, asJson[i].waveformLeft) << text;
            EXPECT_EQ (lifted[i].waveformRight, asJson[i].waveformRight) << text;
            EXPECT_EQ (lifted[i].name, asJson[i].name) << text;
        }
    }
    EXPECT_EQ (DecodedTimeline::decode (R"({"waveform":[1,2,3],"x":{"peak_waveform":[4]}})")->liftedLists(), 2u);
    EXPECT_EQ (DecodedTimeline::decode (R"({"waveform":[1,2,3],"x":"\u0001"})")->liftedLists(), 0u);
    EXPECT_EQ (DecodedTimeline::decode (R"({"waveform":[1,2,)"), nullptr);
}

TEST (DecodedTimeline, ClipsOfTheSamePeakTextShareOneBlock)
{
    // Three clips of one file stretch (one text, as the engine writes it for
    // peaks it shares) and one of another: the three hold one block, read once.
    const std::string same = R"("waveform":[0.5,0.25,1],"waveform_left":[0.5,0.25,1],"waveform_right":[0.75])";
    // Puts the peak fields in word for word, so clips given the same fields have byte-identical
    // peak texts.
    const auto clip = [] (const std::string& id, const std::string& fields) {
        return R"({"clip_id":")" + id + R"(","start_time":0,"end_time":1,)" + fields + "}";
    };
    const auto text = R"({"tracks":[{"track_name":"A","clips":[)" + clip ("a", same) + "," + clip ("b", same) + R"(]},{"track_name":"B","clips":[)"
                      + clip ("c", same) + "," + clip ("d", R"("waveform":[0.5,0.25,1.5])") + "]}]}";
    const auto decoded = DecodedTimeline::decode (text);
    ASSERT_NE (decoded, nullptr);
    const auto clips = TimelineParser::clipsOf (*decoded);
    ASSERT_EQ (clips.size(), 4u);
    EXPECT_EQ (clips[0].waveformData, (std::vector<float> { 0.5f, 0.25f, 1.0f }));
    // Clip 1 is in the same track as clip 0 and clip 2 in another, so sharing has to work across
    // tracks as well.
    for (const auto i : { 1, 2 })
    {
        EXPECT_TRUE (clips[(std::size_t) i].waveformData.sharesWith (clips[0].waveformData)) << i;
        EXPECT_TRUE (clips[(std::size_t) i].waveformRight.sharesWith (clips[0].waveformRight)) << i;
    }
    EXPECT_TRUE (clips[0].waveformLeft.sharesWith (clips[0].waveformData)) << "one text, one block, whatever the key";
    // Clip "d" differs in its last number alone, 1.5 against 1, and that is enough for a block of
    // its own.
    EXPECT_FALSE (clips[3].waveformData.sharesWith (clips[0].waveformData));
    EXPECT_EQ (clips[3].waveformData, (std::vector<float> { 0.5f, 0.25f, 1.5f }));
    EXPECT_FALSE (clips[3].waveformLeft);

    // A clip copied (into a view, a ghost) holds the block too, and a clip
    // built by hand from numbers or without any reads as an optional list.
    const auto copy = clips[0];
    EXPECT_TRUE (copy.waveformData.sharesWith (clips[0].waveformData));
    const PeakList none = std::nullopt, empty = std::vector<float>(), made = std::vector<float> { 0.5f, 0.25f, 1.0f };
    EXPECT_FALSE (none);
    EXPECT_TRUE (empty);
    EXPECT_EQ (none, PeakList());
    // Absent and empty are unequal, just as with std::optional.
    EXPECT_NE (none, empty);
    EXPECT_EQ (made, clips[0].waveformData) << "equal by the numbers";
    // Equality goes by the numbers, sharesWith by the block itself, so a list built by hand can be
    // equal without sharing.
    EXPECT_FALSE (made.sharesWith (clips[0].waveformData));
    EXPECT_THROW ((void) none.value(), std::bad_optional_access);
}

TEST (DecodedTimeline, TheLoggedDocumentLeavesOutEveryWaveformKey)
{
    const auto decoded = DecodedTimeline::of (R"({"a":1,"Waveform":[1,2],"tracks":[{"clips":[{"waveform_mono":[3],"waveformX":"s","b":[1,2]}]}]})");
    ASSERT_NE (decoded, nullptr);
    // Keys go by their start, in either case, and whatever their value: "waveformX" holds text and
    // is dropped as well. "b" stays although it has the same numbers as a dropped list.
    EXPECT_EQ (json::write (decoded->withoutWaveforms()), R"({"a":1,"tracks":[{"clips":[{"b":[1,2]}]}]})");
    // The same text again is the same decoding.
    EXPECT_EQ (DecodedTimeline::of (R"({"a":1,"Waveform":[1,2],"tracks":[{"clips":[{"waveform_mono":[3],"waveformX":"s","b":[1,2]}]}]})"), decoded);
    EXPECT_EQ (DecodedTimeline::of ("not json"), nullptr);
}
