#pragma once
// The bridge object that holds the engine: each method converts its
// arguments, applies its guard, calls the engine and converts the answer.
// Engine-private: only the engine library and its tests see this header.
#include "Conversions.h"
#include "ZorviEngine.h"
#include "ZorviEngineBindings.h"
#include "ZorviEngineBindingsFailures.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace zorvi::bridge
{
/** Posts a task to the message thread; false when it could not be posted. */
using MainQueue = std::function<bool (std::function<void()>)>;

/** juce::MessageManager::callAsync. */
MainQueue messageManagerQueue();

/** A bridge object around a new engine made with options; the completions
    that the bridge re-posts go through mainQueue. The engine ends on the
    message thread when the last reference goes. Throws what the engine's
    construction throws. */
std::shared_ptr<ZorviEngineBindings> makeEngineBindings (ZorviEngine::Options options, MainQueue mainQueue = messageManagerQueue());

/** Deletes, on the message thread, bridge objects whose last reference
    went elsewhere and that are still waiting for it. */
void finishPendingDeletions() noexcept;

/** How many bridge objects wait for the message thread to delete them. */
int bindingsAwaitingDeletion() noexcept;

template <typename Callback>
class CallbackCell;

/** The adapter over an engine type: ZorviEngine in the application, an
    engine double in the bridge's own tests (which see exactly what reaches
    the engine). The method bodies are in the Bindings*.h headers;
    EngineBindings.cpp instantiates the adapter for ZorviEngine. */
template <typename Engine>
class BasicEngineBindings final : public ZorviEngineBindings,
                                  public std::enable_shared_from_this<BasicEngineBindings<Engine>>
{
public:
    /** Builds the engine from engineArguments; the completions that the
        bridge re-posts go through mainQueue. */
    template <typename... EngineArguments>
    explicit BasicEngineBindings (MainQueue queue, EngineArguments&&... engineArguments)
        : engine (std::forward<EngineArguments> (engineArguments)...),
          mainQueue (std::move (queue))
    {
    }

    // No closure of the application runs while the engine shuts down.
    ~BasicEngineBindings() override { retireAllCallbacks(); }

    /** The engine, for tests that look behind the bridge. */
    Engine& getEngine() noexcept { return engine; }

#define ZORVI_BRIDGE_OVERRIDE(family, sent, Result, name, selector, params, args, ...) \
    Result name params noexcept override;
    ZORVI_BRIDGE_METHODS (ZORVI_BRIDGE_OVERRIDE)
#undef ZORVI_BRIDGE_OVERRIDE

#define ZORVI_BRIDGE_ASYNC_OVERRIDE(name, Result, params, args) \
    void name##Async params noexcept override;
    ZORVI_BRIDGE_SLOW_METHODS (ZORVI_BRIDGE_ASYNC_OVERRIDE)
#undef ZORVI_BRIDGE_ASYNC_OVERRIDE

private:
    /** Runs work on a thread of its own and posts its answer to completion. */
    template <typename Result>
    void runAsync (const char* method, std::function<Result (ZorviEngineBindings&)> work, Completion<Result> completion) noexcept;

    void retireAllCallbacks() noexcept;

    // Declared first: the engine is built before anything else and ends last.
    Engine engine;
    MainQueue mainQueue;

    // The application's closures handed to the engine, one cell per slot.
    // Set and removed on the message thread.
    std::shared_ptr<CallbackCell<MasterAudioOutputCallback>> masterAudioCell;
    std::shared_ptr<CallbackCell<AudioDeviceChangedCallback>> deviceChangedCell;
    std::map<std::string, std::shared_ptr<CallbackCell<TrackLevelMeterCallback>>> trackLevelCells;
    std::shared_ptr<CallbackCell<MasterLevelMeterCallback>> masterLevelCell;
    std::shared_ptr<CallbackCell<CurrentTimeCallback>> currentTimeCell;
    std::shared_ptr<CallbackCell<CurrentBarsBeatsCallback>> barsBeatsCell;
    std::shared_ptr<CallbackCell<IsPlayingCallback>> isPlayingCell;
    std::shared_ptr<CallbackCell<IsEnabledClickTrackCallback>> clickCell;
    std::shared_ptr<CallbackCell<SessionSoundDoor>> soundDoorCell;
    std::shared_ptr<CallbackCell<PluginProblemCallback>> pluginProblemCell;
};

/** The application's adapter. */
using EngineBindings = BasicEngineBindings<ZorviEngine>;
extern template class BasicEngineBindings<ZorviEngine>;

//==============================================================================
// The bodies of the adapter's methods. `e` is the engine inside each body.

/** Answers expression, or the method's failure value when it throws. */
#define ZORVI_BRIDGE_CALL(name, expression) \
    return ::zorvi::bridge::guarded (#name, ZorviEngineBindingsFailures::name(), [&] { [[maybe_unused]] auto& e = engine; return expression; })

/** Runs statement; anything it throws stays here. */
#define ZORVI_BRIDGE_DO(name, statement) \
    ::zorvi::bridge::guardedVoid (#name, [&] { [[maybe_unused]] auto& e = engine; statement; })

/** As ZORVI_BRIDGE_CALL for an engine operation that another part of the
    engine brings: until the engine has it, the failure value (logged once). */
#define ZORVI_BRIDGE_CALL_WHEN_BUILT(name, awaitedIssue, expression)                   \
    return ::zorvi::bridge::guarded (#name, ZorviEngineBindingsFailures::name(), [&] { \
        return [&] (auto& e) -> decltype (ZorviEngineBindingsFailures::name()) {       \
            if constexpr (requires { expression; })                                    \
                return expression;                                                     \
            else                                                                       \
            {                                                                          \
                static std::atomic<bool> told { false };                               \
                if (! told.exchange (true))                                            \
                    ::zorvi::bridge::logAwaited (#name, awaitedIssue);                 \
                return ZorviEngineBindingsFailures::name();                            \
            }                                                                          \
        }(engine);                                                                     \
    })

#define ZORVI_BRIDGE_DO_WHEN_BUILT(name, awaitedIssue, statement)      \
    ::zorvi::bridge::guardedVoid (#name, [&] {                         \
        [&] (auto& e) {                                                \
            if constexpr (requires { statement; })                     \
                statement;                                             \
            else                                                       \
            {                                                          \
                static std::atomic<bool> told { false };               \
                if (! told.exchange (true))                            \
                    ::zorvi::bridge::logAwaited (#name, awaitedIssue); \
            }                                                          \
        }(engine);                                                     \
    })

inline constexpr const char* pluginHosting = "plug-in hosting";
inline constexpr const char* engineAnalysis = "engine analysis";
} // namespace zorvi::bridge
