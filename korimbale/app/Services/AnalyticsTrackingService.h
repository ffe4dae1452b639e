#pragma once

#include "../Platform/Analytics.h"
#include "../Platform/HttpClient.h"
#include "../Utils/Json.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korimbale
{

/** The product-analytics client behind the tracking service: it queues what
    it is handed and sends it; nothing comes back and nothing fails towards
    the caller. May be called from any thread. */
class ProductAnalyticsClient
{
public:
    virtual ~ProductAnalyticsClient() = default;
    virtual void capture (const std::string& event, const json::OrderedJson& properties) = 0;
    /** Later events belong to that user until reset(). */
    virtual void identify (const std::string& userId, const json::OrderedJson& properties) = 0;
    virtual void reset() = 0;
    /** Sends what is queued, waiting at most a short while. */
    virtual void flush() = 0;
};

/** A client of our own over HTTP: every event is POSTed as JSON to the
    configured host's "/capture/" as soon as it is handed over, from a worker
    thread of its own. Without a project key or an accepted host it is off
    and sends nothing (a missing key never stops the program). The key goes
    in the body only, never into a URL or a log line. */
class HttpAnalyticsClient final : public ProductAnalyticsClient
{
public:
    struct Configuration
    {
        /** "https://" and a host, or "http://" to this machine only. */
        std::string host;
        std::string projectKey;
    };

    /** Off when the configuration has no key or its host is not accepted. */
    HttpAnalyticsClient (std::optional<Configuration> configuration, std::shared_ptr<HttpClient> http);
    ~HttpAnalyticsClient() override;

    bool isEnabled() const noexcept { return enabled; }

    void capture (const std::string& event, const json::OrderedJson& properties) override;
    void identify (const std::string& userId, const json::OrderedJson& properties) override;
    void reset() override;
    void flush() override;

    /** From the property list: "AnalyticsHost" and "AnalyticsProjectKey";
        none when either is missing or empty. */
    static std::optional<Configuration> configurationFrom (const class AppProperties& properties);

private:
    void enqueue (json::OrderedJson payload);
    void run();

    bool enabled = false;
    std::string endpoint, key;
    std::shared_ptr<HttpClient> http;
    std::mutex lock;
    std::condition_variable wake, drained;
    std::deque<std::string> queue;
    std::string distinctId;
    bool sending = false, stopping = false;
    std::thread worker;
};

/** The application's one door to usage analytics. Every event gets the
    seven common properties (application and OS version, device model,
    screen size, this run's session id, whether a user is signed in and that
    user's id, an explicit null without one); the caller's properties are
    written over them. What no event may carry is taken out before the
    client sees it: prompt texts, tokens, keys, secrets and file paths (a
    text that is a path keeps only its last name). */
class AnalyticsTrackingService final : public Analytics
{
public:
    struct MachineFacts
    {
        std::string appVersion = "unknown";
        std::string osVersion = "unknown";
        std::string deviceModel = "unknown";
        std::string screenResolution = "unknown";

        /** This machine's: the program's version, the kernel's
            major.minor.patch, the board's product name; the screen is the
            caller's to give (the core sees no display). */
        static MachineFacts ofThisMachine();
    };

    /** Who is signed in, as the registered account view model says. */
    struct Account
    {
        bool isAuthenticated = false;
        std::optional<std::string> userId;
    };

    AnalyticsTrackingService (MachineFacts facts, std::shared_ptr<ProductAnalyticsClient> client);

    void track (const std::string& event, const json::OrderedJson& properties) override;
    void identify (const std::string& userId, const json::OrderedJson& properties);
    /** The client forgets the identified user. */
    void reset();
    void flush();

    std::string sessionId() const;
    /** A new session id (after a sign-out). */
    void renewSessionId();

    /** The account view model's state, kept current by the view model while
        it is registered; none: no account registered, so events say signed
        out. */
    void setAccount (std::optional<Account> account);

    json::OrderedJson commonProperties() const;

    /** The property without anything no event may carry; none when the
        whole property must go. */
    static std::optional<json::OrderedJson> allowedValue (const std::string& name, const json::OrderedJson& value);

    /** The installed one; a service with a client that sends nothing until
        the program installs its own. */
    static AnalyticsTrackingService& shared();
    static void installShared (std::shared_ptr<AnalyticsTrackingService> service);

private:
    const MachineFacts facts;
    std::shared_ptr<ProductAnalyticsClient> client;
    mutable std::mutex lock;
    std::string session;
    std::optional<Account> account;
};

} // namespace korimbale
