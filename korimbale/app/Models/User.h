#pragma once

#include "../Utils/Json.h"
#include "Date.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** The identity provider a user signed in with. */
enum class OAuthProvider
{
    auth0
};

inline constexpr std::array<OAuthProvider, 1> allOAuthProviders { OAuthProvider::auth0 };

std::string_view toText (OAuthProvider) noexcept;
/** The name a person sees ("Zorvi"). */
std::string_view displayName (OAuthProvider) noexcept;
/** Exact, case-sensitive "auth0". */
std::optional<OAuthProvider> oauthProviderFromText (std::string_view) noexcept;

/** The signed-in user and the tokens of the current sign-in. The tokens are
    secrets: never log, show or send them; `redactedDescription` is the only
    text form of a user for logs. */
struct User
{
    User (std::string id, std::string email, std::optional<std::string> name, std::optional<std::string> profileImageURL,
          OAuthProvider provider, std::string accessToken, std::optional<std::string> refreshToken, std::optional<Date> tokenExpiresAt);

    std::string id;
    std::string email;
    std::optional<std::string> name;
    std::optional<std::string> profileImageURL;
    OAuthProvider provider;
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::optional<Date> tokenExpiresAt;

    /** The stored form: "tokenExpiresAt" as seconds since 2001 (a number). */
    json::OrderedJson toJson() const;
    static json::Decoded<User> fromJson (const json::Json& value);

    /** Id and provider only, for logs. */
    std::string redactedDescription() const;
};

} // namespace korimbale
