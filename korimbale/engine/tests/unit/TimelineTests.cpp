// The timeline documents of a small generated session: keys, order, values,
// the beat grid, peaks per channel and the peaks cache.
#include "EditingTestSupport.h"

#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// ordered_json keeps keys in the order they stand in the parsed text, so the returned list shows
// the order the engine wrote them in. A sorted json type would make every order check here
// meaningless.
std::vector<std::string> keysOf (const json& o)
{
    std::vector<std::string> k;
    for (auto& [key, v] : o.items())
        k.push_back (key);
    return k;
}

/** Sets one peak of the first channel of a clip's entry: the entry then
    holds peaks of its own, the other clips keep theirs. */
void replacePeak (zorvi::WaveformCache& cache, const std::string& clipId, std::size_t index, float value)
{
    // auto takes a copy of the peaks, so the change is made on a local and only the last line
    // gives it to this entry. at() throws for an unknown clip id: the timeline must have been read
    // once to fill the cache.
    auto channels = cache.at (clipId).channelPeaks.get();
    channels.at (0).at (index) = value;
    cache.at (clipId).channelPeaks = std::move (channels);
}

/** A 4-channel WAV: channel c holds a constant level of 0.1 * (c + 1). */
bool writeLevelsWav (const juce::File& file, double rate, int samples, int channels)
{
    // FileOutputStream opens an existing file at its end, so a leftover file would get the new WAV
    // appended behind the old one.
    file.deleteFile();
    juce::AudioBuffer<float> b (channels, samples);
    // The sign flips with each sample while the size stays the same, so the peak of any span is
    // the channel's level: channel 3 gives 0.1 * 4 = 0.4 wherever it is read.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * 0.1f * (float) (c + 1));
    juce::WavAudioFormat wav;
    // The writer owns the stream and is destroyed on return, which closes the file: it can be
    // loaded as soon as the function is back.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels, 32, {}, 0));
    return w != nullptr && w->writeFromAudioSampleBuffer (b, 0, samples);
}

// The session each test starts from: an audio track with a mono clip at 0 to 3 s and a
// four-channel clip at 4 to 6 s, and a MIDI track with one clip at 1 to 3 s. The expected counts
// and indices in the tests rest on this layout.
struct TimelineFixture : ::testing::Test
{
    // Declared before the engine, so it is destroyed after it: the engine never outlives the
    // folder it was made with.
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    // Both tracks belong to the Edit. The pointers are good only until the session is destroyed or
    // another one is loaded.
    daw::AudioTrack* audio = nullptr;
    daw::AudioTrack* midi = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession()); // loop 0..8 s, no aux tracks
        ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("mono.wav"), 22050.0, 3.0));
        // 96000 samples at 48000 Hz are 2 s, at another rate than the mono file, so peaks have to
        // be taken at each file's own rate.
        ASSERT_TRUE (writeLevelsWav (tmp.dir.getChildFile ("quad.wav"), 48000.0, 96000, 4));
        ASSERT_TRUE (engine->newAudioTrack());
        ASSERT_TRUE (engine->newMidiTrack());
        // The indices follow the order of creation above and hold because the session has no aux
        // tracks in front.
        audio = daw::getAudioTracks (edit())[0];
        midi = daw::getAudioTracks (edit())[1];
        const auto dir = tmp.dir.getFullPathName();
        ASSERT_TRUE (engine->loadAudioToTrack (id (*audio).c_str(), "mono.wav", dir.toRawUTF8(), 0.0));
        ASSERT_TRUE (engine->loadAudioToTrack (id (*audio).c_str(), "quad.wav", dir.toRawUTF8(), 4.0));
        midi->insertMIDIClip ("Riff", daw::TimeRange (daw::TimePosition::fromSeconds (1.0), daw::TimePosition::fromSeconds (3.0)));
    }

    // Dereferences the engine's Edit without a check, so it must not be called after
    // destroySession().
    daw::Edit& edit() { return *engine->getEdit(); }
    static std::string id (const daw::Track& t) { return t.itemID.toString().toStdString(); }
    // Reads and parses the document anew on each call, which also fills or refreshes the peaks
    // cache. A test that wants to alter the cache needs such a read first.
    json timeline() { return json::parse (engine->getTimeline()); }
};
} // namespace

TEST_F (TimelineFixture, DocumentHasTheKeysInOrderAndDescribesTheSession)
{
    const auto doc = timeline();
    EXPECT_EQ (keysOf (doc), (std::vector<std::string> { "beats", "loop_start", "loop_end", "loop_start_abs", "loop_end_abs", "tracks" }));
    EXPECT_EQ (doc["loop_start"], 0.0);
    EXPECT_EQ (doc["loop_end"], 8.0);
    EXPECT_EQ (doc["loop_end_abs"], 8.0);
    // A beat lasts 0.5 s, so the 8 s loop holds 16 beats, and the beat on the loop end is listed
    // too: 17 entries.
    ASSERT_EQ (doc["beats"].size(), 17u) << "beats 0 to 16 of the four bars";
    for (int b = 0; b <= 16; ++b)
    {
        EXPECT_EQ (keysOf (doc["beats"][(size_t) b]), (std::vector<std::string> { "beat", "time" }));
        EXPECT_EQ (doc["beats"][(size_t) b]["beat"], b);
        EXPECT_DOUBLE_EQ (doc["beats"][(size_t) b]["time"].get<double>(), 0.5 * b);
    }

    const auto& tracks = doc["tracks"];
    ASSERT_EQ (tracks.size(), 2u) << "system tracks are not listed";
    const std::vector<std::string> trackKeys { "track_id", "track_name", "track_type", "clip_count", "track_color",
                                               "channel_count", "track_index", "tags", "clips" };
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (keysOf (tracks[i]), trackKeys);
        EXPECT_EQ (tracks[i]["track_index"], i);
        // The MIDI track has the type "audio" as well; what tells it apart is the "midi" tag
        // checked below.
        EXPECT_EQ (tracks[i]["track_type"], "audio");
    }
    EXPECT_EQ (tracks[0]["track_id"], id (*audio));
    EXPECT_EQ (tracks[0]["clip_count"], 2);
    // The count is 2 although the second clip has four channels: it says mono or more, not how
    // many.
    EXPECT_EQ (tracks[0]["channel_count"], 2) << "one clip has more than one channel";
    EXPECT_EQ (tracks[0]["track_color"], audio->getColour().getARGB());
    EXPECT_EQ (tracks[1]["tags"], json::array ({ "midi" }));
    EXPECT_EQ (tracks[1]["track_name"], midi->getName().toStdString());

    // The mono file: 3 s at its own rate of 22050 Hz, 600 points.
    const auto& mono = tracks[0]["clips"][0];
    EXPECT_EQ (keysOf (mono), (std::vector<std::string> { "clip_id", "start_time", "end_time", "waveform", "source_duration",
                                                          "full_source_duration", "file_name", "is_looping", "is_disabled", "fade_in",
                                                          "fade_out", "fade_in_type", "fade_out_type", "clip_name", "waveform_mono" }));
    EXPECT_EQ (mono["start_time"], 0.0);
    EXPECT_DOUBLE_EQ (mono["end_time"].get<double>(), 3.0);
    EXPECT_DOUBLE_EQ (mono["full_source_duration"].get<double>(), 3.0);
    EXPECT_EQ (mono["file_name"], "mono.wav");
    // 3 s at 200 points a second give 600 points, whatever the file's sample rate.
    ASSERT_EQ (mono["waveform"].size(), 600u);
    EXPECT_EQ (mono["waveform"], mono["waveform_mono"]);
    for (auto& p : mono["waveform"])
        EXPECT_NEAR (p.get<double>(), 0.5, 0.01) << "each point spans whole cycles of the 0.5 sine";

    // Four channels: left, right, ch2, ch3, each at its own level.
    const auto& quad = tracks[0]["clips"][1];
    const auto keys = keysOf (quad);
    // The channel series come last in a clip's entry, in channel order. They take the place of
    // waveform_mono, which a clip of several channels does not have.
    EXPECT_EQ (std::vector<std::string> (keys.end() - 4, keys.end()),
               (std::vector<std::string> { "waveform_left", "waveform_right", "waveform_ch2", "waveform_ch3" }));
    EXPECT_EQ (quad.count ("waveform_mono"), 0u);
    ASSERT_EQ (quad["waveform_ch3"].size(), 400u);
    EXPECT_NEAR (quad["waveform_left"][0].get<double>(), 0.1, 1e-6);
    EXPECT_NEAR (quad["waveform_ch3"][10].get<double>(), 0.4, 1e-6);
    // The plain waveform is the left channel and not a mix: the mean of the four levels would be
    // 0.25, not 0.1.
    EXPECT_EQ (quad["waveform"], quad["waveform_left"]);

    // MIDI clip: zero waveform of the point count and neutral fades.
    const auto& m = tracks[1]["clips"][0];
    // The clip is 2 s long, so it gets the same 400 points as an audio clip of that length.
    EXPECT_EQ (m["waveform"].size(), 400u);
    for (auto& p : m["waveform"])
        EXPECT_EQ (p.get<double>(), 0.0);
    EXPECT_EQ (m["full_source_duration"], 0.0);
    EXPECT_EQ (m["file_name"], "");
    EXPECT_EQ (m["fade_in"], 0.0);
    EXPECT_EQ (m["fade_in_type"], 1);
    EXPECT_EQ (m["fade_out_type"], 1);
    // The sum is zero only if both keys are absent: a clip without audio has no channel series at
    // all.
    EXPECT_EQ (m.count ("waveform_mono") + m.count ("waveform_left"), 0u);
    // Each clip with the name the session stores for it.
    EXPECT_EQ (m["clip_name"], "Riff");
    EXPECT_EQ (mono["clip_name"], daw::getAudioTracks (edit())[0]->getClips()[0]->getName().toStdString());
}

TEST_F (TimelineFixture, BeatGridFollowsTheLoopRange)
{
    auto& transport = daw::getTransport (edit());
    transport.setLoopRange ({ daw::TimePosition::fromSeconds (1.75), daw::TimePosition::fromSeconds (4.0) });
    auto doc = timeline();
    // The grid starts with the last beat at or before the loop start: 1.75 s is beat 3.5, so beat
    // 3 comes first. Times count from the loop start, hence 1.5 - 1.75 = -0.25 for it.
    EXPECT_EQ (doc["beats"][0]["beat"], 3);
    EXPECT_DOUBLE_EQ (doc["beats"][0]["time"].get<double>(), -0.25);
    // The loop ends at 4.0 s, which is beat 8 exactly, and a beat on the end is included.
    EXPECT_EQ (doc["beats"].back()["beat"], 8);
    // Relative to the loop start like the beats: 4.0 - 1.75 = 2.25. The _abs keys keep the
    // position in the Edit.
    EXPECT_DOUBLE_EQ (doc["loop_end"].get<double>(), 2.25);
    EXPECT_DOUBLE_EQ (doc["loop_start_abs"].get<double>(), 1.75);

    transport.setLoopRange ({ daw::TimePosition::fromSeconds (0.0), daw::TimePosition::fromSeconds (0.0) });
    doc = timeline();
    // An empty loop range still yields the beat it stands on, so the list is never empty here.
    ASSERT_EQ (doc["beats"].size(), 1u);
    EXPECT_EQ (doc["beats"][0]["time"], 0.0);
    EXPECT_EQ (doc["loop_end"], 0.0);
}

TEST_F (TimelineFixture, PointCountsFollowTheClipLength)
{
    struct Case
    {
        double length;
        size_t points;
    };
    // 200 points a second with at least 64: 0.2 s would make 40 and is raised to 64, 2.0 s makes
    // 400 and 2.9 s makes 580.
    for (auto c : { Case { 0.2, 64 }, Case { 2.0, 400 }, Case { 2.9, 580 } })
    {
        SCOPED_TRACE (c.length);
        const auto clipId = audio->getClips()[0]->itemID.toString().toStdString();
        ASSERT_TRUE (engine->resizeClip (clipId, 0.0, c.length));
        // The same clip is resized on each turn, so from the second turn on, an entry cached for
        // the former length would show up as the former count.
        EXPECT_EQ (timeline()["tracks"][0]["clips"][0]["waveform"].size(), c.points);
    }
    // A span of only 30 samples yields 30 peaks.
    const auto quadId = audio->getClips()[1]->itemID.toString().toStdString();
    // The minimum of 64 gives way when there are fewer samples than that: 30 / 48000 s holds 30
    // samples, and a point needs at least one.
    ASSERT_TRUE (engine->resizeClip (quadId, 4.0, 4.0 + 30.0 / 48000.0));
    EXPECT_EQ (timeline()["tracks"][0]["clips"][1]["waveform"].size(), 30u);
}

TEST_F (TimelineFixture, CacheIsReusedUntilTheFileOrClipChanges)
{
    const auto first = engine->getTimeline();
    const auto clipId = audio->getClips()[0]->itemID.toString().toStdString();
    // The read above filled the cache, which is keyed by clip id.
    ASSERT_EQ (engine->waveformCache().count (clipId), 1u);
    EXPECT_EQ (engine->waveformCache().at (clipId).filePath, tmp.dir.getChildFile ("mono.wav").getFullPathName().toStdString());

    // A poisoned entry that still matches is what the next read shows...
    replacePeak (engine->waveformCache(), clipId, 0, 9.0f);
    // The file's real peak is about 0.5, so 9.0 can come from the cache alone. The value is exact
    // in float and double, which allows a plain comparison.
    EXPECT_EQ (timeline()["tracks"][0]["clips"][0]["waveform"][0], 9.0);
    // ...until the file changes on disk.
    const auto file = tmp.dir.getChildFile ("mono.wav");
    // Ten seconds are a step that shows even where a file system keeps coarse times. The audio
    // itself is unchanged, so the peaks must return to 0.5.
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (10)));
    EXPECT_NEAR (timeline()["tracks"][0]["clips"][0]["waveform"][0].get<double>(), 0.5, 0.01);

    // Moving keeps the entry; another file under the same clip id does not.
    ASSERT_TRUE (engine->moveClip (clipId, 0.5));
    // The entry was computed again after the file's new time, so it needs a new marker value to
    // show whether the move keeps it.
    replacePeak (engine->waveformCache(), clipId, 0, 7.0f);
    EXPECT_EQ (timeline()["tracks"][0]["clips"][0]["waveform"][0], 7.0);
    // Changing the path in the entry stands for a clip whose source was swapped: the stored path
    // no longer matches the clip's file and the peaks are read again.
    engine->waveformCache().at (clipId).filePath = "/elsewhere/other.wav";
    EXPECT_NEAR (timeline()["tracks"][0]["clips"][0]["waveform"][0].get<double>(), 0.5, 0.01);

    // A new session starts without cached peaks.
    ASSERT_TRUE (engine->loadEdit (engine->getSession().c_str()));
    // The cache is empty although the same session was loaded again. From here on the fixture's
    // track pointers belong to the former Edit.
    EXPECT_TRUE (engine->waveformCache().empty());
}

TEST_F (TimelineFixture, MissingSourceFileGivesZerosEveryTime)
{
    // Deleted before the first read, so no peaks of the file can be in the cache.
    ASSERT_TRUE (tmp.dir.getChildFile ("mono.wav").deleteFile());
    // The second pass meets whatever the first one left in the cache and must give the same zeros.
    for (int i = 0; i < 2; ++i)
    {
        // auto copies the clip out of the parsed document, which is a temporary; a reference would
        // dangle after this statement.
        const auto c = timeline()["tracks"][0]["clips"][0];
        // The count follows the clip's 3 s, not the file, so it stays 600 with the source gone.
        ASSERT_EQ (c["waveform"].size(), 600u);
        for (auto& p : c["waveform"])
            EXPECT_EQ (p.get<double>(), 0.0);
        EXPECT_EQ (c.count ("waveform_mono") + c.count ("waveform_left"), 0u);
    }
}

TEST_F (TimelineFixture, PerTrackDocumentAndRefusals)
{
    const auto doc = json::parse (engine->getTimelineForTrack (id (*midi).c_str()));
    EXPECT_EQ (doc["track_id"], id (*midi));
    EXPECT_EQ (doc["track_index"], 1);
    const auto keys = keysOf (doc["clips"][0]);
    const auto at = std::find (keys.begin(), keys.end(), "is_disabled");
    // Must stop the test on failure, as the next lines step on from this iterator. In the
    // per-track document the clip's track keys stand right after is_disabled, where the full
    // timeline goes on with fade_in.
    ASSERT_NE (at, keys.end());
    EXPECT_EQ (*(at + 1), "track_id");
    EXPECT_EQ (*(at + 2), "track_index");
    EXPECT_EQ (doc["clips"][0]["track_index"], 1);

    // The id must match as a whole here: a trailing blank is refused, while lookupAudioTrack takes
    // an id with letters behind it. The master track has a valid id but is not an audio track.
    for (const std::string& bad : std::vector<std::string> { id (*edit().getMasterTrack()), id (*midi) + " ", "", "0", "abc" })
        EXPECT_EQ (engine->getTimelineForTrack (bad.c_str()), "{}") << bad;
    // Apart from the list, since a std::string cannot be made from a null pointer.
    EXPECT_EQ (engine->getTimelineForTrack (nullptr), "{}");

    // The track goes with its Edit: keep its id text, not the track.
    const auto midiId = id (*midi);
    engine->destroySession();
    EXPECT_EQ (engine->getTimeline(), "{}");
    EXPECT_EQ (engine->getTimelineForTrack (midiId.c_str()), "{}");
}

TEST_F (TimelineFixture, FloatsAreWrittenInTheirShortestForm)
{
    const auto clipId = audio->getClips()[0]->itemID.toString().toStdString();
    ASSERT_TRUE (engine->moveClip (clipId, 0.1));
    const auto text = engine->getTimeline();
    // A float 0.1 widened to double would print as 0.10000000149011612. The comma in the searched
    // text makes sure the digits end after 0.1.
    EXPECT_NE (text.find ("\"start_time\":0.1,"), std::string::npos);
    // The search runs over names too, so it holds only while no name in the session contains a
    // comma followed by a blank.
    EXPECT_EQ (text.find (", "), std::string::npos) << "compact";
    EXPECT_EQ (text.find ("\": "), std::string::npos) << "compact";
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "compact";
}

// The application's parser reads the document's text, not its values: keys,
// their order, every number's form and the escaping of names stay exactly as
// they are. The fixture file holds the text of this session's documents; set
// KORIMBALE_UPDATE_FIXTURES=1 to write it again after a deliberate change.
TEST_F (TimelineFixture, DocumentTextIsPinnedByteForByte)
{
    const auto dir = tmp.dir.getFullPathName();
    // The file must exist to be loaded and is deleted before the first read, so the pinned text
    // includes a clip whose source is missing.
    ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("gone.wav"), 44100.0, 0.25, 110.0f, 0.25f));
    ASSERT_TRUE (engine->loadAudioToTrack (id (*midi).c_str(), "gone.wav", dir.toRawUTF8(), 5.0));
    ASSERT_TRUE (tmp.dir.getChildFile ("gone.wav").deleteFile());
    // Quotes, a backslash and a two-byte UTF-8 character: one of each kind that an escaping change
    // would alter in the text.
    engine->setTrackName (id (*audio).c_str(), "Vox \"lead\" \xc3\xa9\\ 1");
    const auto monoId = audio->getClips()[0]->itemID.toString().toStdString();
    ASSERT_TRUE (engine->moveClip (monoId, 0.1));
    ASSERT_TRUE (engine->setClipFadeIn (monoId, 0.25));
    ASSERT_TRUE (engine->setClipFadeOutType (monoId, 3));
    ASSERT_TRUE (engine->setClipDisabled (audio->getClips()[1]->itemID.toString().toStdString(), true));
    daw::getTransport (edit()).setLoopRange ({ daw::TimePosition::fromSeconds (1.75), daw::TimePosition::fromSeconds (4.0) });

    // The full timeline is taken twice, so at least one of the two is built from cached peaks.
    // Both are pinned, so the cache must not change a single digit.
    const auto text = "timeline:\n" + engine->getTimeline() + "\ncached:\n" + engine->getTimeline() + "\ntrack:\n"
                      + engine->getTimelineForTrack (id (*audio).c_str()) + "\n";
    const auto fixture = juce::File (KORIMBALE_ENGINE_FIXTURES).getChildFile ("timeline/small-session.txt");
    if (juce::SystemStats::getEnvironmentVariable ("KORIMBALE_UPDATE_FIXTURES", {}) == "1")
    {
        // The comparison below still runs and then reads back what was just written, so an update
        // run passes by itself. The difference shows in the fixture file.
        ASSERT_TRUE (fixture.replaceWithData (text.data(), text.size()));
    }
    juce::MemoryBlock expected;
    ASSERT_TRUE (fixture.loadFileAsData (expected)) << fixture.getFullPathName();
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not both
    // documents in full.
    EXPECT_TRUE (text == std::string (static_cast<const char*> (expected.getData()), expected.getSize())) << "the document's text changed";
}

TEST_F (TimelineFixture, ClipsOfTheSameStretchShareTheirPeaksOnlyWhileTheyAreEqual)
{
    const auto dir = tmp.dir.getFullPathName();
    ASSERT_TRUE (engine->loadAudioToTrack (id (*midi).c_str(), "mono.wav", dir.toRawUTF8(), 4.0));
    auto doc = timeline();
    // Both references point into doc, which is assigned anew further down. The ids are therefore
    // copied into strings, and the references are not used after that.
    const auto& first = doc["tracks"][0]["clips"][0];
    const auto& copy = doc["tracks"][1]["clips"][1];
    ASSERT_EQ (copy["file_name"], "mono.wav");
    EXPECT_EQ (first["waveform"], copy["waveform"]);
    EXPECT_EQ (first["waveform_mono"], copy["waveform_mono"]);
    EXPECT_EQ (first["full_source_duration"], copy["full_source_duration"]);
    // One entry each for the mono clip, the four-channel clip and the copy; the MIDI clip has
    // none.
    ASSERT_EQ (engine->waveformCache().size(), 3u) << "the copy has an entry of its own";
    // ...holding the very peaks the first clip holds, not a copy of them.
    const auto firstId = first["clip_id"].get<std::string>(), copyId = copy["clip_id"].get<std::string>();
    EXPECT_TRUE (engine->waveformCache().at (firstId).channelPeaks.sharesWith (engine->waveformCache().at (copyId).channelPeaks));

    // Each clip's own entry is what its document shows.
    replacePeak (engine->waveformCache(), copyId, 5, 3.0f);
    // Changing a peak of the copy ends the sharing, so the first clip's peaks cannot change with
    // it.
    EXPECT_FALSE (engine->waveformCache().at (firstId).channelPeaks.sharesWith (engine->waveformCache().at (copyId).channelPeaks));
    doc = timeline();
    EXPECT_NEAR (doc["tracks"][0]["clips"][0]["waveform"][5].get<double>(), 0.5, 0.01);
    EXPECT_EQ (doc["tracks"][1]["clips"][1]["waveform"][5], 3.0);
    // Both series of a mono clip come from its one channel, so the changed peak shows in each.
    EXPECT_EQ (doc["tracks"][1]["clips"][1]["waveform_mono"][5], 3.0);
    EXPECT_EQ (doc["tracks"][0]["clips"][0]["waveform_mono"][5], doc["tracks"][0]["clips"][0]["waveform"][5]);
}
