#pragma once

#include "../Models/Date.h"
#include "../Models/User.h"
#include "../Platform/HttpClient.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korimbale
{

struct ChatSession
{
    std::string id;
    std::optional<std::string> title;
    std::optional<Date> createdAt;
    std::optional<Date> updatedAt;
};

struct ChatSessionMessage
{
    std::string id;
    std::string role;
    std::string content;
    std::optional<Date> createdAt;
};

/** Reads the signed-in user's stored conversations from the backend; never
    writes. Made on the message thread with the user signed in there at that
    moment (the published user is the message thread's); each fetch blocks,
    so it is made off the message thread. The user's token goes only over
    https, or plain http to this machine; anything else sends nothing. */
class ChatHistoryService
{
public:
    class ChatHistoryError
    {
    public:
        enum class Kind
        {
            requestFailed,
            notAuthenticated,
            /** The backend refused the user's token: they must sign in again. */
            authenticationRequired,
            invalidURL,
            invalidResponse,
            /** The transfer failed; the payload is its description. */
            transport
        };

        ChatHistoryError (Kind k, std::string text = {}) : errorKind (k),
                                                           detail (std::move (text)) {}
        Kind kind() const noexcept { return errorKind; }
        std::string description() const;

    private:
        Kind errorKind;
        std::string detail;
    };

    template <typename T>
    using Result = std::variant<T, ChatHistoryError>;

    ChatHistoryService (std::string baseURL,
                        std::optional<User> signedInUser,
                        std::shared_ptr<HttpClient> http,
                        std::chrono::milliseconds timeout = std::chrono::seconds (60));

    Result<std::vector<ChatSession>> fetchSessions (int limit, int offset) const;
    /** The id is percent-encoded into the query, so it can add no parameter. */
    Result<std::vector<ChatSessionMessage>> fetchSessionMessages (const std::string& sessionId) const;

    /** The lists in a reply body, as the backend's shapes allow. */
    static std::vector<ChatSession> sessionsFromBody (const std::string& body);
    static std::vector<ChatSessionMessage> messagesFromBody (const std::string& body);
    /** ISO 8601 with or without fractional seconds. */
    static std::optional<Date> dateFromText (std::string_view text);

private:
    Result<std::string> fetch (const std::string& url, const std::string& what) const;

    std::string baseURL;
    std::optional<User> user;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds timeout;
};

} // namespace korimbale
