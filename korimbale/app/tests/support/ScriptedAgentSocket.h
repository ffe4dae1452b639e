// The backend agent as a script, behind the socket interface an exchange
// speaks: every frame the client sends is recorded and answered by the
// script's frames; the close codes are recorded as a server sees them.
#pragma once

#include "Assistant/AgentSocket.h"
#include "Utils/Json.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace korimbale::test
{
// The state one test shares with the sockets made for its script: the test sets the answers and
// reads the records back, the client reaches the rest through ScriptedAgentSocket. Sockets touch
// it under mutex, as do the two readers below, which return copies.
struct AgentScript
{
    /** The frames to send back for a frame of the client (parsed). */
    std::function<std::vector<std::string> (const json::Json& clientFrame)> answer;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<json::Json> received;
    std::vector<int> closeCodes;
    std::vector<std::string> bearers;
    std::deque<std::string> outgoing;
    // Kept here and not in a socket, so it outlives a dropped connection until the factory clears
    // it for the next one.
    bool closed = false;
    /** A refused handshake with this status. */
    std::optional<int> refuseWith;
    /** The server drops the connection after the request, without an
        answer, and the client's read fails with this text. */
    bool dropAfterRequest = false;
    std::string dropMessage = "the server closed the connection";

    std::vector<json::Json> framesOfType (const std::string& type)
    {
        std::lock_guard<std::mutex> lock (mutex);
        std::vector<json::Json> out;
        for (const auto& f : received)
            if (f.value ("type", std::string()) == type)
                out.push_back (f);
        return out;
    }

    std::vector<int> codes()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return closeCodes;
    }

    static std::string frame (const std::string& type, json::Json data) { return json::write (json::Json { { "type", type }, { "data", std::move (data) } }); }
};

class ScriptedAgentSocket final : public AgentSocket
{
public:
    explicit ScriptedAgentSocket (std::shared_ptr<AgentScript> s) : script (std::move (s)) {}

    void sendText (const std::string& text) override
    {
        std::unique_lock<std::mutex> lock (script->mutex);
        if (script->closed)
            throw AgentSocketError ("the connection is closed", std::nullopt, true);
        // Text that does not parse is still recorded, as a default-made Json, so received grows by
        // one for each accepted send.
        auto parsed = json::parse (text).value_or (json::Json());
        script->received.push_back (parsed);
        if (script->dropAfterRequest)
        {
            script->closed = true;
            script->wake.notify_all();
            return;
        }
        // The answer runs with the mutex released, since it may call framesOfType() or codes(),
        // which take the same non-recursive mutex and would otherwise deadlock.
        auto answer = script->answer;
        lock.unlock();
        const auto frames = answer ? answer (parsed) : std::vector<std::string> {};
        lock.lock();
        for (const auto& f : frames)
            script->outgoing.push_back (f);
        script->wake.notify_all();
    }

    std::string read() override
    {
        std::unique_lock<std::mutex> lock (script->mutex);
        script->wake.wait (lock, [this] { return ! script->outgoing.empty() || script->closed; });
        // Frames are tested before the closed flag, so what was queued before a close is still
        // delivered and the error comes after the last frame.
        if (! script->outgoing.empty())
        {
            auto f = std::move (script->outgoing.front());
            script->outgoing.pop_front();
            return f;
        }
        throw AgentSocketError (closedByClient ? "the connection was closed" : script->dropMessage, std::nullopt, closedByClient);
    }

    void close (int code) noexcept override
    {
        std::lock_guard<std::mutex> lock (script->mutex);
        // Only the first close of a socket is recorded. A drop by the server leaves closedByClient
        // false, so the client's own close after it still adds its code.
        if (closedByClient)
            return;
        closedByClient = true;
        script->closeCodes.push_back (code);
        script->closed = true;
        script->wake.notify_all();
    }

    static AgentSocketFactory factory (std::shared_ptr<AgentScript> script)
    {
        return [script] (const std::string&, const std::string& bearer) -> std::shared_ptr<AgentSocket> {
            {
                std::lock_guard<std::mutex> lock (script->mutex);
                // Recorded before the refusal is tested, so a refused attempt leaves its bearer
                // too.
                script->bearers.push_back (bearer);
                if (script->refuseWith)
                    throw AgentSocketError ("The server refused the connection (HTTP " + std::to_string (*script->refuseWith) + ")", script->refuseWith);
                // Without this a reconnect after a close or drop would throw on its first send.
                script->closed = false;
            }
            return std::make_shared<ScriptedAgentSocket> (script);
        };
    }

private:
    std::shared_ptr<AgentScript> script;
    bool closedByClient = false;
};
} // namespace korimbale::test
