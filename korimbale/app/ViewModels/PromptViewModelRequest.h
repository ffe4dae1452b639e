#pragma once
// What the files of one assistant request share: the request and its
// context build, how a request's body ended, and what the reply stage needs
// of the request stage. Only PromptViewModel's own files include it.
#include "../Utils/Log.h"
#include "PromptViewModel.h"

#include <cstdio>
#include <functional>
#include <map>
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

/** The view model went while the request waited. */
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

/** The running request: its steps' context (queue and token) and the wake-up
    of the await that cancellation must not wait for. */
struct PromptViewModel::Request
{
    assistant::StepContext step;
    std::function<void()> wake;
    /** Every change the request makes (all its tool calls and actions) is one
        undo step, held from its first change to its end. */
    std::shared_ptr<ActionExecutor::RequestStep> undoStep;

    void cancel()
    {
        step.cancel();
        if (auto w = std::exchange (wake, nullptr))
            step.scheduler->post (std::move (w));
    }
};

/** One music-context build and those waiting for it. */
struct PromptViewModel::ContextBuild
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

namespace promptrequest
{
struct Prepared
{
    std::string modelPrompt;
    bool agentFlow = false;
    std::map<std::string, float> capturedVolumes;
    std::optional<std::pair<double, double>> selectionRange;
    SessionContext session;
    MusicContext music;
    double startTime = 0.0;
};
} // namespace promptrequest

} // namespace korimbale
