#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace korimbale
{

/** The handle of one subscription. The subscription ends when the handle is
    destroyed or disconnected, so an observer that keeps its handles as
    members can never be called after it is gone. */
class Connection
{
public:
    Connection() = default;
    explicit Connection (std::function<void()> disconnectFn) : disconnector (std::move (disconnectFn)) {}

    Connection (Connection&& other) noexcept : disconnector (std::exchange (other.disconnector, nullptr)) {}

    Connection& operator= (Connection&& other) noexcept
    {
        if (this != &other)
        {
            disconnect();
            disconnector = std::exchange (other.disconnector, nullptr);
        }
        return *this;
    }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    ~Connection() { disconnect(); }

    void disconnect()
    {
        if (auto fn = std::exchange (disconnector, nullptr))
            fn();
    }

    bool isConnected() const noexcept { return disconnector != nullptr; }

private:
    std::function<void()> disconnector;
};

/** Handles kept together and ended together (an observer's subscriptions). */
class ConnectionBag
{
public:
    void add (Connection c) { connections.push_back (std::move (c)); }
    ConnectionBag& operator+= (Connection c)
    {
        add (std::move (c));
        return *this;
    }
    void clear() { connections.clear(); }
    std::size_t size() const noexcept { return connections.size(); }

private:
    std::vector<Connection> connections;
};

} // namespace korimbale
