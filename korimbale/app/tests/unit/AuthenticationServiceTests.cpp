/*
 * These tests follow one OAuth sign-in with PKCE through AuthenticationService, against a fake
 * provider and an in-memory keychain. beginSignIn returns the authorization URL and leaves a
 * sign-in pending. The tests read the state from that URL, build the callback a browser would
 * deliver and pass it to callBack, which runs the queue and returns the outcome. The later checks
 * look at the requests sent, the keychain entry and the log.
 */
#include "Services/AuthenticationService.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Both tokens contain SECRET, so one search of the log covers the two of them.
const std::string accessToken = "eyJ.ACCESS-SECRET.sig";
const std::string refreshToken = "REFRESH-SECRET";

// The program's own scheme is swapped for http so that juce::URL parses the callback address like
// a web address. The swap touches every plain occurrence in the text, so a redirect_uri reads back
// unchanged only if it was percent-encoded. A missing name gives an empty string.
std::string valueIn (const std::string& url, const std::string& name)
{
    const juce::URL parsed (juce::String (url).replace ("korimbale://", "http://"));
    const auto names = parsed.getParameterNames();
    const auto values = parsed.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == juce::String (name))
            return values[i].toStdString();
    return {};
}

// Computes the S256 challenge for a verifier independently of the service: the SHA-256 digest in
// the URL alphabet of Base64, without padding.
std::string base64URLOfSha256 (const std::string& text)
{
    const auto raw = juce::SHA256 (text.data(), text.size()).getRawData();
    auto b64 = juce::Base64::toBase64 (raw.getData(), raw.getSize()).toStdString();
    for (auto& c : b64)
        c = c == '+' ? '-' : c == '/' ? '_'
                                      : c;
    // A 32-byte digest is 44 Base64 characters with one '=' at the end, so 43 remain.
    while (! b64.empty() && b64.back() == '=')
        b64.pop_back();
    return b64;
}

// No backend endpoint is given here, so a sign-in is complete after the token and user info
// requests. The service is declared last and is therefore destroyed before everything it was
// given.
struct SignIn : ::testing::Test
{
    test::FakeHttpServer server;
    AppProperties properties { json::Json { { "Auth0Domain", "login.example.org" }, { "Auth0ClientId", "client-123" } } };
    OAuthCredentials credentials { properties };
    InMemorySecretStore keychain;
    ManualScheduler queue;
    std::unique_ptr<AuthenticationService> auth;

    void SetUp() override
    {
        AuthenticationService::Endpoints endpoints { server.baseURL() + "/authorize", server.baseURL() + "/oauth/token", server.baseURL() + "/userinfo" };
        auth = std::make_unique<AuthenticationService> (credentials, endpoints, CurlHttpClient::shared(), keychain, "com.korimbale.castilvern.api.example.org",
                                                        queue, [] (Task task) { task(); });
        server.reply ("POST", "/oauth/token", { 200, R"({"access_token":")" + accessToken + R"(","refresh_token":")" + refreshToken + R"(","expires_in":3600})" });
        server.reply ("GET", "/userinfo", { 200, R"({"sub":"auth0|42","email":"ada@example.org","name":"Ada","picture":"https://example.org/a.png"})" });
    }

    // Delivers a callback and returns what its completion reported, or nothing if the completion
    // did not run. Two rounds let a task posted during the first one run as well.
    std::optional<juce::Result> callBack (const std::string& url)
    {
        std::optional<juce::Result> outcome;
        auth->handleCallback (url, [&] (juce::Result r) { outcome = r; });
        queue.runPending();
        queue.runPending();
        return outcome;
    }
};
} // namespace

TEST_F (SignIn, TheCodeOfThisProgramsSignInBecomesTheUserInTheKeychain)
{
    test::LogCapture log;
    const auto url = auth->beginSignIn();
    ASSERT_TRUE (url.has_value());
    // rfind with position 0 can match only at the start, so this tests the beginning of the URL.
    EXPECT_EQ (url->rfind (server.baseURL() + "/authorize?response_type=code&", 0), 0u) << *url;
    EXPECT_EQ (valueIn (*url, "client_id"), "client-123");
    EXPECT_EQ (valueIn (*url, "redirect_uri"), "korimbale://oauth/callback");
    EXPECT_EQ (valueIn (*url, "code_challenge_method"), "S256");
    const auto state = valueIn (*url, "state");
    // In unpadded Base64, 32 bytes are 256 bits at 6 bits a character, which rounds up to 43
    // characters.
    EXPECT_GE (state.size(), 43u) << "32 random bytes";

    const auto outcome = callBack ("korimbale://oauth/callback?code=the-code&state=" + state);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (outcome->wasOk()) << outcome->getErrorMessage();
    ASSERT_TRUE (auth->currentUser.get().has_value());
    EXPECT_TRUE (auth->isAuthenticated.get());
    EXPECT_EQ (auth->currentUser.get()->id, "auth0|42");
    EXPECT_EQ (auth->currentUser.get()->email, "ada@example.org");
    EXPECT_EQ (auth->currentUser.get()->accessToken, accessToken);

    // The exchange proves it holds the verifier behind the challenge.
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/x-www-form-urlencoded");
    // The form body has the syntax of a URL query, so with a made-up address in front valueIn can
    // read it.
    const auto body = "?" + requests[0].body;
    const auto verifier = valueIn ("http://x/" + body, "code_verifier");
    // The challenge went out with the first URL and the verifier only with the exchange. Hashing
    // the verifier must give the challenge, or a provider would refuse the code.
    EXPECT_EQ (base64URLOfSha256 (verifier), valueIn (*url, "code_challenge"));
    EXPECT_EQ (valueIn ("http://x/" + body, "code"), "the-code");
    EXPECT_EQ (valueIn ("http://x/" + body, "grant_type"), "authorization_code");
    // The user info is requested with the token that the exchange has just returned.
    EXPECT_EQ (requests[1].header ("Authorization"), "Bearer " + accessToken);

    // Kept in the keychain, read back by the next run, gone on sign-out.
    const auto stored = keychain.read ("com.korimbale.castilvern.api.example.org", "current_user");
    ASSERT_TRUE (stored.has_value());
    EXPECT_NE (stored->find (refreshToken), std::string::npos);
    // A second service on the same keychain and entry name plays the next program start. It needs
    // neither a request nor a queue run to restore the user.
    AuthenticationService nextRun (credentials, AuthenticationService::Endpoints::forDomain ("login.example.org"), CurlHttpClient::shared(), keychain,
                                   "com.korimbale.castilvern.api.example.org", queue);
    nextRun.loadSavedUser();
    EXPECT_TRUE (nextRun.isAuthenticated.get());
    EXPECT_EQ (nextRun.currentUser.get()->id, "auth0|42");
    nextRun.signOut();
    EXPECT_FALSE (keychain.read ("com.korimbale.castilvern.api.example.org", "current_user"));
    EXPECT_FALSE (nextRun.isAuthenticated.get());

    // Neither the tokens, the code nor the state may appear in the log.
    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
        EXPECT_EQ (line.find ("the-code"), std::string::npos) << line;
        EXPECT_EQ (line.find (state), std::string::npos) << line;
    }
}

TEST_F (SignIn, CallbacksThatThisProgramDidNotAskForAreRefusedAndChangeNothing)
{
    // All the cases below share this one sign-in, which works because a refused callback leaves it
    // pending with its state unchanged.
    const auto url = auth->beginSignIn();
    ASSERT_TRUE (url.has_value());
    const auto state = valueIn (*url, "state");
    // The forged state has the right length but shifted characters, and the longer one begins with
    // the whole right state, so comparing lengths or prefixes alone would not do. The last case
    // has the right state and lacks only the code.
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
        { "no code", "korimbale://oauth/callback?state=" + state, "The sign-in callback holds no code." },
    };
    for (const auto& c : cases)
    {
        const auto outcome = callBack (c.callback);
        ASSERT_TRUE (outcome.has_value()) << c.what;
        EXPECT_EQ (outcome->getErrorMessage().toStdString(), c.message) << c.what;
        EXPECT_TRUE (auth->isSignInPending()) << c.what << ": the real callback may still come";
    }
    EXPECT_TRUE (server.requests().empty()) << "no code was sent anywhere";

    // The identity provider refuses the code: not signed in, and the callback
    // cannot be replayed.
    server.reply ("POST", "/oauth/token", { 403, R"({"error":"invalid_grant"})" });
    // This is the first callback here with both the right state and a code, so it is the first to
    // reach the token endpoint. Its failure still ends the sign-in.
    auto outcome = callBack ("korimbale://oauth/callback?code=c&state=" + state);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->getErrorMessage().toStdString(), "The identity provider refused the sign-in (HTTP 403).");
    EXPECT_FALSE (auth->isAuthenticated.get());
    EXPECT_FALSE (keychain.read ("com.korimbale.castilvern.api.example.org", "current_user"));
    outcome = callBack ("korimbale://oauth/callback?code=c&state=" + state);
    // The state was used up by the failed exchange, so the same callback now reads like one from a
    // stranger.
    EXPECT_EQ (outcome->getErrorMessage().toStdString(), "This sign-in was not started here; nothing was changed.");
    // One request in all: the five refused callbacks and the replay sent nothing, and no user info
    // was asked for after the 403.
    EXPECT_EQ (server.requests().size(), 1u);

    // Without a client id there is no sign-in to start.
    AppProperties none { json::Json::object() };
    OAuthCredentials unconfigured { none };
    AuthenticationService off (unconfigured, AuthenticationService::Endpoints::forDomain ("login.example.org"), CurlHttpClient::shared(), keychain, "s", queue);
    // An empty optional instead of a URL tells the caller that there is nothing to open.
    EXPECT_FALSE (off.beginSignIn().has_value());
}
