#pragma once

#include "AIProvider.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korimbale
{

/** The backend's chat: the prompt, the model id and the system text to
    "/korimbale/chat", with the signed-in user's access token as its bearer.
    The reply is read in several shapes, else taken as plain text. */
class ZorviChatService final : public AIProvider
{
public:
    static constexpr const char* path = "/chat";
    static constexpr const char* defaultModelId = "openai/gpt-5.1";

    /** The signed-in user's access token, asked afresh for every request;
        none while nobody is signed in. */
    using AccessToken = std::function<std::optional<std::string>()>;

    /** `chatURL` is the backend's base URL + "/korimbale" + `path`. The
        token goes only to an https URL (plain http only on this machine);
        any other URL sends nothing. */
    ZorviChatService (std::string chatURL, AccessToken accessToken, std::shared_ptr<HttpClient> http,
                      std::chrono::milliseconds timeout = std::chrono::seconds (60));

    std::string name() const override { return "Zorvi Chat"; }
    /** Signed in, with a token, now. */
    bool isAvailable() const override;
    AIResult processPrompt (const std::string& prompt,
                            const ContextSystemPrompt& context,
                            const AIOptions& options,
                            std::shared_ptr<const CancellationToken> cancellation = {}) override;

    /** Chooses the model of later requests that name none of their own. */
    std::optional<std::string> selectedModelId;

    struct ParsedReply
    {
        std::string text;
        std::optional<std::string> model;
    };
    /** The reply text of a 200 body, tried in order: the top level's
        "message", "response", "content", "text"; "data"'s "message",
        "response", "content"; the first choice's message content; the body
        as text. None for an empty body. */
    static std::optional<ParsedReply> parseResponse (const std::string& body);
    static AIError errorForStatus (int status, const std::string& body);

private:
    std::string chatURL;
    AccessToken accessToken;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds timeout;
};

/** True for "https://" with a host, and for "http://" to this machine only
    (127.0.0.1, ::1, localhost): where a bearer token may be sent. */
bool mayCarryBearer (const std::string& url);

} // namespace korimbale
