/*
 * One handler serves GET and POST on any path: it records the request, looks up the scripted reply
 * by method and path, and answers 404 with an empty JSON object when there is none. The handler
 * runs on the server's threads while the test scripts replies and reads the record, so one mutex
 * guards both.
 */
#pragma once

// A plain HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for the
// assistant's provider clients: scripted replies by method and path, and a
// record of every request.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korimbale::test
{

class FakeHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay { 0 };
    };

    struct Recorded
    {
        std::string method;
        /** The path with its query, as sent. */
        std::string target;
        std::string path;
        std::multimap<std::string, std::string> query;
        std::multimap<std::string, std::string, httplib::detail::ci> headers;
        std::string body;
        /** The parts of a multipart form, by name (the server takes them out of the body). */
        std::multimap<std::string, std::string> form;

        // Finds the name in any letter case. An absent header gives an empty string, just like one
        // sent empty.
        std::string header (const std::string& name) const
        {
            const auto found = headers.find (name);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    FakeHttpServer()
    {
        const auto handler = [this] (const httplib::Request& request, httplib::Response& response) {
            Reply reply;
            {
                // The lock covers the record and the lookup but not the delay, so a test can
                // already see a request whose answer is still held back.
                std::lock_guard lock (mutex);
                Recorded r { request.method, request.target, request.path, {}, {}, request.body, {} };
                for (const auto& [k, v] : request.params)
                    r.query.emplace (k, v);
                for (const auto& [k, v] : request.headers)
                    r.headers.emplace (k, v);
                for (const auto& [k, part] : request.files)
                    r.form.emplace (k, part.content);
                recorded.push_back (std::move (r));
                // The key has no query: a reply for GET and /models also answers /models?limit=2.
                // Replies are copied, not used up, so repeated requests get the same one.
                const auto found = replies.find (request.method + " " + request.path);
                reply = found != replies.end() ? found->second : Reply { 404, "{}" };
            }
            if (reply.delay.count() > 0)
                std::this_thread::sleep_for (reply.delay);
            response.status = reply.status;
            response.set_content (reply.body, reply.contentType.c_str());
        };
        server.Get (".*", handler);
        server.Post (".*", handler);
        // Binding comes before the thread starts, so the port is known once the constructor
        // returns.
        port = server.bind_to_any_port ("127.0.0.1");
        thread = std::thread ([this] { server.listen_after_bind(); });
        while (! server.is_running())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~FakeHttpServer()
    {
        // Stopping ends the listening loop; without it the join would wait forever.
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string (port); }

    void reply (const std::string& method, const std::string& path, Reply r)
    {
        std::lock_guard lock (mutex);
        // Scripting the same method and path again replaces the earlier reply, even while the
        // server runs.
        replies[method + " " + path] = std::move (r);
    }

    std::vector<Recorded> requests() const
    {
        std::lock_guard lock (mutex);
        return recorded;
    }

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::vector<Recorded> recorded;
};

} // namespace korimbale::test
