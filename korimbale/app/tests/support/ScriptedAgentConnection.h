#pragma once

// The backend agent's socket without a socket: each connection records what
// the client sends and answers with the frames the test's script pushes, so
// a conversation test drives the real agent provider in process.
#include "Platform/WebSocketClient.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korimbale::test
{

class ScriptedAgentConnection final : public WebSocketConnection
{
public:
    /** Called with every text the client sends (on the client's thread). */
    std::function<void (const std::string& sent, ScriptedAgentConnection& connection)> onSend;

    std::optional<WebSocketFailure> connect() override { return std::nullopt; }

    std::optional<WebSocketFailure> sendText (const std::string& text) override
    {
        {
            std::lock_guard held (lock);
            if (closeCode != 0)
                return WebSocketFailure { WebSocketFailure::Kind::stopped, "stopped", 0, 0 };
            sentTexts.push_back (text);
        }
        if (onSend)
            onSend (text, *this);
        return std::nullopt;
    }

    std::variant<WebSocketMessage, WebSocketFailure> receive() override
    {
        std::unique_lock held (lock);
        ++reads;
        wake.wait (held, [this] { return ! inbox.empty() || closeCode != 0; });
        if (inbox.empty())
            return WebSocketFailure { closeCode == 1001 ? WebSocketFailure::Kind::stopped : WebSocketFailure::Kind::closed, "closed", 0, closeCode };
        auto next = std::move (inbox.front());
        inbox.pop_front();
        return WebSocketMessage { std::move (next), false };
    }

    void close (int code) noexcept override { closeWith (code); }
    void closeFromAnyThread (int code) noexcept override { closeWith (code); }

    void push (std::string frame)
    {
        {
            std::lock_guard held (lock);
            inbox.push_back (std::move (frame));
        }
        wake.notify_all();
    }

    std::vector<std::string> sent() const
    {
        std::lock_guard held (lock);
        return sentTexts;
    }

    /** How many reads the client has begun. */
    std::size_t readsBegun() const
    {
        std::lock_guard held (lock);
        return reads;
    }

    int closedWith() const
    {
        std::lock_guard held (lock);
        return closeCode;
    }

private:
    void closeWith (int code)
    {
        {
            std::lock_guard held (lock);
            if (closeCode == 0)
                closeCode = code;
        }
        wake.notify_all();
    }

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> inbox;
    std::vector<std::string> sentTexts;
    std::size_t reads = 0;
    int closeCode = 0;
};

/** Makes one scripted connection per request and keeps them for the test. */
struct ScriptedAgentConnections
{
    std::function<void (const std::string& sent, ScriptedAgentConnection& connection)> script;
    std::mutex lock;
    std::vector<std::shared_ptr<ScriptedAgentConnection>> made;
    std::vector<WebSocketOptions> options;

    WebSocketConnector connector()
    {
        return [this] (const WebSocketOptions& o) -> std::shared_ptr<WebSocketConnection> {
            auto c = std::make_shared<ScriptedAgentConnection>();
            c->onSend = script;
            std::lock_guard held (lock);
            made.push_back (c);
            options.push_back (o);
            return c;
        };
    }

    std::shared_ptr<ScriptedAgentConnection> last()
    {
        std::lock_guard held (lock);
        return made.empty() ? nullptr : made.back();
    }
};

} // namespace korimbale::test
