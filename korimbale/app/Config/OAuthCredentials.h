#pragma once

#include "AppProperties.h"

#include <string>

namespace korimbale
{

/** The identity provider's tenant, client and audience, from the property
    list. The client is a public one (authorisation code with PKCE), so it has
    no secret: none is built in or read from anywhere. */
class OAuthCredentials
{
public:
    explicit OAuthCredentials (const AppProperties& properties);

    /** "Auth0Domain", else the default tenant (a build setting). */
    const std::string& auth0Domain() const noexcept { return domain; }
    /** "Auth0ClientId", else empty. */
    const std::string& auth0ClientId() const noexcept { return clientId; }
    /** Always empty: a public client sends no secret. */
    std::string auth0ClientSecret() const { return {}; }
    /** "Auth0Audience", else "APIBaseURL", else the default audience; always
        ending with "/". */
    const std::string& auth0Audience() const noexcept { return audience; }

    static std::string defaultDomain();
    static std::string defaultAudience();

    static const OAuthCredentials& shared();

private:
    std::string domain, clientId, audience;
};

} // namespace korimbale
