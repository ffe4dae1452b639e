// The bridge's public headers on their own: this program is built with the
// bridge folder as its only include path, so it does not compile if the
// header reaches for JUCE, the edit engine or the engine. It also checks the
// method list against the families it serves, and the fake built from it.
#include "ZorviEngineBindings.h"
#include "ZorviEngineBindingsFailures.h"
#include "testing/FakeZorviEngineBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using zorvi::bridge::testing::FakeZorviEngineBindings;
using zorvi::bridge::testing::returns;

// One row of the bridge's method list turned into data, so the tests below can count and compare
// the methods at run time.
struct ListedMethod
{
    // The family, name and arguments are the macro's own tokens turned into text, while sent and
    // selector are taken as the values the list gives.
    std::string family;
    bool sent;
    std::string name;
    std::string selector;
    std::string arguments;
};

// Expands the method lists into rows, in list order. The vector is rebuilt on each call and
// returned by value, so a caller may keep or change its copy freely.
std::vector<ListedMethod> listedMethods()
{
    std::vector<ListedMethod> all;
// The result type and the parameter list are accepted but dropped, and the trailing dots take
// whatever else an entry carries. Stringizing args keeps its parentheses, which argumentCount
// relies on.
#define ZORVI_LIST_METHOD(family, sent, Result, name, selector, params, args, ...) \
    all.push_back ({ #family, sent, #name, selector, #args });
    // Both lists go into the same vector, so the per-family counts and the total of 301 below
    // cover the class methods too.
    ZORVI_BRIDGE_METHODS (ZORVI_LIST_METHOD)
    ZORVI_BRIDGE_CLASS_METHODS (ZORVI_LIST_METHOD)
#undef ZORVI_LIST_METHOD
    return all;
}

// Counts arguments by their separating commas: "(a, b, c)" holds two commas and gives 3. This
// works while the list's args are plain names, since a comma nested inside one argument would be
// counted as a separator.
int argumentCount (const std::string& arguments)
{
    // Without this case an empty list, which has no comma, would be counted as one argument.
    if (arguments == "()")
        return 0;
    return 1 + (int) std::count (arguments.begin(), arguments.end(), ',');
}

TEST (BridgeMethodList, HasEveryFamilyWithItsMethodsAndItsShareSentByTheApplication)
{
    // Used both for the expected figures and for the running counts: how many methods a family
    // has, and how many of those are marked as sent.
    struct Family
    {
        int methods, sent;
    };
    // Adding, removing or moving a method, or changing its sent mark, must be matched here. The
    // method figures of the twelve rows add up to the 301 checked at the end, so a new method
    // changes its row and that total.
    const std::map<std::string, Family> expected {
        { "BuildIdentity", { 2, 0 } },
        { "Callbacks", { 21, 17 } }, // with the door for sound files the engine takes in, which the application gives, and the plug-in problems it tells
        { "Transport", { 41, 28 } },
        { "Mixer", { 24, 18 } },
        { "Tracks", { 41, 36 } },  // with getClipOffset and getAudioFileInfo, which the stem placement reads, trimAudioFileToWav, which a generation's placement sends, and getAudioFilePeaks, which the conversation's player draws
        { "Midi", { 26, 23 } },    // with getMidiNotesForTrack, the piano roll's read of a clip without the document's text
        { "Session", { 24, 13 } }, // with hasSessionChanged, which the unsaved-changes question reads, getExportRange, which the export's dialog shows, getLastRenderCutSources, which the export's message names, and getSessionLoadNotices, which the opened session's message shows
        { "Devices", { 37, 25 } },
        { "Plugins", { 25, 21 } }, // with closeAllPluginWindows, for a session that closes
        { "Automation", { 18, 5 } },
        { "Analysis", { 15, 6 } }, // with integratedLoudness, the listen figures' meter
        { "Stems", { 27, 1 } },
    };
    std::map<std::string, Family> counted;
    for (const auto& m : listedMethods())
    {
        // The first access to a family creates its entry with both counts at zero, so no separate
        // setup is needed.
        ++counted[m.family].methods;
        counted[m.family].sent += m.sent ? 1 : 0;
    }
    // A family missing from the list still gets an entry through the lookup here, with zero
    // methods, and so fails on its counts.
    for (const auto& [family, want] : expected)
    {
        SCOPED_TRACE (family);
        EXPECT_EQ (counted[family].methods, want.methods);
        EXPECT_EQ (counted[family].sent, want.sent);
    }
    // Catches the opposite case: a family that the list has and the table lacks would make
    // thirteen entries against twelve.
    EXPECT_EQ (counted.size(), expected.size());
    EXPECT_EQ (listedMethods().size(), 301u);
}

TEST (BridgeMethodList, NamesAndSelectorsAreUniqueAndAgree)
{
    std::set<std::string> names, selectors;
    for (const auto& m : listedMethods())
    {
        SCOPED_TRACE (m.selector);
        // insert reports false in second when the value is already there, so a duplicate fails at
        // its later occurrence, with that selector in the trace.
        EXPECT_TRUE (names.insert (m.name).second) << "two methods share the C++ name " << m.name;
        EXPECT_TRUE (selectors.insert (m.selector).second);
        // The C++ name is the selector's first piece, with a suffix only where
        // two selectors share that piece.
        const auto firstPiece = m.selector.substr (0, m.selector.find (':'));
        // rfind with position 0 can match only at the start, which makes this a prefix test:
        // loadSessionWithStems passes for the first piece loadSession. A selector without a colon
        // is its own first piece.
        EXPECT_EQ (m.name.rfind (firstPiece, 0), 0u);
        // One parameter per argument label.
        EXPECT_EQ (argumentCount (m.arguments), (int) std::count (m.selector.begin(), m.selector.end(), ':'));
    }
}

TEST (BridgeMethodList, SelectorsSharingAFirstPieceKeepBothMethods)
{
    // Built by a lambda that is called on the spot, so the map can be const. A repeated selector
    // would overwrite the earlier name, which is why uniqueness has its own test above.
    const std::map<std::string, std::string> bySelector = [] {
        std::map<std::string, std::string> m;
        for (const auto& method : listedMethods())
            m[method.selector] = method.name;
        return m;
    }();
    // Labels tell the two selectors of a pair apart, but the C++ side has just the method name, so
    // the two names must differ. The longer loadSession selector, for instance, has thirteen
    // labels and belongs to loadSessionWithStems.
    const std::vector<std::pair<std::string, std::string>> pairs {
        { "enableFilter:name:data:", "enableFilter:data:" },
        { "disableFilter:name:", "disableFilter:" },
        { "isEnabledFilter:name:", "isEnabledFilter:" },
        { "setFilterMix:name:value:", "setFilterMix:path:" },
        { "addPluginToTrack:pluginName:", "addPluginToTrack:pluginName:parametersJson:" },
        { "loadSession:audioDirectory:bpm:startSeconds:",
          "loadSession:audioFileNames:styleFileNames:beatCounts:nudgePosition:styleBpm:styleLufs:audioDirectory:bpm:originalBpm:startSeconds:playbackRate:originalDuration:" },
        { "getAutomatableParameterValue:parameterName:pluginName:", "getAutomatableParameterValue:effectName:parameterName:" },
        { "setAutomatableParameterValue:trackId:parameterName:pluginName:", "setAutomatableParameterValue:value:effectName:parameterName:" },
        { "getPluginParameters:", "getPluginParametersForTrack:pluginId:" },
    };
    for (const auto& [a, b] : pairs)
    {
        SCOPED_TRACE (a + " / " + b);
        // Ends the test at the first selector that is absent, because at() below would throw for
        // it.
        ASSERT_TRUE (bySelector.count (a) && bySelector.count (b));
        EXPECT_NE (bySelector.at (a), bySelector.at (b));
    }
}

// Failure values are set per method, not per result type. Two float answers show it: -1 for
// detectBpmForClip, but -100 for a level meter.
TEST (BridgeFailureValues, AreTheEnginesFailureForms)
{
    EXPECT_EQ (ZorviEngineBindingsFailures::getTimeline(), std::optional<std::string> ("{}"));
    EXPECT_EQ (ZorviEngineBindingsFailures::getMarkers(), std::optional<std::string> ("[]"));
    EXPECT_EQ (ZorviEngineBindingsFailures::duplicateTrack(), std::optional<std::string> (""));
    EXPECT_EQ (ZorviEngineBindingsFailures::getClipFadeInType(), -1);
    EXPECT_EQ (ZorviEngineBindingsFailures::detectBpmForClip(), -1.0f);
    EXPECT_EQ (ZorviEngineBindingsFailures::getLevelMeterValueLeftTrackId(), -100.0f);
    EXPECT_FALSE (ZorviEngineBindingsFailures::moveClipToTrack());
    EXPECT_EQ (ZorviEngineBindingsFailures::createPluginUI(), nullptr);
    EXPECT_TRUE (ZorviEngineBindingsFailures::fftDataL().empty());
    EXPECT_EQ (ZorviEngineBindingsFailures::createAuxTrack(), std::optional<std::string> (R"({"success": false, "error": "Invalid aux track name"})"));
}

//==============================================================================
TEST (FakeBridge, AnswersFailureValuesUntilScriptedAndRecordsEveryCall)
{
    FakeZorviEngineBindings fake;
    EXPECT_EQ (fake.getTimeline(), std::optional<std::string> ("{}"));
    EXPECT_FALSE (fake.newAudioTrack());
    EXPECT_EQ (fake.getClipFadeOutType ("7"), -1);

    // Each member of on replaces the answer of the method with the same name. A script may be a
    // callable that looks at the arguments, as for getVolume, or a fixed answer made with returns.
    fake.on.getTimeline = [] { return std::string (R"({"tracks":[]})"); };
    fake.on.newAudioTrack = returns (true);
    fake.on.getVolume = [] (ZorviEngineBindings::Text id) { return id == std::string_view ("3") ? -6.0f : 0.0f; };
    EXPECT_EQ (fake.getTimeline(), std::optional<std::string> (R"({"tracks":[]})"));
    EXPECT_TRUE (fake.newAudioTrack());
    EXPECT_EQ (fake.getVolume ("3"), -6.0f);

    fake.setVolume ("3", -1.5f);
    ASSERT_TRUE (fake.lastCall ("setVolume").has_value());
    // Arguments are recorded as text, so the float -1.5f is compared as "-1.5".
    EXPECT_EQ (fake.lastCall ("setVolume")->args, (std::vector<std::string> { "3", "-1.5" }));
    // The call made before scripting counts as well: one getTimeline answered the failure value
    // and one the script. The earlier one is also the front of the record.
    EXPECT_EQ (fake.count ("getTimeline"), 2);
    EXPECT_EQ (fake.calls().front().text(), "getTimeline()");
}

TEST (FakeBridge, RecordsAbsentTextsArraysAndOptionalNumbersDistinctly)
{
    FakeZorviEngineBindings fake;
    fake.addMidiClipToTrack ("1", 2.0, std::nullopt);
    fake.addMidiClipToTrack ("1", 2.0, "");
    // Two kinds of absence appear here as nil, the first text and the fifth argument's number,
    // while the present 0.0 after it is recorded as 0 and an empty array as []. The beat counts
    // stay 4.7 and -2.2, though the real bridge hands the engine their integer parts.
    fake.loadSessionWithStems (std::nullopt, { "a.wav", "b.wav" }, {}, { 4.7, -2.2 }, std::nullopt, 0.0, {}, "dir", 120.0f, 90.5, 0.0f, 1.0f, 10.0f);

    const auto calls = fake.calls();
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].args[2], "nil");
    EXPECT_EQ (calls[1].args[2], "");
    EXPECT_EQ (calls[2].text(), "loadSessionWithStems(nil, [a.wav, b.wav], [], [4.7, -2.2], nil, 0, [], dir, 120, 90.5, 0, 1, 10)");
}

TEST (FakeBridge, KeepsCallbacksAsTheEngineDoes)
{
    FakeZorviEngineBindings fake;
    float heard = 0.0f;
    fake.setCurrentTimeCallback ([&] (float t) { heard = t; });
    ASSERT_TRUE (fake.callbacks.currentTime);
    // The test plays the engine's part by calling the stored callback itself.
    fake.callbacks.currentTime (2.5f);
    EXPECT_EQ (heard, 2.5f);

    // An empty function clears the stored callback and is recorded as nil.
    fake.setCurrentTimeCallback ({});
    EXPECT_FALSE (fake.callbacks.currentTime);
    EXPECT_EQ (fake.lastCall ("setCurrentTimeCallback")->args, (std::vector<std::string> { "nil" }));

    fake.setTrackLevelMeterCallback ("4", [] (const std::string&, float, float, float, float) {});
    fake.setTrackLevelMeterCallback (std::nullopt, [] (const std::string&, float, float, float, float) {});
    // The registration without a track id is not kept. The one entry belongs to track "4", since
    // removing that id leaves the map empty.
    EXPECT_EQ (fake.callbacks.trackLevel.size(), 1u);
    fake.removeTrackLevelMeterCallback ("4");
    EXPECT_TRUE (fake.callbacks.trackLevel.empty());

    int completions = 0;
    fake.on.renderMixWithFileName = returns (true);
    // A success adds 1 and a failure 100, so a final 1 proves exactly one successful completion.
    // The returned true is the scripted answer and does not mean the render has completed.
    EXPECT_TRUE (fake.renderMixWithFileName ("Mix", ".wav", "Exports", [&] (bool ok) { completions += ok ? 1 : 100; }));
    EXPECT_EQ (completions, 0);
    EXPECT_EQ (fake.completeRenders (true), 1);
    // completeRenders answers how many completions it ran and forgets them, so a second call finds
    // none.
    EXPECT_EQ (fake.completeRenders (true), 0);
    EXPECT_EQ (completions, 1);
}

TEST (FakeBridge, AnswersAsyncAnalysisOnlyWhenPendingAnswersAreDelivered)
{
    FakeZorviEngineBindings fake;
    // The async method takes its answer from the script of its synchronous counterpart. The tempo
    // detection has no script, so its callback receives the failure value -1.
    fake.on.detectKeyForClip = [] (ZorviEngineBindings::Text) { return std::string ("A minor"); };
    std::optional<std::string> key;
    float bpm = 0.0f;
    fake.detectKeyForClipAsync ("9", [&] (ZorviEngineBindings::TextResult r) { key = r; });
    fake.detectBpmForFileAsync ("a.wav", "dir", [&] (float b) { bpm = b; });
    EXPECT_FALSE (key.has_value());
    EXPECT_EQ (fake.deliverPending(), 2);
    EXPECT_EQ (key, std::optional<std::string> ("A minor"));
    EXPECT_EQ (bpm, -1.0f);
    // The completion callback is left out of the recorded arguments, so two remain of the three
    // passed.
    EXPECT_EQ (fake.lastCall ("detectBpmForFileAsync")->args, (std::vector<std::string> { "a.wav", "dir" }));
}

TEST (FakeBridge, HandlesAroundAFakeFollowTheEntryFunctions)
{
    auto fake = std::make_shared<FakeZorviEngineBindings>();
    // The handle receives a factory rather than an object, so there is no instance to get until
    // initializeZorviEngine has run.
    ZorviEngineWrapper handle ([fake] { return fake; });
    EXPECT_EQ (getZorviEngineInstance (&handle), nullptr);
    EXPECT_EQ (initializeZorviEngine (&handle), 1);
    EXPECT_EQ (getZorviEngineInstance (&handle), fake);
    EXPECT_EQ (initializeZorviEngine (&handle), 1); // already initialised: the same object
    EXPECT_EQ (getZorviEngineInstance (&handle), fake);
    handle.shutdown();
    EXPECT_EQ (getZorviEngineInstance (&handle), nullptr);

    // A null handle is accepted by all three entry functions: initialising answers 0, getting the
    // instance answers null, and destroying returns normally.
    EXPECT_EQ (initializeZorviEngine (nullptr), 0);
    EXPECT_EQ (getZorviEngineInstance (nullptr), nullptr);
    destroyZorviEngine (nullptr);
}

TEST (FakeBridge, AFailedInitialiseLeavesTheHandleCreatedAndRetryable)
{
    int attempts = 0;
    auto fake = std::make_shared<FakeZorviEngineBindings>();
    // Created with new because destroyZorviEngine takes it at the end, unlike the local handle in
    // the test above. The factory fails in two ways before it succeeds: attempt 1 throws, attempt
    // 2 returns null and attempt 3 returns the fake.
    auto* handle = new ZorviEngineWrapper ([&]() -> std::shared_ptr<ZorviEngineBindings> {
        if (++attempts == 1)
            throw std::runtime_error ("no devices");
        if (attempts == 2)
            return nullptr;
        return fake;
    });
    // The exception from the factory does not reach the caller but becomes the answer 0, the same
    // as for a null engine.
    EXPECT_EQ (initializeZorviEngine (handle), 0);
    EXPECT_FALSE (handle->initialized);
    EXPECT_EQ (initializeZorviEngine (handle), 0);
    EXPECT_EQ (getZorviEngineInstance (handle), nullptr);
    EXPECT_EQ (initializeZorviEngine (handle), 1);
    auto kept = getZorviEngineInstance (handle);
    destroyZorviEngine (handle);
    // A holder keeps its own reference after the handle has gone.
    EXPECT_EQ (kept, fake);
    // The two owners are fake and kept. The factory captured fake by reference and adds none, so a
    // reference still held for the destroyed handle would show as 3.
    EXPECT_EQ (kept.use_count(), 2);
}
} // namespace
