/*
 * Converts a User to and from its stored JSON form and supplies the provider's texts. toJson
 * writes the provider through toText and fromJson accepts only what oauthProviderFromText knows,
 * so those two have to agree. Optional fields are left out when absent.
 */
#include "User.h"

namespace korimbale
{

std::string_view toText (OAuthProvider) noexcept
{
    // The argument is not looked at because there is one provider; a second one needs a choice
    // here, in displayName and in oauthProviderFromText.
    return "auth0";
}

std::string_view displayName (OAuthProvider) noexcept
{
    return "Zorvi";
}

std::optional<OAuthProvider> oauthProviderFromText (std::string_view text) noexcept
{
    if (text == "auth0")
        return OAuthProvider::auth0;
    return std::nullopt;
}

User::User (std::string id_, std::string email_, std::optional<std::string> name_, std::optional<std::string> profileImageURL_,
            OAuthProvider provider_, std::string accessToken_, std::optional<std::string> refreshToken_, std::optional<Date> tokenExpiresAt_)
    : id (std::move (id_)),
      email (std::move (email_)),
      name (std::move (name_)),
      profileImageURL (std::move (profileImageURL_)),
      provider (provider_),
      accessToken (std::move (accessToken_)),
      refreshToken (std::move (refreshToken_)),
      tokenExpiresAt (tokenExpiresAt_)
{
}

// The result carries both tokens, so it is a secret itself and must not reach a log.
json::OrderedJson User::toJson() const
{
    json::OrderedJson out;
    out["id"] = id;
    out["email"] = email;
    json::putIfPresent (out, "name", name);
    json::putIfPresent (out, "profileImageURL", profileImageURL);
    out["provider"] = std::string (toText (provider));
    out["accessToken"] = accessToken;
    json::putIfPresent (out, "refreshToken", refreshToken);
    // Presence is tested, not the number, so an expiry of 0 seconds is still written.
    if (tokenExpiresAt.has_value())
        out["tokenExpiresAt"] = tokenExpiresAt->secondsSinceReferenceDate;
    return out;
}

json::Decoded<User> User::fromJson (const json::Json& value)
{
    return json::decodeWith<User> ([&] {
        const json::ObjectReader r (value);
        // Reading into locals one by one fixes the order, so the error names the first bad key in
        // this sequence.
        auto id = r.string ("id");
        auto email = r.string ("email");
        auto name = r.optionalString ("name");
        auto picture = r.optionalString ("profileImageURL");
        const auto providerText = r.string ("provider");
        const auto provider = oauthProviderFromText (providerText);
        if (! provider.has_value())
            json::fail (json::DecodeError::Kind::dataCorrupted, "provider", "Cannot initialize OAuthProvider from invalid String value " + providerText);
        auto accessToken = r.string ("accessToken");
        auto refreshToken = r.optionalString ("refreshToken");
        std::optional<Date> expiry;
        if (const auto seconds = r.optionalNumber ("tokenExpiresAt"))
            expiry = Date { *seconds };
        return User (std::move (id), std::move (email), std::move (name), std::move (picture), *provider, std::move (accessToken),
                     std::move (refreshToken), expiry);
    });
}

std::string User::redactedDescription() const
{
    // The id "u1" gives "User(id: u1, provider: auth0)".
    return "User(id: " + id + ", provider: " + std::string (toText (provider)) + ")";
}

} // namespace korimbale
