#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace korimbale
{

/** Why a send or a read of the agent socket failed. */
struct AgentSocketError : std::runtime_error
{
    AgentSocketError (const std::string& what, std::optional<int> status = std::nullopt, bool byClose = false)
        : std::runtime_error (what),
          handshakeStatus (status),
          closedHere (byClose)
    {
    }
    /** The HTTP status of an opening handshake the server refused. */
    std::optional<int> handshakeStatus;
    /** This side closed the connection (a stop). */
    bool closedHere = false;
};

/** One connection to the backend agent, as an exchange uses it: one frame
    sent or read at a time, each whole; `close` may come from any thread and
    ends a pending read or send. */
class AgentSocket
{
public:
    virtual ~AgentSocket() = default;
    /** Sends one text frame; throws AgentSocketError. */
    virtual void sendText (const std::string& text) = 0;
    /** The next frame's payload (a binary frame's bytes as they are);
        throws AgentSocketError, also when the server closes. */
    virtual std::string read() = 0;
    /** Closes with the code and no reason; safe to call more than once. */
    virtual void close (int code) noexcept = 0;
};

/** Opens a connection to the URL with "Authorization: Bearer <token>";
    throws AgentSocketError when it cannot (a refused handshake carries its
    status). */
using AgentSocketFactory = std::function<std::shared_ptr<AgentSocket> (const std::string& url, const std::string& bearerToken)>;

} // namespace korimbale
