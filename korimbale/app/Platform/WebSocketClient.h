#pragma once

#include "HttpClient.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace korimbale
{

/** One message a peer sent, whole (its frames joined). */
struct WebSocketMessage
{
    std::string payload;
    bool binary = false;
};

/** Why a connection could not be opened, or a send or receive failed. The
    description never holds the URL, a header or a payload, so it may be
    shown and logged. */
struct WebSocketFailure
{
    enum class Kind
    {
        /** Not a ws:// URL to this machine or a wss:// URL with a host. */
        invalidURL,
        /** The server answered the opening handshake with another status. */
        handshakeRefused,
        /** A message over the connection's limit: the connection is gone. */
        tooLarge,
        /** The peer closed the connection (`closeCode` holds its code). */
        closed,
        /** `closeFromAnyThread` ended it. */
        stopped,
        /** Resolving, connecting, the certificate or the transfer failed. */
        transport
    };
    Kind kind = Kind::transport;
    std::string description;
    /** The status of a refused handshake; 0 without one. */
    int httpStatus = 0;
    /** The code of a close the peer sent; 0 without one. */
    int closeCode = 0;
};

struct WebSocketOptions
{
    /** "wss://host[:port]/path", or "ws://" to 127.0.0.1, ::1 or localhost only. */
    std::string url;
    /** Sent with the opening request (an Authorization header, say). */
    HttpHeaders headers;
    /** The largest message accepted; a larger one fails the receive and the connection. */
    std::size_t maximumMessageBytes = HttpRequest::maximumJsonBytes;
    /** For the TCP connection, the TLS and the WebSocket handshakes, each. */
    std::chrono::milliseconds handshakeTimeout { 30000 };
    /** When it trips, the connection closes itself (1001) as
        `closeFromAnyThread` would, within a tenth of a second. */
    std::shared_ptr<const CancellationToken> cancellation;
};

/** One client connection. `connect`, `send`, `receive` and `close` block the
    thread that calls them, one at a time (the exchange's own thread);
    `closeFromAnyThread` may come from any thread at any time, also before
    `connect`, and makes whatever that thread waits on fail at once. */
class WebSocketConnection
{
public:
    virtual ~WebSocketConnection() = default;

    /** Resolves, connects, verifies the peer (wss) and upgrades. */
    virtual std::optional<WebSocketFailure> connect() = 0;
    /** Sends one text message. */
    virtual std::optional<WebSocketFailure> sendText (const std::string& text) = 0;
    /** Waits for the next whole message (text or binary). */
    virtual std::variant<WebSocketMessage, WebSocketFailure> receive() = 0;
    /** Sends a close with this code and no reason, waits for the peer's
        answer (at most the handshake time-out; a connection that was
        stopped does not wait for it) and drops the connection. Does nothing
        once closed. */
    virtual void close (int code) noexcept = 0;
    /** The same close, started from any thread without waiting; it stops
        the connection. */
    virtual void closeFromAnyThread (int code) noexcept = 0;
};

/** Makes connections (not yet connected). */
using WebSocketConnector = std::function<std::shared_ptr<WebSocketConnection> (const WebSocketOptions&)>;

/** Connections through Boost.Beast over OpenSSL: wss verifies the peer
    against the system's certificate authorities (and, for tests only, the
    authorities in `extraAuthorityFile` too), sends the host name (SNI) and
    checks it against the certificate. */
WebSocketConnector beastWebSocketConnector (std::string extraAuthorityFile = {});

/** True for "wss://" with a host, and for "ws://" to this machine only
    (127.0.0.1, ::1, localhost): where a bearer token may go. */
bool isPermittedWebSocketURL (const std::string& url);

} // namespace korimbale
