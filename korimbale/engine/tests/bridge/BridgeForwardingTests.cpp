// Every method of the bridge, driven through the engine double: each one
// reaches its engine operation once, with its texts as the same bytes, its
// numbers unchanged, its arrays and optional numbers converted, and its
// answer brought back (a text answer that is not UTF-8 as absent).
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zorvi::bridge::test
{
namespace
{
using B = ZorviEngineBindings;

// One sample argument per parameter type; k is the parameter's position.
template <typename T>
struct Sample;
template <>
struct Sample<B::Text>
{
    static B::Text make (int k) { return texts().at ((size_t) k); }
    static std::string engine (int k, const std::string&) { return std::string (*make (k)); }
    static const std::vector<std::string>& texts()
    {
        // Not ASCII: the same UTF-8 bytes must arrive.
        static const std::vector<std::string> t { "t0", "t1 \xc3\xa9", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11", "t12" };
        return t;
    }
};
template <>
struct Sample<int>
{
    static int make (int k) { return 10 + k; }
    static std::string engine (int k, const std::string&) { return std::to_string (make (k)); }
};
template <>
struct Sample<float>
{
    static float make (int k) { return (float) k + 0.5f; }
    static std::string engine (int k, const std::string&) { return EngineArgument::of (make (k)); }
};
template <>
struct Sample<double>
{
    static double make (int k) { return k + 0.25; }
    static std::string engine (int k, const std::string&) { return EngineArgument::of (make (k)); }
};
template <>
struct Sample<bool>
{
    static bool make (int) { return true; }
    static std::string engine (int, const std::string&) { return "true"; }
};
template <>
struct Sample<B::Texts>
{
    static B::Texts make (int k) { return { "x" + std::to_string (k), "y" + std::to_string (k) }; }
    static std::string engine (int k, const std::string&) { return "[x" + std::to_string (k) + ", y" + std::to_string (k) + "]"; }
};
template <>
struct Sample<B::Numbers>
{
    static B::Numbers make (int k) { return { k + 1.75, -(k + 2.25) }; }
    // Arrays of counts reach the engine as integer parts, all others as floats.
    static std::string engine (int k, const std::string& parameterName)
    {
        if (parameterName == "beatCounts")
            return EngineArgument::of (std::vector<int> { k + 1, -(k + 2) });
        return EngineArgument::of (std::vector<float> { (float) (k + 1.75), (float) -(k + 2.25) });
    }
};
template <>
struct Sample<B::OptionalNumber>
{
    // A present 0 stays a present 0.
    static B::OptionalNumber make (int) { return 0.0; }
    static std::string engine (int, const std::string&) { return "0"; }
};
template <typename Signature>
struct Sample<std::function<Signature>>
{
    static std::function<Signature> make (int)
    {
        return [] (auto&&...) {};
    }
    static std::string engine (int, const std::string&) { return "<callable>"; }
};

std::vector<std::string> split (const std::string& parenthesised)
{
    std::vector<std::string> names;
    std::string current;
    for (char c : parenthesised.substr (1, parenthesised.size() - 2))
    {
        if (c == ',')
        {
            names.push_back (current);
            current.clear();
        }
        else if (c != ' ')
            current += c;
    }
    if (! current.empty())
        names.push_back (current);
    return names;
}

struct Driven
{
    std::string resultKind; // "text", "bool", "int", "float", "double", "other"
    std::vector<std::string> expectedEngineArgs;
    std::function<void (B&)> call;
    std::function<void (B&, std::any&)> callAndKeep;
};

template <typename R, typename... P, size_t... I>
Driven drive (R (B::*method) (P...) noexcept, const std::vector<std::string>& names, std::index_sequence<I...>)
{
    Driven d;
    d.expectedEngineArgs = { Sample<std::decay_t<P>>::engine ((int) I, names.at (I))... };
    auto call = [method] (B& b) -> R { return (b.*method) (Sample<std::decay_t<P>>::make ((int) I)...); };
    d.call = [call] (B& b) { call (b); };
    d.callAndKeep = [call] (B& b, std::any& answer) {
        if constexpr (std::is_void_v<R>)
            call (b);
        else
            answer = call (b);
    };
    if constexpr (std::is_same_v<R, B::TextResult>)
        d.resultKind = "text";
    else if constexpr (std::is_same_v<R, bool>)
        d.resultKind = "bool";
    else if constexpr (std::is_same_v<R, int>)
        d.resultKind = "int";
    else if constexpr (std::is_same_v<R, float>)
        d.resultKind = "float";
    else if constexpr (std::is_same_v<R, double>)
        d.resultKind = "double";
    else
        d.resultKind = "other";
    return d;
}

template <typename R, typename... P>
Driven drive (R (B::*method) (P...) noexcept, const std::string& args)
{
    return drive (method, split (args), std::index_sequence_for<P...>());
}

struct Method
{
    std::string name;
    Driven driven;
};

std::vector<Method> everyMethod()
{
    std::vector<Method> all;
#define ZORVI_DRIVE_METHOD(family, sent, Result, name, selector, params, args, ...) \
    all.push_back ({ #name, drive (&B::name, #args) });
    ZORVI_BRIDGE_METHODS (ZORVI_DRIVE_METHOD)
#undef ZORVI_DRIVE_METHOD
    return all;
}

// The engine operation of a bridge method where its name differs.
std::string engineOperationOf (const std::string& method)
{
    static const std::map<std::string, std::string> differing {
        { "getLevelMeterValueLeftTrackId", "getLevelMeterValue" },
        { "getLevelMeterValueRightTrackId", "getLevelMeterValue" },
        { "getMasterLevelMeterValueLeft", "getMasterLevelMeterValue" },
        { "getMasterLevelMeterValueRight", "getMasterLevelMeterValue" },
        { "getPluginParametersForTrack", "getPluginParameters" },
        { "addPluginToTrackWithParameters", "addPluginToTrack" },
        { "showPluginUIForTrack", "showPluginUI" },
        { "hidePluginUIForTrack", "hidePluginUI" },
        { "isPluginUIVisibleForTrack", "isPluginUIVisible" },
        { "showPluginUIForTrackById", "showPluginUIById" },
        { "hidePluginUIForTrackById", "hidePluginUIById" },
        { "loadSessionWithStems", "loadSession" },
        { "renderMixWithFileName", "renderMix" },
    };
    if (auto it = differing.find (method); it != differing.end())
        return it->second;
    const std::string stemSuffix = "ForStem";
    if (method.size() > stemSuffix.size() && method.compare (method.size() - stemSuffix.size(), stemSuffix.size(), stemSuffix) == 0)
        return method.substr (0, method.size() - stemSuffix.size());
    return method;
}

// Methods that are not one engine call: answered by the bridge itself, or
// read from several engine calls (checked in their own tests).
// getAudioFilePeaks reads a file with the engine's peak reader and touches no engine object.
const std::set<std::string> notOneEngineCall { "buildVersion", "buildTS", "cleanupPluginUIForTrack", "getAllLevelMeterValues", "getAudioFilePeaks" };

TEST (BridgeForwarding, EveryMethodReachesItsEngineOperationOnceWithItsArgumentsConverted)
{
    int checked = 0;
    for (auto& m : everyMethod())
    {
        if (notOneEngineCall.count (m.name))
            continue;
        SCOPED_TRACE (m.name);
        RecordingBridge r;
        m.driven.call (r.bridge);
        ASSERT_EQ (r.engine.calls.size(), 1u) << "engine calls: " << ::testing::PrintToString (r.engine.names());
        EXPECT_EQ (r.engine.calls[0].name, engineOperationOf (m.name));
        EXPECT_EQ (r.engine.calls[0].args, m.driven.expectedEngineArgs);
        ++checked;
    }
    // 289 with getMidiNotesForTrack, the piano roll's read of a track's clips without the document's
    // text, and getClipOffset and getAudioFileInfo, which the stem placement reads; 290 with
    // closeAllPluginWindows, for a session that closes; 291 with trimAudioFileToWav, which a
    // generation's placement sends; 292 with getAudioFilePeaks, which the conversation's player draws;
    // 293 with getExportRange, which the export's dialog shows; 296 with the
    // door for sound files the engine takes in (set and removed) and
    // getLastRenderCutSources, which the export's message names; 297 with
    // getSessionLoadNotices, which the opened session's message shows; 299
    // with the plug-in problems' callback (set and removed), which the window tells.
    EXPECT_EQ (checked, 299 - (int) notOneEngineCall.size());
}

TEST (BridgeForwarding, AnswersComeBackAndTextsThatAreNotUtf8ComeBackAbsent)
{
    // Answers the engine double gives in its own result types.
    const std::set<std::string> otherEngineResult { "getLevelMeterValueLeftTrackId", "getLevelMeterValueRightTrackId",
                                                    "getMasterLevelMeterValueLeft", "getMasterLevelMeterValueRight", "getTrackName",
                                                    "renderMixWithFileName" };
    for (auto& m : everyMethod())
    {
        const auto& kind = m.driven.resultKind;
        if (notOneEngineCall.count (m.name) || otherEngineResult.count (m.name) || kind == "other")
            continue;
        SCOPED_TRACE (m.name);
        const auto op = engineOperationOf (m.name);
        RecordingBridge r;
        std::any answer;
        if (kind == "text")
        {
            const std::string valid = "{\"name\":\"Gr\xc3\xbcn \xe2\x99\xab\"}";
            r.engine.answers[op] = valid;
            m.driven.callAndKeep (r.bridge, answer);
            EXPECT_EQ (std::any_cast<B::TextResult> (answer), B::TextResult (valid));

            for (const std::string& invalid : { std::string ("\xff"), std::string ("ab\xc3"), std::string ("\xed\xa0\x80"), std::string ("\xc0\xaf") })
            {
                r.engine.answers[op] = invalid;
                m.driven.callAndKeep (r.bridge, answer);
                EXPECT_EQ (std::any_cast<B::TextResult> (answer), std::nullopt);
            }
        }
        else if (kind == "bool")
        {
            r.engine.answers[op] = true;
            m.driven.callAndKeep (r.bridge, answer);
            EXPECT_TRUE (std::any_cast<bool> (answer));
        }
        else if (kind == "int")
        {
            r.engine.answers[op] = 42;
            m.driven.callAndKeep (r.bridge, answer);
            EXPECT_EQ (std::any_cast<int> (answer), 42);
        }
        else if (kind == "float")
        {
            r.engine.answers[op] = -2.5f;
            m.driven.callAndKeep (r.bridge, answer);
            EXPECT_EQ (std::any_cast<float> (answer), -2.5f);
        }
        else if (kind == "double")
        {
            r.engine.answers[op] = 3.25;
            m.driven.callAndKeep (r.bridge, answer);
            EXPECT_EQ (std::any_cast<double> (answer), 3.25);
        }
    }
}

TEST (BridgeForwarding, AnythingTheEngineThrowsIsAnsweredWithTheFailureValue)
{
    // A scripted answer of the wrong type makes the double throw.
    RecordingBridge r;
    r.engine.answers["getTimeline"] = 17;
    r.engine.answers["getClipFadeInType"] = std::string ("not an int");
    r.engine.answers["isPlaying"] = 1.0;
    EXPECT_EQ (r.bridge.getTimeline(), B::TextResult ("{}"));
    EXPECT_EQ (r.bridge.getClipFadeInType ("3"), -1);
    EXPECT_FALSE (r.bridge.isPlaying());
}

TEST (BridgeForwarding, BuildIdentityIsTheEnginesConstants)
{
    RecordingBridge r;
    EXPECT_EQ (r.bridge.buildVersion(), B::TextResult ("0123-4567-89ab"));
    EXPECT_EQ (r.bridge.buildTS(), B::TextResult ("2024-01-02T03:04:05Z"));
    EXPECT_TRUE (r.engine.calls.empty());
}
} // namespace
} // namespace zorvi::bridge::test
