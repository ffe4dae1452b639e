#include "Assistant/ChatHistoryService.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using Error = ChatHistoryService::ChatHistoryError;

namespace
{
User signedIn()
{
    return User ("u1", "a@example.org", std::nullopt, std::nullopt, OAuthProvider::auth0, "TOKEN-SECRET", std::nullopt, std::nullopt);
}

struct Fixture
{
    test::FakeHttpServer server;
    std::optional<User> user = signedIn();
    /** Made with who is signed in now, as the message thread makes it. */
    ChatHistoryService service() const { return { server.baseURL(), user, CurlHttpClient::shared(), std::chrono::seconds (2) }; }
};
} // namespace

TEST (AssistantChatHistory, RequestsCarryTheTokenAndAnEncodedId)
{
    Fixture f;
    f.server.reply ("GET", "/korimbale/sessions", { 200, R"([{"session_id":"s1","title":"  Mixing  "}])" });
    f.server.reply ("GET", "/korimbale/sessions/messages", { 200, R"({"messages":[{"id":"m1","role":"user","content":"hi"}]})" });
    test::LogCapture log;

    const auto sessions = f.service().fetchSessions (20, 0);
    ASSERT_TRUE (std::holds_alternative<std::vector<ChatSession>> (sessions));
    ASSERT_EQ (std::get<0> (sessions).size(), 1u);
    EXPECT_EQ (std::get<0> (sessions)[0].title, "Mixing");

    const auto messages = f.service().fetchSessionMessages ("s1&limit=999#x");
    ASSERT_TRUE (std::holds_alternative<std::vector<ChatSessionMessage>> (messages));
    EXPECT_EQ (std::get<0> (messages).at (0).content, "hi");

    const auto requests = f.server.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].target, "/korimbale/sessions?limit=20&offset=0");
    EXPECT_EQ (requests[1].target, "/korimbale/sessions/messages?sessionId=s1%26limit%3D999%23x");
    EXPECT_EQ (requests[1].query.size(), 1u);
    EXPECT_EQ (requests[1].query.find ("sessionId")->second, "s1&limit=999#x");
    for (const auto& r : requests)
    {
        EXPECT_EQ (r.header ("Authorization"), "Bearer TOKEN-SECRET");
        EXPECT_EQ (r.header ("Accept"), "application/json");
    }
    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.find ("TOKEN"), std::string::npos) << line;
        EXPECT_EQ (line.find ("\"hi\""), std::string::npos) << line;
    }
}

TEST (AssistantChatHistory, FailuresAndSignIn)
{
    {
        Fixture f;
        f.user.reset();
        const auto result = f.service().fetchSessions (20, 0);
        ASSERT_TRUE (std::holds_alternative<Error> (result));
        EXPECT_EQ (std::get<Error> (result).description(), "Not signed in");
        EXPECT_TRUE (f.server.requests().empty());
    }
    const std::pair<int, const char*> statuses[] = {
        { 401, "Sign in required. Please sign in to your Zorvi account in Settings to use this feature." },
        { 403, "Server returned 403" },
        { 500, "Server returned 500" },
        { 302, "Server returned 302" },
    };
    for (const auto& [status, text] : statuses)
    {
        Fixture f;
        f.server.reply ("GET", "/korimbale/sessions/messages", { status, "{}" });
        const auto result = f.service().fetchSessionMessages ("s");
        ASSERT_TRUE (std::holds_alternative<Error> (result)) << status;
        EXPECT_EQ (std::get<Error> (result).description(), text);
    }
    ChatHistoryService nowhere ("http://127.0.0.1:1", signedIn(), CurlHttpClient::shared());
    const auto refused = nowhere.fetchSessions (1, 0);
    ASSERT_TRUE (std::holds_alternative<Error> (refused));
    EXPECT_EQ (std::get<Error> (refused).kind(), Error::Kind::transport);
}

TEST (AssistantChatHistory, TheTokenGoesOnlyOverHttpsOrToThisMachine)
{
    /** Answers every request with an empty list and counts them. */
    struct Counting final : HttpClient
    {
        std::vector<std::string> urls;
        HttpResult send (const HttpRequest& request) override
        {
            urls.push_back (request.url);
            return HttpResponse { 200, {}, "[]" };
        }
    };
    const struct
    {
        const char* base;
        bool sent;
    } cases[] = {
        { "https://api.example.org", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost:8080", true },
        { "http://api.example.org", false }, // the token in the clear over the network
        { "http://127.0.0.1.example.org", false },
        { "ftp://api.example.org", false },
        { "api.example.org", false },
    };
    for (const auto& c : cases)
    {
        auto http = std::make_shared<Counting>();
        const ChatHistoryService service (c.base, signedIn(), http);
        const auto sessions = service.fetchSessions (20, 0);
        const auto messages = service.fetchSessionMessages ("s");
        EXPECT_EQ (http->urls.size(), c.sent ? 2u : 0u) << c.base;
        if (! c.sent)
        {
            ASSERT_TRUE (std::holds_alternative<Error> (sessions)) << c.base;
            EXPECT_EQ (std::get<Error> (sessions).kind(), Error::Kind::invalidURL) << c.base;
            ASSERT_TRUE (std::holds_alternative<Error> (messages)) << c.base;
            EXPECT_EQ (std::get<Error> (messages).kind(), Error::Kind::invalidURL) << c.base;
        }
    }
}

TEST (AssistantChatHistory, SessionsAreFoundInEachShapeByTheFirstTextKey)
{
    const std::string list = R"([{"session_id":"a","name":"First","created_at":"2025-01-31T09:15:00.250Z","updatedAt":"2025-01-31T10:00:00+01:00"},
        {"session_id":"","id":"dropped"},{"session_id":7,"id":"b","title":"  You are a helpful assistant"},{"title":"no id"}])";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { list, { "a", "b" } },
        { R"({"data":)" + list + "}", { "a", "b" } },
        { R"({"sessions":)" + list + "}", { "a", "b" } },
        { R"({"sessions":{"id":"x"},"data":[{"id":"c"}]})", { "c" } },
        { R"({"sessions":{"id":"x"}})", {} },
        { "not json", {} },
        { "[1, 2]", {} },
    };
    for (const auto& [body, ids] : cases)
    {
        const auto sessions = ChatHistoryService::sessionsFromBody (body);
        std::vector<std::string> got;
        for (const auto& s : sessions)
            got.push_back (s.id);
        EXPECT_EQ (got, ids) << body;
    }
    const auto sessions = ChatHistoryService::sessionsFromBody (list);
    EXPECT_EQ (sessions[0].title, "First");
    EXPECT_FALSE (sessions[1].title.has_value());
    ASSERT_TRUE (sessions[0].createdAt && sessions[0].updatedAt);
    EXPECT_DOUBLE_EQ (sessions[0].createdAt->unixSeconds(), 1738314900.25);
    EXPECT_DOUBLE_EQ (sessions[0].updatedAt->unixSeconds(), 1738314000.0);

    test::LogCapture log;
    (void) ChatHistoryService::sessionsFromBody (R"({"sessions":{}})");
    EXPECT_TRUE (log.contains ("ChatHistoryService: Could not find sessions array in response"));
}

TEST (AssistantChatHistory, MessagesAndDates)
{
    const auto messages = ChatHistoryService::messagesFromBody (R"([{"message_id":"m1","type":"user","text":"hello","timestamp":"2025-01-31T09:15:00Z"},
        {"content":"","text":"dropped"},{"message":"no id or role"},{"id":3,"role":null,"content":"x"}])");
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_EQ (messages[0].id, "m1");
    EXPECT_EQ (messages[0].role, "user");
    EXPECT_TRUE (messages[0].createdAt.has_value());
    EXPECT_EQ (messages[1].role, "assistant");
    EXPECT_EQ (messages[1].id.size(), 36u);
    EXPECT_NE (messages[1].id, messages[2].id);
    EXPECT_EQ (messages[2].role, "assistant");

    const std::pair<const char*, bool> dates[] = {
        { "2025-01-31T09:15:00Z", true },
        { "2025-01-31T09:15:00.123456Z", true },
        { "2025-01-31T09:15:00.5+02:00", true },
        { "2025-01-31", false },
        { "2025-01-31T09:15:00.Z", false },
        { "yesterday", false },
    };
    for (const auto& [text, read] : dates)
        EXPECT_EQ (ChatHistoryService::dateFromText (text).has_value(), read) << text;
}

TEST (AssistantChatHistory, DatesFromOutsideAreReadWithoutExceptions)
{
    const auto base = ChatHistoryService::dateFromText ("2024-01-01T00:00:00Z");
    ASSERT_TRUE (base.has_value());
    struct Row
    {
        std::string text;
        /** Seconds after 2024-01-01T00:00:00Z; none for a date that is not read. */
        std::optional<double> after;
    };
    const std::vector<Row> rows {
        // The fraction of this one underflows a double: it is a plain zero.
        { "2024-01-01T00:00:00." + std::string (320, '0') + "1Z", 0.0 },
        { "2024-01-01T00:00:00." + std::string (100000, '0') + "1Z", 0.0 },
        { "2024-01-01T00:00:00." + std::string (400, '9') + "Z", 0.999999999 },
        { "2024-01-01T00:00:00.25Z", 0.25 },
        { "2024-01-01T00:00:00." + std::string (400, '5') + "+01:00", -3600.0 + 0.555555555 },
        { "2024-01-01T00:00:00." + std::string (400, '0') + "x", std::nullopt },
        { "2024-01-01T00:00:00e999Z", std::nullopt },
        { "2024-01-01T00:00:00.-1Z", std::nullopt },
        { std::string (1000, '9'), std::nullopt },
    };
    for (const auto& row : rows)
    {
        std::optional<Date> read;
        EXPECT_NO_THROW (read = ChatHistoryService::dateFromText (row.text)) << row.text.substr (0, 40);
        ASSERT_EQ (read.has_value(), row.after.has_value()) << row.text.substr (0, 40);
        if (row.after)
            EXPECT_NEAR (read->secondsSinceReferenceDate - base->secondsSinceReferenceDate, *row.after, 1.0e-6) << row.text.substr (0, 40);
    }

    // A stored message with an unreadable date is kept, undated.
    const auto messages = ChatHistoryService::messagesFromBody (R"([{"id":"m1","content":"a","created_at":"2024-01-01T00:00:00.)" + std::string (400, '0')
                                                                + R"(1Z"},{"id":"m2","content":"b","created_at":"2024-01-01T00:00:00.)" + std::string (10, '0') + R"(qZ"}])");
    ASSERT_EQ (messages.size(), 2u);
    ASSERT_TRUE (messages[0].createdAt.has_value());
    EXPECT_NEAR (messages[0].createdAt->secondsSinceReferenceDate, base->secondsSinceReferenceDate, 1.0e-6);
    EXPECT_FALSE (messages[1].createdAt.has_value());
}
