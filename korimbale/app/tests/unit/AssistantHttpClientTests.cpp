/*
 * Runs CurlHttpClient::send against a FakeHttpServer and percentEncode against a table of strings.
 * The result of send holds either an HttpResponse or an HttpFailure, so the tests assert which one
 * it is before reading it with std::get. What was sent is checked through the server's record of
 * requests.
 */
#include "Platform/HttpClient.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace korimbale;
using namespace std::chrono_literals;

TEST (AssistantHttpClient, SendsMethodHeadersAndBodyAndReadsTheReply)
{
    test::FakeHttpServer server;
    server.reply ("POST", "/v1/echo", { 201, R"({"ok":true})" });

    CurlHttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.url = server.baseURL() + "/v1/echo?x=1";
    request.headers = { { "Content-Type", "application/json" }, { "x-api-key", "k" } };
    request.body = R"({"a":"é"})";
    const auto result = client.send (request);

    ASSERT_TRUE (std::holds_alternative<HttpResponse> (result));
    const auto& response = std::get<HttpResponse> (result);
    EXPECT_EQ (response.status, 201);
    EXPECT_EQ (response.body, R"({"ok":true})");
    // The lookup returns a pointer, so a missing header must stop the test before the dereference
    // below.
    ASSERT_NE (response.header ("content-type"), nullptr);
    EXPECT_EQ (*response.header ("content-type"), "application/json");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/v1/echo?x=1");
    EXPECT_EQ (requests[0].header ("X-Api-Key"), "k");
    // libcurl can add Expect: 100-continue to a POST by itself; this request must go out without
    // it.
    EXPECT_EQ (requests[0].header ("Expect"), "");
    EXPECT_EQ (requests[0].body, request.body);
}

TEST (AssistantHttpClient, TimeoutsCancellationAndBadAddressesAreFailures)
{
    test::FakeHttpServer server;
    server.reply ("GET", "/slow", { 200, "{}", "application/json", 1500ms });
    CurlHttpClient client;

    HttpRequest slow;
    slow.url = server.baseURL() + "/slow";
    slow.timeout = 100ms;
    const auto started = std::chrono::steady_clock::now();
    const auto timedOut = client.send (slow);
    ASSERT_TRUE (std::holds_alternative<HttpFailure> (timedOut));
    EXPECT_EQ (std::get<HttpFailure> (timedOut).kind, HttpFailure::Kind::timedOut);
    // The reply is held back for 1500 ms, so a return within 1400 ms shows that the 100 ms timeout
    // ended the call.
    EXPECT_LT (std::chrono::steady_clock::now() - started, 1400ms);

    auto token = std::make_shared<CancellationToken>();
    HttpRequest cancellable = slow;
    // With 10 s allowed, the token is what can end the call early: it fires after about 100 ms,
    // well before the reply.
    cancellable.timeout = 10s;
    cancellable.cancellation = token;
    std::thread canceller ([token] {
        std::this_thread::sleep_for (100ms);
        token->cancel();
    });
    const auto cancelled = client.send (cancellable);
    // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
    // joinable thread ends the program.
    canceller.join();
    ASSERT_TRUE (std::holds_alternative<HttpFailure> (cancelled));
    EXPECT_EQ (std::get<HttpFailure> (cancelled).kind, HttpFailure::Kind::cancelled);

    const std::pair<std::string, HttpFailure::Kind> failures[] = {
        { "not a url", HttpFailure::Kind::invalidURL },
        { "ftp://127.0.0.1/x", HttpFailure::Kind::invalidURL },
        { "http://127.0.0.1:1/secret-path?key=SECRET", HttpFailure::Kind::couldNotConnect },
    };
    for (const auto& [url, kind] : failures)
    {
        HttpRequest request;
        request.url = url;
        request.timeout = 2s;
        const auto result = client.send (request);
        ASSERT_TRUE (std::holds_alternative<HttpFailure> (result)) << url;
        EXPECT_EQ (std::get<HttpFailure> (result).kind, kind) << url;
        // The failure text must not repeat the URL's query, which the last row puts to the test.
        EXPECT_EQ (std::get<HttpFailure> (result).description.find ("SECRET"), std::string::npos);
    }
}

TEST (AssistantHttpClient, PercentEncodingKeepsOnlyUnreservedBytes)
{
    // Encoding works on bytes: é is two in UTF-8 and becomes %C3%A9. A space becomes %20, not +.
    const std::pair<const char*, const char*> cases[] = {
        { "abc-._~XYZ09", "abc-._~XYZ09" },
        { "a&b=c#d", "a%26b%3Dc%23d" },
        { "a b/c?", "a%20b%2Fc%3F" },
        { "é", "%C3%A9" },
        { "", "" },
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ (percentEncode (text), encoded);
}
