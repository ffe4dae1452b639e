// The bridge's own rules, seen at the engine double: the guards against
// absent arguments, absent against empty, optional numbers, arrays, the
// answers the bridge builds itself, and the hosting view of an editor.
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zorvi::bridge::test
{
namespace
{
using B = ZorviEngineBindings;

struct GuardCase
{
    const char* name;
    // Takes the bridge as a parameter, so the case is only described here and runs later against
    // the bridge made for it.
    std::function<std::any (B&)> callWithAbsent;
    // The type stored here picks the comparison: bool, float, or otherwise TextResult. An empty
    // value marks a method that answers nothing, and then only the engine calls are compared.
    std::any expected;
    std::vector<std::string> expectedEngineCalls; // usually none
};

// T has to be the exact type held by both values. any_cast throws on any other type, so an answer
// of the wrong type fails the test instead of being converted and compared.
template <typename T>
bool sameAnswer (const std::any& a, const std::any& b)
{
    return std::any_cast<T> (a) == std::any_cast<T> (b);
}

// Absent arguments get a fixed answer with no engine call, while an absent closure is a request to
// remove and does reach the engine. With both the track and the closure absent, the track guard
// wins and nothing is called.
TEST (BridgeGuards, AnAbsentArgumentIsAnsweredWithoutCallingTheEngine)
{
    const auto none = std::nullopt;
    const std::vector<GuardCase> cases {
        { "setAudioInputDevice", [=] (B& b) { return std::any (b.setAudioInputDevice (none)); }, false, {} },
        { "setAudioOutputDevice", [=] (B& b) { return std::any (b.setAudioOutputDevice (none)); }, false, {} },
        { "isAudioInputStereoPair", [=] (B& b) { return std::any (b.isAudioInputStereoPair (none)); }, false, {} },
        { "setAudioInputStereoPair", [=] (B& b) { return std::any (b.setAudioInputStereoPair (none, true)); }, false, {} },
        { "isAudioOutputStereoPair", [=] (B& b) { return std::any (b.isAudioOutputStereoPair (none)); }, false, {} },
        { "setAudioOutputStereoPair", [=] (B& b) { return std::any (b.setAudioOutputStereoPair (none, true)); }, false, {} },
        { "setAudioInputChannelStereoPair", [=] (B& b) { return std::any (b.setAudioInputChannelStereoPair (none, 0, true)); }, false, {} },
        { "setAudioOutputChannelStereoPair", [=] (B& b) { return std::any (b.setAudioOutputChannelStereoPair (none, 1, false)); }, false, {} },
        { "moveClipToTrack (clip)", [=] (B& b) { return std::any (b.moveClipToTrack (none, "2", 1.0)); }, false, {} },
        { "moveClipToTrack (track)", [=] (B& b) { return std::any (b.moveClipToTrack ("5", none, 1.0)); }, false, {} },
        { "pasteClip (clip)", [=] (B& b) { return std::any (b.pasteClip (none, "2", 0.0)); }, false, {} },
        { "pasteClip (track)", [=] (B& b) { return std::any (b.pasteClip ("5", none, 0.0)); }, false, {} },
        { "getPitchValue", [=] (B& b) { return std::any (b.getPitchValue (none)); }, 0.0f, {} },
        { "createAuxTrack", [=] (B& b) { return std::any (b.createAuxTrack (none)); }, B::TextResult (R"({"success": false, "error": "Invalid aux track name"})"), {} },
        { "deleteAuxTrack", [=] (B& b) { return std::any (b.deleteAuxTrack (none)); }, B::TextResult (R"({"success": false, "error": "Invalid aux track ID"})"), {} },
        { "setTrackLevelMeterCallback", [=] (B& b) { b.setTrackLevelMeterCallback (none, [] (const std::string&, float, float, float, float) {}); return std::any(); }, {}, {} },
        { "setTrackLevelMeterCallback (both)", [=] (B& b) { b.setTrackLevelMeterCallback (none, {}); return std::any(); }, {}, {} },
        { "removeTrackLevelMeterCallback", [=] (B& b) { b.removeTrackLevelMeterCallback (none); return std::any(); }, {}, {} },
        // An absent closure empties the slot: the engine's remove runs.
        { "setMasterAudioOutputCallback", [] (B& b) { b.setMasterAudioOutputCallback ({}); return std::any(); }, {}, { "removeMasterAudioOutputCallback" } },
        { "setAudioDeviceChangedCallback", [] (B& b) { b.setAudioDeviceChangedCallback ({}); return std::any(); }, {}, { "removeAudioDeviceChangedCallback" } },
        { "setTrackLevelMeterCallback (closure)", [] (B& b) { b.setTrackLevelMeterCallback ("4", {}); return std::any(); }, {}, { "removeTrackLevelMeterCallback" } },
        { "setMasterLevelMeterCallback", [] (B& b) { b.setMasterLevelMeterCallback ({}); return std::any(); }, {}, { "removeMasterLevelMeterCallback" } },
        { "setCurrentTimeCallback", [] (B& b) { b.setCurrentTimeCallback ({}); return std::any(); }, {}, { "removeCurrentTimeCallback" } },
        { "setCurrentBarsBeatsCallback", [] (B& b) { b.setCurrentBarsBeatsCallback ({}); return std::any(); }, {}, { "removeCurrentBarsBeatsCallback" } },
        { "setIsPlayingCallback", [] (B& b) { b.setIsPlayingCallback ({}); return std::any(); }, {}, { "removeIsPlayingCallback" } },
        { "setIsEnabledClickTrackCallback", [] (B& b) { b.setIsEnabledClickTrackCallback ({}); return std::any(); }, {}, { "removeIsEnabledClickTrackCallback" } },
    };
    for (const auto& c : cases)
    {
        // Puts the case's name into failure messages, which would otherwise all point at the same
        // few lines of this loop.
        SCOPED_TRACE (c.name);
        // A new double for each case, so names() holds the calls of this case alone.
        RecordingBridge r;
        // A scripted answer that a forwarded call would have returned.
        r.engine.answers["setAudioInputDevice"] = true;
        // Differs from the guard's false on purpose. Had the bridge forwarded the call, the answer
        // would be true and the comparison would fail as well as the list of calls.
        r.engine.answers["moveClipToTrack"] = true;
        r.engine.answers["getPitchValue"] = 3.0f;
        r.engine.answers["createAuxTrack"] = std::string ("{}");
        const auto answer = c.callWithAbsent (r.bridge);
        EXPECT_EQ (r.engine.names(), c.expectedEngineCalls);
        // Setters and removers have been checked in full by the list of engine calls; there is no
        // answer to cast.
        if (! c.expected.has_value())
            continue;
        // The literals in the table matter here. 0.0f is held as a float, whereas 0.0 would be
        // held as a double, fall through to the last branch and throw in the cast.
        if (c.expected.type() == typeid (bool))
            EXPECT_TRUE (sameAnswer<bool> (answer, c.expected));
        else if (c.expected.type() == typeid (float))
            EXPECT_TRUE (sameAnswer<float> (answer, c.expected));
        else
            EXPECT_TRUE (sameAnswer<B::TextResult> (answer, c.expected)) << *std::any_cast<B::TextResult> (answer);
    }
}

// The counterpart of the guard table: the same methods given "" must forward it, because judging
// an empty name is left to the engine.
TEST (BridgeGuards, AnEmptyNameIsNotAbsentAndGoesToTheEngine)
{
    RecordingBridge r;
    r.bridge.setAudioOutputDevice ("");
    r.bridge.createAuxTrack ("");
    r.bridge.moveClipToTrack ("", "", 0.0);
    // Checked with ASSERT because the lines below index the calls; with fewer than three they
    // would read past the end.
    ASSERT_EQ (r.engine.calls.size(), 3u);
    EXPECT_EQ (r.engine.calls[0].text(), "setAudioOutputDevice()");
    EXPECT_EQ (r.engine.calls[1].text(), "createAuxTrack()");
    EXPECT_EQ (r.engine.calls[2].text(), "moveClipToTrack(, , 0)");
}

//==============================================================================
TEST (BridgeConversions, AbsentAndEmptyTextsReachTheEngineAsTheirRulesSay)
{
    RecordingBridge r;
    r.bridge.addMidiClipToTrack ("1", 0.5, std::nullopt); // no notes text at all
    r.bridge.addMidiClipToTrack ("1", 0.5, "");
    r.bridge.setVolume (std::nullopt, -6.0f); // without a rule of its own: ""
    // A present view whose data pointer is null. It counts as empty text and arrives as "", not as
    // <null>.
    r.bridge.setTrackName ("2", std::string_view());

    // The twelve curve methods: an absent or empty plug-in name is no name.
    r.bridge.getAutomationCurveData ("3", "Volume", std::nullopt);
    // Here empty and absent fall together as <null>, unlike the notes text above, where "" stays
    // "". The rule belongs to the method, so it cannot be moved into one shared conversion.
    r.bridge.getAutomationCurveData ("3", "Volume", "");
    r.bridge.getAutomationCurveData ("3", "Volume", "VolPan");
    r.bridge.setAutomatableParameterValue (0.5f, "3", "Pan", "");
    // Not a curve method: the absent name is "".
    r.bridge.clearAutomationDataForParameter ("Volume", std::nullopt, 2);
    // The analysis family hands an absent text on as no text.
    r.bridge.detectKeyForClip (std::nullopt);
    // The analysis calls keep the two apart: absent arrives as <null> and empty as an empty text.
    r.bridge.detectKeyForClip ("");
    r.bridge.analyzeSongStructure (std::nullopt, "dir");
    r.bridge.detectBpmForFile ("a.wav", std::nullopt);

    EXPECT_EQ (r.engine.texts(), (std::vector<std::string> {
                                     "addMidiClipToTrack(1, 0.5, <null>)",
                                     "addMidiClipToTrack(1, 0.5, )",
                                     "setVolume(, -6)",
                                     "setTrackName(2, )",
                                     "getAutomationCurveData(3, Volume, <null>)",
                                     "getAutomationCurveData(3, Volume, <null>)",
                                     "getAutomationCurveData(3, Volume, VolPan)",
                                     "setAutomatableParameterValue(0.5, 3, Pan, <null>)",
                                     "clearAutomationDataForParameter(Volume, , 2)",
                                     "detectKeyForClip(<null>)",
                                     "detectKeyForClip()",
                                     "analyzeSongStructure(<null>, dir)",
                                     "detectBpmForFile(a.wav, <null>)",
                                 }));
}

TEST (BridgeConversions, OptionalNumbersArraysAndTheirElementTypes)
{
    RecordingBridge r;
    // The fourth argument goes from doubles to whole numbers by cutting towards zero: 4.9 becomes
    // 4 and -1.5 becomes -1, not -2. The seventh keeps its fraction, so -14.25 arrives as it is.
    r.bridge.loadSessionWithStems (std::nullopt, { "v.wav", "m.wav" }, {}, { 4.9, -1.5, 8.0 }, 0.0, std::nullopt, { -14.25 }, "stems", 120.0f, std::nullopt, 2.0f, 1.0f, 30.0f);
    r.bridge.loadSessionWithStems ("<EDIT/>", {}, { "s.wav" }, {}, std::nullopt, 0.0, {}, "", 90.0f, 0.0, 0.0f, 1.0f, 0.0f);
    r.bridge.loadSingleStemWithWarpPoints (2, "a.wav", {}, {}, {}, 0.0f, 120.0f, -9.0f, -14.0f);
    // An empty list is not a guard case: the call still goes to the engine, with [].
    r.bridge.addTracks ({}, "dir", 0.0f, 0.0f);

    ASSERT_EQ (r.engine.calls.size(), 4u);
    // Absent optionals are empty; a 0 is a present 0; counts are integer parts.
    EXPECT_EQ (r.engine.calls[0].text(), "loadSession(, [v.wav, m.wav], [], [4, -1, 8], 0, <none>, [-14.25], stems, 120, <none>, 2, 1, 30)");
    EXPECT_EQ (r.engine.calls[1].text(), "loadSession(<EDIT/>, [], [s.wav], [], <none>, 0, [], , 90, 0, 0, 1, 0)");
    EXPECT_EQ (r.engine.calls[2].text(), "loadSingleStemWithWarpPoints(2, a.wav, [], [], [], 0, 120, -9, -14)");
    EXPECT_EQ (r.engine.calls[3].text(), "addTracks([], dir, 0, 0)");
}

// Several bridge methods lead to engine calls of the same name, told apart only by their
// arguments. The values are chosen so that a swap shows in the recorded text.
TEST (BridgeConversions, StemAndPathFormsKeepTheirArgumentOrder)
{
    RecordingBridge r;
    r.bridge.setFilterMix (0.25f, "vocals/Echo"); // the value first, as in the engine
    // The stem form puts the value last where the path form puts it first, and the engine sees
    // both as setFilterMix: (7, Echo, 0.75) against (0.25, vocals/Echo).
    r.bridge.setFilterMixForStem (7, "Echo", 0.75f);
    // A negative stem number is passed on as it stands; the bridge does not check its range.
    r.bridge.enableFilterForStem (-1, "Echo", "<RACK/>");
    r.bridge.enableFilter ("drums/Comp", "<RACK/>");
    r.bridge.setAutomatableParameterValueForStem (3, 0.5f, "Delay", "Mix");
    r.bridge.getAutomatableParameterValue ("8", "Gain", std::nullopt);
    EXPECT_EQ (r.engine.texts(), (std::vector<std::string> {
                                     "setFilterMix(0.25, vocals/Echo)",
                                     "setFilterMix(7, Echo, 0.75)",
                                     "enableFilter(-1, Echo, <RACK/>)",
                                     "enableFilter(drums/Comp, <RACK/>)",
                                     "setAutomatableParameterValue(3, 0.5, Delay, Mix)",
                                     "getAutomatableParameterValue(8, Gain, <null>)",
                                 }));
}

//==============================================================================
TEST (BridgeAnswers, MetersAreSplitAndGatheredWithTheMasterLast)
{
    RecordingBridge r;
    // Reads the id from the last recorded call, which works because the double records a call
    // before it asks for the scripted answer. Track "1" gets levels of its own, and other ids get
    // -100 on both sides.
    r.engine.answers["getLevelMeterValue"] = std::function<RecordingEngine::LevelPair()> ([&] {
        const auto& id = r.engine.calls.back().args[0];
        return id == "1" ? RecordingEngine::LevelPair { -3.0f, -9.0f } : RecordingEngine::LevelPair { -100.0f, -100.0f };
    });
    r.engine.answers["getMasterLevelMeterValue"] = RecordingEngine::LevelPair { -1.0f, -2.0f };

    EXPECT_EQ (r.bridge.getLevelMeterValueLeftTrackId ("1"), -3.0f);
    EXPECT_EQ (r.bridge.getLevelMeterValueRightTrackId ("1"), -9.0f);
    EXPECT_EQ (r.bridge.getMasterLevelMeterValueLeft(), -1.0f);
    EXPECT_EQ (r.bridge.getMasterLevelMeterValueRight(), -2.0f);

    // With no tracks asked for, the map still holds the master.
    EXPECT_EQ (r.bridge.getAllLevelMeterValues ({}), (B::LevelMap { { "master", { -1.0f, -2.0f } } }));
    // Four ids give three entries. The repeated "1" fills one key, and "master" given as an id
    // must not win: the script would answer it with -100, but the map has to show the real master
    // pair of -1 and -2.
    const auto levels = r.bridge.getAllLevelMeterValues ({ "1", "77", "1", "master" });
    EXPECT_EQ (levels, (B::LevelMap { { "1", { -3.0f, -9.0f } }, { "77", { -100.0f, -100.0f } }, { "master", { -1.0f, -2.0f } } }));
}

TEST (BridgeAnswers, SpectraAre512ValuesOrNone)
{
    RecordingBridge r;
    EXPECT_TRUE (r.bridge.fftDataL().empty());
    std::vector<float> spectrum (512);
    // A rising ramp from -100 gives each place a different value, so a shifted or reordered
    // spectrum would not compare equal.
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = -100.0f + (float) i * 0.1f;
    r.engine.answers["fftDataR"] = spectrum;
    EXPECT_EQ (r.bridge.fftDataR(), spectrum);
}

TEST (BridgeAnswers, ATrackNameIsCopiedBeforeTheEnginesTextChanges)
{
    RecordingBridge r;
    EXPECT_EQ (r.bridge.getTrackName ("1"), B::TextResult ("")); // a null pointer reads as ""

    // The engine's text is its own: it changes (or goes) after the call.
    char engineOwned[16];
    std::strcpy (engineOwned, "Bass \xc3\xa9");
    // Hands out the address of the buffer and not its text, so later writes to the buffer show
    // through this answer. The second getTrackName below relies on that.
    r.engine.answers["getTrackName"] = (const char*) engineOwned;
    const auto name = r.bridge.getTrackName ("1");
    // Overwrites the text after the call. If the bridge had kept the engine's pointer, name would
    // now read as a run of x.
    std::memset (engineOwned, 'x', sizeof (engineOwned) - 1);
    EXPECT_EQ (name, B::TextResult ("Bass \xc3\xa9"));

    // A lone c3 opens a two-byte UTF-8 character that never ends. Such text is answered as absent,
    // while a null pointer above was answered as "".
    std::strcpy (engineOwned, "\xc3");
    EXPECT_EQ (r.bridge.getTrackName ("1"), std::nullopt);
}

TEST (BridgeAnswers, TheEditorViewHoldsTheEditorsSizeAndNoEditor)
{
    RecordingBridge r;
    EXPECT_EQ (r.bridge.createPluginUI ("1", "Synth"), nullptr); // no editor

    // From here on the double has an editor to offer, so the same call that answered null now
    // gives a view of this size.
    r.engine.editorSize = { 640, 380 };
    const auto view = r.bridge.createPluginUI ("1", "Synth");
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->width, 640);
    EXPECT_EQ (view->height, 380);
    // The editor is gone before the view is handed out; the view stays valid.
    EXPECT_EQ (*r.engine.editorsAlive, 0);

    const auto second = r.bridge.createPluginUI ("1", "Synth");
    EXPECT_NE (second, view); // each answer is a view of its own

    r.bridge.cleanupPluginUIForTrack ("1", "Synth");
    // Three entries: the attempt without an editor and the two that gave views. The clean-up adds
    // none, so it is settled in the bridge without an engine call.
    EXPECT_EQ (r.engine.names(), (std::vector<std::string> { "createPluginUI", "createPluginUI", "createPluginUI" }));
}
} // namespace
} // namespace zorvi::bridge::test
