/*
 * Turns socket messages into typed frames and runs one prompt's exchange over a connection, from
 * the request to a final frame, an error or a cancellation. The calling thread sends, reads and
 * runs tools, while an AgentWatch thread times only the stretches spent waiting on the agent. The
 * two share the watch's state under its lock; a passed deadline is recorded there first and the
 * connection closed after, which ends a blocked read. The reading side therefore asks about
 * cancellation, then the deadline, and only then looks at the transport's failure.
 */
#include "AgentProtocol.h"

#include "AssistantText.h"
#include "../Utils/ServerText.h"
#include "UnicodeText.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

namespace korimbale::agent
{
std::optional<std::string> textAt (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

namespace
{
std::optional<json::Json> objectIn (const std::string& text)
{
    // The depth limit also holds for JSON carried as text inside a frame, such as call arguments
    // and tool results, since those are parsed here on their own.
    auto parsed = json::parse (text, maximumFrameDepth);
    if (! parsed || ! parsed->is_object())
        return std::nullopt;
    return parsed;
}

bool contains (const std::string& text, const char* word)
{
    return text.find (word) != std::string::npos;
}

AIError cancelledError()
{
    return AIError::networkError ("The request was cancelled");
}
} // namespace

std::optional<ServerFrame> parseServerFrame (const WebSocketMessage& message)
{
    const bool utf8 = juce::CharPointer_UTF8::isValidString (message.payload.data(), (int) message.payload.size());
    if (! utf8)
        return std::nullopt;
    const auto document = objectIn (message.payload);
    if (! document)
        return std::nullopt;
    const auto type = textAt (*document, "type");
    const auto data = document->find ("data");
    if (! type || data == document->end() || ! data->is_object())
        return std::nullopt;
    // A missing or non-text "content" becomes an empty delta, which the exchange skips without
    // ending its wait.
    if (*type == "text_delta")
        return TextDelta { textAt (*data, "content").value_or (std::string()) };
    if (*type == "tool_call")
        return ToolCall { textAt (*data, "tool_call_id").value_or (std::string()), textAt (*data, "tool_name").value_or (std::string()),
                          textAt (*data, "arguments_json").value_or ("{}") };
    if (*type == "final")
        return Final { *data };
    // The agent's own words for a failure reach the conversation cut short.
    if (*type == "error")
        return ErrorFrame { boundedServerText (textAt (*data, "code").value_or ("UNKNOWN")),
                            boundedServerText (textAt (*data, "message").value_or ("Unknown error")) };
    return std::nullopt;
}

std::string writeFrame (const std::string& type, const json::OrderedJson& data)
{
    json::OrderedJson frame;
    frame["type"] = type;
    frame["data"] = data;
    return json::write (frame);
}

std::string toolResultFrame (const std::string& toolCallId, bool success, const std::string& resultJSON)
{
    json::OrderedJson data;
    data["tool_call_id"] = toolCallId;
    data["success"] = success;
    // The result travels as a text value, so its JSON is escaped inside the frame instead of
    // nested as an object.
    data["result_json"] = resultJSON;
    return writeFrame ("tool_result", data);
}

std::optional<std::string> sessionIdOf (const Final& final)
{
    return textAt (final.data, "session_id");
}

std::string outputOf (const Final& final, const std::string& accumulated)
{
    // An "output" that is present but empty still wins over the accumulated deltas.
    return textAt (final.data, "output").value_or (accumulated);
}

std::vector<AIToolOutput> toolOutputsOf (const Final& final)
{
    std::vector<AIToolOutput> outputs;
    const auto list = final.data.find ("tool_outputs");
    if (list == final.data.end() || ! list->is_array())
        return outputs;
    // One element that is not an object discards the whole list, not just that element.
    if (! std::all_of (list->begin(), list->end(), [] (const json::Json& e) { return e.is_object(); }))
        return outputs;
    for (const auto& element : *list)
    {
        auto name = textAt (element, "tool_name");
        if (! name)
            name = textAt (element, "toolName");
        AIToolOutput output;
        output.toolName = name.value_or (std::string());
        // Trimming serves only this test; the name is kept as it was sent.
        if (assistant::trimBlanksAndLineBreaks (output.toolName).empty())
            continue;
        // The first form that yields an object wins: "result" as an object, "result" as text
        // holding one, then "result_json". Text that does not parse to an object falls through to
        // the next form, and if none fits the output keeps its default result.
        if (const auto result = element.find ("result"); result != element.end() && result->is_object())
            output.result = *result;
        else if (const auto text = textAt (element, "result"); text && objectIn (*text))
            output.result = *objectIn (*text);
        else if (const auto resultJSON = textAt (element, "result_json"); resultJSON && objectIn (*resultJSON))
            output.result = *objectIn (*resultJSON);
        outputs.push_back (std::move (output));
    }
    return outputs;
}

AIError errorForErrorFrame (const ErrorFrame& frame)
{
    // Code and message are searched together, so a general code with "Token expired" in its
    // message still asks for sign-in. Sign-in is tested first and wins when the text also mentions
    // a rate limit.
    const auto text = assistant::lowercased (frame.code + " " + frame.message);
    if (frame.code == "UNAUTHORIZED" || frame.code == "FORBIDDEN" || contains (text, "unauthorized") || contains (text, "forbidden")
        || contains (text, "authentication") || contains (text, "token expired"))
        return AIError::authenticationRequired();
    if (frame.code == "RATE_LIMITED" || contains (text, "rate limit"))
        return AIError::rateLimitExceeded();
    return AIError::invalidResponse (frame.code + ": " + frame.message);
}

std::optional<AIError> errorForHandshakeStatus (int status)
{
    if (status == 401 || status == 403)
        return AIError::authenticationRequired();
    if (status == 429)
        return AIError::rateLimitExceeded();
    return std::nullopt;
}

AIError errorForFailure (const WebSocketFailure& failure)
{
    // A refusal with another status, such as 500, has no mapping and falls through to the
    // transport's description.
    if (failure.kind == WebSocketFailure::Kind::handshakeRefused)
        if (auto mapped = errorForHandshakeStatus (failure.httpStatus))
            return *mapped;
    if (failure.kind == WebSocketFailure::Kind::stopped)
        return cancelledError();
    return AIError::networkError (failure.description);
}

std::optional<json::Json> argumentsObject (const std::string& argumentsJSON)
{
    return objectIn (argumentsJSON);
}

namespace
{
/** What an exchange that a rule ended says about the tools that ran. */
std::string afterCalls (int toolsRun)
{
    if (toolsRun == 0)
        return "; nothing in the session was changed";
    return "; what its " + std::to_string (toolsRun) + (toolsRun == 1 ? " tool call" : " tool calls") + " did before that stays in the session";
}

std::string secondsText (double seconds)
{
    // Only whole minutes from two upwards are told in minutes: 900 gives "15 minutes", while 60
    // and 90 stay in seconds. Fractions of a second are cut off.
    if (seconds >= 120.0 && std::fmod (seconds, 60.0) == 0.0)
        return std::to_string ((int) (seconds / 60.0)) + " minutes";
    return std::to_string ((int) seconds) + " seconds";
}

/** Times the exchange's waits on the agent on its own thread, and closes the
    connection when one of them runs past its deadline, so that a read the
    agent never completes ends too. */
class AgentWatch
{
public:
    enum class Expiry
    {
        none,
        idle,
        total
    };

    AgentWatch (WebSocketConnection& c, WaitClock& k, double idle, double total)
        : connection (c),
          clock (k),
          idleSeconds (idle),
          totalSeconds (total),
          thread ([this] { run(); })
    {
    }

    // Setting the flag under the lock keeps the thread from missing it between its test and its
    // sleep. The join ends its use of the connection and of these members before they go away.
    ~AgentWatch()
    {
        {
            std::lock_guard held (lock);
            finished = true;
            ++generation;
        }
        wake.notify_all();
        thread.join();
    }

    /** Before a read: the wait starts now unless it is already under way. */
    void waiting()
    {
        {
            std::lock_guard held (lock);
            // Called again after a skipped frame, this keeps the first start time. Restarting it
            // would let empty or unknown frames put off the idle deadline for ever.
            if (waitingSince)
                return;
            waitingSince = clock.now();
            ++generation;
        }
        wake.notify_all();
    }

    /** A frame that moved the exchange on: the wait ends there. */
    void progressed()
    {
        {
            std::lock_guard held (lock);
            if (! waitingSince)
                return;
            // Only time between waiting() and progressed() is added, so a tool run between the two
            // calls costs the agent nothing.
            waited += clock.now() - *waitingSince;
            waitingSince.reset();
            ++generation;
        }
        wake.notify_all();
    }

    // Once set, the reason is never cleared, so it can still be asked after the read or send that
    // failed because of it.
    Expiry expired() const
    {
        std::lock_guard held (lock);
        return expiry;
    }

private:
    void run()
    {
        std::unique_lock held (lock);
        while (! finished && expiry == Expiry::none)
        {
            // Each change to the wait raises the generation. A different number later means the
            // deadline computed below is stale and must be worked out again.
            const auto seen = generation;
            // With no wait under way there is no deadline, and the thread sleeps until the
            // generation changes or the watch is finished.
            auto deadline = std::numeric_limits<double>::infinity();
            auto reason = Expiry::none;
            if (waitingSince)
            {
                const auto idleEnd = *waitingSince + idleSeconds;
                // What is left of the total counts from this wait's start. With limits of 60 and
                // 900 seconds, 870 already waited and a start at 1000, idle ends at 1060 and the
                // total at 1030, so the total is the reason. A tie also goes to the total.
                const auto totalEnd = *waitingSince + (totalSeconds - waited);
                deadline = std::min (idleEnd, totalEnd);
                reason = totalEnd <= idleEnd ? Expiry::total : Expiry::idle;
            }
            // True means the state changed, so the loop starts over; false means the deadline
            // passed with the same wait still under way.
            if (clock.waitUntil (held, wake, deadline, [&] { return finished || generation != seen; }))
                continue;
            // Recorded before the connection is closed, so the reader that the close wakes finds
            // the deadline and does not report a plain transport failure.
            expiry = reason;
        }
        if (expiry == Expiry::none)
            return;
        // Closing happens outside the lock, so the reading thread can call expired() or
        // progressed() without waiting for the close to return.
        held.unlock();
        connection.closeFromAnyThread (1000);
    }

    WebSocketConnection& connection;
    WaitClock& clock;
    const double idleSeconds, totalSeconds;
    mutable std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    std::uint64_t generation = 0;
    std::optional<double> waitingSince;
    double waited = 0.0;
    Expiry expiry = Expiry::none;
    // Must stay the last member: members are initialised in declaration order, and run() starts at
    // once and reads the ones above.
    std::thread thread;
};

ExchangeOutcome exchange (WebSocketConnection& connection, const std::string& requestFrame, const ExchangeRules& rules,
                          const std::function<bool()>& cancelled)
{
    if (cancelled())
        return ExchangeCancelled {};
    // A stop may close the connection during the send, so cancellation is asked before the failure
    // is reported as an error.
    if (auto failed = connection.sendText (requestFrame))
        return cancelled() ? ExchangeOutcome (ExchangeCancelled {}) : ExchangeOutcome (errorForFailure (*failed));

    // Created once the request is out, so sending it is not timed. Its destructor joins the thread
    // on every way out of this function, while the connection still exists.
    AgentWatch watch (connection, rules.clock != nullptr ? *rules.clock : WaitClock::steady(), rules.idleSeconds, rules.agentSeconds);
    std::string accumulated;
    int calls = 0;
    // Calls answered with the limit text did not run: with a limit of 64, a count of 66 is still
    // reported as 64.
    const auto toolsRun = [&] { return std::min (calls, rules.maxToolCalls); };
    // An agent a rule has ended is not waited for: the close goes out and the
    // connection is dropped.
    const auto endedByRule = [&connection] (AIError error) {
        connection.closeFromAnyThread (1000);
        return error;
    };
    const auto expiredError = [&]() -> std::optional<AIError> {
        switch (watch.expired())
        {
            case AgentWatch::Expiry::idle:
                return AIError::networkError ("the agent sent nothing the request could use for " + secondsText (rules.idleSeconds)
                                              + ", so the request was ended" + afterCalls (toolsRun()));
            case AgentWatch::Expiry::total:
                return AIError::networkError ("the agent took more than " + secondsText (rules.agentSeconds)
                                              + " in all, so the request was ended" + afterCalls (toolsRun()));
            case AgentWatch::Expiry::none:
                break;
        }
        return std::nullopt;
    };
    for (;;)
    {
        if (cancelled())
            return ExchangeCancelled {};
        watch.waiting();
        auto received = connection.receive();
        // The order of these checks decides what is reported. A stop or a deadline ends the read
        // by closing the connection, which would otherwise look like a network failure. A message
        // that arrives just as the deadline passes is dropped in favour of the deadline.
        if (cancelled())
            return ExchangeCancelled {};
        if (auto expired = expiredError())
            return *expired;
        if (const auto* failed = std::get_if<WebSocketFailure> (&received))
            return failed->kind == WebSocketFailure::Kind::stopped ? ExchangeOutcome (ExchangeCancelled {}) : ExchangeOutcome (errorForFailure (*failed));
        const auto frame = parseServerFrame (std::get<WebSocketMessage> (received));
        // Frames that bring nothing leave the wait running.
        if (! frame)
            continue;
        if (const auto* delta = std::get_if<TextDelta> (&*frame); delta != nullptr && delta->content.empty())
            continue;
        // The wait ends before the frame is handled, which keeps a tool's running time off both
        // deadlines.
        watch.progressed();
        if (const auto* delta = std::get_if<TextDelta> (&*frame))
        {
            // The text held never exceeds the limit, so the subtraction cannot wrap round. With a
            // limit of 1000 bytes and 990 held, a delta of 10 is taken and one of 11 ends the
            // exchange.
            if (delta->content.size() > rules.maximumReplyBytes - accumulated.size())
                return endedByRule (AIError::invalidResponse ("the agent's reply grew past the " + std::to_string (rules.maximumReplyBytes / 1024)
                                                              + " KB a reply may have, so the request was ended" + afterCalls (toolsRun())));
            accumulated += delta->content;
        }
        else if (const auto* call = std::get_if<ToolCall> (&*frame))
        {
            ++calls;
            // With the default limits, calls 1 to 64 run, 65 to 68 get the limit text and call 69
            // ends the exchange.
            if (calls > rules.maxToolCalls + rules.callsAnsweredPastTheLimit)
                return endedByRule (AIError::invalidResponse ("the agent kept calling tools after the " + std::to_string (rules.maxToolCalls)
                                                              + " calls a " + rules.limitCounts + " may make, so the request was ended"
                                                              + afterCalls (toolsRun())));
            // The tool runs on this thread, so no frame is read until it returns. A client that
            // sets no runTool answers its calls with the limit text too.
            const auto answer = calls <= rules.maxToolCalls && rules.runTool ? rules.runTool (*call, calls) : ToolAnswer { false, rules.limitResultJSON };
            // When the stop came during the tool, its answer is not sent, but whatever the tool
            // did is not undone here.
            if (cancelled())
                return ExchangeCancelled {};
            // A failed answer ends the exchange with the transport's own error
            // (or the deadline's, when it closed the connection just then).
            if (auto failed = connection.sendText (toolResultFrame (call->toolCallId, answer.success, answer.resultJSON)))
            {
                if (auto expired = expiredError())
                    return *expired;
                return failed->kind == WebSocketFailure::Kind::stopped ? ExchangeOutcome (ExchangeCancelled {})
                                                                       : ExchangeOutcome (AIError::networkError (failed->description));
            }
        }
        else if (const auto* final = std::get_if<Final> (&*frame))
            return ExchangeFinal { *final, accumulated };
        else
            return rules.errorFor (std::get<ErrorFrame> (*frame));
    }
}
} // namespace

ExchangeOutcome runExchange (WebSocketConnection& connection, const std::string& requestFrame, const ExchangeRules& rules,
                             const std::function<bool()>& cancelled)
{
    // Whatever goes wrong on the exchange's thread (memory, a hook that
    // throws) ends this exchange, never the program.
    try
    {
        // An exception leaving here unwinds the watch first, so its thread is joined before a
        // handler below builds the error.
        return exchange (connection, requestFrame, rules, cancelled);
    }
    catch (const std::exception& e)
    {
        return AIError::invalidResponse (std::string ("the exchange with the agent failed (") + e.what() + ")");
    }
    catch (...)
    {
        return AIError::invalidResponse ("the exchange with the agent failed");
    }
}

namespace
{
class SteadyWaitClock final : public WaitClock
{
public:
    double now() override { return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count(); }

    bool waitUntil (std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double deadline, const std::function<bool()>& ready) override
    {
        // Readiness is tested before the deadline, so a change seen at the very moment of expiry
        // still counts as ready.
        while (! ready())
        {
            const double left = deadline - now();
            if (left <= 0.0)
                return false;
            // Besides bounding each sleep, the minimum keeps an infinite deadline from reaching
            // wait_for, where it could not be converted to a clock duration. The lock is released
            // while sleeping, which lets the other thread change what ready() reads.
            wake.wait_for (lock, std::chrono::duration<double> (std::min (left, 0.05)));
        }
        return true;
    }
};
} // namespace

WaitClock& WaitClock::steady()
{
    // One instance serves every exchange that brings no clock of its own; it has no fields, so
    // sharing it between threads needs no lock.
    static SteadyWaitClock clock;
    return clock;
}

} // namespace korimbale::agent
