/*
 * Fetches a signed-in user's chat sessions and their messages from the backend and turns the JSON
 * replies into values. Both public fetches build a URL and pass it to fetch, which checks the
 * sign-in and the URL, sends the request and maps failures to a ChatHistoryError. A good body then
 * goes to the matching parser, which accepts several spellings of each key and skips entries it
 * cannot use. The calls are synchronous, so the calling thread waits for the HTTP client's answer.
 */
#include "ChatHistoryService.h"

#include "../Config/APIConfig.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/Uuid.h"
#include "AssistantText.h"
#include "ZorviChatService.h"

#include <cmath>

namespace korimbale
{
namespace
{
const TypeLog log ("ChatHistoryService: ");

/** The first of the keys whose value is a text; a key of another kind is passed over. */
std::optional<std::string> firstText (const json::Json& object, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (const auto found = object.find (key); found != object.end() && found->is_string())
            return found->get<std::string>();
    return std::nullopt;
}

// Only the first key holding a text is tried: if that text is no readable date, the result is none
// even when a later key has a good one.
std::optional<Date> firstDate (const json::Json& object, std::initializer_list<const char*> keys)
{
    if (const auto text = firstText (object, keys))
        return ChatHistoryService::dateFromText (*text);
    return std::nullopt;
}

// One element of another kind rejects the whole array, so the parsers can look up keys in every
// element without checking its type. An empty array passes, which makes an empty history a valid
// answer.
bool isArrayOfObjects (const json::Json& value)
{
    if (! value.is_array())
        return false;
    for (const auto& element : value)
        if (! element.is_object())
            return false;
    return true;
}

/** The list in the body, or none (logged) when there is none. */
std::optional<json::Json> listIn (const std::string& body, const char* member, const char* parseFailure, const char* notFound)
{
    const auto document = json::parse (body);
    if (! document)
    {
        log (parseFailure);
        return std::nullopt;
    }
    if (isArrayOfObjects (*document))
        return document;
    // The list may also sit one level down. The named member goes first, and "data" is tried when
    // that member is missing or is no array of objects: {"sessions": 5, "data": []} gives the
    // empty list under "data".
    if (document->is_object())
        for (const auto* key : { member, "data" })
            if (const auto found = document->find (key); found != document->end() && isArrayOfObjects (*found))
                return *found;
    log (notFound);
    return std::nullopt;
}
} // namespace

// Only a failed request and a transport failure show the detail they were made with; the other
// kinds have fixed texts, so a detail passed with them does not appear here.
std::string ChatHistoryService::ChatHistoryError::description() const
{
    switch (errorKind)
    {
        case Kind::requestFailed:
        case Kind::transport:
            return detail;
        case Kind::notAuthenticated:
            return "Not signed in";
        case Kind::authenticationRequired:
            return "Sign in required. Please sign in to your Zorvi account in Settings to use this feature.";
        case Kind::invalidURL:
            return "Invalid sessions URL";
        case Kind::invalidResponse:
            return "Invalid response from server";
    }
    return {};
}

ChatHistoryService::ChatHistoryService (std::string base, std::optional<User> signedIn, std::shared_ptr<HttpClient> client, std::chrono::milliseconds t)
    : baseURL (std::move (base)),
      user (std::move (signedIn)),
      http (std::move (client)),
      timeout (t)
{
}

std::optional<Date> ChatHistoryService::dateFromText (std::string_view text)
{
    if (const auto whole = fromIso8601 (text))
        return whole;
    // With a fraction: the seconds are followed by "." and digits, then the zone.
    const auto point = text.find ('.');
    // The date, the "T" and the time to whole seconds take 19 characters, so a point anywhere else
    // means another layout.
    if (point == std::string_view::npos || point != 19)
        return std::nullopt;
    auto end = point + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    // A point with no digit after it is refused.
    if (end == point + 1)
        return std::nullopt;
    // The fraction is cut out and the rest parsed as a plain date, then the fraction is added
    // back. With seconds and zone written 30.25Z, the parser sees 30Z and the loop adds 2 * 0.1 +
    // 5 * 0.01 = 0.25.
    const auto whole = fromIso8601 (std::string (text.substr (0, point)) + std::string (text.substr (end)));
    if (! whole)
        return std::nullopt;
    // Digits past the nanosecond change nothing a date can show; read this
    // way, however many there are, nothing can overflow, underflow or throw.
    double fraction = 0.0, scale = 1.0;
    for (auto i = point + 1; i < end && i <= point + 9; ++i)
    {
        scale /= 10.0;
        fraction += (text[i] - '0') * scale;
    }
    return Date { whole->secondsSinceReferenceDate + fraction };
}

std::vector<ChatSession> ChatHistoryService::sessionsFromBody (const std::string& body)
{
    std::vector<ChatSession> sessions;
    const auto list = listIn (body, "sessions", "Failed to parse JSON", "Could not find sessions array in response");
    // An unreadable body gives the same empty result as an empty list; the two differ only in what
    // listIn logs.
    if (! list)
        return sessions;
    for (const auto& object : *list)
    {
        const auto id = firstText (object, { "session_id", "sessionId", "id" });
        // Without an id the messages of a session could not be asked for, so the entry is dropped.
        if (! id || id->empty())
            continue;
        ChatSession session { *id, {}, firstDate (object, { "created_at", "createdAt" }), firstDate (object, { "updated_at", "updatedAt" }) };
        // A missing, blank or rejected title leaves the session in the list with its title unset.
        if (const auto title = firstText (object, { "title", "name" }))
        {
            auto trimmed = assistant::trimBlanksAndLineBreaks (*title);
            // A system prompt stored as the title is no title.
            if (! trimmed.empty() && trimmed.rfind ("You are", 0) != 0)
                session.title = std::move (trimmed);
        }
        sessions.push_back (std::move (session));
    }
    return sessions;
}

std::vector<ChatSessionMessage> ChatHistoryService::messagesFromBody (const std::string& body)
{
    std::vector<ChatSessionMessage> messages;
    const auto list = listIn (body, "messages", "Failed to parse messages JSON", "Could not find messages array in response");
    if (! list)
        return messages;
    for (const auto& object : *list)
    {
        const auto content = firstText (object, { "content", "text", "message" });
        if (! content || content->empty())
            continue;
        // A message without an id gets a fresh one, so parsing the same body again gives it a
        // different id. The role falls back to "assistant" when neither key holds a text.
        messages.push_back ({ firstText (object, { "message_id", "id" }).value_or (newUuidText()),
                              firstText (object, { "role", "type" }).value_or ("assistant"),
                              *content,
                              firstDate (object, { "created_at", "createdAt", "timestamp" }) });
    }
    return messages;
}

// `what` only labels the log line. The sign-in check comes before the request is built because the
// header needs the user's access token.
ChatHistoryService::Result<std::string> ChatHistoryService::fetch (const std::string& url, const std::string& what) const
{
    if (! user)
        return ChatHistoryError (ChatHistoryError::Kind::notAuthenticated);
    // The bearer goes where the other backend clients send theirs, nowhere else.
    if (! mayCarryBearer (url))
    {
        log ("The backend URL is no https URL; nothing was sent");
        return ChatHistoryError (ChatHistoryError::Kind::invalidURL);
    }

    HttpRequest request;
    request.url = url;
    request.headers = { { "Authorization", "Bearer " + user->accessToken }, { "Accept", "application/json" } };
    request.timeout = timeout;

    const auto result = http->send (request);
    // A transport failure has no status or body, so it must be returned before the response is
    // read from the variant.
    if (const auto* failure = std::get_if<HttpFailure> (&result))
        return ChatHistoryError (failure->kind == HttpFailure::Kind::invalidURL ? ChatHistoryError::Kind::invalidURL : ChatHistoryError::Kind::transport,
                                 failure->description);
    const auto& response = std::get<HttpResponse> (result);
    // The body is the person's conversations: its size only.
    log (utf8 (what + " response (" + std::to_string (response.status) + "): " + std::to_string (response.body.size()) + " bytes"));
    // This comes before the range check, which would also catch 401 but report it as a plain
    // server error instead of asking the person to sign in.
    if (response.status == 401)
        return ChatHistoryError (ChatHistoryError::Kind::authenticationRequired);
    // Redirect statuses that reach this point count as failures too, since their body is not the
    // list asked for.
    if (response.status < 200 || response.status > 299)
        return ChatHistoryError (ChatHistoryError::Kind::requestFailed, "Server returned " + std::to_string (response.status));
    return response.body;
}

ChatHistoryService::Result<std::vector<ChatSession>> ChatHistoryService::fetchSessions (int limit, int offset) const
{
    const auto url = baseURL + APIConfig::pathPrefix + "/sessions?limit=" + std::to_string (limit) + "&offset=" + std::to_string (offset);
    log (utf8 ("Fetching sessions from " + url));
    auto body = fetch (url, "Sessions");
    // The body and the wanted list are different result types, so the error is unpacked and
    // returned anew.
    if (auto* error = std::get_if<ChatHistoryError> (&body))
        return *error;
    return sessionsFromBody (std::get<std::string> (body));
}

ChatHistoryService::Result<std::vector<ChatSessionMessage>> ChatHistoryService::fetchSessionMessages (const std::string& sessionId) const
{
    // The id is encoded because it becomes part of the query, where a character such as "&" would
    // otherwise end the parameter early.
    const auto url = baseURL + APIConfig::pathPrefix + "/sessions/messages?sessionId=" + percentEncode (sessionId);
    log (utf8 ("Fetching messages for session " + url.substr (url.rfind ('=') + 1) + " from " + url));
    auto body = fetch (url, "Messages");
    if (auto* error = std::get_if<ChatHistoryError> (&body))
        return *error;
    return messagesFromBody (std::get<std::string> (body));
}

} // namespace korimbale
