// The MIDI-track document: clips, notes on the Edit's beat and time lines,
// the tick grid, and ids that address the notes through the note edits.
#include "EditingTestSupport.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/MidiNotes.h"
#include "sessions/MidiDocuments.h"

#include "daw/model/MidiList.h"
#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// json is nlohmann's ordered_json here, which keeps keys in the order they were written. Comparing
// the returned vector therefore checks the order of the keys as well as their names.
std::vector<std::string> keysOf (const json& o)
{
    std::vector<std::string> k;
    for (auto& [key, v] : o.items())
        k.push_back (key);
    return k;
}

// Opens a session with one MIDI track and keeps that track both as a pointer and as the id text
// the engine calls take. The pointer belongs to the current Edit, so a test that opens another
// session has to fetch track and trackId again.
struct MidiDataFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    daw::AudioTrack* track = nullptr;
    std::string trackId;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newMidiTrack());
        track = daw::getAudioTracks (*engine->getEdit())[0];
        trackId = track->itemID.toString().toStdString();
    }
    // json::parse throws on malformed text, so a document that is not valid JSON fails the test
    // here, before any value is compared.
    json data() { return json::parse (engine->getMidiDataForTrack (trackId.c_str())); }
};
} // namespace

TEST_F (MidiDataFixture, ListsMidiClipsAndTheirNotes)
{
    // The audio clip shares the track with the two MIDI clips added below but must not appear in
    // the document: numClips is expected to be 2, not 3.
    ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("a.wav"), 44100.0, 0.5));
    ASSERT_TRUE (engine->loadAudioToTrack (trackId.c_str(), "a.wav", tmp.dir.getFullPathName().toRawUTF8(), 6.0));
    // At 120 bpm: 0.75 s = 1.5 beats, 0.125 s = 0.25 beat.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 2.0, R"([{"pitch":60,"startTime":0,"length":0.5,"velocity":100},{"pitch":64,"startTime":0.75,"length":0.125}])"));
    // 1/14 s is a seventh of a beat at 120 bpm. This clip starts earlier than the one before it,
    // yet it is read below as clips[1], so the expected order is that of adding, not of start
    // time.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, R"([{"pitch":67,"startTime":0,"length":0.0714285714285714}])"));

    const auto doc = data();
    EXPECT_EQ (keysOf (doc), (std::vector<std::string> { "trackId", "trackName", "tags", "loopStart", "loopEnd", "loopStartAbs", "loopEndAbs", "clips", "numClips" }));
    EXPECT_EQ (doc["numClips"], 2u);
    EXPECT_EQ (doc["tags"], json::array ({ "midi" }));
    EXPECT_EQ (doc["loopEnd"], 8.0);

    const auto& clip = doc["clips"][0];
    EXPECT_EQ (keysOf (clip), (std::vector<std::string> { "clipId", "startTime", "endTime", "sourceDuration", "isLooping", "numNotes", "notes" }));
    EXPECT_EQ (clip["startTime"], 2.0);
    EXPECT_EQ (clip["numNotes"], 2);
    const auto& first = clip["notes"][0];
    EXPECT_EQ (keysOf (first), (std::vector<std::string> { "index", "noteId", "uid", "pitch", "velocity", "startBeat", "endBeat", "lengthBeats", "startTime",
                                                           "endTime", "length", "startBarsBeats", "endBarsBeats", "startBars", "startBeats",
                                                           "startTicks", "endBars", "endBeats", "endTicks", "isOnGrid" }));
    // The id is pitch, start time and velocity. The time is on the Edit's time line, not the
    // clip's: a note at 0 in a clip at 2 s reads 2.000000.
    EXPECT_EQ (first["noteId"], "60_2.000000_100");
    EXPECT_EQ (first["startBeat"], 4.0);
    EXPECT_EQ (first["endBeat"], 5.0);
    EXPECT_EQ (first["startTime"], 2.0);
    // 2 s is beat 4 counted from 0, which in 4/4 is the first beat of bar 2; bars and beats are
    // shown counting from 1.
    EXPECT_EQ (first["startBarsBeats"], "2|1|000");
    EXPECT_EQ (first["endBarsBeats"], "2|2|000");

    const auto& second = clip["notes"][1];
    EXPECT_EQ (second["index"], 1);
    EXPECT_EQ (second["startBeat"], 5.5);
    EXPECT_EQ (second["lengthBeats"], 0.25);
    // The note starts at 2.75 s, beat 5.5. That is one and a half beats into bar 2, hence beat 2
    // and half of the 960 ticks in a beat.
    EXPECT_EQ (second["startBarsBeats"], "2|2|480");
    EXPECT_EQ (second["startTicks"], 480);
    EXPECT_EQ (second["isOnGrid"], true);

    // A seventh of a beat lies off the tick grid: no bar keys.
    const auto& off = doc["clips"][1]["notes"][0];
    EXPECT_EQ (off["isOnGrid"], false);
    EXPECT_EQ (off.count ("startBarsBeats"), 0u);
    // The eight bar, beat and tick keys are left out of the usual twenty.
    EXPECT_EQ (keysOf (off).size(), 12u);
}

TEST_F (MidiDataFixture, IdsAddressTheNotesOnceTheClipStartIsTakenOff)
{
    // The tempo change falls between the clip's start and the note, so the note's time has to
    // survive the conversion to beats and back across two tempos.
    engine->getEdit()->getTempoSequence().insertTempo (daw::BeatPosition::fromBeats (2.0), 90.0, 0.0f);
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 0.5, R"([{"pitch":60,"startTime":1.25,"length":0.5}])"));
    const auto doc = data();
    const auto id = doc["clips"][0]["notes"][0]["noteId"].get<std::string>();
    const double clipStart = doc["clips"][0]["startTime"];
    const auto parts = juce::StringArray::fromTokens (juce::String (id), "_", "");
    ASSERT_EQ (parts.size(), 3);
    EXPECT_NEAR (parts[1].getDoubleValue(), 1.75, 1e-6);
    // deleteMidiNote takes an id whose time counts from the clip's start, while the document's id
    // counts from the Edit's. Here 1.75 - 0.5 gives 1.250000, written with the same six decimals;
    // pitch and velocity stay as they are.
    const auto relative = parts[0] + "_" + juce::String (parts[1].getDoubleValue() - clipStart, 6) + "_" + parts[2];
    const auto clipId = doc["clips"][0]["clipId"].get<std::string>();
    EXPECT_TRUE (engine->deleteMidiNote (clipId.c_str(), relative.toRawUTF8()));
}

TEST_F (MidiDataFixture, BadTrackIdsGiveAnEmptyObject)
{
    // A folder track has a valid item id but holds no clips of its own, so it stands for an id
    // that is found and still must be refused.
    auto folder = engine->getEdit()->insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (*engine->getEdit()), nullptr);
    const auto folderId = folder->itemID.toString().toStdString();
    for (const char* bad : { (const char*) nullptr, "", "abc", "0", "123456", folderId.c_str() })
    {
        EXPECT_EQ (engine->getMidiDataForTrack (bad), "{}");
        EXPECT_FALSE (engine->getMidiNotesForTrack (bad).has_value()) << "the plain answer is none where the document is empty";
    }
    engine->destroySession();
    // trackId is a copied string and outlives the session; track points into the Edit that has
    // just been destroyed and must not be used from here on.
    EXPECT_EQ (engine->getMidiDataForTrack (trackId.c_str()), "{}");
    EXPECT_FALSE (engine->getMidiNotesForTrack (trackId.c_str()).has_value());
}

// The documents need nothing but the track of an Edit (and, for the live
// notes, the MIDI inputs to read): no engine, no device.
TEST (MidiDocumentsOverAnEdit, WorkWithoutAnEngine)
{
    // The engine is declared before the Edit so that it is destroyed after it; the Edit refers to
    // it for its whole life.
    daw::Engine dawEngine { "MidiDocumentTests" };
    auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
    auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr);
    ASSERT_NE (track, nullptr);
    ASSERT_TRUE (zorvi::addMidiClip (*track, 2.0, R"([{"pitch":60,"startTime":0,"length":0.5,"velocity":100}])"));

    // The caller's text comes back as the track id.
    const auto doc = json::parse (zorvi::midiDataForTrack (*track, "the caller's id"));
    EXPECT_EQ (doc["trackId"], "the caller's id");
    ASSERT_EQ (doc["numClips"], 1);
    const auto& clip = doc["clips"][0];
    EXPECT_DOUBLE_EQ (clip["startTime"].get<double>(), 2.0);
    ASSERT_EQ (clip["numNotes"], 1);
    EXPECT_EQ (clip["notes"][0]["pitch"], 60);
    EXPECT_EQ (clip["notes"][0]["velocity"], 100);

    // No playback context yet: no live notes to take.
    EXPECT_EQ (zorvi::takeLiveMidiNotes (*edit, track->itemID, {}), "[]");
}

namespace
{
// The document as it was first made, a tree of objects per note then dumped
// by the engine's writer: the text the application's readers were written
// against, which the writer straight into a buffer must match byte for byte.
std::string documentAsATree (daw::AudioTrack& track, const char* trackId)
{
    // A beat value is on the grid when it lies within 1/1920 of a tick, not of a beat, from a
    // whole tick. 1.5 beats are exactly 1440 ticks; 1/7 beat is 137.14 ticks and fails. The margin
    // only absorbs rounding in the doubles.
    const auto onTickGrid = [] (double beats) {
        const double ticks = beats * 960.0;
        return std::abs (ticks - (double) std::llround (ticks)) < 1.0 / 1920.0;
    };
    struct Shown
    {
        int bar, beat, tick;
        std::string text;
    };
    const auto& tempo = track.edit.getTempoSequence();
    // Turns an Edit time into the shown position. The tempo sequence counts bars and beats from 0,
    // so one is added to both. The tick is cut off, not rounded, and padded to three digits, so
    // tick 0 reads 000. A writer that rounds would differ whenever the fraction falls just short
    // of a tick.
    const auto shown = [&] (double seconds) {
        const auto bb = tempo.toBarsAndBeats (daw::TimePosition::fromSeconds (seconds));
        Shown p { bb.bars + 1, bb.getWholeBeats() + 1, (int) (bb.getFractionalBeats() * 960.0), {} };
        char buf[64];
        std::snprintf (buf, sizeof (buf), "%d|%d|%03d", p.bar, p.beat, p.tick);
        p.text = buf;
        return p;
    };
    const auto loop = daw::getTransport (track.edit).getLoopRange();
    // The order of the assignments from here on is the order of the keys in the text, so moving
    // one changes the bytes that are compared.
    json doc;
    doc["trackId"] = std::string (trackId);
    doc["trackName"] = track.getName().toStdString();
    auto tags = json::array();
    for (auto& t : track.getTags())
        tags.push_back (t.toStdString());
    doc["tags"] = tags;
    doc["loopStart"] = 0.0;
    // loopEnd is the length of the loop, because loopStart is fixed at 0; the Abs pair holds the
    // Edit times. A loop from 1.25 to 9.5 s gives loopEnd 8.25, loopStartAbs 1.25 and loopEndAbs
    // 9.5.
    doc["loopEnd"] = loop.getEnd().inSeconds() - loop.getStart().inSeconds();
    doc["loopStartAbs"] = loop.getStart().inSeconds();
    doc["loopEndAbs"] = loop.getEnd().inSeconds();
    auto clips = json::array();
    for (auto* c : track.getClips())
    {
        // Clips of other kinds are passed over, and numClips is taken from the list built here, so
        // it counts MIDI clips only.
        auto* clip = dynamic_cast<daw::MidiClip*> (c);
        if (clip == nullptr)
            continue;
        const auto pos = clip->getPosition();
        const auto& notes = clip->getSequence().getNotes();
        // Note beats count from the start of the clip's content, which need not be the clip's own
        // start once an offset is set. Adding this origin puts them on the Edit's beat line.
        const double origin = clip->getContentStartBeat().inBeats();
        auto list = json::array();
        for (int i = 0; i < notes.size(); ++i)
        {
            auto n = notes[i];
            const double b = n->getStartBeat().inBeats(), len = n->getLengthBeats().inBeats();
            const double startBeat = origin + b, endBeat = origin + b + len;
            // Start and end are converted to seconds separately and the length is their
            // difference, so a note that spans a tempo change gets its true duration.
            const double startTime = tempo.toTime (daw::BeatPosition::fromBeats (startBeat)).inSeconds();
            const double endTime = tempo.toTime (daw::BeatPosition::fromBeats (endBeat)).inSeconds();
            char id[96];
            // The time is cut to six decimals and nothing else is added, so two stacked notes of
            // equal pitch, start and velocity share one id. Their index still differs.
            std::snprintf (id, sizeof (id), "%d_%.6f_%d", n->getNoteNumber(), startTime, n->getVelocity());
            json e;
            e["index"] = i;
            e["noteId"] = std::string (id);
            e["uid"] = n->getUid();
            e["pitch"] = n->getNoteNumber();
            e["velocity"] = n->getVelocity();
            e["startBeat"] = startBeat;
            e["endBeat"] = endBeat;
            e["lengthBeats"] = len;
            e["startTime"] = startTime;
            e["endTime"] = endTime;
            e["length"] = endTime - startTime;
            // The test looks at the note's beats within the clip, not at the Edit's beats: a
            // one-beat note at beat 0 is on the grid wherever its clip starts. Both start and
            // length must pass, or the note gets isOnGrid alone.
            if (onTickGrid (b) && onTickGrid (len))
            {
                const auto s = shown (startTime), f = shown (endTime);
                e["startBarsBeats"] = s.text;
                e["endBarsBeats"] = f.text;
                e["startBars"] = s.bar;
                e["startBeats"] = s.beat;
                e["startTicks"] = s.tick;
                e["endBars"] = f.bar;
                e["endBeats"] = f.beat;
                e["endTicks"] = f.tick;
                e["isOnGrid"] = true;
            }
            else
                e["isOnGrid"] = false;
            list.push_back (std::move (e));
        }
        json entry;
        entry["clipId"] = clip->itemID.toString().toStdString();
        entry["startTime"] = pos.getStart().inSeconds();
        entry["endTime"] = pos.getEnd().inSeconds();
        entry["sourceDuration"] = pos.getLength().inSeconds();
        entry["isLooping"] = clip->isLooping();
        entry["numNotes"] = notes.size();
        entry["notes"] = std::move (list);
        clips.push_back (std::move (entry));
    }
    // The count is taken before the move, since nlohmann leaves a moved-from value null, with size
    // 0.
    const auto count = clips.size();
    doc["clips"] = std::move (clips);
    doc["numClips"] = count;
    return zorvi::writeJson (doc, 15);
}

// The third argument is a duration, not an end: 2.0 and 40.0 cover 2 to 42 s. The reference
// returned stays valid because the track holds the clip.
daw::MidiClip& midiClipAt (daw::AudioTrack& track, double start, double length)
{
    auto clip = track.insertMIDIClip (daw::TimeRange (daw::TimePosition::fromSeconds (start), daw::TimeDuration::fromSeconds (length)));
    return *clip;
}

// Start and length are in beats within the clip's content, unlike the JSON given to
// addMidiClipToTrack, which is in seconds.
void addNote (daw::MidiClip& clip, int pitch, double beat, double lengthBeats, int velocity)
{
    clip.getSequence().addNote (pitch, daw::BeatPosition::fromBeats (beat), daw::BeatDuration::fromBeats (lengthBeats), velocity, 0, nullptr);
}
} // namespace

TEST (MidiDocumentsOverAnEdit, TheWriterGivesTheTextOfTheTreeItReplacedByteForByte)
{
    // One state of an Edit to compare. build fills a new, empty track and may change the Edit's
    // tempo or loop too; trackId is the caller's text, which goes into the document unchecked.
    struct Case
    {
        const char* what;
        const char* trackId;
        std::function<void (daw::Edit&, daw::AudioTrack&)> build;
    };
    const Case cases[] = {
        { "a track without clips", "1001", [] (daw::Edit&, daw::AudioTrack&) {} },
        { "a clip without notes", "1001", [] (daw::Edit&, daw::AudioTrack& t) { midiClipAt (t, 1.0, 2.0); } },
        { "notes on the tick grid and off it", "1001",
          [] (daw::Edit&, daw::AudioTrack& t) {
              auto& clip = midiClipAt (t, 2.0, 40.0);
              addNote (clip, 60, 0.0, 1.0, 100);
              addNote (clip, 64, 1.5, 0.25, 90);      // on the grid, a tick of 480
              addNote (clip, 67, 0.0, 1.0 / 7.0, 80); // off the grid
              addNote (clip, 0, 5.0 / 960.0, 0.5, 0); // ticks of one digit
              addNote (clip, 127, 50.0 / 960.0, 0.5, 127);
              // 999 ticks are more than one beat, so they carry over: the note starts 39 ticks
              // after beat 3 of the content.
              addNote (clip, 72, 2.0 + 999.0 / 960.0, 3.0, 64);
              // The clip starts at beat 4, so this is beat 48.25 of the Edit: bar 12 counted from
              // the clip's start, but bar 13 in the document.
              addNote (clip, 48, 44.25, 2.0, 33); // bar 12
              // A third of a beat is 320 whole ticks, so this note is on the grid although its
              // beats have no exact decimal form. The tiny values of the next note are within the
              // margin of tick 0 and count as on the grid too.
              addNote (clip, 50, 1.0 / 3.0, 1.0 / 3.0, 1);
              addNote (clip, 52, 1.0e-9, 1.0e-7, 5); // tiny: fixed six decimals of almost nothing
              addNote (clip, 60, 0.0, 1.0, 100);     // a stacked twin of the first
          } },
        { "tempo changes and time signatures", "7",
          [] (daw::Edit& e, daw::AudioTrack& t) {
              auto& tempo = e.getTempoSequence();
              tempo.insertTempo (daw::BeatPosition::fromBeats (2.0), 90.0, 0.0f);
              tempo.insertTempo (daw::BeatPosition::fromBeats (9.0), 133.7, 0.0f);
              // Both signature changes fall under the first clip's notes, so bar numbers have to
              // be counted through 4/4, 3/4 and 6/8.
              tempo.insertTimeSig (daw::BeatPosition::fromBeats (8.0))->setNumerator (3);
              auto* sixEight = tempo.insertTimeSig (daw::BeatPosition::fromBeats (20.0));
              sixEight->setNumerator (6);
              sixEight->setDenominator (8);
              auto& clip = midiClipAt (t, 0.5, 30.0);
              // The starts are multiples of 720 ticks and the lengths 480 or 288, so each note is
              // on the grid and carries bar keys. They run to beat 29.25 of the content, past the
              // last change of tempo and signature.
              for (int i = 0; i < 40; ++i)
                  addNote (clip, 40 + i, i * 0.75, i % 3 == 0 ? 0.5 : 0.3, 20 + i);
              // Nearly an hour in and with nine decimals, this start gives long numbers, and its
              // id rounds the time to six decimals.
              auto& later = midiClipAt (t, 3599.123456789, 0.75);
              addNote (later, 61, 0.125, 0.125, 99);
          } },
        { "odd names, tags and caller text", "id \"quoted\" \\ and \xc3\xa9 \xff",
          [] (daw::Edit&, daw::AudioTrack& t) {
              // The name mixes characters that JSON must escape (quotes, backslash, tab, newline,
              // a control character) with UTF-8 sequences of two to four bytes. The literal is
              // split after \x87 because the e that follows is a hex digit and would be read as
              // part of the escape; the tag below is split for the same reason.
              t.setName (juce::String::fromUTF8 ("Bass \"low\" \\ tab\t new\nline \xc3\x87"
                                                 "ello \xe2\x80\x93 \xf0\x9f\x8e\xb9 \x01"));
              t.setTags (juce::StringArray { "midi", "a \"tag\"", "\xc3\xb1"
                                                                  "and\\u" });
              auto& clip = midiClipAt (t, 0.0, 4.0);
              addNote (clip, 60, 0.0, 1.0, 100);
          } },
        { "a clip of thousands of notes", "1001",
          [] (daw::Edit& e, daw::AudioTrack& t) {
              e.getTempoSequence().insertTempo (daw::BeatPosition::fromBeats (3000.0), 97.5, 0.0f);
              // Starts and lengths mix the two kinds of note: a note is on the grid when i is a
              // multiple of 3 but not of 5. Note 3 starts at beat 1.5 and note 4 at 1.48, so the
              // notes are not added in order of start.
              auto& clip = midiClipAt (t, 1.5, 4000.0);
              for (int i = 0; i < 9001; ++i)
                  addNote (clip, i % 128, i * (i % 3 == 0 ? 0.5 : 0.37), i % 5 == 0 ? 1.0 / 7.0 : 0.25, i % 128);
          } },
        { "a looping clip, a loop range and a content start", "1001",
          [] (daw::Edit& e, daw::AudioTrack& t) {
              daw::getTransport (e).setLoopRange (daw::TimeRange (daw::TimePosition::fromSeconds (1.25), daw::TimePosition::fromSeconds (9.5)));
              // The clip is longer than its four-beat loop, but the document lists the stored
              // notes, so the single note appears once and not per repeat.
              auto& looped = midiClipAt (t, 4.0, 8.0);
              looped.setLoopRangeBeats (daw::BeatPosition::fromBeats (0.0), daw::BeatDuration::fromBeats (4.0));
              addNote (looped, 62, 0.5, 0.5, 70);
              auto& offset = midiClipAt (t, 14.0, 4.0);
              // The offset moves the content against the clip's start, so a writer that counted
              // notes from the clip's start would give other beats here.
              offset.setOffset (daw::TimeDuration::fromSeconds (0.3));
              addNote (offset, 63, 1.0, 0.5, 71);
          } },
    };
    // One engine serves the whole table, while each case gets its own Edit, so no tempo, loop or
    // clip carries over to the next.
    daw::Engine dawEngine { "MidiDocumentTests" };
    for (const auto& c : cases)
    {
        auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
        auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr);
        ASSERT_NE (track, nullptr);
        c.build (*edit, *track);
        const auto written = zorvi::midiDataForTrack (*track, c.trackId);
        EXPECT_EQ (written, documentAsATree (*track, c.trackId)) << c.what;
        // Equal bytes alone would pass if both texts were broken alike. The parser also rejects
        // invalid UTF-8, so the stray \xff at the end of one caller's id must not reach the text
        // as it is.
        EXPECT_TRUE (json::accept (written)) << c.what;
    }
}

// The document is logged whole; the form for long texts writes the line the
// message form writes, without building the message.
TEST (MidiDocumentsOverAnEdit, TheLongTextLogLineIsTheMessageLine)
{
    // Besides a plain document the texts cover a two-byte character, trailing blanks and line
    // ends, and nothing at all, where two ways of building a line could part.
    const std::string texts[] = { R"({"trackId":"1","clips":[]})", "{\"trackName\":\"\xc3\xa9\"}  \n\t", "", " \n", "text\r\n" };
    const juce::String lead = "ZorviEngine: getMidiDataForTrack() - Returning JSON: ";
    for (const auto& text : texts)
    {
        ::testing::internal::CaptureStdout();
        // Both calls get the same file, line and function, so only the handling of the text can
        // differ. Each capture is closed before the next begins, since googletest allows one
        // stdout capture at a time.
        zorvi::logLine (lead + juce::String::fromUTF8 (text.data(), (int) text.size()), "sessions/MidiDocuments.cpp", 12, "midiDataForTrack");
        const auto messageLine = ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        zorvi::logLine (lead, text, "sessions/MidiDocuments.cpp", 12, "midiDataForTrack");
        EXPECT_EQ (::testing::internal::GetCapturedStdout(), messageLine) << "[" << text << "]";
    }
}

// A large clip's document runs to megabytes and is read on every reload: the
// log line holds the whole of a short one, the start and the size of a long one.
TEST (MidiDocumentsOverAnEdit, TheLogKeepsTheStartOfALongDocument)
{
    daw::Engine dawEngine { "MidiDocumentLogTests" };
    // One note keeps the document under 4000 bytes and 200 notes take it well over, so both
    // branches below run.
    for (const int notes : { 1, 200 })
    {
        auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
        auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr);
        ASSERT_NE (track, nullptr);
        auto& clip = midiClipAt (*track, 0.0, 200.0);
        for (int i = 0; i < notes; ++i)
            addNote (clip, 60, i * 0.5, 0.25, 100);
        ::testing::internal::CaptureStdout();
        const auto written = zorvi::midiDataForTrack (*track, "1001");
        const auto log = ::testing::internal::GetCapturedStdout();
        const auto lead = log.find ("Returning JSON");
        ASSERT_NE (lead, std::string::npos) << notes;
        const auto line = log.substr (lead, log.find ('\n', lead) - lead);
        // The size of the document decides, not the number of notes; exactly 4000 bytes would
        // still be logged whole.
        if (written.size() <= 4000)
        {
            EXPECT_EQ (line, "Returning JSON: " + written) << notes;
            continue;
        }
        // The size named in the line is that of the full document, so a reader of the log can tell
        // how much was left out.
        const auto head = "Returning JSON (its first 4000 of " + std::to_string (written.size()) + " bytes): ";
        ASSERT_EQ (line.substr (0, head.size()), head);
        // Taking the rest of the line, not a part of it, also proves that nothing follows the cut.
        EXPECT_EQ (line.substr (head.size()), written.substr (0, 4000));
    }
}

// The plain answer carries what the document says of each clip and note,
// value for value: the piano roll reads either and must see the same clip.
TEST_F (MidiDataFixture, ThePlainAnswerHoldsWhatTheDocumentSays)
{
    // Both helpers reach trackId and track through this when they are called, so they follow the
    // new session that each case opens.
    const auto addClip = [this] (double at, const std::string& notes) { return engine->addMidiClipToTrack (trackId.c_str(), at, notes.c_str()); };
    const auto midiClip = [this] { return dynamic_cast<daw::MidiClip*> (track->getClips().getLast().get()); };
    // 3000 notes 13.1 ms apart and 0.01 to 0.61 s long, so many overlap. Pitch runs over 0 to 127
    // and velocity over 1 to 127. The last one starts at 39.29 s, well before the second clip of
    // that case at 60 s.
    std::string large = "[";
    for (int i = 0; i < 3000; ++i)
        large += (i > 0 ? "," : "") + std::string (R"({"pitch":)") + std::to_string (i % 128) + R"(,"startTime":)" + zorvi::formatJsonNumber (i * 0.0131)
                 + R"(,"length":)" + zorvi::formatJsonNumber (0.01 + (i % 7) * 0.1) + R"(,"velocity":)" + std::to_string (1 + i % 127) + "}";
    large += "]";

    // The steps are lambdas that return nothing because googletest's ASSERT macros can only be
    // used in functions returning void.
    const std::vector<std::pair<std::string, std::function<void()>>> cases {
        { "no clip", [] {} },
        { "an empty clip", [&] { ASSERT_TRUE (addClip (1.0, "[]")); } },
        { "one note", [&] { ASSERT_TRUE (addClip (0.0, R"([{"pitch":60,"startTime":0.5,"length":0.25,"velocity":100}])")); } },
        { "every field at its edge",
          [&] {
              // Lowest and highest pitch and velocity, a note at the clip's
              // start, lengths near nothing, times with more decimals than the
              // document keeps, and two stacked notes that share an id.
              ASSERT_TRUE (addClip (0.1 + 0.2, R"([{"pitch":0,"startTime":0,"length":0.0001,"velocity":1},)"
                                               R"({"pitch":127,"startTime":0.30000000000000004,"length":1e-9,"velocity":127},)"
                                               R"({"pitch":64,"startTime":7.123456789012345,"length":3.3333333333333335,"velocity":127},)"
                                               R"({"pitch":64,"startTime":7.123456789012345,"length":3.3333333333333335,"velocity":127}])"));
          } },
        { "an offset and a loop",
          [&] {
              ASSERT_TRUE (addClip (2.0, R"([{"pitch":60,"startTime":0,"length":0.5},{"pitch":62,"startTime":1.25,"length":0.5},{"pitch":64,"startTime":3,"length":1}])"));
              auto* clip = midiClip();
              ASSERT_NE (clip, nullptr);
              clip->setOffset (daw::TimeDuration::fromSeconds (0.75));
              clip->setLoopRangeBeats (daw::BeatPosition::fromBeats (1.0), daw::BeatDuration::fromBeats (2.0));
              ASSERT_TRUE (engine->setLoopMarkerStartPosition (2, 1));
              ASSERT_TRUE (engine->setLoopMarkerEndPosition (4, 3));
          } },
        { "a tempo change under a large clip",
          [&] {
              engine->insertBpm (97.0f, 8.0f);
              ASSERT_TRUE (addClip (0.5, large));
              ASSERT_TRUE (addClip (60.0, R"([{"pitch":72,"startTime":0.1,"length":0.2}])"));
          } },
    };
    for (const auto& [name, build] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newMidiTrack());
        // The new session has replaced the Edit, so the pointer and id from SetUp or the case
        // before are stale and must be fetched again before build uses them.
        track = daw::getAudioTracks (*engine->getEdit())[0];
        trackId = track->itemID.toString().toStdString();
        build();

        // The two answers are taken back to back with no edit between them, so any difference
        // comes from how they are made.
        const auto doc = data();
        const auto plain = engine->getMidiNotesForTrack (trackId.c_str());
        ASSERT_TRUE (plain.has_value());
        // The doubles are compared exactly, with no tolerance. The document's values have been
        // through text, so the plain answer has to hold the number that the text gives when read
        // back, not one with more decimals.
        EXPECT_EQ (plain->loopStart, doc["loopStart"].get<double>());
        EXPECT_EQ (plain->loopEnd, doc["loopEnd"].get<double>());
        EXPECT_EQ (plain->loopStartAbs, doc["loopStartAbs"].get<double>());
        EXPECT_EQ (plain->loopEndAbs, doc["loopEndAbs"].get<double>());
        ASSERT_EQ (plain->clips.size(), doc["clips"].size());
        std::size_t next = 0;
        for (std::size_t c = 0; c < plain->clips.size(); ++c)
        {
            const auto& clip = plain->clips[c];
            const auto& entry = doc["clips"][c];
            EXPECT_EQ (plain->text (clip.clipId), entry["clipId"].get<std::string>());
            EXPECT_EQ (clip.startTime, entry["startTime"].get<double>());
            EXPECT_EQ (clip.endTime, entry["endTime"].get<double>());
            EXPECT_EQ (clip.sourceDuration, entry["sourceDuration"].get<double>());
            EXPECT_EQ (clip.isLooping, entry["isLooping"].get<bool>());
            // The notes of the clips lie in one array, each clip naming its first note and its
            // count. Clips of 3000 notes and 1 note start at 0 and 3000.
            EXPECT_EQ (clip.firstNote, next) << "one array, clip after clip";
            // This has to stop the test on a mismatch, because the loop below uses the plain count
            // to index the document's notes.
            ASSERT_EQ (clip.noteCount, entry["notes"].size());
            for (std::size_t i = 0; i < clip.noteCount; ++i)
            {
                SCOPED_TRACE (i);
                const auto& n = plain->notes[clip.firstNote + i];
                const auto& e = entry["notes"][i];
                EXPECT_EQ (plain->text (n.noteId), e["noteId"].get<std::string>());
                EXPECT_EQ (n.uid, e["uid"].get<int>());
                EXPECT_EQ (n.pitch, e["pitch"].get<int>());
                EXPECT_EQ (n.velocity, e["velocity"].get<int>());
                EXPECT_EQ (n.startTime, e["startTime"].get<double>());
                EXPECT_EQ (n.length, e["length"].get<double>());
                ASSERT_EQ (n.isOnGrid, e["isOnGrid"].get<bool>());
                // Off the grid the document has no bar keys, and nlohmann's [] on a const object
                // requires the key to exist. That is why isOnGrid is asserted above and the loop
                // moves on here.
                if (! n.isOnGrid)
                    continue;
                EXPECT_EQ (plain->text (n.startBarsBeats), e["startBarsBeats"].get<std::string>());
                EXPECT_EQ (plain->text (n.endBarsBeats), e["endBarsBeats"].get<std::string>());
                EXPECT_EQ ((std::vector<int> { n.startBars, n.startBeats, n.startTicks, n.endBars, n.endBeats, n.endTicks }),
                           (std::vector<int> { e["startBars"].get<int>(), e["startBeats"].get<int>(), e["startTicks"].get<int>(), e["endBars"].get<int>(),
                                               e["endBeats"].get<int>(), e["endTicks"].get<int>() }));
            }
            next += clip.noteCount;
        }
        // The running total must use up the array, so no note is left that belongs to no clip.
        EXPECT_EQ (plain->notes.size(), next);
    }
}
