/*
 * Signs a person in through an identity provider with OAuth 2.0's authorization code flow and
 * PKCE, trades the provider's token for the backend's own, and keeps the user in the keyring
 * between runs. getAuthorizationURL() draws a state and a verifier and holds them in `pending`; it
 * has to run first, since handleCallback() refuses a callback whose state matches nothing pending.
 * The exchange then runs on a background runner with copies of what it needs, and its outcome is
 * posted to the main queue, where finish() stores and publishes the user. loadSavedUser() and
 * signOut() publish through the same publishUser(), which also updates the locked token copy that
 * other threads read.
 */
#include "AuthenticationService.h"

#include "../Assistant/ProviderSetup.h"
#include "../Assistant/ZorviChatService.h"
#include "AnalyticsTrackingService.h"
#include "../Config/APIConfig.h"
#include "../Utils/Log.h"
#include "../Utils/ServerText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/random.h>
#include <thread>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("AuthenticationService: ");

// Base64 with the URL alphabet and without "=" padding, as PKCE wants it. Bytes enter `buffer` at
// the low end and leave six bits at a time from the top of the unread ones. One byte 0xFF gives 63
// ("_"), then its last two bits shifted up to 48 ("w"), so "_w". 32 bytes give 43 characters.
std::string base64URL (const void* data, std::size_t size)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        // Old bits run out of the top of the 32-bit buffer on longer input. That loses nothing: at
        // most 4 unread bits are left from the byte before, so no more than 12 are still needed
        // here.
        buffer = (buffer << 8) | bytes[i];
        bits += 8;
        while (bits >= 6)
        {
            bits -= 6;
            out.push_back (alphabet[(buffer >> bits) & 0x3f]);
        }
    }
    // Two or four bits may be left over; they are filled up with zeros on the right to make the
    // last character.
    if (bits > 0)
        out.push_back (alphabet[(buffer << (6 - bits)) & 0x3f]);
    return out;
}

// From the kernel's random source; none when it gives too little.
std::optional<std::string> randomToken()
{
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof (bytes))
    {
        // The kernel may hand over fewer bytes than asked for, or a signal may interrupt it, so
        // the loop goes on from `got` until all 32 are there. A partly filled buffer is not used.
        const auto n = ::getrandom (bytes + got, sizeof (bytes) - got, 0);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            return std::nullopt;
        }
        got += (std::size_t) n;
    }
    return base64URL (bytes, sizeof (bytes));
}

// The hash is taken over the verifier's 43 characters of text, not over the 32 random bytes behind
// them, because the text is what the token request later sends and what the provider hashes to
// compare.
std::string challengeFor (const std::string& verifier)
{
    const juce::SHA256 digest (verifier.data(), verifier.size());
    const auto raw = digest.getRawData();
    return base64URL (raw.getData(), raw.getSize());
}

bool sameText (const std::string& a, const std::string& b)
{
    // Not to be guessed a character at a time.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    // The differences are gathered with OR and the loop has no early exit, so its length does not
    // tell where the first wrong character is. Texts of unequal length start with a 1 that OR
    // cannot clear, so a mere prefix does not match.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference |= (unsigned char) (a[i] ^ b[i]);
    return difference == 0;
}

/** A query value's bytes: "+" a space, "%" and two hex digits the byte they
    name, anything else as it is. In one pass: a callback's value is the
    caller's to choose, and may be megabytes long. */
std::string percentDecoded (std::string_view text)
{
    const auto hex = [] (char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    // Decoding can only shorten the text, so this one reservation is enough for the whole result.
    out.reserve (text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && hex (text[i + 1]) >= 0 && hex (text[i + 2]) >= 0)
        {
            // "%2F" becomes 2 * 16 + 15 = 47, a "/". A "%" without two hex digits after it does
            // not come here and is kept as it stands, so malformed input is passed on and not
            // refused.
            out += (char) (hex (text[i + 1]) * 16 + hex (text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Finds the first item of that name that has an "="; "code" alone is passed over, while "code="
// answers an empty text, which callers must tell apart from none. The name is compared as written,
// before decoding, so an encoded name does not match. The value runs to the next "&" and may hold
// further "=" signs.
std::optional<std::string> itemValue (const std::string& query, const std::string& name)
{
    std::size_t from = 0;
    while (from <= query.size())
    {
        const auto end = std::min (query.find ('&', from), query.size());
        const auto pair = query.substr (from, end - from);
        const auto equals = pair.find ('=');
        if (pair.substr (0, equals) == name && equals != std::string::npos)
            return percentDecoded (std::string_view (pair).substr (equals + 1));
        // After the last item `end` is the query's size, so this steps one past it and ends the
        // loop. An empty query still gets one round, with an empty pair that matches no name asked
        // for here.
        from = end + 1;
    }
    return std::nullopt;
}

// A callback's item from its query, else from its fragment written like a
// query (some providers answer there).
std::optional<std::string> callbackValue (const std::string& url, const std::string& name)
{
    const auto hash = url.find ('#');
    const auto question = url.find ('?');
    // A "?" behind the "#" belongs to the fragment and starts no query. Without a "#" `hash` is
    // npos, the largest value, so the comparison holds for a "?" at any place. In
    // "?code=a#state=b" the code comes from the query and the state, not found there, from the
    // fragment.
    if (question != std::string::npos && question < hash)
        if (auto value = itemValue (url.substr (question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1), name))
            return value;
    if (hash != std::string::npos)
        return itemValue (url.substr (hash + 1), name);
    return std::nullopt;
}

// Writes a form body such as "a=1&b=x%20y". Values are percent-encoded, names are written as they
// are, so names must be plain literals that need no encoding.
std::string form (std::initializer_list<std::pair<const char*, std::string>> fields)
{
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + std::string (name) + "=" + percentEncode (value);
    return body;
}

// The web engine's folder is the program's own: removing it touches no
// other program's cookies or storage.
void clearWebSessionFolder (const juce::File& folder)
{
    // A link standing in the folder's place is left alone, and links inside it are not followed,
    // so the deletion stays within the folder itself.
    if (folder.isDirectory() && ! folder.isSymbolicLink() && folder.deleteRecursively (false))
        log ("Cleared the sign-in web engine's data");
}

Date now()
{
    return Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0);
}

// What the background exchange hands to finish(). A user is present only with an ok result:
// failure() leaves it empty, and backendSignIn() fills it as its last step.
struct Outcome
{
    juce::Result result = juce::Result::ok();
    std::optional<User> user;
};

Outcome failure (const std::string& why)
{
    return { juce::Result::fail (why), std::nullopt };
}

// A missing key and a value that is not text both answer none; numbers are not turned into text,
// so a numeric "id" counts as absent.
std::optional<std::string> textField (const json::Json& doc, const char* key)
{
    const auto it = doc.find (key);
    if (it == doc.end() || ! it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The order of `keys` is the order of preference. An empty text counts as found and ends the
// search, so callers that need content test for emptiness themselves.
std::optional<std::string> firstText (const json::Json& doc, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (auto text = textField (doc, key))
            return text;
    return std::nullopt;
}

// For the log: the names of the top-level fields, sorted, without their values, because the values
// may be tokens. An object with "token" and "email" gives ["email", "token"]. The size test asks
// whether a name already follows the opening bracket, which decides on the comma.
std::string sortedKeysOf (const json::Json& doc)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : doc.items())
        names.push_back (name);
    std::sort (names.begin(), names.end());
    std::string out = "[";
    for (const auto& name : names)
        out += (out.size() > 1 ? ", \"" : "\"") + name + "\"";
    return out + "]";
}

// The identity provider's token traded for the backend's own bearer, which
// every later backend request carries.
Outcome backendSignIn (HttpClient& http, const AuthenticationService::Endpoints& endpoints, const std::string& providerToken,
                       const std::optional<std::string>& refreshToken, std::optional<Date> providerExpiry, const std::string& subject,
                       const std::string& profileEmail, const std::optional<std::string>& profileName, const std::optional<std::string>& profilePicture)
{
    log ("Authenticating with backend API");
    log ("Backend auth URL: " + endpoints.backendSignIn);
    // Tested before the request is built, because its body carries the provider's token: an
    // endpoint that may not carry a bearer is sent nothing.
    if (! mayCarryBearer (endpoints.backendSignIn))
        return failure ("Invalid authorization URL");

    HttpRequest request;
    request.method = "POST";
    request.url = endpoints.backendSignIn;
    request.headers = { { "Content-Type", "application/json" } };
    json::OrderedJson body;
    body["access_token"] = providerToken;
    body["login_provider"] = "google";
    request.body = json::write (body);
    request.timeout = std::chrono::seconds (60);
    const auto answer = http.send (request);
    if (const auto* failed = std::get_if<HttpFailure> (&answer))
    {
        log ("Network error: " + failed->description);
        return failure ("The sign-in could not reach the backend: " + failed->description);
    }
    const auto& reply = std::get<HttpResponse> (answer);
    log ("Backend response status: " + std::to_string (reply.status));
    // A refusal may still carry something that looks like a token: only a
    // success is taken.
    if (reply.status < 200 || reply.status > 299)
        return failure ("The backend refused the sign-in (HTTP " + std::to_string (reply.status) + ").");
    if (reply.body.empty())
    {
        log ("No data in response");
        return failure ("Invalid response from server");
    }
    const auto doc = json::parse (reply.body);
    if (! doc || ! doc->is_object())
        return failure ("Invalid response from server");
    log ("Backend response keys: " + boundedServerText (sortedKeysOf (*doc)));
    if (const auto error = textField (*doc, "error"))
    {
        // The backend's own words may echo what was sent: their size only.
        log ("Backend authentication error: " + std::to_string (error->size()) + " characters");
        return failure ("Authorization failed");
    }
    // The backend's token is looked for under several names, the first one present winning;
    // "id_token" comes last and is taken only when none of the others holds text.
    const auto token = firstText (*doc, { "token", "access_token", "jwt", "auth_token", "bearer_token", "session_token", "id_token" });
    if (! token || token->empty())
    {
        log ("Backend did not return a token. Available keys: " + boundedServerText (sortedKeysOf (*doc)));
        return failure ("Failed to exchange authorization code for token");
    }
    // Kept in the keyring and sent with every backend request: bounded, and
    // only while it holds.
    if (const auto problem = AuthenticationService::tokenSizeProblem (*token, "The backend's token"))
        return failure (*problem);
    // The provider's subject stands in when the backend sends neither "id" nor "user_id" as text.
    // An id that is there but empty is not replaced by it, and the sign-in is refused below.
    const auto id = firstText (*doc, { "id", "user_id" }).value_or (subject);
    if (id.empty())
        return failure ("The backend's answer names no user.");
    // The token's own "exp" decides when it can be read, and is checked here. A token without one
    // takes the provider's expiry, which exchange() has already checked; if that is missing too,
    // the user has no expiry and loadSavedUser() does not time it out.
    auto expiry = AuthenticationService::expiryOfToken (*token);
    if (expiry)
    {
        if (const auto problem = AuthenticationService::expiryProblem (*expiry, now(), "The backend's token"))
            return failure (*problem);
    }
    else
        expiry = providerExpiry;
    log ("Using backend JWT token for API calls");
    // Profile fields come from the backend first and from the identity provider where the backend
    // has none.
    auto name = firstText (*doc, { "name", "display_name" });
    auto picture = firstText (*doc, { "profile_image", "avatar_url" });
    // The two tokens have different issuers: the access token kept in the user is the backend's,
    // the refresh token is the identity provider's.
    return { juce::Result::ok(), User (id, firstText (*doc, { "email" }).value_or (profileEmail), name ? name : profileName, picture ? picture : profilePicture,
                                       OAuthProvider::auth0, *token, refreshToken, expiry) };
}

// Three requests, each needing the one before: the code for an access token, that token for the
// profile, then token and profile for the backend's bearer. It blocks, with timeouts of 30, 30 and
// 60 seconds, and therefore runs off the main queue. It is a free function that takes what it
// needs as arguments, so it does not touch the service, which may be gone by then.
Outcome exchange (HttpClient& http, const AuthenticationService::Endpoints& endpoints, const std::string& clientId, const std::string& code,
                  const std::string& verifier)
{
    HttpRequest tokenRequest;
    tokenRequest.method = "POST";
    tokenRequest.url = endpoints.token;
    tokenRequest.headers = { { "Content-Type", "application/x-www-form-urlencoded" }, { "Accept", "application/json" } };
    // The redirect address has to be the one the authorization URL named, or the provider refuses
    // the code. The verifier goes out in plain here for the first time; the provider hashes it and
    // compares it with the challenge it was given at the start.
    tokenRequest.body = form ({ { "grant_type", "authorization_code" }, { "client_id", clientId }, { "code", code }, { "code_verifier", verifier }, { "redirect_uri", AuthenticationService::redirectURI } });
    tokenRequest.timeout = std::chrono::seconds (30);
    const auto tokenAnswer = http.send (tokenRequest);
    if (const auto* failed = std::get_if<HttpFailure> (&tokenAnswer))
        return failure ("The sign-in could not reach the identity provider: " + failed->description);
    const auto& tokens = std::get<HttpResponse> (tokenAnswer);
    if (tokens.status != 200)
        return failure ("The identity provider refused the sign-in (HTTP " + std::to_string (tokens.status) + ").");
    const auto tokenDoc = json::parse (tokens.body);
    const auto accessToken = tokenDoc ? textField (*tokenDoc, "access_token") : std::nullopt;
    if (! accessToken || accessToken->empty())
        return failure ("The identity provider's answer holds no access token.");
    // The access token goes out as a header and the refresh token into the
    // keyring: neither of any size.
    if (const auto problem = AuthenticationService::tokenSizeProblem (*accessToken, "The identity provider's access token"))
        return failure (*problem);
    // `tokenDoc` can be used without a test from here on, since an access token was found in it. A
    // refresh token is optional: none is no failure, but one that is too long ends the sign-in.
    const auto refreshToken = textField (*tokenDoc, "refresh_token");
    if (const auto problem = refreshToken ? AuthenticationService::tokenSizeProblem (*refreshToken, "The identity provider's refresh token") : std::nullopt)
        return failure (*problem);
    std::optional<Date> expiresAt;
    if (const auto it = tokenDoc->find ("expires_in"); it != tokenDoc->end() && it->is_number())
    {
        const auto at = now();
        // "expires_in" is a lifetime in seconds, not a date: 3600 received at second 1000 gives
        // 4600. The same `at` serves for the sum and the check, so a lifetime of 0 falls exactly
        // on `at` and passes, while a negative one is refused as expired.
        expiresAt = Date::fromUnixSeconds (at.unixSeconds() + it->get<double>());
        if (const auto problem = AuthenticationService::expiryProblem (*expiresAt, at, "The identity provider's token"))
            return failure (*problem);
    }

    HttpRequest profileRequest;
    profileRequest.url = endpoints.userInfo;
    profileRequest.headers = { { "Authorization", "Bearer " + *accessToken }, { "Accept", "application/json" } };
    profileRequest.timeout = std::chrono::seconds (30);
    const auto profileAnswer = http.send (profileRequest);
    if (const auto* failed = std::get_if<HttpFailure> (&profileAnswer))
        return failure ("The sign-in could not read the profile: " + failed->description);
    const auto& profile = std::get<HttpResponse> (profileAnswer);
    if (profile.status != 200)
        return failure ("The identity provider did not give the profile (HTTP " + std::to_string (profile.status) + ").");
    const auto profileDoc = json::parse (profile.body);
    // The subject is required even though the backend may send an id of its own, because it is the
    // id used when the backend names none.
    const auto id = profileDoc && profileDoc->is_object() ? textField (*profileDoc, "sub") : std::nullopt;
    if (! id || id->empty())
        return failure ("The identity provider's profile names no user.");
    return backendSignIn (http, endpoints, *accessToken, refreshToken, expiresAt, *id, textField (*profileDoc, "email").value_or (""),
                          textField (*profileDoc, "name"), textField (*profileDoc, "picture"));
}
} // namespace

AuthenticationService::Endpoints AuthenticationService::Endpoints::forDomain (const std::string& domain)
{
    return forTenant ("https://" + domain);
}

// `base` must come without a slash at its end, as the paths are simply appended. The backend's
// address is not part of a tenant and is left for the caller to fill in, as shared() does.
AuthenticationService::Endpoints AuthenticationService::Endpoints::forTenant (const std::string& base)
{
    return { base + "/authorize", base + "/oauth/token", base + "/userinfo" };
}

bool AuthenticationService::isSignInCallback (const std::string& url)
{
    constexpr std::string_view scheme = "korimbale://";
    if (url.compare (0, scheme.size(), scheme) != 0)
        return false;
    auto authority = url.substr (scheme.size());
    authority = authority.substr (0, authority.find_first_of ("/?#"));
    // No user part: "korimbale://oauth@elsewhere" names another host.
    if (authority.find ('@') != std::string::npos)
        return false;
    return authority.substr (0, authority.find (':')) == "oauth";
}

AuthenticationService& AuthenticationService::shared()
{
    // Built once, on the first call, and directly in its place rather than moved there, so the
    // `this` that its tasks capture stays right.
    static AuthenticationService service = [] {
        const auto& credentials = OAuthCredentials::shared();
        // The tenant names where tokens are asked for: a host name and nothing
        // else, over https; a tenant written with its scheme may be plain http
        // only on this machine (the tests' identity provider).
        const auto& domain = credentials.auth0Domain();
        const bool withScheme = domain.rfind ("https://", 0) == 0 || domain.rfind ("http://", 0) == 0;
        const auto tenant = withScheme ? acceptedProviderHost (domain) : acceptedProviderHost ("https://" + domain);
        auto endpoints = tenant && (withScheme || *tenant == "https://" + domain) ? Endpoints::forTenant (*tenant) : Endpoints {};
        endpoints.backendSignIn = APIConfig::shared().backendURL ("/auth/signin");
        // The empty runner makes the constructor use a thread per task. The null analytics is
        // resolved in reportSignIn() when it is needed, not here.
        return AuthenticationService (credentials, std::move (endpoints), CurlHttpClient::shared(), SecretStore::shared(),
                                      keychainServiceFor (APIConfig::shared().environmentIdentifier()), Scheduler::shared(), {},
                                      Collaborators { &EnvUserDefaults::shared(), nullptr,
                                                      [] (const std::string& id, const json::OrderedJson& properties) {
                                                          AnalyticsTrackingService::shared().identify (id, properties);
                                                      },
                                                      [] { clearWebSessionFolder (PlatformPaths::shared().applicationWebDataDirectory()); } });
    }();
    return service;
}

// Each environment identifier gets a keyring service name of its own, so a sign-in kept under one
// is not picked up under another. Changing the prefix would leave saved sign-ins unfound.
std::string AuthenticationService::keychainServiceFor (const std::string& environmentIdentifier)
{
    return "com.korimbale.castilvern." + environmentIdentifier;
}

AuthenticationService::AuthenticationService (const OAuthCredentials& creds, Endpoints ends, std::shared_ptr<HttpClient> client, SecretStore& secrets,
                                              std::string keychainService, Scheduler& queue, BackgroundRunner runner, Collaborators others)
    : credentials (creds),
      endpoints (std::move (ends)),
      http (std::move (client)),
      keychain (secrets),
      service (std::move (keychainService)),
      mainQueue (queue),
      runInBackground (std::move (runner)),
      collaborators (std::move (others))
{
    // Nothing joins a detached thread, so a task must own or share whatever it uses and may come
    // back to the service only by way of the queue and the `alive` flag.
    if (! runInBackground)
        runInBackground = [] (Task task) { std::thread (std::move (task)).detach(); };
}

// Tasks still waiting in the main queue hold this flag and read it before they touch the service.
// They run on that queue, so the service has to be destroyed on the same thread for the check to
// mean anything.
AuthenticationService::~AuthenticationService()
{
    *alive = false;
}

// Whether signing in can work at all, judged from the configuration alone, without a request: a
// client id, a tenant and a backend that may carry a bearer and has a real host name.
bool AuthenticationService::hasAccountService() const
{
    if (credentials.auth0ClientId().empty() || endpoints.authorize.empty())
        return false;
    const auto host = hostOfURL (endpoints.backendSignIn);
    if (! host || host->empty() || ! mayCarryBearer (endpoints.backendSignIn))
        return false;
    // ".invalid" is a top-level name reserved never to resolve, so such a backend is a
    // placeholder. For "api.invalid" the last 8 of 11 characters are compared, from position 3.
    // The size test comes first because the subtraction would wrap around on a shorter host; the
    // bare "invalid" has no dot and is compared separately.
    const std::string reserved = ".invalid";
    return ! (host->size() >= reserved.size() && host->compare (host->size() - reserved.size(), reserved.size(), reserved) == 0) && *host != "invalid";
}

// Starts an attempt: draws a new state and verifier and answers the address to open, or a message
// in its place. A second call replaces `pending`, so a callback that answers the earlier address
// is refused from then on.
AuthenticationService::Authorization AuthenticationService::getAuthorizationURL()
{
    if (credentials.auth0ClientId().empty() || endpoints.authorize.empty())
    {
        log ("No client id or tenant host is configured (Auth0ClientId, Auth0Domain): sign-in is off");
        return { std::nullopt, missingConfigurationMessage };
    }
    auto state = randomToken();
    auto verifier = randomToken();
    if (! state || ! verifier)
        return { std::nullopt, invalidURLMessage };
    pending = Pending { *state, *verifier };
    // The verifier itself stays in `pending`; the address carries its hash alone. "response_type"
    // opens the query, so the parameters below can each start with "&".
    std::string url = endpoints.authorize + "?response_type=code";
    for (const auto& [name, value] : { std::pair<const char*, std::string> { "client_id", credentials.auth0ClientId() },
                                       { "redirect_uri", redirectURI },
                                       { "scope", "openid profile email" },
                                       // The provider's login form every time, whatever it remembers.
                                       { "prompt", "login" },
                                       { "audience", credentials.auth0Audience() },
                                       { "state", *state },
                                       { "code_challenge", challengeFor (*verifier) },
                                       { "code_challenge_method", "S256" } })
        url += std::string ("&") + name + "=" + percentEncode (value);
    log ("Sign-in started");
    return { url, {} };
}

// Sets the loading state and keeps `done` for finish(); it opens no page and builds no address,
// which getAuthorizationURL() does. `done` takes the place of an earlier completion.
void AuthenticationService::startWebViewSignIn (std::function<void (juce::Result)> done)
{
    log ("Starting WebView sign-in with Zorvi");
    isLoading = true;
    errorMessage = std::nullopt;
    completion = std::move (done);
}

// Forgets the state, so a callback that arrives later is refused, and drops the completion
// uncalled. An exchange already under way is not stopped: it still ends in finish(), which is why
// isLoading is left for finish() to clear.
void AuthenticationService::cancelSignIn()
{
    pending.reset();
    completion = {};
    if (! exchanging)
        isLoading = false;
}

void AuthenticationService::handleCallback (const std::string& url, std::function<void (juce::Result)> done)
{
    // For a callback that is not this program's: the answer goes to `done` alone, and the pending
    // sign-in, the error message and the kept completion stay as they are. A stray address thus
    // cannot end a sign-in that is still waiting.
    const auto tell = [this, &done] (const juce::Result& r) {
        if (done)
            mainQueue.post ([done, r] { done (r); });
    };
    log ("Handling callback URL");
    if (! isSignInCallback (url))
        return tell (juce::Result::fail ("Not a sign-in callback."));
    const auto state = callbackValue (url, "state");
    if (! pending || ! state || ! sameText (*state, pending->state))
    {
        log ("A sign-in callback that no sign-in of this program asked for was refused");
        return tell (juce::Result::fail ("This sign-in was not started here; nothing was changed."));
    }
    // The state is spent here: a second callback, whatever this one holds,
    // finds nothing pending.
    const auto verifier = pending->verifier;
    pending.reset();
    // For a callback that did match: the failure goes through finish(), so the completion hears of
    // it and the error message is set. It is posted rather than called, so `done` does not run
    // before handleCallback() has returned, just as on success.
    const auto fail = [this, &done] (const std::string& why) {
        mainQueue.post ([alive = alive, this, done, why] {
            if (*alive)
                finish (juce::Result::fail (why), std::nullopt, done);
        });
    };
    // An error is looked at before the code, so a callback that carries both ends as a failure. An
    // empty "error" item counts as none.
    if (const auto error = callbackValue (url, "error"); error && ! error->empty())
    {
        // The provider's own words for the person; not logged.
        log ("The identity provider ended the sign-in");
        const auto description = callbackValue (url, "error_description");
        return fail ("Authentication failed: " + (description && ! description->empty() ? boundedServerText (*description) : std::string ("Unknown error")));
    }
    const auto code = callbackValue (url, "code");
    if (! code || code->empty())
    {
        log ("No authorization code received in query or fragment");
        return fail ("The sign-in callback holds no code.");
    }
    errorMessage = std::nullopt;
    isLoading = true;
    exchanging = true;
    // The worker uses its copies and the shared client; `this` is only passed along and first used
    // on the main queue after `alive` is read. The queue is held by reference and must outlive the
    // exchange.
    runInBackground ([http = http, endpoints = endpoints, clientId = credentials.auth0ClientId(), code = *code, verifier, alive = alive, this, done,
                      &queue = mainQueue]() {
        auto outcome = exchange (*http, endpoints, clientId, code, verifier);
        queue.post ([alive, this, done, outcome = std::move (outcome)] {
            if (*alive)
                finish (outcome.result, outcome.user, done);
        });
    });
}

// The one end of every exchange, run on the main queue. The flags and the user are set before the
// callbacks run, so these see the final state. The completion is taken out before it is called, so
// it may start a new sign-in without having its own completion overwritten.
void AuthenticationService::finish (const juce::Result& result, std::optional<User> user, const std::function<void (juce::Result)>& done)
{
    exchanging = false;
    isLoading = false;
    if (result.wasOk() && user)
    {
        // A keyring that refuses keeps nothing, and nothing goes anywhere
        // else in its place: signed in for this run only, and told so.
        if (! keychain.write (service, keychainAccount, json::write (user->toJson()), "Korimbale sign-in") || ! keychain.persists())
        {
            log ("The keyring did not keep the sign-in; it lasts for this run only");
            // Set although the result is ok: a message here does not by itself mean that the
            // sign-in failed, isAuthenticated tells that.
            errorMessage = std::string ("Signed in, but the keyring did not keep the sign-in: you will be asked to sign in again next time.");
        }
        // Copied first, because `user` is moved away on the next line and the id is still needed
        // for the log and the report.
        const auto id = user->id;
        publishUser (std::move (user));
        log ("Backend authentication successful - User: " + id);
        reportSignIn (id);
    }
    else
    {
        errorMessage = result.getErrorMessage().toStdString();
        log ("Error - " + result.getErrorMessage());
    }
    // The sign-in's completion hears of it once.
    if (auto kept = std::exchange (completion, {}))
        kept (result);
    if (done)
        done (result);
}

void AuthenticationService::reportSignIn (const std::string& userId)
{
    bool firstLogin = true;
    if (collaborators.settings != nullptr)
    {
        // Read before it is set, or no sign-in would count as the first. A setting not yet written
        // counts as false, hence first. The flag belongs to the settings, not to a user id, and
        // without settings each sign-in is reported as a first one.
        firstLogin = ! collaborators.settings->flag (hasLoggedInBeforeSetting).value_or (false);
        collaborators.settings->set (hasLoggedInBeforeSetting, SettingValue (true));
    }
    auto& analytics = collaborators.analytics != nullptr ? *collaborators.analytics : Analytics::shared();
    // The user by id alone: no email or name leaves the program.
    if (collaborators.identify)
        collaborators.identify (userId, { { "provider", "auth0" } });
    analytics.track ("user_logged_in", { { "method", "oauth" }, { "provider", "auth0" }, { "is_first_login", firstLogin } });
    if (firstLogin)
        analytics.track ("user_registered", { { "method", "oauth" }, { "provider", "auth0" } });
}

// The one place that changes who is signed in. The token copy is written under its lock because
// other threads read it through accessTokenSource(); currentUser and isAuthenticated have no lock
// here and belong to the main thread. The token goes first, so code that reacts to the new user
// already finds the matching token.
void AuthenticationService::publishUser (std::optional<User> user)
{
    {
        const std::lock_guard guard (token->lock);
        token->value = user ? std::optional<std::string> (user->accessToken) : std::nullopt;
    }
    const bool signedIn = user.has_value();
    currentUser = std::move (user);
    isAuthenticated = signedIn;
}

// The function holds the shared token copy and not the service, so it may be called from other
// threads and kept after the service is gone. It reads at the time of the call: a token from
// before a sign-out is not handed out after it.
std::function<std::optional<std::string>()> AuthenticationService::accessTokenSource() const
{
    return [mirror = token]() -> std::optional<std::string> {
        const std::lock_guard guard (mirror->lock);
        return mirror->value;
    };
}

std::optional<User> AuthenticationService::readUser (const std::string& from)
{
    const auto stored = keychain.read (from, keychainAccount);
    if (! stored)
        return std::nullopt;
    const auto doc = json::parse (*stored);
    // Text that is not JSON is turned into the same kind of error as JSON that is no user, so one
    // test below covers both. Such an item is reported as none and stays in the keyring.
    const auto user = doc ? User::fromJson (*doc) : json::Decoded<User> (json::DecodeError { json::DecodeError::Kind::dataCorrupted, "", "not JSON" });
    if (! user)
    {
        log ("The stored sign-in could not be read");
        return std::nullopt;
    }
    return user.value();
}

// Restores the sign-in at start, or leaves nobody signed in. Size and range are checked before the
// expiry is compared with the clock, and the user is published only when both have passed.
void AuthenticationService::loadSavedUser()
{
    auto user = readUser (service);
    if (! user)
    {
        // An earlier version's item is never taken over, only removed.
        if (service != legacyKeychainService && readUser (legacyKeychainService))
        {
            log ("Found legacy session; clearing");
            (void) keychain.remove (legacyKeychainService, keychainAccount);
        }
        return;
    }
    // A record no sign-in of this version would keep (a token of any size,
    // an expiry that is no date) is not taken either.
    const auto unusable = tokenSizeProblem (user->accessToken, "The saved token")
                          || (user->refreshToken && tokenSizeProblem (*user->refreshToken, "The saved refresh token"))
                          || (user->tokenExpiresAt
                              && (! std::isfinite (user->tokenExpiresAt->unixSeconds()) || user->tokenExpiresAt->unixSeconds() > latestExpiryUnixSeconds));
    if (unusable)
    {
        log ("The saved sign-in holds a token or an expiry that cannot be used; it is removed");
        // Signing out removes the record as well, so the next start does not meet it again.
        signOut();
        return;
    }
    // A user without an expiry goes through and is published. An expiry that equals the present
    // moment still holds; one before it is removed.
    if (user->tokenExpiresAt && *user->tokenExpiresAt < now())
    {
        if (! user->refreshToken)
            log ("No refresh token available");
        signOut();
        return;
    }
    log ("Loaded saved user: " + utf8 (user->redactedDescription()));
    publishUser (std::move (user));
}

// Works on this machine alone and sends no request. The keyring is emptied before the user is
// unpublished, and `pending` is dropped so that a callback from a page still open is refused.
void AuthenticationService::signOut()
{
    (void) keychain.remove (service, keychainAccount);
    if (service != legacyKeychainService)
        (void) keychain.remove (legacyKeychainService, keychainAccount);
    pending.reset();
    publishUser (std::nullopt);
    if (collaborators.clearWebSession)
        collaborators.clearWebSession();
    log ("User signed out and session cleared");
}

// Answers the message for the person, or none when the token fits; exactly maximumTokenBytes still
// fits. The message gives the length and not the token, so it may be shown and logged.
std::optional<std::string> AuthenticationService::tokenSizeProblem (const std::string& token, const std::string& whose)
{
    if (token.size() <= maximumTokenBytes)
        return std::nullopt;
    return whose + " is " + std::to_string (token.size()) + " bytes long, more than the " + std::to_string (maximumTokenBytes)
           + " a sign-in takes; the sign-in was not kept.";
}

std::optional<std::string> AuthenticationService::expiryProblem (Date expiry, Date at, const std::string& whose)
{
    const auto seconds = expiry.unixSeconds();
    // Finiteness needs its own test: a NaN is not greater than the limit, so the second comparison
    // alone would let it through.
    if (! std::isfinite (seconds) || seconds > latestExpiryUnixSeconds)
    {
        char written[32];
        // "%g" keeps the number short however large it is: 1e300 is written "1e+300", which fits
        // the 32 characters with room to spare.
        std::snprintf (written, sizeof (written), "%g", seconds);
        return whose + " gives an expiry that is no date (" + written + " seconds after 1970); the sign-in was not kept.";
    }
    if (expiry < at)
        return whose + " had already expired (at " + toIso8601 (expiry)
               + "); the sign-in was not kept. If that time has not come, check this computer's date and time.";
    return std::nullopt;
}

// Reads the "exp" field from a JWT, three base64url pieces joined by dots, of which the second is
// the payload. The other pieces are not looked at. A token of another form answers none, which is
// no error: the caller then falls back on the provider's expiry.
std::optional<Date> AuthenticationService::expiryOfToken (const std::string& token)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= token.size())
    {
        const auto dot = std::min (token.find ('.', from), token.size());
        // Empty pieces are left out, so "a..b" counts as two and "b" is taken for the payload.
        if (dot > from)
            pieces.push_back (token.substr (from, dot - from));
        from = dot + 1;
    }
    if (pieces.size() < 2)
        return std::nullopt;
    auto payload = pieces[1];
    // JWTs leave the padding off, and it is put back here so that the length is a multiple of
    // four: a payload of 10 characters gets two "=" and becomes 12.
    while (payload.size() % 4 != 0)
        payload.push_back ('=');
    // Changes the URL alphabet's "-" and "_" to the "+" and "/" of ordinary base64, which is what
    // the decoder reads.
    for (auto& c : payload)
        c = c == '-' ? '+' : c == '_' ? '/'
                                      : c;
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, payload))
        return std::nullopt;
    const auto doc = json::parse (std::string_view (static_cast<const char*> (decoded.getData()), decoded.getDataSize()));
    if (! doc || ! doc->is_object())
        return std::nullopt;
    const auto exp = doc->find ("exp");
    if (exp == doc->end() || ! exp->is_number())
        return std::nullopt;
    // Seconds since 1970, passed on without a range check: a huge or past value comes out as it
    // is, and expiryProblem() has to judge it before it is kept.
    return Date::fromUnixSeconds (exp->get<double>());
}

} // namespace korimbale
