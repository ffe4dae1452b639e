#pragma once

#include "../Platform/HttpClient.h"
#include "../Config/OAuthCredentials.h"
#include "../Models/User.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"
#include "../Platform/SecretStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korimbale
{

/** Sign-in with the identity provider: the authorisation code with PKCE
    (the client is public and has no secret), its callback
    "korimbale://oauth/callback?code=...&state=...", the code exchanged for
    tokens, the user's profile read, and the signed-in user kept in the
    keychain (never in a settings file or a log). Main thread; the requests
    run on a worker and their result comes back on the main queue. */
class AuthenticationService
{
public:
    static constexpr const char* redirectURI = "korimbale://oauth/callback";
    static constexpr const char* keychainAccount = "current_user";

    struct Endpoints
    {
        std::string authorize, token, userInfo;

        /** "https://" + the tenant + "/authorize", "/oauth/token", "/userinfo". */
        static Endpoints forDomain (const std::string& domain);
    };

    using BackgroundRunner = std::function<void (Task)>;

    AuthenticationService (const OAuthCredentials& credentials, Endpoints endpoints, std::shared_ptr<HttpClient> http, SecretStore& keychain,
                           std::string keychainService, Scheduler& mainQueue = Scheduler::shared(), BackgroundRunner runInBackground = {});
    ~AuthenticationService();

    Published<std::optional<User>> currentUser;
    Published<bool> isAuthenticated { false };

    /** The address to open in the browser, with a fresh state and code
        challenge; none when no client id is configured. A second call
        replaces the pending sign-in. */
    std::optional<std::string> beginSignIn();
    bool isSignInPending() const noexcept { return pending.has_value(); }
    void cancelSignIn();

    /** The callback of the pending sign-in: its state must be the pending
        one (else it is refused and the pending sign-in stays), then the code
        is exchanged once. `done` gets the outcome on the main queue; a
        failure's text names no token, code or address. */
    void handleCallback (const std::string& url, std::function<void (juce::Result)> done = {});

    /** The signed-in user's access token as of the last change, for
        requests made on workers (the published user is the main thread's). */
    std::function<std::optional<std::string>()> accessTokenSource() const;

    /** The user the keychain holds from an earlier run. */
    void loadSavedUser();
    void signOut();

    /** The program's: the configured tenant (a plain host name, else sign-in
        is off), the process's HTTP client and keychain. */
    static AuthenticationService& shared();

    /** The keychain service of this environment's user: "com.korimbale.castilvern." + the environment identifier. */
    static std::string keychainServiceFor (const std::string& environmentIdentifier);

private:
    struct Pending
    {
        std::string state, verifier;
    };
    struct TokenMirror
    {
        std::mutex lock;
        std::optional<std::string> value;
    };
    void publishUser (std::optional<User> user);
    void finish (const juce::Result& result, std::optional<User> user, const std::function<void (juce::Result)>& done);

    const OAuthCredentials& credentials;
    Endpoints endpoints;
    std::shared_ptr<HttpClient> http;
    SecretStore& keychain;
    std::string service;
    Scheduler& mainQueue;
    BackgroundRunner runInBackground;
    std::optional<Pending> pending;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::shared_ptr<TokenMirror> token = std::make_shared<TokenMirror>();
};

} // namespace korimbale
