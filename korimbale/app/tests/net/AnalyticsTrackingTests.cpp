/*
 * Checks analytics at two levels: what the tracking service hands to its client, and what the HTTP
 * client puts on the wire. The first two tests swap in a client that only records its calls, so
 * properties can be read back without a network. The last test runs the HTTP client against a fake
 * server and reads the request bodies. Calls and bodies are looked up by position, so adding or
 * moving an event shifts the indices that later checks use.
 */
#include "Config/AppProperties.h"
#include "Services/AnalyticsTrackingService.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "Utils/Uuid.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** What the wrapper hands its client, in order. */
struct RecordingClient final : ProductAnalyticsClient
{
    struct Call
    {
        std::string kind, name;
        json::OrderedJson properties;
    };
    void capture (const std::string& event, const json::OrderedJson& properties) override { calls.push_back ({ "capture", event, properties }); }
    // The user id is stored in the name field, so kind has to be read first to tell an event name
    // from an id.
    void identify (const std::string& userId, const json::OrderedJson& properties) override { calls.push_back ({ "identify", userId, properties }); }
    void reset() override { calls.push_back ({ "reset", {}, {} }); }
    void flush() override { calls.push_back ({ "flush", {}, {} }); }
    // Grows with each call and may reallocate, so a reference to an element must not be held
    // across further tracking.
    std::vector<Call> calls;
};

AnalyticsTrackingService::MachineFacts facts()
{
    return { "1.4.2", "6.1.0", "Board X", "1512x982" };
}

// A template because the service tests pass OrderedJson while the wire test passes Json. The
// string check comes first, since get<std::string> throws on a null or a number.
template <typename JsonValue>
bool canonicalUuidTextOf (const JsonValue& value)
{
    return value.is_string() && canonicalUuidText (value.template get<std::string>()).has_value();
}

// Keys come out in the object's own iteration order, so comparing them with a vector also catches
// an extra or a moved key, not just a missing one.
std::vector<std::string> keysOf (const json::OrderedJson& object)
{
    std::vector<std::string> keys;
    for (const auto& [name, value] : object.items())
        keys.push_back (name);
    return keys;
}
} // namespace

TEST (AnalyticsTracking, EveryEventCarriesTheSevenCommonPropertiesUnderTheCallersOwn)
{
    auto client = std::make_shared<RecordingClient>();
    AnalyticsTrackingService analytics (facts(), client);

    analytics.track ("session_opened", json::OrderedJson::object());
    // Fatal on purpose of the index below: with no recorded call, calls[0] would be out of range.
    ASSERT_EQ (client->calls.size(), 1u);
    // A copy, because the track calls below append to the vector and the first session id is
    // compared again later.
    const auto first = client->calls[0];
    EXPECT_EQ (first.name, "session_opened");
    EXPECT_EQ (keysOf (first.properties), (std::vector<std::string> { "app_version", "os_version", "device_model", "screen_resolution", "session_id",
                                                                      "is_authenticated", "user_id" }));
    EXPECT_EQ (first.properties["app_version"], "1.4.2");
    EXPECT_EQ (first.properties["screen_resolution"], "1512x982");
    EXPECT_EQ (first.properties["is_authenticated"], false) << "no account registered";
    EXPECT_TRUE (first.properties["user_id"].is_null()) << "present, as an explicit null";
    EXPECT_TRUE (canonicalUuidTextOf (first.properties["session_id"]));

    // The caller's keys win, in that event only.
    analytics.track ("x", { { "session_id", "mine" }, { "user_id", "u" }, { "count", 3 } });
    EXPECT_EQ (client->calls[1].properties["session_id"], "mine");
    EXPECT_EQ (client->calls[1].properties["user_id"], "u");
    EXPECT_EQ (client->calls[1].properties["count"], 3);
    analytics.track ("y", json::OrderedJson::object());
    // Matches the first event's id, so the caller's "mine" was not stored and the id holds steady
    // from one event to the next.
    EXPECT_EQ (client->calls[2].properties["session_id"], first.properties["session_id"]);

    // Registered: signed out, then signed in, then a sign-out's new session.
    analytics.setAccount (AnalyticsTrackingService::Account { false, std::nullopt });
    // A registered but signed-out account must look the same as no account at all: false and an
    // explicit null.
    analytics.track ("z", json::OrderedJson::object());
    EXPECT_EQ (client->calls.back().properties["is_authenticated"], false);
    EXPECT_TRUE (client->calls.back().properties["user_id"].is_null());
    analytics.setAccount (AnalyticsTrackingService::Account { true, "auth0|42" });
    analytics.track ("z", json::OrderedJson::object());
    EXPECT_EQ (client->calls.back().properties["is_authenticated"], true);
    EXPECT_EQ (client->calls.back().properties["user_id"], "auth0|42");
    const auto before = analytics.sessionId();
    analytics.renewSessionId();
    EXPECT_NE (analytics.sessionId(), before);
    // The event after the renewal must carry the new id, so the service cannot keep using the one
    // it started with.
    analytics.track ("z", json::OrderedJson::object());
    EXPECT_EQ (client->calls.back().properties["session_id"], analytics.sessionId());
}

TEST (AnalyticsTracking, NoEventCarriesAPromptATokenAKeyOrAPath)
{
    // An empty kept means the property is dropped; otherwise it holds the value that goes out,
    // which may be shortened. The name decides first: prompt_text is dropped but prompt_length
    // keeps its 42, so matching on "prompt" alone would be too broad. Paths under an allowed name
    // shrink to their last component: the session_file value becomes "Song.dravoedit", and
    // "~/Music/Korimbale/" gives "Korimbale" despite the trailing slash.
    const struct
    {
        const char* name;
        json::OrderedJson value;
        std::optional<json::OrderedJson> kept;
    } cases[] = {
        { "prompt_text", "turn up the drums", std::nullopt },
        { "prompt", "x", std::nullopt },
        { "access_token", "abc", std::nullopt },
        { "refreshToken", "abc", std::nullopt },
        { "api_key", "sk-1", std::nullopt },
        { "openai_key", "sk-1", std::nullopt },
        { "client_secret", "s", std::nullopt },
        { "file_path", "Song.wav", std::nullopt },
        { "session_file", "/home/ada/Music/Korimbale/Sessions/Song.dravoedit", json::OrderedJson ("Song.dravoedit") },
        { "folder", "~/Music/Korimbale/", json::OrderedJson ("Korimbale") },
        { "prompt_length", 42, json::OrderedJson (42) },
        { "session_name", "Song", json::OrderedJson ("Song") },
        { "new_volume_db", -6.0, json::OrderedJson (-6.0) },
    };
    for (const auto& c : cases)
    {
        const auto kept = AnalyticsTrackingService::allowedValue (c.name, c.value);
        EXPECT_EQ (kept.has_value(), c.kept.has_value()) << c.name;
        // Values are compared only when both exist, as dereferencing an empty optional is
        // undefined; a mismatch in presence has already been reported above.
        if (kept && c.kept)
            EXPECT_EQ (*kept, *c.kept) << c.name;
    }

    auto client = std::make_shared<RecordingClient>();
    AnalyticsTrackingService analytics (facts(), client);
    // identify goes through the same filter, so access_token disappears. The exact comparison
    // below also shows that the common properties are not added here.
    analytics.identify ("auth0|42", { { "provider", "auth0" }, { "access_token", "T" } });
    ASSERT_EQ (client->calls.size(), 1u);
    EXPECT_EQ (client->calls[0].kind, "identify");
    EXPECT_EQ (client->calls[0].name, "auth0|42");
    EXPECT_EQ (client->calls[0].properties, (json::OrderedJson { { "provider", "auth0" } }));
}

TEST (AnalyticsTracking, TheClientSendsEachEventWithItsKeyInTheBodyOnlyAndNothingWithoutAKey)
{
    test::FakeHttpServer server;
    server.reply ("POST", "/capture/", { 200, "{}" });
    // Created before any client, so the final check covers log lines from the disabled clients as
    // well.
    test::LogCapture log;

    // No key, an empty key, a host that is no https host: off, and quiet about it.
    for (const auto& configuration : { std::optional<HttpAnalyticsClient::Configuration> {},
                                       std::optional<HttpAnalyticsClient::Configuration> { { server.baseURL(), "" } },
                                       std::optional<HttpAnalyticsClient::Configuration> { { "http://analytics.example.org", "phc_KEY-SECRET" } },
                                       std::optional<HttpAnalyticsClient::Configuration> { { server.baseURL() + "/path?x", "phc_KEY-SECRET" } } })
    {
        // Calls on a disabled client must be harmless. The last two configurations do have a key,
        // so there it is the host alone that switches the client off.
        HttpAnalyticsClient off (configuration, CurlHttpClient::shared());
        EXPECT_FALSE (off.isEnabled());
        off.capture ("session_opened", json::OrderedJson::object());
        off.flush();
    }
    EXPECT_TRUE (server.requests().empty());
    // A host without a project key gives no configuration; both entries are needed.
    EXPECT_FALSE (HttpAnalyticsClient::configurationFrom (AppProperties (json::Json { { "AnalyticsHost", "https://a.example.org" } })).has_value());
    EXPECT_TRUE (HttpAnalyticsClient::configurationFrom (AppProperties (json::Json { { "AnalyticsHost", "https://a.example.org" },
                                                                                     { "AnalyticsProjectKey", "k" } }))
                     .has_value());

    HttpAnalyticsClient client (HttpAnalyticsClient::Configuration { server.baseURL(), "phc_KEY-SECRET" }, CurlHttpClient::shared());
    ASSERT_TRUE (client.isEnabled());
    client.capture ("session_opened", { { "session_id", "S" } });
    client.identify ("auth0|42", { { "provider", "auth0" } });
    client.capture ("track_created", json::OrderedJson::object());
    client.reset();
    client.capture ("user_logged_out", json::OrderedJson::object());
    // Must come before the requests are read, since the count below expects every event to have
    // been delivered.
    client.flush();

    const auto requests = server.requests();
    // Five calls make four requests: two captures and an identify, then the capture after reset.
    // reset itself sends nothing.
    ASSERT_EQ (requests.size(), 4u);
    std::vector<json::Json> bodies;
    for (const auto& r : requests)
    {
        EXPECT_EQ (r.method, "POST");
        EXPECT_EQ (r.target, "/capture/") << "the key never goes into the address";
        bodies.push_back (json::Json::parse (r.body));
        EXPECT_EQ (bodies.back()["api_key"], "phc_KEY-SECRET");
    }
    EXPECT_EQ (bodies[0]["event"], "session_opened");
    EXPECT_EQ (bodies[0]["properties"]["session_id"], "S");
    EXPECT_TRUE (canonicalUuidTextOf (bodies[0]["distinct_id"])) << "an anonymous id before identify";
    // identify travels as an ordinary event to the same address, already under the new user id.
    EXPECT_EQ (bodies[1]["event"], "identify");
    EXPECT_EQ (bodies[1]["distinct_id"], "auth0|42");
    EXPECT_EQ (bodies[2]["distinct_id"], "auth0|42");
    EXPECT_NE (bodies[3]["distinct_id"], "auth0|42") << "reset forgets the user";
    // Differs from the first anonymous id too, so events after a reset cannot be joined to those
    // before sign-in.
    EXPECT_NE (bodies[3]["distinct_id"], bodies[0]["distinct_id"]);
    // Looks for a fragment shared by all the non-empty keys used above, so a partly printed key
    // that still contains it fails as well.
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}
