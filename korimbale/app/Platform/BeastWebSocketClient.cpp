// WebSocket connections through Boost.Beast. Every operation runs on the
// connection's own I/O thread; the calling thread posts it there and waits
// for its completion, so a close posted from any other thread interleaves
// with a pending read or write as the library allows (one read, one write
// and one close at a time) and makes them complete.
#include "WebSocketClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <atomic>
#include <future>
#include <thread>

namespace korimbale
{
namespace
{
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

struct ParsedURL
{
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;
};

bool isLoopbackHost (const std::string& host)
{
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

/** scheme://host[:port][/path[?query]]; none for anything else (user info,
    a fragment, blanks, an empty host). */
std::optional<ParsedURL> parse (const std::string& url)
{
    ParsedURL p;
    std::string rest;
    if (url.rfind ("wss://", 0) == 0)
    {
        p.secure = true;
        rest = url.substr (6);
    }
    else if (url.rfind ("ws://", 0) == 0)
        rest = url.substr (5);
    else
        return std::nullopt;
    // Covers the path and query as well as the host, since these parts go into the upgrade
    // request, where a blank or line break would end a field early.
    for (const char c : rest)
        if ((unsigned char) c <= ' ' || c == '#' || c == '@' || c == '\\' || (unsigned char) c >= 0x7f)
            return std::nullopt;
    const auto slash = rest.find_first_of ("/?");
    auto authority = rest.substr (0, slash);
    p.target = slash == std::string::npos ? "/" : rest.substr (slash);
    if (p.target.front() == '?')
        p.target.insert (0, "/");
    // Brackets set an IPv6 address apart from its port: "[::1]:9000" gives the host "::1" and
    // leaves ":9000". Without brackets "::1" has its first colon at 0, so the host is empty and
    // the URL is refused.
    if (! authority.empty() && authority.front() == '[')
    {
        const auto close = authority.find (']');
        if (close == std::string::npos)
            return std::nullopt;
        p.host = authority.substr (1, close - 1);
        authority = authority.substr (close + 1);
        if (! authority.empty() && authority.front() != ':')
            return std::nullopt;
    }
    else
    {
        const auto colon = authority.find (':');
        p.host = authority.substr (0, colon);
        // Both branches leave authority either empty or beginning with the colon, which the port
        // check below relies on.
        authority = colon == std::string::npos ? std::string() : authority.substr (colon);
    }
    if (p.host.empty())
        return std::nullopt;
    if (! authority.empty())
    {
        p.port = authority.substr (1);
        // The length and digit tests run before stoi, which therefore can neither throw nor
        // overflow. A colon without a port, port 0 and ports above 65535 are refused.
        if (p.port.empty() || p.port.size() > 5 || p.port.find_first_not_of ("0123456789") != std::string::npos || std::stoi (p.port) == 0
            || std::stoi (p.port) > 65535)
            return std::nullopt;
    }
    else
        p.port = p.secure ? "443" : "80";
    if (! p.secure && ! isLoopbackHost (p.host))
        return std::nullopt;
    return p;
}

bool isIPAddress (const std::string& host)
{
    error_code ec;
    net::ip::make_address (host, ec);
    return ! ec;
}

// The HTTP status and close code keep their defaults; the callers that know them fill them in
// afterwards.
WebSocketFailure failure (WebSocketFailure::Kind kind, std::string description)
{
    WebSocketFailure f;
    f.kind = kind;
    f.description = std::move (description);
    return f;
}

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

/** How long a stopped connection gives its close frame to go out. */
constexpr std::chrono::milliseconds stoppedClosePatience { 250 };

// Runs one io_context on one thread for the whole life of the connection. The blocking calls wait
// for work done on that thread, so calling them or destroying the object from a handler on it
// would deadlock. One sender and one receiver may wait at the same time on different threads, but
// not two of either.
template <typename Stream>
class BeastConnection final : public WebSocketConnection
{
    // Selects the TLS steps at compile time; the plain stream has no TLS layer, so that code must
    // not be compiled for it.
    static constexpr bool secure = std::is_same_v<Stream, SecureStream>;

public:
    // Members are initialised in the order of their declaration, not of this list. ioThread is
    // declared last, so the thread starts when the stream, the flags and the work guard exist. The
    // guard keeps io.run from returning while nothing is pending.
    BeastConnection (ParsedURL u, WebSocketOptions o, std::shared_ptr<ssl::context> tls)
        : url (std::move (u)),
          options (std::move (o)),
          tlsContext (std::move (tls)),
          work (net::make_work_guard (io)),
          stream (makeStream()),
          ioThread ([this] { io.run(); })
    {
        if (options.cancellation != nullptr)
            net::post (io, [this] { pollCancellation(); });
    }

    ~BeastConnection() override
    {
        // Nobody waits on this connection any more: what is pending is dropped.
        net::post (io, [this] {
            error_code ignored;
            beast::get_lowest_layer (*stream).socket().close (ignored);
            // Makes run return even though handlers, such as the cancellation timer, may still be
            // queued.
            io.stop();
        });
        work.reset();
        // The thread has to end before the members go, because its handlers use this object and
        // the stream.
        ioThread.join();
    }

    std::optional<WebSocketFailure> connect() override
    {
        if (stopRequested)
            return stoppedFailure();
        // The TCP stream at the bottom, whichever Stream is in use; the deadlines below are set on
        // it.
        auto& layer = beast::get_lowest_layer (*stream);
        tcp::resolver resolver (io);
        auto resolved = wait<tcp::resolver::results_type> ([&] (auto done) {
            resolver.async_resolve (url.host, url.port, [done] (error_code ec, tcp::resolver::results_type r) { done (ec, std::move (r)); });
        });
        if (resolved.first)
            return transportFailure ("The agent's host could not be resolved", resolved.first);
        auto connected = wait<int> ([&] (auto done) {
            // The deadline is set anew for each stage: with 10 s, the TCP connect may take up to
            // 10 s and the TLS handshake up to another 10 s.
            layer.expires_after (options.handshakeTimeout);
            layer.async_connect (resolved.second, [done] (error_code ec, const tcp::endpoint&) { done (ec, 0); });
        });
        if (connected.first)
            return transportFailure ("The agent's host could not be reached", connected.first);

        if constexpr (secure)
        {
            auto& tls = stream->next_layer();
            // The host name goes out for the server to pick its certificate
            // (not for an address) and is checked against what it presents.
            if (! isIPAddress (url.host) && ! SSL_set_tlsext_host_name (tls.native_handle(), url.host.c_str()))
                return failure (WebSocketFailure::Kind::transport, "The secure connection could not be set up");
            // Requires a certificate chain that leads to a known authority, while the callback on
            // the next line also matches the host name. Both have to be set before the handshake,
            // which is where they apply.
            tls.set_verify_mode (ssl::verify_peer);
            tls.set_verify_callback (ssl::host_name_verification (url.host));
            auto shaken = wait<int> ([&] (auto done) {
                layer.expires_after (options.handshakeTimeout);
                tls.async_handshake (ssl::stream_base::client, [done] (error_code ec) { done (ec, 0); });
            });
            if (shaken.first)
                return transportFailure ("The agent's certificate was not accepted", shaken.first);
        }

        // From here the WebSocket layer keeps its own time-outs; a deadline left on the TCP stream
        // would cut off a working connection.
        layer.expires_never();
        // Only the handshakes are timed. There is no idle limit and no keep-alive ping, so receive
        // may wait on a silent peer until a message, a close or a stop.
        stream->set_option (websocket::stream_base::timeout { options.handshakeTimeout, websocket::stream_base::none(), false });
        const auto headers = options.headers;
        // The decorator holds its own copy of the headers, since the stream keeps it beyond this
        // call.
        stream->set_option (websocket::stream_base::decorator ([headers] (websocket::request_type& request) {
            // Erased before the loop, so a user agent given in options.headers still goes out.
            request.erase (beast::http::field::user_agent);
            for (const auto& [name, value] : headers)
                request.set (name, value);
        }));
        // A longer message makes the read fail, which streamFailure reports as tooLarge.
        stream->read_message_max (options.maximumMessageBytes);
        websocket::response_type response;
        // The brackets that parse removed are put back and the scheme's default port is left out:
        // "::1" with port 9000 gives "[::1]:9000", and a secure "h" with port 443 gives "h".
        const auto hostHeader = (url.host.find (':') != std::string::npos ? "[" + url.host + "]" : url.host)
                                + ((url.port == (secure ? "443" : "80")) ? std::string() : ":" + url.port);
        auto upgraded = wait<int> ([&] (auto done) {
            stream->async_handshake (response, hostHeader, url.target, [done] (error_code ec) { done (ec, 0); });
        });
        if (upgraded.first)
        {
            // The server answered with HTTP but did not switch protocols. The status is kept so
            // that a caller can tell a 401 from a broken line.
            if (upgraded.first == websocket::error::upgrade_declined && response.result_int() != 0)
            {
                auto f = failure (WebSocketFailure::Kind::handshakeRefused, "The agent refused the connection (HTTP " + std::to_string (response.result_int()) + ")");
                f.httpStatus = (int) response.result_int();
                return f;
            }
            return transportFailure ("The agent's connection could not be opened", upgraded.first);
        }
        open = true;
        return std::nullopt;
    }

    std::optional<WebSocketFailure> sendText (const std::string& text) override
    {
        if (! open)
            return stopRequested ? stoppedFailure() : failure (WebSocketFailure::Kind::transport, "The agent's connection is not open");
        auto sent = wait<std::size_t> ([&] (auto done) {
            stream->text (true);
            // The buffer only refers to text; that is enough because wait holds the caller, and so
            // its string, until the write has completed.
            stream->async_write (net::buffer (text), [done] (error_code ec, std::size_t n) { done (ec, n); });
        });
        if (sent.first)
            return streamFailure (sent.first);
        return std::nullopt;
    }

    std::variant<WebSocketMessage, WebSocketFailure> receive() override
    {
        if (! open)
            return stopRequested ? stoppedFailure() : failure (WebSocketFailure::Kind::transport, "The agent's connection is not open");
        beast::flat_buffer buffer;
        // Completes with one whole message, however many frames it came in.
        auto read = wait<std::size_t> ([&] (auto done) { stream->async_read (buffer, [done] (error_code ec, std::size_t n) { done (ec, n); }); });
        if (read.first)
            return streamFailure (read.first);
        // got_text describes the message just read, so it has to be asked before the next read
        // begins.
        return WebSocketMessage { beast::buffers_to_string (buffer.data()), ! stream->got_text() };
    }

    // Returns when the close has finished or the socket has been dropped. The posted handler
    // refers to the promise in this frame, so the wait must not be cut short.
    void close (int code) noexcept override
    {
        std::promise<void> finished;
        auto ended = finished.get_future();
        net::post (io, [this, code, &finished] { closeOnIOThread (code, [&finished] { finished.set_value(); }); });
        ended.wait();
    }

    void closeFromAnyThread (int code) noexcept override
    {
        // Set before posting, so an operation that reaches the I/O thread later sees it and does
        // not start, and failures caused by the close are reported as stopped.
        stopRequested = true;
        net::post (io, [this, code] { closeOnIOThread (code, {}); });
    }

private:
    // The caller's unique_ptr takes ownership. It uses io and tlsContext, so both have to be
    // declared before stream.
    Stream* makeStream()
    {
        if constexpr (secure)
            return new Stream (io, *tlsContext);
        else
            return new Stream (io);
    }

    /** Posts `start` to the I/O thread and waits for the completion it is handed. */
    template <typename T, typename Start>
    std::pair<error_code, T> wait (Start&& start)
    {
        // Shared because a promise cannot be copied, while the completion handler that carries it
        // is.
        auto result = std::make_shared<std::promise<std::pair<error_code, T>>>();
        auto future = result->get_future();
        auto done = [result] (error_code ec, T value) { result->set_value ({ ec, std::move (value) }); };
        // start is captured by reference, which holds because the caller stays blocked in get
        // until done has been called.
        net::post (io, [this, &start, done] {
            // A stop that came first wins: nothing new starts after it.
            if (stopRequested)
                done (net::error::operation_aborted, T {});
            else
                start (done);
        });
        return future.get();
    }

    /** On the I/O thread: a tripped token stops the connection as a stop from another thread would. */
    void pollCancellation()
    {
        // The token is polled, so a cancellation is noticed within about 100 ms. The handler holds
        // the timer and keeps it alive; each round makes a new one.
        auto timer = std::make_shared<net::steady_timer> (io, std::chrono::milliseconds (100));
        timer->async_wait ([this, timer] (error_code ec) {
            if (ec)
                return;
            if (options.cancellation->isCancelled())
            {
                stopRequested = true;
                closeOnIOThread (1001, {});
                return;
            }
            pollCancellation();
        });
    }

    /** On the I/O thread: the close handshake when the connection is open,
        else the socket closed, which fails a connect in progress. */
    void closeOnIOThread (int code, std::function<void()> finished)
    {
        auto& layer = beast::get_lowest_layer (*stream);
        if (closing)
        {
            // A close under way: this one ends with it.
            if (finished)
                closeWaiters.push_back (std::move (finished));
            return;
        }
        // Also covers a connect still in progress: closing the socket makes it complete with an
        // error, and the waiting connect call returns.
        if (! open || ! stream->is_open())
        {
            error_code ignored;
            layer.socket().close (ignored);
            open = false;
            if (finished)
                finished();
            return;
        }
        // Set before async_close starts, so a second close joins the waiters; the stream allows
        // only one close at a time.
        closing = true;
        if (finished)
            closeWaiters.push_back (std::move (finished));
        // A peer that never answers the close is dropped after the time-out;
        // a stopped connection waits only for its own close frame to go out,
        // so a stop ends at once whatever the peer does.
        const auto patience = stopRequested ? std::min<std::chrono::milliseconds> (options.handshakeTimeout, stoppedClosePatience) : options.handshakeTimeout;
        // With a handshakeTimeout of 10 s an ordinary close waits up to 10 s and a stopped one 250
        // ms; with 100 ms both wait 100 ms.
        auto timer = std::make_shared<net::steady_timer> (io, patience);
        timer->async_wait ([this, timer] (error_code ec) {
            if (! ec)
            {
                // Closing the socket makes the pending async_close complete with an error, so its
                // handler below runs and releases the waiters in this case too.
                error_code ignored;
                beast::get_lowest_layer (*stream).socket().close (ignored);
            }
        });
        // Runs on success and on failure alike. The socket is closed either way, which also ends a
        // read that is still pending.
        stream->async_close (websocket::close_reason ((std::uint16_t) code), [this, timer] (error_code) {
            timer->cancel();
            error_code ignored;
            beast::get_lowest_layer (*stream).socket().close (ignored);
            open = false;
            closing = false;
            // The list is emptied before the waiters are called, so each is called once, and they
            // see the flags already cleared.
            for (auto& w : std::exchange (closeWaiters, {}))
                w();
        });
    }

    WebSocketFailure stoppedFailure() const { return failure (WebSocketFailure::Kind::stopped, "The request was stopped"); }

    WebSocketFailure transportFailure (const char* what, const error_code& ec) const
    {
        // A stop shows up as an aborted or failed operation; checking the flag first reports the
        // stop and not its side effect.
        if (stopRequested)
            return stoppedFailure();
        return failure (WebSocketFailure::Kind::transport, std::string (what) + " (" + ec.message() + ")");
    }

    WebSocketFailure streamFailure (const error_code& ec) const
    {
        // Checked before the stop flag, so an oversized message is reported as such even when a
        // stop has been asked for. The shift turns bytes into whole megabytes: 16777216 gives "16
        // MB".
        if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow)
            return failure (WebSocketFailure::Kind::tooLarge, "The agent sent a message larger than "
                                                                  + std::to_string (options.maximumMessageBytes >> 20) + " MB");
        if (stopRequested)
            return stoppedFailure();
        // The peer sent a close frame, so its code is available. A line that drops without one
        // ends in the transport failure below.
        if (ec == websocket::error::closed)
        {
            auto f = failure (WebSocketFailure::Kind::closed, "The agent closed the connection");
            f.closeCode = (int) stream->reason().code;
            return f;
        }
        return failure (WebSocketFailure::Kind::transport, "The agent's connection failed (" + ec.message() + ")");
    }

    ParsedURL url;
    WebSocketOptions options;
    std::shared_ptr<ssl::context> tlsContext;
    net::io_context io;
    // Declared after io, which it refers to, and released in the destructor so that it no longer
    // holds run.
    net::executor_work_guard<net::io_context::executor_type> work;
    std::unique_ptr<Stream> stream;
    // Touched on the I/O thread only (`open` is read by the caller's thread
    // between operations, after the one that set it has completed).
    std::atomic<bool> open { false };
    bool closing = false;
    // Callbacks of the close calls waiting for the close under way; used on the I/O thread only,
    // so no lock is needed.
    std::vector<std::function<void()>> closeWaiters;
    // Set and never cleared: a stopped connection cannot be used again. It is atomic because other
    // threads set it.
    std::atomic<bool> stopRequested { false };
    // Has to remain the last member, since the thread uses the ones above as soon as it starts.
    std::thread ioThread;
};

/** A connection that was never valid: every call fails as its URL did. */
class RefusedConnection final : public WebSocketConnection
{
public:
    std::optional<WebSocketFailure> connect() override { return refusal(); }
    std::optional<WebSocketFailure> sendText (const std::string&) override { return refusal(); }
    std::variant<WebSocketMessage, WebSocketFailure> receive() override { return refusal(); }
    void close (int) noexcept override {}
    void closeFromAnyThread (int) noexcept override {}

private:
    static WebSocketFailure refusal()
    {
        return failure (WebSocketFailure::Kind::invalidURL, "The agent's address is not a secure WebSocket address");
    }
};
} // namespace

// Uses the same parse as the connector, so a URL permitted here is not refused there.
bool isPermittedWebSocketURL (const std::string& url)
{
    return parse (url).has_value();
}

// The returned function keeps its own copy of the file name and can outlive this call. Each secure
// connection gets a TLS context of its own.
WebSocketConnector beastWebSocketConnector (std::string extraAuthorityFile)
{
    return [extraAuthorityFile] (const WebSocketOptions& options) -> std::shared_ptr<WebSocketConnection> {
        auto url = parse (options.url);
        // A refused URL gives an object and not null, so the caller learns of it through the
        // failure of connect, like any other.
        if (! url)
            return std::make_shared<RefusedConnection>();
        // parse has already limited plain URLs to loopback hosts.
        if (! url->secure)
            return std::make_shared<BeastConnection<PlainStream>> (std::move (*url), options, nullptr);
        auto tls = std::make_shared<ssl::context> (ssl::context::tls_client);
        SSL_CTX_set_min_proto_version (tls->native_handle(), TLS1_2_VERSION);
        error_code ec;
        tls->set_default_verify_paths (ec);
        // The extra authorities are added to the system's default ones and do not replace them.
        if (! extraAuthorityFile.empty())
            tls->load_verify_file (extraAuthorityFile, ec);
        tls->set_verify_mode (ssl::verify_peer);
        return std::make_shared<BeastConnection<SecureStream>> (std::move (*url), options, std::move (tls));
    };
}

} // namespace korimbale
