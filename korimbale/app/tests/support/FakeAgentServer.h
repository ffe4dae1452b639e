#pragma once

// A scripted WebSocket server on 127.0.0.1 for the backend agent's clients:
// plain or over TLS (a certificate of the test's own), one connection after
// the other, each handed to the test's script, which refuses the handshake
// or reads and sends frames. Every connection is recorded: the request's
// target and bearer, the client's frames and the close code it sent.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace korimbale::test
{

class FakeAgentServer
{
public:
    struct Recorded
    {
        std::string target;
        std::string authorization;
        std::string userAgent;
        std::vector<std::string> received;
        /** The code of the client's close frame; -1 when none came. */
        int closeCode = -1;
        bool tlsFailed = false;
    };

    /** One connection as the script sees it. */
    class Session
    {
    public:
        virtual ~Session() = default;
        /** Answers the opening request with this status and body instead of upgrading. */
        virtual void respond (int status, const std::string& body) = 0;
        void refuse (int status) { respond (status, R"({"error":"refused"})"); }
        /** The client's next text frame; none once it closed (its code is recorded). */
        virtual std::optional<std::string> receive() = 0;
        /** False once the frame could not be written (the client has gone). */
        virtual bool send (const std::string& text) = 0;
        virtual bool sendBinary (const std::string& bytes) = 0;
        /** One frame of a text message; the message ends with `last`. */
        virtual bool sendFragment (const std::string& text, bool last) = 0;
        virtual bool ping() = 0;
        /** Sends a close of our own. */
        virtual void closeWith (int code) = 0;
    };

    using Script = std::function<void (Session&)>;

    struct Certificate
    {
        std::string chainFile, keyFile;
    };

    explicit FakeAgentServer (Script s, std::optional<Certificate> certificate = std::nullopt)
        : script (std::move (s))
    {
        if (certificate)
        {
            tls.emplace (boost::asio::ssl::context::tls_server);
            tls->use_certificate_chain_file (certificate->chainFile);
            tls->use_private_key_file (certificate->keyFile, boost::asio::ssl::context::pem);
        }
        acceptor.open (boost::asio::ip::tcp::v4());
        acceptor.set_option (boost::asio::socket_base::reuse_address (true));
        acceptor.bind ({ boost::asio::ip::make_address ("127.0.0.1"), 0 });
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        thread = std::thread ([this] { serve(); });
    }

    ~FakeAgentServer()
    {
        stopping = true;
        // Closing does not end an accept that waits; shutting the socket down does.
        ::shutdown (acceptor.native_handle(), SHUT_RDWR);
        if (thread.joinable())
            thread.join();
    }

    std::string url (const std::string& path = "/korimbale/agent/ws", const std::string& host = "127.0.0.1") const
    {
        return std::string (tls ? "wss://" : "ws://") + host + ":" + std::to_string (port) + path;
    }
    std::string baseURL() const { return std::string (tls ? "https://" : "http://") + "127.0.0.1:" + std::to_string (port); }

    std::vector<Recorded> connections() const
    {
        std::lock_guard held (lock);
        return recorded;
    }

    /** Waits until `count` connections have ended (their close recorded), at most 10 s. */
    bool waitForEnded (std::size_t count) const
    {
        std::unique_lock held (lock);
        return changed.wait_for (held, std::chrono::seconds (10), [&] { return ended >= count; });
    }

private:
    template <typename Stream>
    class StreamSession final : public Session
    {
    public:
        StreamSession (Stream& s, boost::beast::http::request<boost::beast::http::string_body> r, FakeAgentServer& o, std::size_t i)
            : ws (s),
              request (std::move (r)),
              owner (o),
              index (i)
        {
        }

        void respond (int status, const std::string& body) override
        {
            refused = true;
            namespace http = boost::beast::http;
            http::response<http::string_body> response { static_cast<http::status> (status), request.version() };
            response.set (http::field::content_type, "application/json");
            response.body() = body;
            response.prepare_payload();
            boost::system::error_code ignored;
            http::write (ws.next_layer(), response, ignored);
        }

        std::optional<std::string> receive() override
        {
            if (! accept() || closed)
                return std::nullopt;
            boost::beast::flat_buffer buffer;
            boost::system::error_code ec;
            ws.read (buffer, ec);
            if (ec)
            {
                closed = true;
                // A close frame read counts even when the answer to it could
                // not go out any more (the client had gone meanwhile).
                if (ws.reason().code != boost::beast::websocket::close_code::none)
                    owner.record (index, [&] (Recorded& r) { r.closeCode = ws.reason().code; });
                return std::nullopt;
            }
            auto text = boost::beast::buffers_to_string (buffer.data());
            owner.record (index, [&] (Recorded& r) { r.received.push_back (text); });
            return text;
        }

        bool send (const std::string& text) override { return write (text, true); }
        bool sendBinary (const std::string& bytes) override { return write (bytes, false); }

        bool sendFragment (const std::string& text, bool last) override
        {
            if (! accept() || closed)
                return false;
            ws.text (true);
            boost::system::error_code ec;
            ws.write_some (last, boost::asio::buffer (text), ec);
            return written (ec);
        }

        bool ping() override
        {
            if (! accept() || closed)
                return false;
            boost::system::error_code ec;
            ws.ping ({}, ec);
            return written (ec);
        }

        void closeWith (int code) override
        {
            if (! accept())
                return;
            boost::system::error_code ignored;
            ws.close (boost::beast::websocket::close_reason ((std::uint16_t) code), ignored);
            closed = true;
        }

        /** After the script: reads until the client closes, at most 10 s. */
        void finish()
        {
            if (refused || ! accept())
                return;
            while (receive())
            {
            }
        }

    private:
        bool accept()
        {
            if (refused)
                return false;
            if (accepted)
                return true;
            accepted = true;
            boost::system::error_code ec;
            ws.set_option (boost::beast::websocket::stream_base::timeout { std::chrono::seconds (10), std::chrono::seconds (10), false });
            ws.accept (request, ec);
            if (ec)
                closed = true;
            return ! ec;
        }

        bool write (const std::string& bytes, bool text)
        {
            if (! accept() || closed)
                return false;
            ws.text (text);
            boost::system::error_code ec;
            ws.write (boost::asio::buffer (bytes), ec);
            return written (ec);
        }

        /** Whether a write went out. One that failed because the client
            went while the script was writing (a client that gave up on a
            message it would not take, say) leaves the stream reading
            nothing more; what the client sent before it went, its close
            frame too, is then read from the socket itself. */
        bool written (const boost::system::error_code& ec)
        {
            if (! ec)
                return true;
            closed = true;
            readWhatTheClientLeft();
            return false;
        }

        /** The frames still waiting in the socket after the client went:
            the kernel keeps what arrived before the connection was reset.
            Its close code is recorded (a plain connection's only: on TLS
            the bytes are ciphertext). */
        void readWhatTheClientLeft()
        {
            if constexpr (std::is_same_v<Stream, boost::asio::ip::tcp::socket>)
            {
                std::string bytes;
                char chunk[4096];
                for (;;)
                {
                    const auto n = ::recv (ws.next_layer().native_handle(), chunk, sizeof chunk, MSG_DONTWAIT);
                    if (n <= 0)
                        break;
                    bytes.append (chunk, (std::size_t) n);
                }
                if (const auto code = closeCodeIn (bytes))
                    owner.record (index, [&] (Recorded& r) { r.closeCode = *code; });
            }
        }

        /** The code of the first close frame among a client's (masked) frames. */
        static std::optional<int> closeCodeIn (const std::string& bytes)
        {
            const auto byte = [&bytes] (std::size_t i) { return (unsigned) (unsigned char) bytes[i]; };
            std::size_t at = 0;
            while (at + 2 <= bytes.size())
            {
                const auto opcode = byte (at) & 0x0f;
                const bool masked = (byte (at + 1) & 0x80) != 0;
                std::uint64_t length = byte (at + 1) & 0x7f;
                std::size_t header = 2;
                const std::size_t extra = length == 126 ? 2 : length == 127 ? 8
                                                                            : 0;
                if (at + header + extra > bytes.size())
                    return std::nullopt;
                if (extra > 0)
                {
                    length = 0;
                    for (std::size_t i = 0; i < extra; ++i)
                        length = (length << 8) | byte (at + header + i);
                    header += extra;
                }
                const std::size_t mask = at + header;
                if (masked)
                    header += 4;
                if (length > bytes.size() || at + header + length > bytes.size())
                    return std::nullopt;
                const std::size_t payload = at + header;
                if (opcode == 0x8 && length >= 2)
                {
                    const auto unmasked = [&] (std::size_t i) { return byte (payload + i) ^ (masked ? byte (mask + i % 4) : 0u); };
                    return (int) ((unmasked (0) << 8) | unmasked (1));
                }
                at = payload + (std::size_t) length;
            }
            return std::nullopt;
        }

        boost::beast::websocket::stream<Stream&> ws;
        boost::beast::http::request<boost::beast::http::string_body> request;
        FakeAgentServer& owner;
        std::size_t index;
        bool refused = false, accepted = false, closed = false;
    };

    template <typename Stream>
    void run (Stream& stream, std::size_t index)
    {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        boost::system::error_code ec;
        http::read (stream, buffer, request, ec);
        if (ec)
            return;
        record (index, [&] (Recorded& r) {
            r.target = std::string (request.target());
            r.authorization = std::string (request[http::field::authorization]);
            r.userAgent = std::string (request[http::field::user_agent]);
        });
        StreamSession<Stream> session (stream, std::move (request), *this, index);
        script (session);
        session.finish();
    }

    void serve()
    {
        while (! stopping)
        {
            boost::asio::ip::tcp::socket socket (io);
            boost::system::error_code ec;
            acceptor.accept (socket, ec);
            if (ec)
                return;
            std::size_t index;
            {
                std::lock_guard held (lock);
                index = recorded.size();
                recorded.emplace_back();
            }
            if (tls)
            {
                boost::beast::ssl_stream<boost::asio::ip::tcp::socket> secure (std::move (socket), *tls);
                secure.handshake (boost::asio::ssl::stream_base::server, ec);
                if (ec)
                    record (index, [] (Recorded& r) { r.tlsFailed = true; });
                else
                    run (secure, index);
            }
            else
                run (socket, index);
            {
                std::lock_guard held (lock);
                ++ended;
            }
            changed.notify_all();
        }
    }

    template <typename Change>
    void record (std::size_t index, Change&& change)
    {
        std::lock_guard held (lock);
        change (recorded[index]);
    }

    Script script;
    boost::asio::io_context io;
    std::optional<boost::asio::ssl::context> tls;
    boost::asio::ip::tcp::acceptor acceptor { io };
    int port = 0;
    std::thread thread;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Recorded> recorded;
    std::size_t ended = 0;
};

/** A throwaway certificate authority and the certificates it signs, made
    with the openssl command in a folder of the test's own: one for
    127.0.0.1 and localhost, one for another host, and one self-signed for
    127.0.0.1. */
class TestCertificates
{
public:
    TestCertificates()
    {
        folder = std::filesystem::temp_directory_path() / ("korimbale-test-ca-" + std::to_string (::getpid()) + "-" + std::to_string (counter()++));
        std::filesystem::create_directories (folder);
        const auto key = [] (const std::string& name) { return "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key"; };
        ok = run ("openssl req -x509 " + key ("ca") + " -out ca.pem -days 2 -subj /CN=Korimbale-Test-CA"
                  + " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign")
             && signed_ ("server", "IP:127.0.0.1,DNS:localhost") && signed_ ("wrong", "DNS:other.invalid")
             && run ("openssl req -x509 " + key ("self") + " -out self.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1");
    }

    ~TestCertificates()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    bool made() const { return ok; }
    std::string authorityFile() const { return (folder / "ca.pem").string(); }
    FakeAgentServer::Certificate server() const { return certificate ("server"); }
    FakeAgentServer::Certificate wrongHost() const { return certificate ("wrong"); }
    FakeAgentServer::Certificate selfSigned() const { return certificate ("self"); }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }

    FakeAgentServer::Certificate certificate (const std::string& name) const
    {
        return { (folder / (name + ".pem")).string(), (folder / (name + ".key")).string() };
    }

    bool run (const std::string& command) const
    {
        return std::system (("cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
    }

    bool signed_ (const std::string& name, const std::string& altNames) const
    {
        std::ofstream (folder / (name + ".ext")) << "subjectAltName=" << altNames << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        return run ("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " + name
                    + ".csr -subj /CN=" + name)
               && run ("openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name + ".pem -days 2 -extfile "
                       + name + ".ext");
    }

    std::filesystem::path folder;
    bool ok = false;
};

} // namespace korimbale::test
