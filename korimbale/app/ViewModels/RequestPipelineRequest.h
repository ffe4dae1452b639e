#pragma once
// What the files of one assistant request share: the request and its
// context build, how a request's body ended, and what the reply stage needs
// of the request stage. Only the request pipeline's files and the view
// model's runs it hands over to include it.
#include "../Utils/Log.h"
#include "RequestPipeline.h"

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korimbale
{
namespace promptrequest
{
inline constexpr TypeLog log ("PromptViewModel: ");

inline void line (const std::string& text)
{
    logLine (juce::String::fromUTF8 (text.c_str()));
}

inline std::string printed (const char* format, double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

/** How a request's body ended. */
struct Outcome
{
    enum class Kind
    {
        /** Nothing was started (blank text, the view model gone). */
        none,
        done,
        cancelled,
        failed
    };
    Kind kind = Kind::done;
    std::string description;
    std::string errorType;
    /** The session may hold changes of this request (the engine wait follows a failure too). */
    bool sessionMayHaveChanged = false;
    /** The provider a failure names in analytics, when it was not the chosen one. */
    std::optional<std::string> provider;
};

inline Outcome failed (std::string description, std::string type, bool changed = false)
{
    return { Outcome::Kind::failed, std::move (description), std::move (type), changed, std::nullopt };
}

inline Outcome cancelled (bool changed = false)
{
    return { Outcome::Kind::cancelled, {}, {}, changed, std::nullopt };
}

/** The pipeline (its view model) went while the request waited. */
inline Outcome gone()
{
    return { Outcome::Kind::none, {}, {}, false, std::nullopt };
}

inline Outcome done()
{
    return { Outcome::Kind::done, {}, {}, false, std::nullopt };
}

/** Ends a request's body where it finds its cancellation. */
struct RequestCancelled
{
};
} // namespace promptrequest

namespace promptrequest
{
/** The MIDI a reply carries: its "create_midi" action's, or the notes block of its text. */
struct MidiPayload
{
    std::optional<std::string> description;
    std::optional<std::vector<json::Json>> noteDictionaries;
    std::optional<double> clipLength;
};

/** What one pass of a request learns on its way through the stages (a mix
    continuation is a pass of its own): the words, how they were classified,
    the snapshots, the constrained prompt and options, the answer and what
    its actions did. */
struct Prepared
{
    /** The words of this pass, and whether they came from elsewhere than the composer. */
    std::string text;
    std::optional<std::string> promptOverride;
    std::string modelPrompt;
    bool agentFlow = false;
    /** The backend agent answers (rather than a provider through the service). */
    bool agentAnswers = false;
    std::shared_ptr<ZorviAgentService> agent;
    bool generation = false, generationOrAnalysis = false, includePluginInfo = false;
    std::map<std::string, float> capturedVolumes;
    /** The engine ids of the tracks soloed when an agent's pass began: the
        person's own solos, which the end of its mix leaves alone. */
    std::set<std::int64_t> soloedBefore;
    std::optional<std::pair<double, double>> selectionRange;
    SessionContext session;
    MusicContext music;
    AIOptions options;
    double startTime = 0.0;
    /** Seconds from the ask to the answer. */
    double answeredAfter = 0.0;
    std::optional<AIResponse> answer;
    /** Of a reply with a "create_midi" action. */
    std::optional<MidiPayload> midi;
    std::vector<ActionResult> results;
    /** What the reply says of the agent's own audio: takes not placed, takes left out. */
    std::vector<std::string> outputNotes;
    /** An action of this pass changed the session. */
    bool sessionChanged = false;
};
} // namespace promptrequest

/** The running request: its steps' context (queue and token), the wake-up
    of the await that cancellation must not wait for, and the pass going
    through the stages. */
struct RequestPipeline::Request
{
    assistant::StepContext step;
    std::function<void()> wake;
    /** Every change the request makes (all its tool calls and actions) is one
        undo step, held from its first change to its end. */
    std::shared_ptr<ActionExecutor::RequestStep> undoStep;
    promptrequest::Prepared pass;

    void cancel()
    {
        step.cancel();
        if (auto w = std::exchange (wake, nullptr))
            step.scheduler->post (std::move (w));
    }
};

/** One music-context build and those waiting for it. */
struct RequestPipeline::ContextBuild
{
    assistant::StepContext step;
    MusicContextBuildConfig config;
    bool finished = false;
    std::vector<std::function<void()>> waiters;

    void finish()
    {
        finished = true;
        for (auto& w : std::exchange (waiters, {}))
            w();
    }
};

} // namespace korimbale
