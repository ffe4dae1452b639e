#pragma once
// The wire form of the backend's agent socket, shared by every client that
// speaks it: the frames both ways, how error frames and refused handshakes
// become the assistant's errors, and the exchange of one prompt (request,
// streamed text, tool calls answered one at a time, final or error), with
// the call limit and the texts each client gives it.

#include "../Platform/WebSocketClient.h"
#include "../Utils/Json.h"
#include "AIModels.h"
#include "AIResponseParser.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korimbale::agent
{

struct TextDelta
{
    std::string content;
};

struct ToolCall
{
    std::string toolCallId;
    std::string toolName;
    /** As sent ("{}" when the frame had none); not yet checked. */
    std::string argumentsJSON = "{}";
};

struct Final
{
    /** The frame's "data" object. */
    json::Json data = json::Json::object();
};

struct ErrorFrame
{
    std::string code = "UNKNOWN";
    std::string message = "Unknown error";
};

using ServerFrame = std::variant<TextDelta, ToolCall, Final, ErrorFrame>;

/** The largest frame a client takes in; the socket refuses a larger message. */
inline constexpr std::size_t maximumFrameBytes = std::size_t (8) << 20;
/** How deep a frame's JSON may nest. */
inline constexpr int maximumFrameDepth = 64;

/** A frame the client acts on: a JSON object whose "type" is a known text
    and whose "data" is an object; none for every other frame (it is
    skipped). A binary message is read as UTF-8 text (empty when it is not). */
std::optional<ServerFrame> parseServerFrame (const WebSocketMessage& message);

/** {"type": type, "data": data}, compact. */
std::string writeFrame (const std::string& type, const json::OrderedJson& data);
std::string toolResultFrame (const std::string& toolCallId, bool success, const std::string& resultJSON);

/** The final frame's "session_id" when it is a text (also an empty one). */
std::optional<std::string> sessionIdOf (const Final& final);
/** "output" when it is a text, else the text the deltas brought. */
std::string outputOf (const Final& final, const std::string& accumulated);
/** The tools the backend ran itself, in order; empty unless "tool_outputs"
    is a list of objects only. Blank names are dropped. */
std::vector<AIToolOutput> toolOutputsOf (const Final& final);

/** Sign-in for UNAUTHORIZED, FORBIDDEN or such words, the rate limit for
    RATE_LIMITED or "rate limit", else the code and message as sent. */
AIError errorForErrorFrame (const ErrorFrame& frame);
/** Sign-in for 401 and 403, the rate limit for 429; none for any other. */
std::optional<AIError> errorForHandshakeStatus (int status);
/** A failed connect, send or receive as the assistant reports it (the
    refused handshake by its status, else the transport's own words). */
AIError errorForFailure (const WebSocketFailure& failure);

/** The value under `key` when it is a text; none otherwise. */
std::optional<std::string> textAt (const json::Json& object, const char* key);

/** The arguments of a call when they are a JSON object no deeper than the
    frame limit; none otherwise. */
std::optional<json::Json> argumentsObject (const std::string& argumentsJSON);

/** What a tool call is answered with. */
struct ToolAnswer
{
    bool success = false;
    std::string resultJSON;
};

/** Time for the waits of an exchange (a tool call against its limit). The
    program's is the steady clock; tests run one in virtual time. */
class WaitClock
{
public:
    virtual ~WaitClock() = default;
    /** Seconds; only differences count. */
    virtual double now() = 0;
    /** Waits on `wake` (with `lock` held) until `ready()` or this clock
        reaches `deadline`; true when ready. `ready` is looked at again at
        least every 50 ms of real time, so a wake-up that is never signalled
        (a token cancelled elsewhere) is seen too. */
    virtual bool waitUntil (std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double deadline, const std::function<bool()>& ready) = 0;

    static WaitClock& steady();
};

/** How one client runs the exchange: its call limit and the text that
    answers a call past it, who runs a call within it (blocking the
    exchange's thread; it is called with the call and its number from 1),
    and what the exchange takes from the agent before it ends it. */
struct ExchangeRules
{
    int maxToolCalls = 64;
    std::string limitResultJSON;
    /** How many calls past the limit are answered with the limit text; the
        next one ends the exchange (an agent that never stops calling would
        otherwise keep it open for ever). */
    int callsAnsweredPastTheLimit = 4;
    /** What the limit counts, for the message ("request", "tick"). */
    std::string limitCounts = "request";
    std::function<ToolAnswer (const ToolCall&, int callNumber)> runTool;
    std::function<AIError (const ErrorFrame&)> errorFor = errorForErrorFrame;

    /** The most text the deltas of one reply may bring: the final text may
        hold no more either. */
    std::size_t maximumReplyBytes = AIResponseParser::maximumReplyBytes;
    /** Where the exchange's deadlines are timed; the steady clock when none. */
    WaitClock* clock = nullptr;
    /** The longest wait for a frame that moves the exchange on (text, a
        tool call, the final or an error frame): pings, empty or unknown
        frames and a message that never completes do not. */
    double idleSeconds = 60.0;
    /** The longest time the exchange waits on the agent in all (the time
        its tools take on this side is not counted). */
    double agentSeconds = 15.0 * 60.0;
};

struct ExchangeFinal
{
    Final frame;
    /** The text of the deltas before the final frame. */
    std::string accumulated;
};

struct ExchangeCancelled
{
};

using ExchangeOutcome = std::variant<ExchangeFinal, AIError, ExchangeCancelled>;

/** Sends the request frame, then reads frames until a final or an error
    frame, a failure or `cancelled()` (asked around every read and tool
    call; a stop must also close the connection to end a read in progress),
    or until a rule of `rules` ends it with an error that says which one and
    what the agent's tools had done by then. A deadline that passes closes
    the connection (1000) to end the read. Never throws: a failure on the
    exchange's thread ends the exchange as an error.
    Leaves the connection open: the caller closes it. */
ExchangeOutcome runExchange (WebSocketConnection& connection, const std::string& requestFrame, const ExchangeRules& rules,
                             const std::function<bool()>& cancelled);

} // namespace korimbale::agent
