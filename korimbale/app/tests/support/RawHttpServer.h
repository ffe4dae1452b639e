#pragma once

// A server that speaks HTTP only as far as a test scripts it: its answers
// may be no HTTP at all, or not keep the length they announce.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korimbale::test
{

/** A server on 127.0.0.1 that answers every request with the given head and
    then the given body, or with bytes for as long as the client takes them
    (up to a bound, so a test can never fill the machine). */
class RawHttpServer
{
public:
    RawHttpServer (std::string head, std::string body, bool endless) : head (std::move (head)),
                                                                       body (std::move (body)),
                                                                       endless (endless)
    {
        listening = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ (::bind (listening, (sockaddr*) &address, sizeof (address)), 0);
        EXPECT_EQ (::listen (listening, 4), 0);
        socklen_t size = sizeof (address);
        ::getsockname (listening, (sockaddr*) &address, &size);
        port = ntohs (address.sin_port);
        thread = std::thread ([this] { serve(); });
    }

    ~RawHttpServer()
    {
        stopping = true;
        thread.join();
        ::close (listening);
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string (port); }
    std::string url() const { return baseURL() + "/answer"; }
    std::size_t sent() const { return bytesSent.load(); }

private:
    void serve()
    {
        while (! stopping)
        {
            pollfd waiting { listening, POLLIN, 0 };
            if (::poll (&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find ("\r\n\r\n") == std::string::npos)
            {
                const auto n = ::read (connection, buffer, sizeof (buffer));
                if (n <= 0)
                    break;
                request.append (buffer, (std::size_t) n);
            }
            const auto send = [&] (const std::string& bytes) {
                const auto n = ::send (connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n > 0)
                    bytesSent += (std::size_t) n;
                return n == (ssize_t) bytes.size();
            };
            if (send (head) && send (body) && endless)
            {
                const std::string chunk (1 << 16, 'x');
                // 1 GB at most: the client is meant to stop long before.
                for (int i = 0; i < (1 << 14) && ! stopping; ++i)
                    if (! send (chunk))
                        break;
            }
            ::close (connection);
        }
    }

    std::string head, body;
    bool endless;
    int listening = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<std::size_t> bytesSent { 0 };
    std::thread thread;
};

} // namespace korimbale::test
