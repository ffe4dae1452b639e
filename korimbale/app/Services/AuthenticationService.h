#pragma once

#include "../Platform/HttpClient.h"
#include "../Config/OAuthCredentials.h"
#include "../Models/User.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"
#include "../Platform/Analytics.h"
#include "../Platform/SecretStore.h"
#include "../Platform/SettingsStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korimbale
{

/** What a sign-in reports to and remembers in; none: nothing is remembered
    and the events go to the shared analytics. */
struct SignInCollaborators
{
    EnvUserDefaults* settings = nullptr;
    Analytics* analytics = nullptr;
    /** Names who later events are about, by the user's id only; none: not named. */
    std::function<void (const std::string& userId, const json::OrderedJson& properties)> identify;
    /** Clears the program's own web-engine data (its sign-in cookies), never
        another program's; none while there is no embedded web view. */
    std::function<void()> clearWebSession;
};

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
    /** Where earlier versions kept the user; such an item is only read to be deleted. */
    static constexpr const char* legacyKeychainService = "com.korimbale.castilvern";
    static constexpr const char* hasLoggedInBeforeSetting = "has_logged_in_before";

    struct Endpoints
    {
        std::string authorize, token, userInfo;
        /** The backend's sign-in, base URL + "/korimbale/auth/signin"; the
            identity provider's token goes there only over https (plain
            http only on this machine). */
        std::string backendSignIn = {};

        /** "https://" + the tenant + "/authorize", "/oauth/token", "/userinfo". */
        static Endpoints forDomain (const std::string& domain);
        /** The same under a base address ("https://" and a host). */
        static Endpoints forTenant (const std::string& base);
    };

    /** The authorisation address, or the text of why there is none. */
    struct Authorization
    {
        std::optional<std::string> url;
        std::string error;
    };

    static constexpr const char* missingConfigurationMessage =
        "Sign-in is not configured for this build: no identity-provider client is set (\"Auth0ClientId\" and \"Auth0Domain\" in properties.json).";
    static constexpr const char* invalidURLMessage = "Invalid authorization URL";

    using BackgroundRunner = std::function<void (Task)>;

    using Collaborators = SignInCollaborators;

    AuthenticationService (const OAuthCredentials& credentials, Endpoints endpoints, std::shared_ptr<HttpClient> http, SecretStore& keychain,
                           std::string keychainService, Scheduler& mainQueue = Scheduler::shared(), BackgroundRunner runInBackground = {},
                           Collaborators collaborators = {});
    ~AuthenticationService();

    Published<std::optional<User>> currentUser;
    Published<bool> isAuthenticated { false };
    /** A sign-in's exchange is under way. */
    Published<bool> isLoading { false };
    /** The last sign-in's failure, or the notice that the keyring did not
        keep it; cleared when the next sign-in starts. */
    Published<std::optional<std::string>> errorMessage;

    /** Whether this build has an account service a person can sign in to:
        an identity-provider client with its tenant (what Sign In needs) and a
        backend base URL that names a real host (the build's placeholder
        under ".invalid" names none). Without one the panel has no sign-in
        gate and the assistant goes to the person's own provider. */
    bool hasAccountService() const;

    /** The address to open (in the sheet or the browser), with a fresh state
        and code challenge, both kept in memory only; or why there is none
        (no client configured). A second call replaces the pending sign-in. */
    Authorization getAuthorizationURL();
    std::optional<std::string> beginSignIn() { return getAuthorizationURL().url; }
    /** Marks the pending sign-in as under way (`isLoading`, the last error
        cleared) and keeps its completion, which gets the outcome once: the
        signed-in result or the failure. A later start replaces it unheard. */
    void startWebViewSignIn (std::function<void (juce::Result)> completion);
    bool isSignInPending() const noexcept { return pending.has_value(); }
    /** Forgets the pending sign-in (its state, verifier and completion, which
        is not called), so a late callback is refused. */
    void cancelSignIn();

    /** The callback of the pending sign-in: its state must be the pending
        one (else it is refused and the pending sign-in stays, so a forged
        link cannot end it); then the state is spent, whatever follows, and
        the code is exchanged once. `done` and the kept completion get the
        outcome on the main queue; a failure's text names no token, code or
        address. */
    void handleCallback (const std::string& url, std::function<void (juce::Result)> done = {});

    /** A navigation to the program's own sign-in callback: the scheme exactly
        "korimbale" and the host exactly "oauth". */
    static bool isSignInCallback (const std::string& url);

    /** The signed-in user's access token as of the last change, for
        requests made on workers (the published user is the main thread's). */
    std::function<std::optional<std::string>()> accessTokenSource() const;

    /** The user the keychain holds from an earlier run, unless its token has
        expired: then it is signed out (no refresh is asked for). A user under
        the legacy service is deleted and not taken. */
    void loadSavedUser();
    /** Deletes the saved user (this environment's and the legacy item),
        clears the published state and the program's own web session. */
    void signOut();

    /** The "exp" of a token's payload read as a JSON Web Token, without any
        signature check; none when it is no such token. */
    static std::optional<Date> expiryOfToken (const std::string& token);

    /** The longest token a sign-in takes and a saved user may hold (the
        identity provider's access and refresh tokens, the backend's token):
        servers refuse request headers far shorter than a token of more, and
        the keyring is no store for megabytes. */
    static constexpr std::size_t maximumTokenBytes = 16 * 1024;
    /** The latest expiry a token may have, 9999-12-31T23:59:59Z: the last
        time a date is written for. */
    static constexpr double latestExpiryUnixSeconds = 253402300799.0;

    /** Why a sign-in cannot keep a token of that size, `whose` naming it
        ("The backend's token"); none when it can. */
    static std::optional<std::string> tokenSizeProblem (const std::string& token, const std::string& whose);
    /** Why a sign-in at `now` cannot keep that expiry: no finite time, a
        time past the latest, or one that has passed; none when it can. */
    static std::optional<std::string> expiryProblem (Date expiry, Date now, const std::string& whose);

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
    void reportSignIn (const std::string& userId);
    std::optional<User> readUser (const std::string& fromService);
    void finish (const juce::Result& result, std::optional<User> user, const std::function<void (juce::Result)>& done);

    const OAuthCredentials& credentials;
    Endpoints endpoints;
    std::shared_ptr<HttpClient> http;
    SecretStore& keychain;
    std::string service;
    Scheduler& mainQueue;
    BackgroundRunner runInBackground;
    std::optional<Pending> pending;
    std::function<void (juce::Result)> completion;
    bool exchanging = false;
    Collaborators collaborators;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::shared_ptr<TokenMirror> token = std::make_shared<TokenMirror>();
};

} // namespace korimbale
