/*
 * Drives whole sign-ins through AuthenticationService with real HTTP requests to a fake server,
 * and checks the user, the keychain, the analytics calls, the error messages and the log that
 * result. The SignIn fixture wires the service to in-memory stores and a hand-run queue; signIn()
 * begins a sign-in, takes the state out of the address it gets, and passes it to callBack(), which
 * delivers the callback and runs the queue. A successful pass makes three requests in order: the
 * code exchange, the profile and the backend sign-in. The table tests call SetUp() again for each
 * row to get a fresh service and default replies, while the server, keychain, settings and
 * analytics carry over from row to row. Canned secrets share a marker word, so the log checks can
 * search for that one word.
 */
#include "Services/AuthenticationService.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/RawHttpServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// The word SECRET must stay in these three values: the log checks look for it and would pass on a
// leaked token that lacked it.
const std::string accessToken = "eyJ.ACCESS-SECRET.sig";
const std::string refreshToken = "REFRESH-SECRET";
// It has no dots, so it is not read as a web token with an expiry of its own; the expiry of the
// default sign-in comes from the provider's expires_in.
const std::string backendToken = "backend-BEARER-SECRET";

// Encodes in the URL-safe alphabet without padding, the form web tokens and code challenges use.
// 32 bytes give 44 characters of plain Base64 ending in one "=", so 43 are left here.
std::string base64URL (const void* data, std::size_t size)
{
    auto b64 = juce::Base64::toBase64 (data, size).toStdString();
    // Both alphabets agree except for two characters, so the text can be rewritten in place.
    for (auto& c : b64)
        c = c == '+' ? '-' : c == '/' ? '_'
                                      : c;
    while (! b64.empty() && b64.back() == '=')
        b64.pop_back();
    return b64;
}

std::string base64URL (const std::string& text)
{
    return base64URL (text.data(), text.size());
}

/** Every identify and track, in order, as "identify <id> <properties>" or
    "<event> <properties>". */
struct RecordingAnalytics final : Analytics
{
    // Name and properties go into one string, so a test can compare the whole sequence, order
    // included, with a list of literals.
    void track (const std::string& event, const json::OrderedJson& properties) override { calls.push_back (event + " " + json::write (properties)); }
    // Not an override: the service reaches it through the function that identifyHook() returns,
    // and it writes to the same list as track so that the order between the two is kept.
    void identify (const std::string& userId, const json::OrderedJson& properties)
    {
        calls.push_back ("identify " + userId + " " + json::write (properties));
    }
    std::vector<std::string> calls;
};

/** A token shaped as a JSON Web Token with the given payload (unsigned: the
    program reads the expiry and checks nothing else). */
std::string webToken (const std::string& payload)
{
    // The last piece is plain text and no signature of the other two. It carries the marker word,
    // so a token logged whole is caught by the same search as the other secrets.
    return base64URL (R"({"alg":"HS256","typ":"JWT"})") + "." + base64URL (payload) + ".SIGNATURE-SECRET";
}

// Returns the first parameter of that name, or an empty string if there is none, so a missing
// parameter and an empty one look the same to the caller.
std::string valueIn (const std::string& url, const std::string& name)
{
    // The program's own scheme is swapped for http before parsing. The swap works on the raw text,
    // so a percent-encoded redirect_uri inside the query keeps its korimbale scheme and can be
    // compared as it is.
    const juce::URL parsed (juce::String (url).replace ("korimbale://", "http://"));
    const auto names = parsed.getParameterNames();
    const auto values = parsed.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == juce::String (name))
            return values[i].toStdString();
    return {};
}

// Computes the S256 code challenge of a verifier. It encodes the 32 raw bytes of the hash, not
// their hex text, which would give a different and longer string.
std::string base64URLOfSha256 (const std::string& text)
{
    const auto raw = juce::SHA256 (text.data(), text.size()).getRawData();
    return base64URL (raw.getData(), raw.getSize());
}

// Members are destroyed in reverse order, so auth, declared last, goes before the stores, queue
// and analytics it was given pointers or references to. Keep it below them.
struct SignIn : ::testing::Test
{
    test::FakeHttpServer server;
    // The client id is what makes a sign-in possible: with an empty object in its place
    // beginSignIn returns nothing.
    AppProperties properties { json::Json { { "Auth0Domain", "login.example.org" }, { "Auth0ClientId", "client-123" } } };
    OAuthCredentials credentials { properties };
    InMemorySecretStore keychain;
    // Work posted here waits until a test runs it, so nothing is delivered behind a test's back.
    ManualScheduler queue;
    InMemorySettingsStore store;
    // The host is the one that ends the keychain service name used in the tests, so settings and
    // saved user belong to the same environment.
    EnvUserDefaults settings { store, "api.example.org" };
    RecordingAnalytics analytics;
    // Counts calls of the hook that clears the web session. Tests that expect an exact number over
    // several runs set it back to zero first.
    int webSessionsCleared = 0;

    // The returned function holds this, so it must not outlive the fixture. Its properties
    // parameter hides the member of the same name.
    std::function<void (const std::string&, const json::OrderedJson&)> identifyHook()
    {
        return [this] (const std::string& id, const json::OrderedJson& properties) { analytics.identify (id, properties); };
    }
    std::unique_ptr<AuthenticationService> auth;

    void SetUp() override
    {
        // The order is authorisation page, code exchange, profile, backend sign-in. The first is
        // only a prefix for the address that beginSignIn builds; the tests never open it.
        AuthenticationService::Endpoints endpoints { server.baseURL() + "/authorize", server.baseURL() + "/oauth/token", server.baseURL() + "/userinfo",
                                                     server.baseURL() + "/korimbale/auth/signin" };
        // Background work gets a runner that calls the task at once, so the requests are made on
        // the test's own thread, and only what goes to the queue is left to run by hand.
        auth = std::make_unique<AuthenticationService> (
            credentials, endpoints, CurlHttpClient::shared(), keychain, "com.korimbale.castilvern.api.example.org",
            queue, [] (Task task) { task(); },
            AuthenticationService::Collaborators { &settings, &analytics, identifyHook(), [this] { ++webSessionsCleared; } });
        // These are the answers of a sign-in that succeeds. A test that wants another answer must
        // set it after SetUp(), or this default replaces it.
        server.reply ("POST", "/oauth/token", { 200, R"({"access_token":")" + accessToken + R"(","refresh_token":")" + refreshToken + R"(","expires_in":3600})" });
        server.reply ("GET", "/userinfo", { 200, R"({"sub":"auth0|42","email":"ada@example.org","name":"Ada","picture":"https://example.org/a.png"})" });
        server.reply ("POST", "/korimbale/auth/signin", { 200, R"({"token":")" + backendToken + R"("})" });
    }

    /** A whole sign-in from the authorisation address to the callback. */
    std::optional<juce::Result> signIn()
    {
        // No address means no sign-in was begun, which gives the caller an empty optional and not
        // a failed result.
        const auto url = auth->beginSignIn();
        if (! url)
            return std::nullopt;
        return callBack ("korimbale://oauth/callback?code=the-code&state=" + valueIn (*url, "state"));
    }

    // An empty optional means the service never reported back, which is different from a failure
    // it did report. Callers assert on that first.
    std::optional<juce::Result> callBack (const std::string& url)
    {
        std::optional<juce::Result> outcome;
        // The completion writes to a local variable by reference, so the queue has to be run
        // before this method returns.
        auth->handleCallback (url, [&] (juce::Result r) { outcome = r; });
        queue.runPending();
        // The second pass is for work that was put on the queue during the first.
        queue.runPending();
        return outcome;
    }
};
} // namespace

// Follows one sign-in from the address to the saved record, then plays the next start of the
// program with a second service on the same keychain.
TEST_F (SignIn, TheCodeOfThisProgramsSignInBecomesTheUserInTheKeychain)
{
    // The capture has to exist before the sign-in begins, because the last loop searches what was
    // logged during the whole test.
    test::LogCapture log;
    const auto url = auth->beginSignIn();
    ASSERT_TRUE (url.has_value());
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ (url->rfind (server.baseURL() + "/authorize?response_type=code&", 0), 0u) << *url;
    EXPECT_EQ (valueIn (*url, "client_id"), "client-123");
    EXPECT_EQ (valueIn (*url, "redirect_uri"), "korimbale://oauth/callback");
    EXPECT_EQ (valueIn (*url, "code_challenge_method"), "S256");
    EXPECT_EQ (valueIn (*url, "scope"), "openid profile email");
    EXPECT_EQ (valueIn (*url, "prompt"), "login");
    const auto state = valueIn (*url, "state");
    // Unpadded Base64 needs 43 characters for 32 bytes: ten groups of three give 40, and the two
    // bytes left over give 3 more.
    EXPECT_GE (state.size(), 43u) << "32 random bytes";

    const auto outcome = callBack ("korimbale://oauth/callback?code=the-code&state=" + state);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (outcome->wasOk()) << outcome->getErrorMessage();
    ASSERT_TRUE (auth->currentUser.get().has_value());
    EXPECT_TRUE (auth->isAuthenticated.get());
    EXPECT_EQ (auth->currentUser.get()->id, "auth0|42");
    EXPECT_EQ (auth->currentUser.get()->email, "ada@example.org");
    // The provider's access token only buys the backend's token; the user keeps the latter, but
    // still holds the provider's refresh token.
    EXPECT_EQ (auth->currentUser.get()->accessToken, backendToken) << "later backend requests carry the backend's own token";
    EXPECT_EQ (auth->currentUser.get()->refreshToken, refreshToken);

    // The exchange proves it holds the verifier behind the challenge.
    const auto requests = server.requests();
    // The indexes below depend on this order: 0 is the code exchange, 1 the profile, 2 the backend
    // sign-in.
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/x-www-form-urlencoded");
    // The form body is written like a query, so a question mark and a dummy address in front let
    // valueIn read it.
    const auto body = "?" + requests[0].body;
    const auto verifier = valueIn ("http://x/" + body, "code_verifier");
    // The address carried only the hash. The verifier itself first appears in the exchange, and
    // hashing it here must give the challenge sent earlier.
    EXPECT_EQ (base64URLOfSha256 (verifier), valueIn (*url, "code_challenge"));
    EXPECT_EQ (valueIn ("http://x/" + body, "code"), "the-code");
    EXPECT_EQ (valueIn ("http://x/" + body, "grant_type"), "authorization_code");
    EXPECT_EQ (requests[1].header ("Authorization"), "Bearer " + accessToken);
    EXPECT_EQ (requests[2].target, "/korimbale/auth/signin");
    EXPECT_EQ (requests[2].header ("Authorization"), "") << "the backend sign-in carries no bearer";
    // The provider's token travels in the body, as the thing to be exchanged, and the comparison
    // is of parsed JSON, so the order of the keys does not matter.
    EXPECT_EQ (json::Json::parse (requests[2].body), (json::Json { { "access_token", accessToken }, { "login_provider", "google" } }));

    // Kept in the keychain, read back by the next run, gone on sign-out.
    const auto stored = keychain.read ("com.korimbale.castilvern.api.example.org", "current_user");
    ASSERT_TRUE (stored.has_value());
    EXPECT_NE (stored->find (refreshToken), std::string::npos);
    // Shares nothing with the first service but the credentials, client, keychain and queue, so
    // the user it finds can only come from the saved record.
    AuthenticationService nextRun (credentials, AuthenticationService::Endpoints::forDomain ("login.example.org"), CurlHttpClient::shared(), keychain,
                                   "com.korimbale.castilvern.api.example.org", queue);
    nextRun.loadSavedUser();
    EXPECT_TRUE (nextRun.isAuthenticated.get());
    EXPECT_EQ (nextRun.currentUser.get()->id, "auth0|42");
    nextRun.signOut();
    EXPECT_FALSE (keychain.read ("com.korimbale.castilvern.api.example.org", "current_user"));
    EXPECT_FALSE (nextRun.isAuthenticated.get());

    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
        EXPECT_EQ (line.find ("the-code"), std::string::npos) << line;
        // The state is random for each sign-in, so it has no marker word and must be searched for
        // by its value.
        EXPECT_EQ (line.find (state), std::string::npos) << line;
    }
}

// The first part uses one pending sign-in throughout: refused callbacks must leave it usable,
// while a callback with the right state uses it up, whether it then succeeds or not.
TEST_F (SignIn, CallbacksThatThisProgramDidNotAskForAreRefusedAndChangeNothing)
{
    const auto url = auth->beginSignIn();
    ASSERT_TRUE (url.has_value());
    const auto state = valueIn (*url, "state");
    // The forged state drops the first character and adds one at the end, so its length is right
    // and only its content differs; the longer one has the whole real state as its prefix. The
    // largest holds 4 << 20 = 4,194,304 characters and then one two-byte UTF-8 character.
    const struct
    {
        const char* what;
        std::string callback;
        const char* message;
    } cases[] = {
        { "another scheme", "https://oauth/callback?code=c&state=" + state, "Not a sign-in callback." },
        { "no state", "korimbale://oauth/callback?code=c", "This sign-in was not started here; nothing was changed." },
        { "a forged state", "korimbale://oauth/callback?code=c&state=" + state.substr (1) + "x", "This sign-in was not started here; nothing was changed." },
        { "a longer state", "korimbale://oauth/callback?code=c&state=" + state + "x", "This sign-in was not started here; nothing was changed." },
        { "another host", "korimbale://oauthx/callback?code=c&state=" + state, "Not a sign-in callback." },
        { "a host with a user part", "korimbale://oauth@example.org/callback?code=c&state=" + state, "Not a sign-in callback." },
        { "the scheme in capitals", "KORIMBALE://oauth/callback?code=c&state=" + state, "Not a sign-in callback." },
        // Read in one pass, however long the link's values are.
        { "a state of megabytes", "korimbale://oauth/callback?code=c&state=" + percentEncode (std::string (4 << 20, '!') + "\xC3\xA9"),
          "This sign-in was not started here; nothing was changed." },
    };
    for (const auto& c : cases)
    {
        const auto outcome = callBack (c.callback);
        ASSERT_TRUE (outcome.has_value()) << c.what;
        EXPECT_EQ (outcome->getErrorMessage().toStdString(), c.message) << c.what;
        // The rows share one state, so if a refused callback ended the sign-in, the later rows and
        // the real callback below would no longer test what they say.
        EXPECT_TRUE (auth->isSignInPending()) << c.what << ": the real callback may still come";
    }
    EXPECT_TRUE (server.requests().empty()) << "no code was sent anywhere";

    // The identity provider refuses the code: not signed in, and the callback
    // cannot be replayed.
    server.reply ("POST", "/oauth/token", { 403, R"({"error":"invalid_grant"})" });
    // This is the first callback with the right state, so it is the first to cause a request.
    auto outcome = callBack ("korimbale://oauth/callback?code=c&state=" + state);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->getErrorMessage().toStdString(), "The identity provider refused the sign-in (HTTP 403).");
    EXPECT_FALSE (auth->isAuthenticated.get());
    EXPECT_FALSE (keychain.read ("com.korimbale.castilvern.api.example.org", "current_user"));
    // The same link again fails on its state, not at the provider, and the count of requests stays
    // at one.
    outcome = callBack ("korimbale://oauth/callback?code=c&state=" + state);
    EXPECT_EQ (outcome->getErrorMessage().toStdString(), "This sign-in was not started here; nothing was changed.");
    EXPECT_EQ (server.requests().size(), 1u);

    // A callback of this sign-in without a code, or with the provider's
    // error, fails it and spends its state: nothing is sent, then or later.
    for (const auto& [ending, message] : { std::pair<std::string, std::string> { "", "The sign-in callback holds no code." },
                                           { "&error=access_denied", "Authentication failed: Unknown error" },
                                           { "&error=access_denied&error_description=Denied%20here", "Authentication failed: Denied here" } })
    {
        // Each round needs a sign-in of its own, since the callback before it spent the state.
        const auto again = valueIn (*auth->beginSignIn(), "state");
        outcome = callBack ("korimbale://oauth/callback?state=" + again + ending);
        EXPECT_EQ (outcome->getErrorMessage().toStdString(), message) << ending;
        EXPECT_EQ (auth->errorMessage.get(), message) << ending;
        EXPECT_FALSE (auth->isSignInPending()) << ending;
        // Even with a code added, the state no longer counts, so an error callback cannot be
        // followed by a successful one for the same sign-in.
        outcome = callBack ("korimbale://oauth/callback?code=c&state=" + again);
        EXPECT_EQ (outcome->getErrorMessage().toStdString(), "This sign-in was not started here; nothing was changed.") << ending;
    }
    EXPECT_EQ (server.requests().size(), 1u);

    // The code and state may come in the fragment, written like a query.
    const auto inFragment = valueIn (*auth->beginSignIn(), "state");
    // This answer gives neither a refresh token nor a lifetime, and the sign-in still goes on to
    // the profile and the backend.
    server.reply ("POST", "/oauth/token", { 200, R"({"access_token":"A"})" });
    outcome = callBack ("korimbale://oauth/callback#code=c&state=" + inFragment);
    // One request is left from the refused code; the exchange, the profile and the backend sign-in
    // make it four.
    EXPECT_EQ (server.requests().size(), 4u) << "the code was exchanged";
    ASSERT_TRUE (outcome.has_value());

    // Without a client id there is no sign-in to start.
    AppProperties none { json::Json::object() };
    // The client id is looked up in the properties given here, and an empty object has none.
    OAuthCredentials unconfigured { none };
    AuthenticationService off (unconfigured, AuthenticationService::Endpoints::forDomain ("login.example.org"), CurlHttpClient::shared(), keychain, "s", queue);
    EXPECT_FALSE (off.beginSignIn().has_value());
}

// Each row is one backend answer after a good exchange and profile, so the differences in the
// outcome come from the backend's status and body alone.
TEST_F (SignIn, TheBackendsAnswerMakesTheUserOnlyWhenItIsASuccessWithAToken)
{
    const auto expiring = webToken (R"({"sub":"x","exp":4102444800})"); // 2100-01-01
    // If failure is set, the fields after it are not looked at. If it is empty, they are the user
    // expected, and an empty expiresAtUnix stands for the provider's lifetime.
    struct Row
    {
        const char* what;
        int status;
        std::string body;
        std::optional<std::string> failure; // else signed in with:
        std::string token = {}, id = {}, email = {};
        std::optional<std::string> name = {};
        std::optional<double> expiresAtUnix = {};
    };
    // Fields the backend leaves out, or gives with the wrong type, come from the profile: the id 7
    // is a number, so the subject auth0|42 is used. A token that is present but empty does not
    // fall through to access_token, and an error text wins over a token beside it.
    const Row rows[] = {
        { "token wins over access_token", 200, R"({"token":"t1","access_token":"t2","id":"u1","email":"b@example.org"})", {}, "t1", "u1", "b@example.org", "Ada" },
        { "user_id, display_name", 201, R"({"jwt":"t3","user_id":"u2","name":null,"display_name":"Bea"})", {}, "t3", "u2", "ada@example.org", "Bea" },
        { "no id: the profile's subject", 200, R"({"session_token":"t4","id":7})", {}, "t4", "auth0|42", "ada@example.org", "Ada" },
        { "the token's own expiry", 200, R"({"token":")" + expiring + R"("})", {}, expiring, "auth0|42", "ada@example.org", "Ada", 4102444800.0 },
        { "a 500 that carries a token", 500, R"({"token":"t5"})", "The backend refused the sign-in (HTTP 500)." },
        { "a 401", 401, R"({"token":"t5"})", "The backend refused the sign-in (HTTP 401)." },
        { "an error text", 200, R"({"error":"account locked","token":"t6"})", "Authorization failed" },
        { "no token", 200, R"({"id":"u3","token":5})", "Failed to exchange authorization code for token" },
        { "an empty token", 200, R"({"token":"","access_token":"later"})", "Failed to exchange authorization code for token" },
        { "not an object", 200, R"(["token"])", "Invalid response from server" },
        { "not JSON", 200, "token=abc", "Invalid response from server" },
        { "no body", 200, "", "Invalid response from server" },
        { "an empty user id", 200, R"({"token":"t7","id":""})", "The backend's answer names no user." },
    };
    for (const auto& row : rows)
    {
        // The keychain is a member that SetUp() does not renew, so the user saved by the row
        // before has to be removed by hand, or the check that nothing was kept would fail.
        SetUp();
        (void) keychain.remove ("com.korimbale.castilvern.api.example.org", "current_user");
        server.reply ("POST", "/korimbale/auth/signin", { row.status, row.body });
        test::LogCapture log;
        const auto outcome = signIn();
        ASSERT_TRUE (outcome.has_value()) << row.what;
        // Holds for failures as well as successes: a finished sign-in must not leave the loading
        // flag set.
        EXPECT_FALSE (auth->isLoading.get()) << row.what;
        if (row.failure)
        {
            EXPECT_EQ (outcome->getErrorMessage().toStdString(), *row.failure) << row.what;
            EXPECT_FALSE (auth->isAuthenticated.get()) << row.what;
            EXPECT_EQ (auth->errorMessage.get(), *row.failure) << row.what;
            // A refused answer must not reach the keychain, or the next start would sign in a user
            // whose sign-in failed.
            EXPECT_FALSE (keychain.read ("com.korimbale.castilvern.api.example.org", "current_user")) << row.what;
        }
        else
        {
            ASSERT_TRUE (outcome->wasOk()) << row.what << ": " << outcome->getErrorMessage();
            const auto& user = auth->currentUser.get();
            ASSERT_TRUE (user.has_value()) << row.what;
            EXPECT_EQ (user->accessToken, row.token) << row.what;
            EXPECT_EQ (user->id, row.id) << row.what;
            EXPECT_EQ (user->email, row.email) << row.what;
            EXPECT_EQ (user->name, row.name) << row.what;
            ASSERT_TRUE (user->tokenExpiresAt.has_value()) << row.what;
            // A lifetime counts from when the answer came, so that case is compared with now +
            // 3600 seconds and a margin of two minutes; an expiry written in the token is a fixed
            // time and is compared directly.
            if (row.expiresAtUnix)
                EXPECT_DOUBLE_EQ (user->tokenExpiresAt->unixSeconds(), *row.expiresAtUnix) << row.what;
            else
                EXPECT_NEAR (user->tokenExpiresAt->unixSeconds(), juce::Time::currentTimeMillis() / 1000.0 + 3600, 120) << row.what << ": the provider's expires_in";
            EXPECT_FALSE (auth->errorMessage.get().has_value()) << row.what;
        }
        for (const auto& line : log.lines())
        {
            EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
            // The backend's own words are kept out of the log; the user sees a fixed message
            // instead.
            EXPECT_EQ (line.find ("account locked"), std::string::npos) << line;
            // The quote in front is part of the search, because two characters such as t1 could
            // turn up in harmless text, while a logged JSON body would show the token right after
            // a quote.
            for (const auto* token : { "t1", "t3", "t4", "t5", "t6" })
                EXPECT_EQ (line.find (std::string ("\"") + token), std::string::npos) << line;
        }
    }
}

// A sign-in is refused with a message that names whose token was wrong and why, and nothing is
// stored. The provider's answer is checked before the profile is asked for, the backend's after it
// arrives.
TEST_F (SignIn, TokensOfAnySizeExpiriesThatAreNoDateOrHavePassedAndAnswersThatAreNoHttpAreRefusedByName)
{
    // Answers no HTTP server gives: no status line, just a page.
    test::RawHttpServer noHttp ("<html>sign in here</html>\n", "", false);
    // 6 << 20 is 6,291,456, the length that the messages below quote beside the bound of 16384.
    const std::string big (6 << 20, 'T');
    const std::string atTheBound (AuthenticationService::maximumTokenBytes, 'T');
    // The second argument is pasted in as raw JSON after the refresh token, so it must be empty or
    // begin with a comma.
    const auto tokens = [] (const std::string& access, const std::string& more) {
        return R"({"access_token":")" + access + R"(","refresh_token":"REFRESH-SECRET")" + more + "}";
    };
    const std::string notKept = "; the sign-in was not kept.";
    struct Row
    {
        const char* what;
        std::string tokenReply;
        std::string backendReply;
        /** The message, or (ending in "...") how it begins; none: signed in. */
        std::optional<std::string> failure;
        // False where the sign-in stops at the provider's answer, before its token is used for a
        // profile request.
        bool profileAsked = true;
        bool identityProviderIsNoHttp = false, backendIsNoHttp = false;
    };
    // A token exactly at the bound is accepted, so the limit is inclusive. The provider's lifetime
    // is checked even when the backend's token has its own valid expiry. Where a message holds a
    // time that changes with each run, only its beginning is given.
    const Row rows[] = {
        { "a backend token whose exp is 1e308", tokens (accessToken, ""), R"({"token":")" + webToken (R"({"exp":1e308})") + R"("})",
          "The backend's token gives an expiry that is no date (1e+308 seconds after 1970)" + notKept },
        { "a backend token whose exp is 1", tokens (accessToken, ""), R"({"token":")" + webToken (R"({"exp":1})") + R"("})",
          "The backend's token had already expired (at 1970-01-01T00:00:01Z); the sign-in was not kept. If that time has not come, check this computer's date and time." },
        { "a backend token that expired a minute ago", tokens (accessToken, ""),
          R"({"token":")" + webToken (R"({"exp":)" + std::to_string (juce::Time::currentTimeMillis() / 1000 - 60) + "}") + R"("})",
          "The backend's token had already expired (at ..." },
        { "a lifetime of 1e308 seconds", tokens (accessToken, R"(,"expires_in":1e308)"), R"({"token":"opaque"})",
          "The identity provider's token gives an expiry that is no date (1e+308 seconds after 1970)" + notKept, false },
        { "a lifetime below zero", tokens (accessToken, R"(,"expires_in":-60)"), R"({"token":"opaque"})",
          "The identity provider's token had already expired (at ...", false },
        { "a 6 MB access token", tokens (big, ""), R"({"token":"t"})",
          "The identity provider's access token is 6291456 bytes long, more than the 16384 a sign-in takes" + notKept, false },
        { "a 6 MB refresh token", R"({"access_token":"A","refresh_token":")" + big + R"("})", R"({"token":"t"})",
          "The identity provider's refresh token is 6291456 bytes long, more than the 16384 a sign-in takes" + notKept, false },
        { "a 6 MB backend token", tokens (accessToken, ""), R"({"token":")" + big + R"("})",
          "The backend's token is 6291456 bytes long, more than the 16384 a sign-in takes" + notKept },
        { "a backend token at the bound", tokens (accessToken, ""), R"({"token":")" + atTheBound + R"("})", std::nullopt },
        { "a backend token that expires in 2100", tokens (accessToken, R"(,"expires_in":3600)"), R"({"token":")" + webToken (R"({"exp":4102444800})") + R"("})",
          std::nullopt },
        { "a lifetime of 1e308 beside a backend token of its own expiry", tokens (accessToken, R"(,"expires_in":1e308)"),
          R"({"token":")" + webToken (R"({"exp":4102444800})") + R"("})",
          "The identity provider's token gives an expiry that is no date (1e+308 seconds after 1970)" + notKept, false },
        { "an identity provider that answers no HTTP", "", R"({"token":"t"})",
          "The sign-in could not reach the identity provider: The server's answer is not HTTP: it has no status line (an HTTP/0.9 answer, or another protocol on that port).",
          false, true },
        { "a backend that answers no HTTP", tokens (accessToken, ""), "",
          "The sign-in could not reach the backend: The server's answer is not HTTP: it has no status line (an HTTP/0.9 answer, or another protocol on that port).",
          true, false, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        SetUp();
        (void) keychain.remove ("com.korimbale.castilvern.api.example.org", "current_user");
        // At most one of the two addresses is moved to the server that speaks no HTTP, so the
        // message shows which side failed.
        AuthenticationService::Endpoints endpoints { server.baseURL() + "/authorize", (row.identityProviderIsNoHttp ? noHttp.baseURL() : server.baseURL()) + "/oauth/token",
                                                     server.baseURL() + "/userinfo", (row.backendIsNoHttp ? noHttp.baseURL() : server.baseURL()) + "/korimbale/auth/signin" };
        // Replaces the service SetUp() made, because the endpoints are given at construction. It
        // has no settings or analytics, and a sign-in must work without them.
        auth = std::make_unique<AuthenticationService> (credentials, endpoints, CurlHttpClient::shared(), keychain, "com.korimbale.castilvern.api.example.org",
                                                        queue, [] (Task task) { task(); });
        server.reply ("POST", "/oauth/token", { 200, row.tokenReply });
        server.reply ("POST", "/korimbale/auth/signin", { 200, row.backendReply });
        test::LogCapture log;
        // The server keeps its record over the rows, so only requests after this count belong to
        // the present one.
        const auto before = server.requests().size();
        const auto outcome = signIn();
        ASSERT_TRUE (outcome.has_value());
        const auto requests = server.requests();
        const bool profileAsked = std::any_of (requests.begin() + (std::ptrdiff_t) before, requests.end(),
                                               [] (const test::FakeHttpServer::Recorded& r) { return r.path == "/userinfo"; });
        EXPECT_EQ (profileAsked, row.profileAsked) << "a token of any size is never sent";
        if (! row.failure)
        {
            EXPECT_TRUE (outcome->wasOk()) << outcome->getErrorMessage();
            EXPECT_TRUE (auth->isAuthenticated.get());
            EXPECT_TRUE (keychain.read ("com.korimbale.castilvern.api.example.org", "current_user").has_value());
            continue;
        }
        const auto message = outcome->getErrorMessage().toStdString();
        const auto& expected = *row.failure;
        // Three dots at the end are a mark for the comparison, not part of the message: they are
        // cut off and the rest must be its beginning.
        if (expected.size() > 3 && expected.compare (expected.size() - 3, 3, "...") == 0)
            EXPECT_EQ (message.rfind (expected.substr (0, expected.size() - 3), 0), 0u) << message;
        else
            EXPECT_EQ (message, expected);
        EXPECT_EQ (auth->errorMessage.get(), message);
        EXPECT_FALSE (auth->isAuthenticated.get());
        EXPECT_FALSE (auth->isLoading.get());
        EXPECT_FALSE (keychain.read ("com.korimbale.castilvern.api.example.org", "current_user")) << "nothing kept";
        for (const auto& line : log.lines())
        {
            EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
            // Four letters are enough to find any longer piece of the oversized token, and the
            // output is cut to 100 characters so that a failure does not print megabytes.
            EXPECT_EQ (line.find ("TTTT"), std::string::npos) << line.substr (0, 100);
        }
    }
}

// The expiry is read from the middle piece and returned even if it has long passed; judging it is
// left to the caller. What cannot be read gives no expiry and no error.
TEST_F (SignIn, ATokenIsReadForItsExpiryWithoutTrustingIt)
{
    // Pieces are counted after empty ones are dropped: "h...X..s" leaves h, X and s, so X is the
    // payload, while "...X.." leaves X alone and gives nothing. An exp written as a string is not
    // taken for a number.
    const struct
    {
        std::string token;
        std::optional<double> expiry;
    } cases[] = {
        { webToken (R"({"exp":1700000000})"), 1700000000.0 },
        { webToken (R"({"exp":1700000000.5,"a":"b"})"), 1700000000.5 },
        { webToken (R"({"exp":"1700000000"})"), std::nullopt },
        { webToken (R"({"iat":1})"), std::nullopt },
        { webToken ("[1]"), std::nullopt },
        { webToken ("not json"), std::nullopt },
        { "h..." + base64URL (R"({"exp":5})") + "..s", 5.0 }, // empty pieces are dropped
        { "..." + base64URL (R"({"exp":5})") + "..", std::nullopt },
        { base64URL (R"({"exp":5})"), std::nullopt },
        { "a.!!!!.b", std::nullopt },
        { "plain-opaque-token", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto expiry = AuthenticationService::expiryOfToken (c.token);
        // Stops the test on a mismatch, so the expected value is known to exist when it is read
        // below.
        ASSERT_EQ (expiry.has_value(), c.expiry.has_value()) << c.token;
        if (expiry)
        {
            EXPECT_DOUBLE_EQ (expiry->unixSeconds(), *c.expiry) << c.token;
        }
    }
    // Payloads of every length remainder get their padding.
    for (const std::string payload : { R"({"exp":1})", R"({"exp":12})", R"({"exp":123})", R"({"exp":1234})" })
        EXPECT_TRUE (AuthenticationService::expiryOfToken ("h." + base64URL (payload) + ".s").has_value()) << payload;
}

// The second sign-in differs from the first only by the flag the first one left in the settings:
// is_first_login turns false and no registration is reported.
TEST_F (SignIn, TheFirstSignInInAnEnvironmentIsReportedAsARegistrationByUserIdOnly)
{
    ASSERT_TRUE (signIn()->wasOk());
    ASSERT_TRUE (signIn()->wasOk());
    const std::vector<std::string> expected {
        R"(identify auth0|42 {"provider":"auth0"})",
        R"(user_logged_in {"method":"oauth","provider":"auth0","is_first_login":true})",
        R"(user_registered {"method":"oauth","provider":"auth0"})",
        R"(identify auth0|42 {"provider":"auth0"})",
        R"(user_logged_in {"method":"oauth","provider":"auth0","is_first_login":false})",
    };
    // Compares the whole list, so an extra call, a missing one or a changed order fails too.
    EXPECT_EQ (analytics.calls, expected);
    EXPECT_EQ (settings.flag ("has_logged_in_before"), true);
    // The profile holds an address and a name, and neither may reach analytics; the user is known
    // there by id.
    for (const auto& call : analytics.calls)
    {
        EXPECT_EQ (call.find ("ada@example.org"), std::string::npos) << call;
        EXPECT_EQ (call.find ("Ada"), std::string::npos) << call;
    }

    // Sign-out leaves the setting, clears the program's web session.
    auth->signOut();
    // If sign-out cleared this flag, the next sign-in would be reported as a second registration.
    EXPECT_EQ (settings.flag ("has_logged_in_before"), true);
    // Exactly one also shows that the two sign-ins before it did not clear the web session.
    EXPECT_EQ (webSessionsCleared, 1);
}

// Saving is not part of whether a sign-in succeeds: the result is ok and the user is signed in,
// yet errorMessage is set to tell them that it will not last.
TEST_F (SignIn, ARefusedKeyringSaveKeepsTheUserForThisRunOnlyWithANotice)
{
    keychain.setWritable (false);
    const auto outcome = signIn();
    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (outcome->wasOk());
    EXPECT_TRUE (auth->isAuthenticated.get());
    EXPECT_EQ (auth->currentUser.get()->accessToken, backendToken);
    ASSERT_TRUE (auth->errorMessage.get().has_value());
    EXPECT_NE (auth->errorMessage.get()->find ("keyring did not keep"), std::string::npos);
    EXPECT_EQ (keychain.size(), 0u) << "nothing kept anywhere in its place";
    // The first call returns a function and the second asks it for the token. It answers from the
    // user in memory, since the keychain is empty.
    EXPECT_EQ (auth->accessTokenSource()(), backendToken);

    auth->signOut();
    EXPECT_EQ (auth->accessTokenSource()(), std::nullopt);
}

// Each row puts a record in the keychain as an earlier run might have left it, starts a service on
// it and looks at what became of both.
TEST_F (SignIn, TheSavedUserIsTakenAtStartUnlessItsTokenHasExpiredAndTheLegacyItemIsRemoved)
{
    const std::string current = "com.korimbale.castilvern.api.example.org";
    // Records are built through User itself, so they have the shape the service stores; the two
    // helpers further down change the JSON afterwards to get values a sign-in would not save.
    const auto userWith = [] (std::optional<double> expiresAtUnix, std::optional<std::string> refresh) {
        return json::write (User ("u9", "c@example.org", std::nullopt, std::nullopt, OAuthProvider::auth0, "saved-SECRET", std::move (refresh),
                                  expiresAtUnix ? std::optional<Date> (Date::fromUnixSeconds (*expiresAtUnix)) : std::nullopt)
                                .toJson());
    };
    // Read once for the table. Ten minutes ahead leaves time for the rows to run, and one second
    // behind has already passed.
    const auto nowUnix = juce::Time::currentTimeMillis() / 1000.0;
    // Gives a new service that has loaded the saved user, as at the start of the program. The
    // endpoints are empty, as loading should make no request.
    const auto start = [&] {
        auto run = std::make_unique<AuthenticationService> (
            credentials, AuthenticationService::Endpoints {}, CurlHttpClient::shared(), keychain, current, queue,
            [] (Task task) { task(); },
            AuthenticationService::Collaborators { &settings, &analytics, identifyHook(), [this] { ++webSessionsCleared; } });
        run->loadSavedUser();
        return run;
    };

    // A record an earlier version kept that no sign-in keeps now.
    const auto withLargeToken = [&] (bool refresh) {
        // 1 << 20 is 1,048,576 bytes, well over the 16384 a sign-in accepts. One helper serves
        // both tokens, so a row makes only one of them too long.
        auto record = json::Json::parse (userWith (std::nullopt, refresh ? std::optional<std::string> (std::string (1 << 20, 'R')) : std::nullopt));
        if (! refresh)
            record["accessToken"] = std::string (1 << 20, 'A');
        return record.dump();
    };
    const auto withExpirySeconds = [&] (double secondsSince2001) {
        auto record = json::Json::parse (userWith (std::nullopt, std::nullopt));
        // The number goes straight into the JSON and so never passes through Date, which lets the
        // row store 1e308.
        record["tokenExpiresAt"] = secondsSince2001;
        return record.dump();
    };
    // The removed column is checked only where it is true; a false makes no claim about the item.
    // An expired token ends the saved sign-in even when a refresh token is stored with it.
    const struct
    {
        const char* what;
        std::string stored;
        bool signedIn, removed;
    } rows[] = {
        { "no expiry", userWith (std::nullopt, std::nullopt), true, false },
        { "not yet expired", userWith (nowUnix + 600, std::nullopt), true, false },
        { "expired", userWith (nowUnix - 1, std::nullopt), false, true },
        { "expired with a refresh token", userWith (nowUnix - 600, "REFRESH-SECRET"), false, true },
        { "not a user", "{\"id\":1}", false, false },
        { "an expiry that is no date", withExpirySeconds (1e308), false, true },
        { "an access token of a megabyte", withLargeToken (false), false, true },
        { "a refresh token of a megabyte", withLargeToken (true), false, true },
    };
    for (const auto& [what, stored, signedIn, removed] : rows)
    {
        // Set to zero for each row, because starting on an unusable record counts as one clearing
        // and the rows share the counter.
        webSessionsCleared = 0;
        ASSERT_TRUE (keychain.write (current, "current_user", stored, "l"));
        test::LogCapture log;
        const auto run = start();
        EXPECT_EQ (run->isAuthenticated.get(), signedIn) << what;
        EXPECT_EQ (run->currentUser.get().has_value(), signedIn) << what;
        if (removed)
        {
            EXPECT_FALSE (keychain.read (current, "current_user")) << what << ": a sign-in that cannot be used is deleted";
            EXPECT_EQ (webSessionsCleared, 1) << what;
        }
        // The message is expected for the row named exactly "expired" and for no other, so
        // renaming that row changes the test.
        EXPECT_EQ (log.contains ("No refresh token available"), std::string (what) == "expired") << what;
        // Holds because no sign-in has been made yet in this test; the ones at the end would add
        // requests.
        EXPECT_TRUE (server.requests().empty()) << what << ": no refresh is asked for";
        for (const auto& line : log.lines())
            EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
        (void) keychain.remove (current, "current_user");
    }

    // An earlier version's item is deleted, never taken over.
    ASSERT_TRUE (keychain.write ("com.korimbale.castilvern", "current_user", userWith (std::nullopt, std::nullopt), "l"));
    const auto run = start();
    EXPECT_FALSE (run->isAuthenticated.get());
    EXPECT_FALSE (keychain.read ("com.korimbale.castilvern", "current_user"));
    // The user must not have been copied under the new name either.
    EXPECT_FALSE (keychain.read (current, "current_user"));

    // Sign-out removes both items; two saves keep one.
    ASSERT_TRUE (signIn()->wasOk());
    ASSERT_TRUE (signIn()->wasOk());
    // The size counts the whole store, so the second save replaced the first and nothing was
    // written under another name.
    EXPECT_EQ (keychain.size(), 1u);
    ASSERT_TRUE (keychain.write ("com.korimbale.castilvern", "current_user", userWith (std::nullopt, std::nullopt), "l"));
    auth->signOut();
    // One number covers both items: the saved user and the old one just written.
    EXPECT_EQ (keychain.size(), 0u);
    EXPECT_FALSE (auth->isAuthenticated.get());
}

// The backend's address is checked before the provider's token is sent to it. A plain http address
// elsewhere, an empty one and another scheme on this machine all end with the same message.
TEST_F (SignIn, TheBackendSignInGoesOnlyToAnHttpsAddressOrThisMachine)
{
    for (const auto* address : { "http://api.example.com/korimbale/auth/signin", "", "ftp://127.0.0.1/korimbale/auth/signin" })
    {
        AuthenticationService::Endpoints endpoints { server.baseURL() + "/authorize", server.baseURL() + "/oauth/token", server.baseURL() + "/userinfo", address };
        // The replies from SetUp() stay in force, so the code exchange can succeed and the address
        // is the only thing wrong.
        auth = std::make_unique<AuthenticationService> (credentials, endpoints, CurlHttpClient::shared(), keychain, "s", queue, [] (Task task) { task(); });
        const auto outcome = signIn();
        ASSERT_TRUE (outcome.has_value());
        EXPECT_EQ (outcome->getErrorMessage().toStdString(), "Invalid authorization URL") << address;
        EXPECT_FALSE (auth->isAuthenticated.get());
    }
    // Requests for the code exchange and the profile are allowed here; only the backend's path is
    // ruled out.
    for (const auto& request : server.requests())
        EXPECT_NE (request.path, "/korimbale/auth/signin");
}
