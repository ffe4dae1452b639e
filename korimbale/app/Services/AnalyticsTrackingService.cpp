/*
 * Turns tracked events into JSON and posts them to an analytics host from a background thread. The
 * service adds common properties, filters names and values and passes the result to its client.
 * The HTTP client writes the body at once, with the id and time of that moment, and puts it in a
 * bounded queue that its worker empties one request at a time. Service and client each have a
 * lock, and the service calls the client without holding its own.
 */
#include "AnalyticsTrackingService.h"

#include "../Assistant/ProviderSetup.h"
#include "../Config/AppProperties.h"
#include "../Utils/Log.h"
#include "../Utils/Uuid.h"
#include "StartScreenText.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <sys/utsname.h>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("AnalyticsTrackingService: ");

// A client that sends nothing: the program's until it installs its own, and
// what a run under test keeps.
struct SilentClient final : ProductAnalyticsClient
{
    void capture (const std::string&, const json::OrderedJson&) override {}
    void identify (const std::string&, const json::OrderedJson&) override {}
    void reset() override {}
    void flush() override {}
};

// Events wait here while the network is slow or gone; past this the oldest go.
constexpr std::size_t queueLimit = 1000;

std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

bool looksLikePath (const std::string& text)
{
    // Only the start of the text counts: "/a" and "~/a" are paths, "a/b" is not.
    return text.rfind ("/", 0) == 0 || text.rfind ("~/", 0) == 0 || text.rfind ("file:", 0) == 0;
}

std::string lastName (const std::string& path)
{
    auto trimmed = path;
    // A trailing slash would leave an empty name: "/music/Songs/" gives "Songs". The size test
    // stops at a lone "/", whose name does come out empty.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.find_last_of ('/');
    return slash == std::string::npos ? trimmed : trimmed.substr (slash + 1);
}

std::string kernelVersion()
{
    utsname name {};
    if (::uname (&name) != 0)
        return "unknown";
    // "6.1.0-18-amd64": the leading numbers, three of them.
    int parts[3] = { 0, 0, 0 };
    int count = 0;
    const char* p = name.release;
    // strtol moves p past the digits it read. "6.1.0-18-amd64" gives 6, 1 and 0 and ends at the
    // dash; "6.8-rc1" gives "6.8.0", as parts not read stay 0.
    while (count < 3 && *p >= '0' && *p <= '9')
    {
        parts[count++] = (int) std::strtol (p, const_cast<char**> (&p), 10);
        if (*p != '.')
            break;
        ++p;
    }
    if (count == 0)
        return "unknown";
    return std::to_string (parts[0]) + "." + std::to_string (parts[1]) + "." + std::to_string (parts[2]);
}

std::string boardModel()
{
    // A file that is missing or cannot be read loads as empty text, which becomes "unknown".
    const auto model = juce::File ("/sys/devices/virtual/dmi/id/product_name").loadFileAsString().trim();
    return model.isEmpty() ? std::string ("unknown") : model.toStdString();
}

std::string nowText()
{
    return juce::Time::getCurrentTime().toISO8601 (true).toStdString();
}

struct SharedSlot
{
    std::mutex lock;
    std::shared_ptr<AnalyticsTrackingService> service;
    std::vector<std::shared_ptr<AnalyticsTrackingService>> retired;
};

SharedSlot& sharedSlot()
{
    static SharedSlot slot;
    return slot;
}
} // namespace

//==============================================================================
HttpAnalyticsClient::HttpAnalyticsClient (std::optional<Configuration> configuration, std::shared_ptr<HttpClient> client)
    : http (std::move (client)),
      distinctId (newUuidText())
{
    // Without a key or an accepted host the constructor returns before a worker exists; the
    // destructor's joinable() test covers that case.
    if (! configuration || configuration->projectKey.empty())
    {
        log ("No analytics project key is configured (AnalyticsProjectKey): analytics stays off");
        return;
    }
    const auto host = acceptedProviderHost (configuration->host);
    if (! host)
    {
        log ("The analytics host (AnalyticsHost) is no https host: analytics stays off");
        return;
    }
    enabled = http != nullptr;
    endpoint = *host + "/capture/";
    key = configuration->projectKey;
    // The thread starts last because run() reads the endpoint without the lock.
    if (enabled)
        worker = std::thread ([this] { run(); });
}

HttpAnalyticsClient::~HttpAnalyticsClient()
{
    {
        const std::lock_guard guard (lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and
        // falling asleep.
        stopping = true;
    }
    wake.notify_all();
    // Waits for a request in flight to end. Bodies still queued are dropped, so call flush() first
    // where they matter.
    if (worker.joinable())
        worker.join();
}

std::optional<HttpAnalyticsClient::Configuration> HttpAnalyticsClient::configurationFrom (const AppProperties& properties)
{
    const auto host = properties.nonEmptyText ("AnalyticsHost");
    const auto projectKey = properties.nonEmptyText ("AnalyticsProjectKey");
    if (! host || ! projectKey)
        return std::nullopt;
    return Configuration { *host, *projectKey };
}

void HttpAnalyticsClient::capture (const std::string& event, const json::OrderedJson& properties)
{
    json::OrderedJson payload;
    payload["event"] = event;
    payload["properties"] = properties;
    enqueue (std::move (payload));
}

void HttpAnalyticsClient::identify (const std::string& userId, const json::OrderedJson& properties)
{
    {
        // The id changes before the event is queued, so the identify event already carries the new
        // user.
        const std::lock_guard guard (lock);
        distinctId = userId;
    }
    json::OrderedJson payload;
    payload["event"] = "identify";
    payload["user_properties"] = properties;
    enqueue (std::move (payload));
}

void HttpAnalyticsClient::reset()
{
    const std::lock_guard guard (lock);
    // Bodies already queued keep the id they were written with; later ones get this new one.
    distinctId = newUuidText();
}

void HttpAnalyticsClient::enqueue (json::OrderedJson payload)
{
    if (! enabled)
        return;
    {
        // Reading the id and queueing the body under one lock keeps the queue in step with changes
        // of id.
        const std::lock_guard guard (lock);
        payload["distinct_id"] = distinctId;
        payload["timestamp"] = nowText();
        json::OrderedJson body;
        // A captured event becomes one object with api_key, event, properties, distinct_id and
        // timestamp side by side.
        body["api_key"] = key;
        for (auto& [name, value] : payload.items())
            body[name] = value;
        queue.push_back (json::write (body));
        // The 1001st body pushes out the front one. A body being sent has already left the queue
        // and is not counted.
        if (queue.size() > queueLimit)
            queue.pop_front();
    }
    wake.notify_one();
}

void HttpAnalyticsClient::flush()
{
    if (! enabled)
        return;
    std::unique_lock guard (lock);
    // An empty queue is not enough, since run() takes a body out before sending it. After three
    // seconds this gives up without a sign to the caller, and what is queued stays for the worker.
    drained.wait_for (guard, std::chrono::seconds (3), [this] { return queue.empty() && ! sending; });
}

void HttpAnalyticsClient::run()
{
    std::unique_lock guard (lock);
    for (;;)
    {
        // The condition is tested before sleeping, so a body queued before the thread got here is
        // found.
        wake.wait (guard, [this] { return stopping || ! queue.empty(); });
        // Stopping wins over a filled queue; otherwise the destructor would wait for every queued
        // request.
        if (stopping)
            break;
        auto body = std::move (queue.front());
        queue.pop_front();
        // Set under the same lock as the removal, so flush() cannot take the last body for
        // delivered. The lock is then released for the request, or enqueue() would wait for the
        // network.
        sending = true;
        guard.unlock();

        HttpRequest request;
        request.method = "POST";
        request.url = endpoint;
        request.headers = { { "Content-Type", "application/json" } };
        request.body = std::move (body);
        request.timeout = std::chrono::seconds (10);
        request.maximumBodyBytes = 64 * 1024;
        // A failure, or a status outside 200 to 299, is only logged: the body is not queued again.
        const auto answer = http->send (request);
        if (const auto* failed = std::get_if<HttpFailure> (&answer))
            log ("An event was not delivered: " + utf8 (failed->description));
        else if (const auto status = std::get<HttpResponse> (answer).status; status < 200 || status > 299)
            log ("An event was not delivered (HTTP " + juce::String (status) + ")");

        guard.lock();
        sending = false;
        if (queue.empty())
            drained.notify_all();
    }
    sending = false;
    drained.notify_all();
}

//==============================================================================
AnalyticsTrackingService::MachineFacts AnalyticsTrackingService::MachineFacts::ofThisMachine()
{
    // An empty version leaves the field's default in place, and the screen resolution is not
    // filled in here at all.
    MachineFacts facts;
    if (const auto version = applicationShortVersion(); ! version.empty())
        facts.appVersion = version;
    facts.osVersion = kernelVersion();
    facts.deviceModel = boardModel();
    return facts;
}

// A null client is replaced by the silent one, so the other methods call it without a test.
AnalyticsTrackingService::AnalyticsTrackingService (MachineFacts machine, std::shared_ptr<ProductAnalyticsClient> c)
    : facts (std::move (machine)),
      client (c != nullptr ? std::move (c) : std::make_shared<SilentClient>()),
      session (newUuidText())
{
}

json::OrderedJson AnalyticsTrackingService::commonProperties() const
{
    json::OrderedJson properties;
    properties["app_version"] = facts.appVersion;
    properties["os_version"] = facts.osVersion;
    properties["device_model"] = facts.deviceModel;
    properties["screen_resolution"] = facts.screenResolution;
    // Covers the session and the account, which setters may change from another thread; the facts
    // above are read without it.
    const std::lock_guard guard (lock);
    properties["session_id"] = session;
    properties["is_authenticated"] = account ? account->isAuthenticated : false;
    // Without an id the name is still written, as null, so the set of common names does not depend
    // on sign-in.
    if (account && account->userId)
        properties["user_id"] = *account->userId;
    else
        properties["user_id"] = nullptr;
    return properties;
}

std::optional<json::OrderedJson> AnalyticsTrackingService::allowedValue (const std::string& name, const json::OrderedJson& value)
{
    const auto lower = lowerCase (name);
    const auto endsWith = [&lower] (std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare (lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    // These words count anywhere in the name, so "tokenCount" is dropped too. The names below must
    // match whole or at the end: "file_path" is dropped, "key_signature" passes.
    for (const auto* secret : { "token", "secret", "password", "api_key", "apikey" })
        if (lower.find (secret) != std::string::npos)
            return std::nullopt;
    if (lower == "prompt" || lower == "prompt_text" || lower == "key" || endsWith ("_key") || lower == "path" || endsWith ("_path"))
        return std::nullopt;
    // Folder names stay out of the event: "/home/me/Songs/demo.wav" goes as "demo.wav".
    if (value.is_string() && looksLikePath (value.get<std::string>()))
        return json::OrderedJson (lastName (value.get<std::string>()));
    return value;
}

void AnalyticsTrackingService::track (const std::string& event, const json::OrderedJson& properties)
{
    auto merged = commonProperties();
    // Merged after the common ones, so a property named "session_id" replaces the common value.
    // Anything but an object adds nothing, and the event still goes out.
    if (properties.is_object())
        for (const auto& [name, value] : properties.items())
            if (auto allowed = allowedValue (name, value))
                merged[name] = std::move (*allowed);
    client->capture (event, merged);
}

void AnalyticsTrackingService::identify (const std::string& userId, const json::OrderedJson& properties)
{
    // Made an object from the start, so the client gets an empty object and not null when nothing
    // is kept. Common properties are not added here.
    json::OrderedJson allowed = json::OrderedJson::object();
    if (properties.is_object())
        for (const auto& [name, value] : properties.items())
            if (auto kept = allowedValue (name, value))
                allowed[name] = std::move (*kept);
    client->identify (userId, allowed);
}

void AnalyticsTrackingService::reset()
{
    // Only the client is reset; the session id and the account stay until renewSessionId() and
    // setAccount() change them.
    client->reset();
}

void AnalyticsTrackingService::flush()
{
    client->flush();
}

std::string AnalyticsTrackingService::sessionId() const
{
    const std::lock_guard guard (lock);
    return session;
}

void AnalyticsTrackingService::renewSessionId()
{
    const std::lock_guard guard (lock);
    session = newUuidText();
}

void AnalyticsTrackingService::setAccount (std::optional<Account> state)
{
    const std::lock_guard guard (lock);
    // None makes later events carry is_authenticated false and a null user_id.
    account = std::move (state);
}

AnalyticsTrackingService& AnalyticsTrackingService::shared()
{
    auto& slot = sharedSlot();
    const std::lock_guard guard (slot.lock);
    // Made under the lock, so two first callers get the same silent service.
    if (slot.service == nullptr)
        slot.service = std::make_shared<AnalyticsTrackingService> (MachineFacts {}, nullptr);
    return *slot.service;
}

void AnalyticsTrackingService::installShared (std::shared_ptr<AnalyticsTrackingService> service)
{
    auto& slot = sharedSlot();
    {
        const std::lock_guard guard (slot.lock);
        // References handed out before stay valid.
        if (slot.service != nullptr)
            slot.retired.push_back (std::move (slot.service));
        slot.service = service;
    }
    // Called after the slot's lock is released, so code reached from here may call shared()
    // without a deadlock.
    Analytics::setShared (std::move (service));
}

} // namespace korimbale
