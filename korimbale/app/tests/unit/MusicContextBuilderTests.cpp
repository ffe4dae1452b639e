/*
 * Builds music contexts against a fake engine bridge and checks the assembled context, the bridge
 * calls made on the way and the lines logged. The fixture scripts the fake's answers and binds an
 * edit view model to a small timeline; a build is then driven by running the task queue and
 * delivering the fake's pending answers until a result arrives. Tests replace single answers and
 * clear the recorded calls before the build whose calls they count. The preset tests also pack a
 * catalogue into the nested layers of a hosted plug-in's state and check that it comes out again.
 * The view model is held weakly, so some tests destroy it on purpose.
 */
#include "ViewModels/MusicContextBuilder.h"

#include "support/AssistantTaskRunner.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

using namespace korimbale;
using namespace korimbale::test;
using zorvi::bridge::testing::returns;
using Text = ZorviEngineBindings::Text;
using TextResult = ZorviEngineBindings::TextResult;

namespace
{
// The end is computed from start and duration, so the three times of a test clip cannot contradict
// each other.
AudioClip makeClip (std::string id, std::int64_t trackId, std::string name, float start, float duration, bool disabled = false, bool selected = false)
{
    return AudioClip (std::move (id), trackId, std::move (name), start, duration, start + duration, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, disabled, 0.0, 0.0, 0, 0, std::nullopt, std::nullopt, selected);
}

// id and engineId are separate numbers. The bridge is asked with the engine's id, which is why the
// timeline's tracks appear in the calls as "11" and "12".
Track makeTrack (std::int64_t id, std::string name, TrackType type, std::int64_t engineId)
{
    return Track (id, std::move (name), type, 0.8f, 0.0f, 0.5f, 0.5f, false, false, false, std::nullopt, 2, engineId);
}

// Pad states its type outright, while Keys has only a midi tag to go by. Of the three clips k2 is
// disabled, so the view model offers two usable ones, p1 and k1; later tests count on that 2.
const std::string timeline = R"({"tracks":[)"
                             R"({"track_name":"Pad","track_id":"11","type":"audio","clips":[{"clip_id":"p1","file_name":"Pad","start_time":0,"end_time":8}]},)"
                             R"({"track_name":"Keys","track_id":"12","tags":["midi"],"clips":[{"clip_id":"k1","file_name":"Keys Clip","start_time":0,"end_time":4},)"
                             R"({"clip_id":"k2","file_name":"Off","start_time":4,"end_time":6,"is_disabled":true}]}]})";

/** Binary XML as JUCE's processors write it. */
juce::MemoryBlock binaryXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // The layout is two four-byte words, the text and a closing zero. The second word is the
    // length of the text including that zero, so "<A/>" gives 5.
    out.writeInt (0x21324356);
    const auto text = xml.toRawUTF8();
    out.writeInt ((int) std::strlen (text) + 1);
    out.write (text, std::strlen (text));
    out.writeByte (0);
    // The stream may reserve more room than it uses. Flushing cuts the block down to the bytes
    // written, and it has to happen before the block is returned.
    out.flush();
    return block;
}

// Ids and names carry the index, so a test can check both the number of presets and their order. A
// count of 0 gives an empty list.
std::string catalogueJson (int count)
{
    auto list = json::Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back ({ { "id", "p" + std::to_string (i) }, { "name", "Preset " + std::to_string (i) }, { "engine", "synth" }, { "tags", { { "type", { "bass" } } } } });
    return list.dump();
}

/** The instrument's own state XML with the catalogue as its root's attribute. */
juce::String instrumentStateXml (int count)
{
    juce::XmlElement root ("DRAVO_PARAMS");
    // The XML writer escapes the quotes of the JSON, so the catalogue survives as a single
    // attribute value.
    root.setAttribute ("presetCatalog", juce::String (catalogueJson (count)));
    root.setAttribute ("currentPresetId", "p0");
    return root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** The engine's answer for a hosted VST3 instrument: base 64 of binary XML
    holding the host's XML, whose "IComponent" is base 64 of the
    instrument's binary XML. */
std::string hostedStateAnswer (int count)
{
    juce::XmlElement host ("VST3PluginState");
    // toBase64Encoding writes JUCE's own form, the byte count, a dot and then the data, which a
    // standard base 64 reader does not accept. The same form wraps the outer layer, so the reader
    // has to undo it twice.
    host.createNewChildElement ("IComponent")->addTextElement (binaryXml (instrumentStateXml (count)).toBase64Encoding());
    const auto outer = binaryXml (host.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    return json::Json { { "pluginName", "Dravo" }, { "pluginId", "77" }, { "stateData", outer.toBase64Encoding().toStdString() } }.dump();
}

// Fixture with a scripted engine. The handlers look the key maps up when they are called, so a
// test can fill the maps after construction, as long as it does so before the build.
struct BuilderFixture : EditViewModelFixture
{
    // Answers to the key query with confidence, by clip id. A clip not listed gets an empty key,
    // which sends the builder on to the plain query.
    std::map<std::string, std::string> keyAnswers;
    // Answers to the plain key query, by clip id. A clip not listed gets an empty text, meaning no
    // key at all.
    std::map<std::string, std::string> plainKeyAnswers;

    BuilderFixture()
    {
        // Differs from the default of 120, so a test can tell the engine's tempo from the
        // fallback.
        fake->on.getBpm = returns (128.0f);
        // Holds both "Reverb" and "reverb", which differ in case and in type, so the allow-list
        // test can see that only one of them gets through.
        fake->on.getAvailablePlugins = returns (std::optional<std::string> (
            R"([{"name":"Reverb","type":"Built-In"},{"name":"Gain","type":"Built-In"},{"name":"Delay","type":"Built-In"},{"name":"reverb","type":"VST3"},{"name":"Dravo","type":"VST3"}])"));
        fake->on.detectKeyWithConfidenceForClip = [this] (Text id) -> TextResult {
            const auto it = keyAnswers.find (std::string (id.value_or ("")));
            return it != keyAnswers.end() ? TextResult (it->second) : TextResult (R"({"key":"","confidence":0.0})");
        };
        fake->on.detectKeyForClip = [this] (Text id) -> TextResult {
            const auto it = plainKeyAnswers.find (std::string (id.value_or ("")));
            return it != plainKeyAnswers.end() ? TextResult (it->second) : TextResult (std::string());
        };
        fake->on.detectLoudnessForClip = returns (TextResult (R"({"loudness":-12.5})"));
        fake->on.detectChordProgressionForSong = returns (TextResult (R"({"error":"No audio or MIDI clips found"})"));
        // Only track 12 has plug-ins. The others answer with an object where a list is expected,
        // which must lead to no names and not to a failure.
        fake->on.pluginsForTrack = [] (Text id) -> TextResult {
            if (id == Text ("12"))
                return std::string (R"([{"id":"77","name":"Dravo","type":"VST3"},{"id":"78","name":"Delay","type":"Built-In"}])");
            return std::string ("{}");
        };
        fake->on.pluginsForMaster = returns (TextResult (R"([{"id":"5","name":"Compressor"}])"));
        // Gives the two shapes the builder must cope with: a full object for Reverb and a bare
        // parameter list for any other name.
        fake->on.getPluginParameters = [] (Text name) -> TextResult {
            if (name == Text ("Reverb"))
                return std::string (R"({"pluginName":"Reverb","pluginType":"Built-In","manufacturer":"Korimbale","parameters":[{"name":"Room Size","paramId":"roomSize"}]})");
            return std::string (R"([{"name":"Time","paramId":"time"},{"name":"Feedback","paramId":"feedback"}])");
        };
        fake->on.getPluginStateInformation = [] (Text, Text) -> TextResult { return hostedStateAnswer (3); };
        // The plain program list, wanted only when no instrument state yields a catalogue. Its
        // single "Init" shows which source was used.
        fake->on.getPluginPresets = returns (TextResult (R"([{"index":0,"name":"Init","bank":0,"program":0}])"));
        bound (timeline);
    }

    MusicContextBuilder builder (std::optional<std::string> name = std::string ("Demo"))
    {
        // The builder gets only a weak reference to the view model. Making one still reads vm, so
        // this must be called before a test resets it.
        return MusicContextBuilder (manager.get(), nullptr, vm->weakReference(), std::move (name));
    }

    SessionContext session()
    {
        SessionContext c;
        // Works on a copy of the view model's tracks, so the added master stays out of the view
        // model. The indices are then 0 for Pad, 1 for Keys and 2 for the master.
        c.tracks = vm->tracks.get();
        c.tracks.push_back (makeTrack (2, "Master", TrackType::master, -1));
        c.cursorPosition = 5.0;
        return c;
    }

    std::optional<MusicContext> run (const MusicContextBuilder& b, SessionContext c, bool skip, bool plugins,
                                     assistant::StepContext step)
    {
        // Delivering the fake's pending answers between queue runs lets the Async analysis calls
        // complete. The result is an optional inside an optional, and both empty cases come back
        // as nullopt, so this helper cannot tell a run without a result from a build that gave no
        // context.
        auto result = runUntilDone (queue, b.buildContext (std::move (c), skip, plugins, std::move (step)), [this] { return fake->deliverPending(); });
        return result ? *result : std::nullopt;
    }

    std::optional<MusicContext> run (SessionContext c, bool skip, bool plugins)
    {
        return run (builder(), std::move (c), skip, plugins, assistant::StepContext::on (queue));
    }

    // Collapses the calls to their names; order, number and arguments are lost. Tests that need
    // those go through calls() directly.
    std::set<std::string> methods() const
    {
        std::set<std::string> names;
        for (const auto& c : fake->calls())
            names.insert (c.method);
        return names;
    }
};

// Lists the plain and the Async form of each analysis, so that finding none of them really means
// no analysis ran. The next set holds the plain forms alone.
const std::set<std::string> analysisCalls { "detectKeyWithConfidenceForClip", "detectKeyForClip", "detectLoudnessForClip", "detectChordProgressionForSong",
                                            "detectKeyWithConfidenceForClipAsync", "detectKeyForClipAsync", "detectLoudnessForClipAsync",
                                            "detectChordProgressionForSongAsync" };
const std::set<std::string> blockingAnalysisCalls { "detectKeyWithConfidenceForClip", "detectKeyForClip", "detectLoudnessForClip", "detectChordProgressionForSong" };
const std::set<std::string> pluginCalls { "pluginsForTrack", "pluginsForMaster", "getPluginParameters", "getPluginPresets", "getPluginStateInformation" };

bool any (const std::set<std::string>& seen, const std::set<std::string>& of)
{
    for (const auto& m : of)
        if (seen.count (m) > 0)
            return true;
    return false;
}
} // namespace

TEST (MusicContextBuilder, TheFlagsDecideWhichBridgeCallsHappen)
{
    for (const bool skip : { true, false })
        for (const bool plugins : { true, false })
        {
            // Each combination of flags gets a fresh fixture, so calls and state of one cannot
            // leak into the next.
            BuilderFixture f;
            // Drops the calls recorded while the fixture was set up, so that only those of the
            // build count.
            f.fake->clearCalls();
            const auto context = f.run (f.session(), skip, plugins);
            ASSERT_TRUE (context);
            const auto seen = f.methods();
            SCOPED_TRACE (std::string ("skip ") + (skip ? "on" : "off") + ", plug-ins " + (plugins ? "on" : "off"));
            // Checks both directions: with the flag set no analysis call may appear, and without
            // it at least one must.
            EXPECT_EQ (any (seen, analysisCalls), ! skip);
            EXPECT_FALSE (any (seen, blockingAnalysisCalls)) << "analysis only through the Async forms";
            EXPECT_EQ (any (seen, pluginCalls), plugins);
            EXPECT_EQ (context->tempo, 128.0) << "the engine's tempo";
            EXPECT_EQ (context->sessionInfo.name, "Demo");
            if (skip)
            {
                EXPECT_FALSE (context->key);
                EXPECT_FALSE (context->chordProgression);
                for (const auto& c : context->allClips)
                    EXPECT_TRUE (! c.key && ! c.keyConfidence && ! c.loudness);
            }
            if (! plugins)
            {
                EXPECT_TRUE (context->availablePlugins.empty() && context->pluginParameters.empty() && context->pluginPresets.empty());
                for (const auto& t : context->tracks)
                    EXPECT_TRUE (t.plugins.empty());
            }
        }
}

TEST (MusicContextBuilder, TracksClipListsAndTheFixedValues)
{
    BuilderFixture f;
    auto c = f.session();
    c.isPlaying = true;
    c.recentActions = { "muted track 1" };
    c.userPreferences.preferredGenre = "funk";
    c.selectedTrackIndices = { 1 };
    c.cursorTrackIndex = 1;
    c.allClips = { makeClip ("a", 0, "Loop", 0, 4), makeClip ("b", 0, "Loop", 4, 4), makeClip ("c", 1, "Loop", 0, 4),
                   makeClip ("d", 1, "Muted", 4, 4, true) };
    const auto context = f.run (c, true, false);
    ASSERT_TRUE (context);

    ASSERT_EQ (context->tracks.size(), 3u);
    EXPECT_EQ (context->tracks[0].type, "audio");
    // Pad counts as audio by its type and Keys as MIDI by its tag alone, without also counting as
    // audio.
    EXPECT_TRUE (context->tracks[0].hasAudio);
    EXPECT_TRUE (context->tracks[1].hasMidi && ! context->tracks[1].hasAudio);
    EXPECT_TRUE (! context->tracks[2].hasMidi && ! context->tracks[2].hasAudio) << "the master has neither";
    // The length stays at 120 although the last clip ends at 8: the duration, sample rate and bit
    // depth are constants and not measured from the session.
    EXPECT_EQ (context->sessionInfo.duration, 120.0);
    EXPECT_EQ (context->sessionInfo.sampleRate, 44100.0);
    EXPECT_EQ (context->sessionInfo.bitDepth, 24);
    EXPECT_TRUE (context->sessionInfo.isPlaying);
    // The time stays 0 although the cursor is at 5, so the two must not be used for each other.
    EXPECT_EQ (context->currentTime, 0.0);
    EXPECT_FALSE (context->genre);
    EXPECT_EQ (context->recentActions, c.recentActions);
    EXPECT_EQ (context->userPreferences.preferredGenre, "funk");
    EXPECT_EQ (context->cursorTrackIndex, 1);
    EXPECT_EQ (context->cursorPosition, 5.0);

    // The same name on one track once (the first), on two tracks twice; no disabled clip.
    std::vector<std::string> ids;
    for (const auto& clip : context->allClips)
        ids.push_back (clip.id);
    EXPECT_EQ (ids, (std::vector<std::string> { "a", "c" }));
    for (const auto& clip : context->allClips)
        EXPECT_TRUE (! clip.spectralPeaks && ! clip.onsets);

    // No selected clips in the context: the edit view model's selection.
    EXPECT_TRUE (context->selectedClips.empty());
    f.vm->selectClip ("k1");
    // Work posted by the selection is run before the build starts, so the builder sees the
    // selection settled.
    f.queue.runPending();
    const auto withSelection = f.run (c, true, false);
    ASSERT_EQ (withSelection->selectedClips.size(), 1u);
    EXPECT_EQ (withSelection->selectedClips[0].name, "Keys Clip");

    // A selection in the context is used as it is, disabled clips included.
    c.selectedClips = { makeClip ("d", 1, "Muted", 4, 4, true, true) };
    const auto given = f.run (c, true, false);
    ASSERT_EQ (given->selectedClips.size(), 1u);
    EXPECT_EQ (given->selectedClips[0].id, "d");

    // Without engine and edit view model: 120 and the default name.
    const MusicContextBuilder bare (nullptr, nullptr, {}, std::nullopt);
    // Analysis and plug-ins are both requested here, so the build has to get through all of its
    // stages without an engine and still deliver a context.
    const auto empty = f.run (bare, SessionContext {}, false, true, assistant::StepContext::on (f.queue));
    ASSERT_TRUE (empty);
    EXPECT_EQ (empty->tempo, 120.0);
    EXPECT_EQ (empty->sessionInfo.name, "Current Session");
    EXPECT_TRUE (empty->tracks.empty() && empty->allClips.empty() && empty->selectedClips.empty() && empty->sectionMarkers.empty());
}

TEST (MusicContextBuilder, ClipAnalysisAcceptsAndRejectsKeys)
{
    BuilderFixture f;
    // Each clip takes its own path. 0.9 passes, 0.29 is rejected and 0.3 lies exactly on the
    // threshold and passes. The bass answer has no confidence, which counts as 0.00 and is
    // rejected. The last one passes the threshold but names no usable key.
    f.keyAnswers = { { "pad", R"({"key":"A minor","confidence":0.9})" }, { "lead", R"({"key":"G major","confidence":0.29})" }, { "arp", R"({"key":"E minor","confidence":0.3})" }, { "bass", R"({"key":"D major"})" }, { "unk", R"({"key":"Unknown","confidence":0.8})" } };
    // These two clips have no entry above, so the first query gives them an empty key and the
    // plain one decides. "C major" is taken with a fixed confidence of 0.5, while "unknown" leaves
    // neither key nor confidence.
    f.plainKeyAnswers = { { "keys", "C major" }, { "fx", "unknown" } };
    auto c = f.session();
    // The drum clip's name is in capitals and must still be recognised as a drum.
    c.allClips = { makeClip ("pad", 0, "Pad", 0, 8), makeClip ("kick", 0, "BIG KICK", 0, 8), makeClip ("lead", 1, "Lead", 0, 4),
                   makeClip ("arp", 1, "Arp", 4, 4), makeClip ("keys", 1, "Keys Clip", 8, 4), makeClip ("bass", 0, "Bass", 8, 4),
                   makeClip ("fx", 0, "Fx", 12, 4), makeClip ("unk", 0, "Noise", 16, 4) };
    LogCapture log;
    f.fake->clearCalls();
    const auto context = f.run (c, false, false);
    ASSERT_TRUE (context);
    std::map<std::string, ClipInfo> byId;
    for (const auto& clip : context->allClips)
        byId[clip.id] = clip;

    EXPECT_EQ (byId["pad"].key, "A minor");
    EXPECT_FLOAT_EQ (*byId["pad"].keyConfidence, 0.9f);
    EXPECT_FALSE (byId["kick"].key);
    // The loudness is the engine's answer kept as text, not a number taken out of it.
    EXPECT_EQ (byId["kick"].loudness, R"({"loudness":-12.5})") << "a drum clip still gets its loudness";
    EXPECT_FALSE (byId["lead"].key || byId["lead"].keyConfidence) << "0.29 is rejected";
    EXPECT_EQ (byId["arp"].key, "E minor") << "0.3 is accepted";
    EXPECT_EQ (byId["keys"].key, "C major");
    EXPECT_FLOAT_EQ (*byId["keys"].keyConfidence, 0.5f) << "the plain answer's confidence";
    EXPECT_FALSE (byId["bass"].key);
    EXPECT_FALSE (byId["fx"].key || byId["fx"].keyConfidence);
    EXPECT_FALSE (byId["unk"].key) << "an accepted Unknown is dropped";
    EXPECT_FLOAT_EQ (*byId["unk"].keyConfidence, 0.8f) << "but keeps its confidence";

    // The drum clip is never sent for a key; a rejected key never falls back.
    for (const auto& call : f.fake->calls())
    {
        if (call.method == "detectKeyWithConfidenceForClipAsync" || call.method == "detectKeyForClipAsync")
        {
            EXPECT_NE (call.args.front(), "kick");
        }
        if (call.method == "detectKeyForClipAsync")
        {
            // Only clips whose first answer was empty may reach the plain query. A rejected key
            // such as lead's stays rejected and gets no second chance with the fixed 0.5.
            EXPECT_TRUE (call.args.front() == "keys" || call.args.front() == "fx") << call.args.front();
        }
    }
    EXPECT_TRUE (log.contains ("⚠️ MusicContextBuilder: Skipping key detection for drum clip 'BIG KICK'"));
    EXPECT_TRUE (log.contains ("⚠️ MusicContextBuilder: Clip 'Lead' key='G major' REJECTED (confidence=0.29 < 0.3 threshold)"));
    EXPECT_TRUE (log.contains ("⚠️ MusicContextBuilder: Clip 'Bass' key='D major' REJECTED (confidence=0.00 < 0.3 threshold)"));
    // The log rounds confidence to two places and duration to one, and these exact texts depend on
    // that.
    EXPECT_TRUE (log.contains ("🎵 MusicContextBuilder: Clip 'Pad' key='A minor' confidence=0.90 (duration: 8.0s)"));
    EXPECT_TRUE (log.contains ("🎵 MusicContextBuilder: Clip 'Keys Clip' key='C major' (legacy API, default confidence=0.5)"));
}

TEST (MusicContextBuilder, TheSessionKeyFollowsTheVoteAndTheSongsChords)
{
    BuilderFixture f;
    f.keyAnswers = { { "pad", R"({"key":"A minor","confidence":0.9})" } };
    auto c = f.session();
    c.allClips = { makeClip ("pad", 0, "Pad", 0, 8) };

    // A single clip makes up the whole vote, so its A minor becomes the session's key.
    auto voteOnly = f.run (c, false, false);
    EXPECT_EQ (voteOnly->key, "A minor");
    EXPECT_FALSE (voteOnly->chordProgression) << "the engine's error answer is no progression";

    // Root 0 without the minor flag reads as C major. The chords on 0, 7 and 9, the last one
    // minor, are C, G and A minor, which all belong to that key, so the progression counts as
    // coherent.
    f.fake->on.detectChordProgressionForSong = returns (TextResult (
        R"({"success":true,"keyRoot":0,"keyIsMinor":false,"chords":[{"time":0,"rootNote":0,"isMinor":false},{"time":2,"rootNote":7,"isMinor":false},{"time":4,"rootNote":9,"isMinor":true}]})"));
    auto withChords = f.run (c, false, false);
    EXPECT_EQ (withChords->key, "C major") << "coherent chords win over the vote";
    ASSERT_TRUE (withChords->chordProgression);
    EXPECT_EQ (withChords->chordProgression->detectedKey, "C major");
    EXPECT_EQ (withChords->chordProgression->chords.size(), 3u);
    // The engine's text is kept beside the parsed chords, so fields that are not parsed remain
    // available.
    EXPECT_TRUE (withChords->chordProgression->rawJSON->find ("keyRoot") != std::string::npos);
}

TEST (MusicContextBuilder, PluginInventoryAllowListAndParameters)
{
    BuilderFixture f;
    LogCapture log;
    f.fake->clearCalls();
    const auto context = f.run (f.session(), true, true);
    ASSERT_TRUE (context);

    // Five plug-ins go in and two remain, in the order the engine listed them. The VST3 "reverb"
    // is dropped although the built-in "Reverb" stays.
    EXPECT_EQ (context->availablePlugins, (std::vector<std::string> { "Reverb", "Delay" }));
    EXPECT_TRUE (log.contains ("MusicContextBuilder: Filtered plugins by whitelist: 5 -> 2"));
    EXPECT_TRUE (log.contains ("   Excluded plugins: Gain, reverb, Dravo"));
    ASSERT_EQ (context->pluginParameters.size(), 2u);
    EXPECT_EQ (context->pluginParameters.at ("Reverb")["pluginName"], "Reverb") << "an object is kept as it is";
    // The bare list gets an object around it, so readers find the parameters under the same key
    // whichever shape the engine sent.
    EXPECT_EQ (context->pluginParameters.at ("Delay")["parameters"].size(), 2u) << "a bare list is wrapped";
    EXPECT_TRUE (log.contains ("   Parameter IDs: time, feedback"));

    EXPECT_EQ (context->tracks[0].plugins, std::vector<std::string> {}) << "\"{}\" gives no names";
    EXPECT_TRUE (log.contains ("Parsed Plugin Names for Pad: []"));
    // Dravo appears here although it is not among the available plug-ins: the allow list narrows
    // what is offered, not what a track already holds.
    EXPECT_EQ (context->tracks[1].plugins, (std::vector<std::string> { "Dravo", "Delay" })) << "in chain order";
    // Index 2 is the master that session() added. Its engine id of -1 must never reach the
    // per-track query, as the loop below checks.
    EXPECT_EQ (context->tracks[2].plugins, (std::vector<std::string> { "Compressor" }));
    // The master through its own query, never by an id.
    for (const auto& call : f.fake->calls())
        if (call.method == "pluginsForTrack")
        {
            EXPECT_NE (call.args.front(), "-1");
        }
    EXPECT_TRUE (f.fake->called ("pluginsForMaster"));

    // The catalogue of the hosted instrument, unpacked from its state.
    ASSERT_EQ (context->pluginPresets.count ("Dravo"), 1u);
    EXPECT_EQ (context->pluginPresets.at ("Dravo").size(), 3u);
    EXPECT_EQ (context->pluginPresets.at ("Dravo")[1]["name"], "Preset 1");
    EXPECT_FALSE (f.fake->called ("getPluginPresets")) << "the program list only without a catalogue";
    // Both ids come from the track's plug-in list, 12 for the track and 77 for the Dravo instance
    // on it.
    EXPECT_EQ (f.fake->lastCall ("getPluginStateInformation")->args, (std::vector<std::string> { "12", "77" }));
}

TEST (MusicContextBuilder, PresetListsAndTheirLogs)
{
    BuilderFixture f;
    const auto b = f.builder();
    auto presets = [] (int n) {
        auto list = json::Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back ({ { "index", i }, { "name", "P" + std::to_string (i) }, { "bank", 0 }, { "program", i } });
        return list.dump();
    };
    struct Case
    {
        int count;
        const char* line;
    };
    // The names are listed up to the fifth. Seven presets therefore end in dots, while exactly
    // five are listed in full without them.
    for (const auto& c : std::vector<Case> { { 7, "   Preset names: P0, P1, P2, P3, P4..." }, { 5, "   Preset names: P0, P1, P2, P3, P4" } })
    {
        LogCapture log;
        f.fake->on.getPluginPresets = returns (TextResult (presets (c.count)));
        const auto out = b.loadPluginPresets ({ "Dravo" });
        ASSERT_EQ (out.at ("Dravo").size(), (std::size_t) c.count);
        // Compares whole lines, because the text for five presets is also the beginning of the one
        // for seven and a substring search could not tell them apart.
        EXPECT_TRUE (std::find (log.lines().begin(), log.lines().end(), c.line) != log.lines().end()) << c.line;
    }
    LogCapture log;
    f.fake->on.getPluginPresets = returns (TextResult ("[]"));
    // A plug-in without presets gets no entry at all, so callers never meet an empty list under
    // its name.
    EXPECT_TRUE (b.loadPluginPresets ({ "Dravo" }).empty());
    EXPECT_TRUE (log.contains ("⚠️ Plugin Dravo has no presets"));

    // Without an initialised engine: one line per call.
    const MusicContextBuilder bare (nullptr, nullptr, {}, std::nullopt);
    log.clear();
    // Two names are asked for but only one line is logged: the missing engine is noticed before
    // the names are gone through.
    EXPECT_TRUE (bare.loadPluginPresets ({ "A", "B" }).empty());
    EXPECT_EQ (log.countContaining ("Engine not available for loading plugin presets"), 1u);
}

TEST (MusicContextBuilder, EveryShapeOfTheInstrumentsCatalogue)
{
    // Quotes inside an attribute have to be escaped. The cases that are not valid XML use this
    // text, so the reader must find the attribute in the raw text and undo the escaping itself.
    const auto escaped = juce::String (catalogueJson (2)).replace ("\"", "&quot;").toStdString();
    struct Case
    {
        const char* what;
        std::string state;
        std::optional<std::size_t> presets;
    };
    // The counts differ between the main shapes, so a catalogue taken from the wrong place would
    // show. An empty catalogue is expected to give no value and not a list of size zero, which
    // lets the search move on to the next instance.
    const std::vector<Case> cases {
        { "the root's attribute", instrumentStateXml (2).toStdString(), 2 },
        { "a child element", "<DRAVO_PARAMS><presetCatalog>" + catalogueJson (4) + "</presetCatalog></DRAVO_PARAMS>", 4 },
        { "not XML, single quotes", "garbage presetCatalog='" + escaped + "' more", 2 },
        { "not XML, double quotes", "<<broken presetCatalog=\"" + escaped + "\"", 2 },
        { "an empty catalogue", "<DRAVO_PARAMS presetCatalog=\"[]\"/>", std::nullopt },
        { "XML without a catalogue", "<DRAVO_PARAMS other=\"1\"/>", std::nullopt },
        { "the engine's own plug-in (XML in stateData)", json::Json { { "stateData", instrumentStateXml (5).toStdString() } }.dump(), 5 },
        { "the hosted instrument's layers", hostedStateAnswer (6), 6 },
        { "a state layer that is not base 64", json::Json { { "stateData", "12.@@@@" } }.dump(), std::nullopt },
        { "an empty state", json::Json { { "pluginName", "Dravo" }, { "stateData", "" } }.dump(), std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto found = MusicContextRules::presetCatalogFromStateAnswer (c.state);
        // Keeps the missing case apart from a size of 0 by comparing optionals, so a list that was
        // found but is empty would fail here.
        EXPECT_EQ (found ? std::optional<std::size_t> (found->size()) : std::nullopt, c.presets) << c.what;
    }

    // The base-64 block of the instrument itself (no host XML around it).
    const auto direct = binaryXml (instrumentStateXml (3)).toBase64Encoding().toStdString();
    EXPECT_EQ (MusicContextRules::unpackPluginStateXml (direct).value_or (""), instrumentStateXml (3).toStdString());
    // A length beyond the block is cut to the block; a length of zero is refused.
    auto truncated = binaryXml ("<A/>");
    // The second word is the length that binaryXml wrote, 5 for this text. Only that word is
    // changed, so the refusal comes from the length and not from damaged text.
    static_cast<juce::uint32*> (truncated.getData())[1] = 0;
    EXPECT_FALSE (MusicContextRules::unpackPluginStateXml (truncated.toBase64Encoding().toStdString()));
}

TEST (MusicContextBuilder, TheCatalogueSearchGoesOnPastAMalformedInstanceAndReadsNumericIds)
{
    BuilderFixture f;
    // Track 11 has two instances whose names contain Dravo in different case and one plug-in that
    // does not match. Track 12 has a match whose id is a number and not a text.
    f.fake->on.pluginsForTrack = [] (Text id) -> TextResult {
        if (id == Text ("11"))
            return std::string (R"([{"id":"1","name":"DRAVO"},{"id":"2","name":"My Dravo Copy"},{"id":3,"name":"Reverb"}])");
        if (id == Text ("12"))
            return std::string (R"([{"id":42,"name":"Dravo"}])");
        return std::string ("[]");
    };
    // The first instance has an unreadable state and the second an empty catalogue. Neither may
    // end the search, so the four presets must come from the third.
    f.fake->on.getPluginStateInformation = [] (Text, Text pluginId) -> TextResult {
        if (pluginId == Text ("1"))
            return json::Json { { "stateData", "12.@@@@" } }.dump();
        if (pluginId == Text ("2"))
            return std::string ("<DRAVO_PARAMS presetCatalog=\"[]\"/>");
        return hostedStateAnswer (4);
    };
    const auto found = runUntilDone (f.queue, f.builder().loadDravoPresetCatalogFromState (f.vm->tracks.get(), assistant::StepContext::on (f.queue)));
    ASSERT_TRUE (found && *found);
    EXPECT_EQ ((*found)->size(), 4u);
    std::vector<std::string> asked;
    for (const auto& call : f.fake->calls())
        if (call.method == "getPluginStateInformation")
            asked.push_back (call.args[0] + "/" + call.args[1]);
    // The list also fixes the order, track by track and in chain order. Plug-in 3 is missing
    // because Reverb does not match, so its state is never requested.
    EXPECT_EQ (asked, (std::vector<std::string> { "11/1", "11/2", "12/42" })) << "any case of the name, a numeric id as decimal text";

    // No catalogue anywhere: the program list of "Dravo".
    f.fake->on.getPluginStateInformation = returns (TextResult ("{}"));
    const auto context = f.run (f.session(), true, true);
    ASSERT_EQ (context->pluginPresets.count ("Dravo"), 1u);
    EXPECT_EQ (context->pluginPresets.at ("Dravo")[0]["name"], "Init");
}

TEST (MusicContextBuilder, RequestedKeysComeFromTheGenerationRecords)
{
    BuilderFixture f;
    // The arguments are in order of preference, the stored key, the original prompt, then the
    // final prompt, whereas the constructor takes the final prompt first.
    auto metadata = [] (std::optional<std::string> requested, std::optional<std::string> original, std::string prompt) {
        return GeneratedClipMetadata (std::move (prompt), std::nullopt, "test", std::nullopt, Date {}, std::move (original), std::move (requested),
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    };
    // The records are keyed by clip name here and not by clip id. In the second one the stored key
    // is empty and counts as absent, so the original prompt wins over the "C major" of the final
    // prompt, and its "f#" comes out as "F#". The third has only its final prompt to go by.
    f.vm->generatedClipMetadata = SessionMetadata::ClipMap {
        { "Stored", metadata ("D minor", std::nullopt, "") },
        { "FromOriginal", metadata ("", "write it in the key of f# dorian", "in C major") },
        { "FromPrompt", metadata (std::nullopt, std::nullopt, "a riff in Bb major pentatonic") },
    };
    auto c = f.session();
    c.allClips = { makeClip ("1", 0, "Stored", 0, 1), makeClip ("2", 0, "FromOriginal", 1, 1), makeClip ("3", 0, "FromPrompt", 2, 1),
                   makeClip ("4", 0, "Plain", 3, 1) };
    const auto context = f.run (c, true, false);
    ASSERT_EQ (context->allClips.size(), 4u);
    EXPECT_EQ (context->allClips[0].aiGenerationRequestedKeyOrScale, "D minor");
    EXPECT_EQ (context->allClips[1].aiGenerationRequestedKeyOrScale, "F# dorian");
    EXPECT_EQ (context->allClips[2].aiGenerationRequestedKeyOrScale, "Bb major pentatonic");
    // The clip named Plain has no record, so nothing is requested for it.
    EXPECT_FALSE (context->allClips[3].aiGenerationRequestedKeyOrScale);
}

TEST (MusicContextBuilder, TheEditViewModelGoneBeforeTheMarkersLeavesNoMarkersAndNoCrash)
{
    BuilderFixture f;
    // Markers reach the builder through the view model, so the refresh below is needed before the
    // build can see this one.
    f.fake->on.getMarkers = returns (TextResult (R"([{"clipId":"m1","name":"Verse","position":0,"length":8,"markerID":1,"bars":0,"beats":0}])"));
    f.vm->refreshSectionMarkers();
    ASSERT_EQ (f.vm->sectionMarkers->size(), 1u);

    const auto withMarkers = f.run (f.session(), true, false);
    EXPECT_EQ (withMarkers->sectionMarkers.size(), 1u);
    EXPECT_EQ (withMarkers->allClips.size(), 2u) << "the view model's enabled clips";

    // The view model goes while the engine is asked for the presets, after
    // the clips were read and before the markers are.
    f.fake->on.getPluginStateInformation = returns (TextResult ("{}"));
    // The preset query is reached because the state above holds no catalogue. Destroying the view
    // model inside it places the loss at a fixed point of the build, with no timing involved.
    f.fake->on.getPluginPresets = [&f] (Text) -> TextResult {
        f.vm.reset();
        return std::string ("[]");
    };
    const auto gone = f.run (f.session(), true, true);
    ASSERT_TRUE (gone);
    EXPECT_TRUE (gone->sectionMarkers.empty());
    // The clips were copied into the context earlier, p1 and k1, so losing the view model must not
    // take them away again.
    EXPECT_EQ (gone->allClips.size(), 2u) << "what was read before stays";
}

TEST (MusicContextBuilder, ABuildCanBeCancelledAndNeverHoldsTheQueueForLong)
{
    BuilderFixture f;
    auto step = assistant::StepContext::on (f.queue);
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // context. Both are needed to tell a cancelled build from one still under way.
    std::optional<std::optional<MusicContext>> out;
    f.builder().buildContext (f.session(), false, true, step).start ([&] (std::optional<MusicContext> c) { out = std::move (c); });
    EXPECT_FALSE (out) << "a build is asynchronous";
    // One round of queue and answers gets the build going, so that the cancel meets it in the
    // middle and not before its first step.
    f.queue.runPending();
    f.fake->deliverPending();
    step.cancel();
    // The rounds are limited, so a build that never reports back fails the check below instead of
    // hanging the run.
    for (int i = 0; i < 50 && ! out; ++i)
    {
        f.queue.runPending();
        f.fake->deliverPending();
    }
    ASSERT_TRUE (out);
    EXPECT_FALSE (*out) << "a cancelled build gives no context";
}

TEST (MusicContextBuilder, ClipsWithoutAnalysisAskTheEngineNothing)
{
    BuilderFixture f;
    const std::vector<AudioClip> clips { makeClip ("a", 0, "One", 0, 1), makeClip ("b", 0, "Two", 1, 1), makeClip ("c", 1, "Three", 2, 1) };
    f.fake->clearCalls();
    // The true asks for the clips' records without analysis. They must then be filled from the
    // clips alone, in the order given.
    const auto records = runUntilDone (f.queue, f.builder().buildSelectedClipsInfo (clips, true, assistant::StepContext::on (f.queue)),
                                       [&f] { return f.fake->deliverPending(); });
    ASSERT_TRUE (records);
    ASSERT_EQ (records->size(), 3u);
    for (const auto& r : *records)
        EXPECT_FALSE (r.key || r.keyConfidence || r.loudness) << r.name;
    EXPECT_EQ ((*records)[2].name, "Three");
    // The message reads the first recorded call, which works because gtest evaluates it only when
    // the check fails, and then there is one.
    EXPECT_TRUE (f.fake->calls().empty()) << f.fake->calls().front().method;
}

TEST (MusicContextBuilder, WithTheViewModelGoneTheEngineStillAnalysesButNoKeyIsRequested)
{
    BuilderFixture f;
    // The record asks for D minor while the engine will report A minor, so each value shows which
    // source it came from.
    f.vm->generatedClipMetadata = SessionMetadata::ClipMap {
        { "Pad", GeneratedClipMetadata ("a pad in D minor", std::nullopt, "test", std::nullopt, Date {}, std::nullopt, std::string ("D minor"),
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt) },
    };
    f.keyAnswers = { { "p1", R"({"key":"A minor","confidence":0.9})" } };
    // The builder and the session are made while the view model exists, since both helpers read
    // it. The same builder then serves both runs, so the view model is the only difference between
    // them.
    const auto builder = f.builder();
    auto c = f.session();
    c.allClips = { makeClip ("p1", 11, "Pad", 0, 8) };
    const auto before = f.run (builder, c, false, false, assistant::StepContext::on (f.queue));
    ASSERT_TRUE (before);
    ASSERT_EQ (before->allClips.size(), 1u);
    EXPECT_EQ (before->allClips[0].aiGenerationRequestedKeyOrScale, "D minor");

    f.vm.reset();
    f.fake->clearCalls();
    const auto after = f.run (builder, c, false, false, assistant::StepContext::on (f.queue));
    ASSERT_TRUE (after);
    ASSERT_EQ (after->allClips.size(), 1u);
    // The requested key is looked up in the view model's records during the build, so it
    // disappears with them and is not remembered from the run before.
    EXPECT_FALSE (after->allClips[0].aiGenerationRequestedKeyOrScale);
    EXPECT_EQ (after->allClips[0].key, "A minor") << "the engine's analysis still runs";
    EXPECT_TRUE (after->sectionMarkers.empty());
    // Shows that the key above was asked for again in this run and was not carried over from the
    // first.
    EXPECT_TRUE (any (f.methods(), { "detectKeyWithConfidenceForClipAsync" }));
}
