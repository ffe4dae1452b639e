#pragma once
// A bridge object without an engine, for tests of the application layer.
//
// Every method records its call (the method's C++ name and its arguments as
// texts) and answers what the test scripted for it in `on`, or else the
// method's failure value. The closures handed to the callback methods are
// kept in `callbacks` so a test can fire them, the render completions wait
// in `renderCompletions`, and the answers of the Async methods wait in a
// queue until deliverPending() (as they would for the message thread).
//
//   auto fake = std::make_shared<zorvi::bridge::testing::FakeZorviEngineBindings>();
//   fake->on.getTimeline = [] { return std::string (R"({"tracks":[]})"); };
//   fake->on.newAudioTrack = zorvi::bridge::testing::returns (true);
//   ... code under test ...
//   EXPECT_EQ (fake->count ("setVolume"), 1);
//   EXPECT_EQ (fake->lastCall ("setVolume")->args, (std::vector<std::string> { "3", "-6" }));
//
// Argument texts: a text as it is, an absent text "nil"; numbers in their
// shortest form; flags "true"/"false"; arrays "[a, b]"; an optional number
// or "nil"; a closure "closure", an absent one "nil".
#include "../ZorviEngineBindings.h"
#include "../ZorviEngineBindingsFailures.h"

#include <charconv>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zorvi::bridge::testing
{
/** A handler that answers value whatever the arguments. */
template <typename Value>
auto returns (Value value)
{
    return [value] (auto&&...) { return value; };
}

/** The text a fake records for one argument. */
struct ArgumentText
{
    static std::string of (const ZorviEngineBindings::Text& t) { return t ? std::string (*t) : std::string ("nil"); }
    static std::string of (bool b) { return b ? "true" : "false"; }
    static std::string of (int i) { return std::to_string (i); }
    static std::string of (float f) { return number (f); }
    static std::string of (double d) { return number (d); }
    static std::string of (const ZorviEngineBindings::OptionalNumber& n) { return n ? number (*n) : std::string ("nil"); }
    static std::string of (const ZorviEngineBindings::Texts& texts)
    {
        return list (texts, [] (const std::string& s) { return s; });
    }
    static std::string of (const ZorviEngineBindings::Numbers& numbers)
    {
        return list (numbers, [] (double d) { return number (d); });
    }
    template <typename Signature>
    static std::string of (const std::function<Signature>& f)
    {
        return f ? "closure" : "nil";
    }

    template <typename Number>
    static std::string number (Number n)
    {
        char buffer[64];
        const auto r = std::to_chars (buffer, buffer + sizeof (buffer), n);
        return r.ec == std::errc() ? std::string (buffer, r.ptr) : std::string ("?");
    }

    template <typename Items, typename Format>
    static std::string list (const Items& items, Format format)
    {
        std::string s = "[";
        for (std::size_t i = 0; i < items.size(); ++i)
            s += (i > 0 ? ", " : "") + format (items[i]);
        return s + "]";
    }
};

/** The generated part: records and answers every method. */
class FakeZorviEngineBindingsBase : public ZorviEngineBindings
{
public:
    struct Call
    {
        std::string method;
        std::vector<std::string> args;

        /** "method(arg, arg)". */
        std::string text() const
        {
            std::string s = method + "(";
            for (std::size_t i = 0; i < args.size(); ++i)
                s += (i > 0 ? ", " : "") + args[i];
            return s + ")";
        }
    };

    /** One scriptable answer per method; an empty one answers the failure value. */
    struct Handlers
    {
#define ZORVI_FAKE_HANDLER(family, sent, Result, name, selector, params, args, ...) \
    std::function<Result params> name;
        ZORVI_BRIDGE_METHODS (ZORVI_FAKE_HANDLER)
#undef ZORVI_FAKE_HANDLER
    };
    Handlers on;

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> l (mutex);
        return recorded;
    }

    int count (const std::string& method) const
    {
        std::lock_guard<std::mutex> l (mutex);
        int n = 0;
        for (auto& c : recorded)
            n += c.method == method ? 1 : 0;
        return n;
    }

    bool called (const std::string& method) const { return count (method) > 0; }

    std::optional<Call> lastCall (const std::string& method) const
    {
        std::lock_guard<std::mutex> l (mutex);
        for (auto it = recorded.rbegin(); it != recorded.rend(); ++it)
            if (it->method == method)
                return *it;
        return std::nullopt;
    }

    void clearCalls()
    {
        std::lock_guard<std::mutex> l (mutex);
        recorded.clear();
    }

    /** Runs the answers of Async calls made so far, in call order; the number run. */
    int deliverPending()
    {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> l (mutex);
            now.swap (pending);
        }
        for (auto& fn : now)
            fn();
        return (int) now.size();
    }

protected:
    template <typename... Args>
    void record (const char* method, const Args&... args)
    {
        std::lock_guard<std::mutex> l (mutex);
        recorded.push_back ({ method, { ArgumentText::of (args)... } });
    }

    void queue (std::function<void()> fn)
    {
        std::lock_guard<std::mutex> l (mutex);
        pending.push_back (std::move (fn));
    }

    // The recorded call and the answer; used as answer<R> (name, handler, failure) (args...).
    template <typename Result, typename Handler, typename Failure>
    auto answer (const char* method, const Handler& handler, Failure failure)
    {
        return [this, method, &handler, failure] (const auto&... args) -> Result {
            record (method, args...);
            Handler h;
            {
                std::lock_guard<std::mutex> l (mutex);
                h = handler;
            }
            if (h)
                return h (args...);
            return failure();
        };
    }

public:
#define ZORVI_FAKE_METHOD(family, sent, Result, name, selector, params, args, ...)                       \
    Result name params noexcept override                                                                 \
    {                                                                                                    \
        return answer<Result> (#name, on.name, [] { return ZorviEngineBindingsFailures::name(); }) args; \
    }
    ZORVI_BRIDGE_METHODS (ZORVI_FAKE_METHOD)
#undef ZORVI_FAKE_METHOD

#define ZORVI_FAKE_ASYNC_METHOD(name, Result, params, args)                                                             \
    void name##Async params noexcept override                                                                           \
    {                                                                                                                   \
        auto result = answer<Result> (#name "Async", on.name, [] { return ZorviEngineBindingsFailures::name(); }) args; \
        queue ([completion, result] { if (completion) completion (result); });                                                                               \
    }
    ZORVI_BRIDGE_SLOW_METHODS (ZORVI_FAKE_ASYNC_METHOD)
#undef ZORVI_FAKE_ASYNC_METHOD

protected:
    mutable std::mutex mutex;

private:
    std::vector<Call> recorded;
    std::deque<std::function<void()>> pending;
};

/** The fake, with the callback slots kept as the engine keeps them: setting
    replaces, an absent closure or a remove empties the slot. */
class FakeZorviEngineBindings : public FakeZorviEngineBindingsBase
{
public:
    struct Callbacks
    {
        MasterAudioOutputCallback masterAudioOutput;
        AudioDeviceChangedCallback audioDeviceChanged;
        std::map<std::string, TrackLevelMeterCallback> trackLevel;
        MasterLevelMeterCallback masterLevel;
        CurrentTimeCallback currentTime;
        CurrentBarsBeatsCallback currentBarsBeats;
        IsPlayingCallback isPlaying;
        IsEnabledClickTrackCallback isEnabledClickTrack;
        SessionSoundDoor sessionSoundDoor;
        PluginProblemCallback pluginProblem;
    };
    /** Read and fire these on the test's thread. */
    Callbacks callbacks;
    /** Completions of renders started so far and not yet completed. */
    std::vector<RenderCompletion> renderCompletions;

    /** Calls every waiting render completion once with success; the number called. */
    int completeRenders (bool success)
    {
        auto now = std::exchange (renderCompletions, {});
        for (auto& c : now)
            c (success);
        return (int) now.size();
    }

    void setMasterAudioOutputCallback (MasterAudioOutputCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setMasterAudioOutputCallback (cb);
        callbacks.masterAudioOutput = std::move (cb);
    }
    void removeMasterAudioOutputCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removeMasterAudioOutputCallback();
        callbacks.masterAudioOutput = nullptr;
    }
    void setAudioDeviceChangedCallback (AudioDeviceChangedCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setAudioDeviceChangedCallback (cb);
        callbacks.audioDeviceChanged = std::move (cb);
    }
    void removeAudioDeviceChangedCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removeAudioDeviceChangedCallback();
        callbacks.audioDeviceChanged = nullptr;
    }
    void setTrackLevelMeterCallback (Text trackId, TrackLevelMeterCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setTrackLevelMeterCallback (trackId, cb);
        if (! trackId)
            return;
        if (cb)
            callbacks.trackLevel[std::string (*trackId)] = std::move (cb);
        else
            callbacks.trackLevel.erase (std::string (*trackId));
    }
    void removeTrackLevelMeterCallback (Text trackId) noexcept override
    {
        FakeZorviEngineBindingsBase::removeTrackLevelMeterCallback (trackId);
        if (trackId)
            callbacks.trackLevel.erase (std::string (*trackId));
    }
    void removeAllTrackLevelMeterCallbacks() noexcept override
    {
        FakeZorviEngineBindingsBase::removeAllTrackLevelMeterCallbacks();
        callbacks.trackLevel.clear();
    }
    void setMasterLevelMeterCallback (MasterLevelMeterCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setMasterLevelMeterCallback (cb);
        callbacks.masterLevel = std::move (cb);
    }
    void removeMasterLevelMeterCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removeMasterLevelMeterCallback();
        callbacks.masterLevel = nullptr;
    }
    void setCurrentTimeCallback (CurrentTimeCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setCurrentTimeCallback (cb);
        callbacks.currentTime = std::move (cb);
    }
    void removeCurrentTimeCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removeCurrentTimeCallback();
        callbacks.currentTime = nullptr;
    }
    void setCurrentBarsBeatsCallback (CurrentBarsBeatsCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setCurrentBarsBeatsCallback (cb);
        callbacks.currentBarsBeats = std::move (cb);
    }
    void removeCurrentBarsBeatsCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removeCurrentBarsBeatsCallback();
        callbacks.currentBarsBeats = nullptr;
    }
    void setIsPlayingCallback (IsPlayingCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setIsPlayingCallback (cb);
        callbacks.isPlaying = std::move (cb);
    }
    void removeIsPlayingCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removeIsPlayingCallback();
        callbacks.isPlaying = nullptr;
    }
    void setIsEnabledClickTrackCallback (IsEnabledClickTrackCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setIsEnabledClickTrackCallback (cb);
        callbacks.isEnabledClickTrack = std::move (cb);
    }
    void removeIsEnabledClickTrackCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removeIsEnabledClickTrackCallback();
        callbacks.isEnabledClickTrack = nullptr;
    }

    void setSessionSoundDoor (SessionSoundDoor door) noexcept override
    {
        FakeZorviEngineBindingsBase::setSessionSoundDoor (door);
        callbacks.sessionSoundDoor = std::move (door);
    }
    void removeSessionSoundDoor() noexcept override
    {
        FakeZorviEngineBindingsBase::removeSessionSoundDoor();
        callbacks.sessionSoundDoor = nullptr;
    }

    void setPluginProblemCallback (PluginProblemCallback cb) noexcept override
    {
        FakeZorviEngineBindingsBase::setPluginProblemCallback (cb);
        callbacks.pluginProblem = std::move (cb);
    }
    void removePluginProblemCallback() noexcept override
    {
        FakeZorviEngineBindingsBase::removePluginProblemCallback();
        callbacks.pluginProblem = nullptr;
    }

    bool renderMixWithFileName (Text fileName, Text fileExtension, Text directory, RenderCompletion callback) noexcept override
    {
        const bool started = FakeZorviEngineBindingsBase::renderMixWithFileName (fileName, fileExtension, directory, callback);
        if (callback)
            renderCompletions.push_back (std::move (callback));
        return started;
    }
};
} // namespace zorvi::bridge::testing
