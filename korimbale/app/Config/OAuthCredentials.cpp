/*
 * Picks the sign-in texts from the property list, with a fallback for an entry that is missing,
 * empty or no text. The macros supply the default domain and audience unless the build defines
 * them first, and shared makes its choice once, on first use.
 */
#include "OAuthCredentials.h"

#ifndef KORIMBALE_DEFAULT_AUTH0_DOMAIN
#define KORIMBALE_DEFAULT_AUTH0_DOMAIN "login.korimbale.invalid"
#endif
#ifndef KORIMBALE_DEFAULT_AUTH0_AUDIENCE
#define KORIMBALE_DEFAULT_AUTH0_AUDIENCE "https://api.korimbale.invalid/"
#endif

namespace korimbale
{

OAuthCredentials::OAuthCredentials (const AppProperties& p)
    : domain (p.nonEmptyText ("Auth0Domain").value_or (defaultDomain())),
      clientId (p.nonEmptyText ("Auth0ClientId").value_or (std::string())),
      audience (p.nonEmptyText ("Auth0Audience").value_or (p.nonEmptyText ("APIBaseURL").value_or (defaultAudience())))
{
    if (audience.empty() || audience.back() != '/')
        audience += '/';
}

std::string OAuthCredentials::defaultDomain()
{
    return KORIMBALE_DEFAULT_AUTH0_DOMAIN;
}

std::string OAuthCredentials::defaultAudience()
{
    return KORIMBALE_DEFAULT_AUTH0_AUDIENCE;
}

const OAuthCredentials& OAuthCredentials::shared()
{
    static const OAuthCredentials credentials (AppProperties::shared());
    return credentials;
}

} // namespace korimbale
