/*
 * These tests run AuthViewModel on a real AuthenticationService, with a fake HTTP server, an
 * in-memory keychain and an analytics client that records what it is sent. A sign-in goes from the
 * view model to the service, its callback is handed to the service directly, and the result comes
 * back to the view model once the manual queue has been run. The tests then compare three sides:
 * the view model's observable values, the recorded events and the requests the server received.
 */
#include "Utils/Reactive/ManualScheduler.h"
#include "ViewModels/AuthViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Calls are kept in one list in the order they arrive. identify and reset are stored as events of
// their own with empty properties, so a test can check where they fall between the captured ones.
// flush leaves no trace.
struct RecordingClient final : ProductAnalyticsClient
{
    void capture (const std::string& event, const json::OrderedJson& properties) override { events.push_back ({ event, properties }); }
    void identify (const std::string& id, const json::OrderedJson&) override { events.push_back ({ "identify " + id, {} }); }
    void reset() override { events.push_back ({ "reset", {} }); }
    void flush() override {}
    std::vector<std::pair<std::string, json::OrderedJson>> events;

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& [name, properties] : events)
            out.push_back (name);
        return out;
    }
};

// Takes the state out of the authorization URL, because a callback is accepted only when it brings
// back the state of the pending sign-in. Without such a parameter the result is empty.
std::string stateOf (const std::string& url)
{
    const juce::URL parsed { juce::String (url) };
    const auto names = parsed.getParameterNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == "state")
            return parsed.getParameterValues()[i].toStdString();
    return {};
}

// The order of the members matters. The service is built on the credentials, keychain and queue,
// and the view model on the service and analytics. Members are destroyed in reverse order, so the
// view model goes first and its collaborators last.
struct Account : ::testing::Test
{
    test::FakeHttpServer server;
    AppProperties properties { json::Json { { "Auth0Domain", "login.example.org" }, { "Auth0ClientId", "client-123" } } };
    OAuthCredentials credentials { properties };
    InMemorySecretStore keychain;
    // Nothing posted here runs until a test runs the queue, so a test decides when results arrive.
    ManualScheduler queue;
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
    AnalyticsTrackingService analytics { {}, client };
    std::unique_ptr<AuthenticationService> service;
    std::unique_ptr<AuthViewModel> account;
    // restoreUser and the keychain checks must use the same name as the service, or they would
    // look at a different entry.
    const std::string keychainService = "com.korimbale.castilvern.api.example.org";

    void SetUp() override
    {
        // All four endpoints lie on the fake server. The function that receives a Task runs it at
        // once on the calling thread, so the queue is the one thing left to pump.
        service = std::make_unique<AuthenticationService> (
            credentials,
            AuthenticationService::Endpoints { server.baseURL() + "/authorize", server.baseURL() + "/oauth/token", server.baseURL() + "/userinfo",
                                               server.baseURL() + "/korimbale/auth/signin" },
            CurlHttpClient::shared(), keychain, keychainService, queue, [] (Task task) { task(); },
            AuthenticationService::Collaborators { nullptr, nullptr, {}, {} });
        // These replies take a sign-in through all three of its requests. The tokens contain the
        // word SECRET so that a test can search the log for them.
        server.reply ("POST", "/oauth/token", { 200, R"({"access_token":"IDP-SECRET","expires_in":3600})" });
        server.reply ("GET", "/userinfo", { 200, R"({"sub":"auth0|42","email":"ada@example.org","name":"Ada Lovelace"})" });
        server.reply ("POST", "/korimbale/auth/signin", { 200, R"({"token":"BACKEND-SECRET"})" });
        account = std::make_unique<AuthViewModel> (*service, analytics, queue);
        account->registerWithAnalytics();
    }

    // Several rounds are run because a task may post a further one while it runs, and a result can
    // need more than one hop to reach the view model.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            queue.runPending();
    }

    // Puts a user into the keychain in the form the service reads and lets the service load it, as
    // at a program start. This signs in without any request or OAuth event. An absent name stands
    // for an account that has none.
    void restoreUser (std::optional<std::string> name, std::string email = "ada@example.org")
    {
        const User user ("u1", std::move (email), std::move (name), std::nullopt, OAuthProvider::auth0, "SAVED-SECRET", std::nullopt, std::nullopt);
        ASSERT_TRUE (keychain.write (keychainService, "current_user", json::write (user.toJson()), "l"));
        service->loadSavedUser();
    }
};
} // namespace

TEST_F (Account, TheDisplayNameAndInitialsFollowTheSignedInUser)
{
    // Before anyone is signed in, the name falls back to "User", and the initials are its first
    // two letters.
    EXPECT_EQ (account->userDisplayName(), "User");
    EXPECT_EQ (account->userInitials(), "US");
    // Two or more words give the first letters of the first two, so "alpha beta gamma" is AB. A
    // single word gives its first two letters, or one if it has no more. Extra blanks don't count
    // for the initials but stay in the display name. An empty name is treated like an absent one,
    // and the email takes its place.
    const struct
    {
        std::optional<std::string> name;
        const char* displayName;
        const char* initials;
    } cases[] = {
        { "alpha beta", "alpha beta", "AB" },
        { "alpha", "alpha", "AL" },
        { "alpha beta gamma", "alpha beta gamma", "AB" },
        { "  alpha  beta ", "  alpha  beta ", "AB" },
        { "", "ada@example.org", "AD" },
        { std::nullopt, "ada@example.org", "AD" },
        { "x", "x", "X" },
    };
    for (const auto& c : cases)
    {
        restoreUser (c.name);
        // No queue run comes before this check: the view model has to follow the service within
        // loadSavedUser itself.
        ASSERT_TRUE (account->isAuthenticated.get()) << "mirrored at once";
        EXPECT_EQ (account->userDisplayName(), c.displayName);
        EXPECT_EQ (account->userInitials(), c.initials) << c.displayName;
        // The next case must start signed out, or its check of isAuthenticated would pass on the
        // previous user.
        service->signOut();
    }
    EXPECT_FALSE (account->currentUser.get().has_value());
}

TEST_F (Account, ASignInThroughTheSheetIsReportedOnceAndClosesTheSheet)
{
    account->signInWithWebView (OAuthProvider::auth0);
    EXPECT_EQ (client->names(), (std::vector<std::string> { "oauth_initiated" }));
    EXPECT_EQ (client->events[0].second["provider"], "auth0");
    ASSERT_TRUE (account->showOAuthWebView.get());
    ASSERT_TRUE (account->oauthURL.get().has_value());
    EXPECT_EQ (account->oauthProvider.get(), OAuthProvider::auth0);
    EXPECT_TRUE (account->isLoading.get()) << "the panel behind says it is signing in";

    // The state comes from the URL the sheet was given, as the provider would send it back.
    const auto callback = "korimbale://oauth/callback?code=c1&state=" + stateOf (*account->oauthURL.get());
    // The callback goes to the service and not to the view model, which learns of the outcome
    // through the queue. Before settle the values below would still be the old ones.
    service->handleCallback (callback);
    settle();
    EXPECT_TRUE (account->isAuthenticated.get());
    EXPECT_FALSE (account->isLoading.get());
    EXPECT_FALSE (account->showOAuthWebView.get());
    EXPECT_EQ (account->currentUser.get()->id, "auth0|42");
    EXPECT_EQ (client->names(), (std::vector<std::string> { "oauth_initiated", "oauth_completed" }));
    EXPECT_EQ (client->events[1].second["success"], true);
    EXPECT_EQ (client->events[1].second["user_id"], "auth0|42") << "the registered account is the signed-in one";

    // The same callback again is refused, and the completion does not fire twice.
    service->handleCallback (callback);
    settle();
    EXPECT_EQ (client->names().size(), 2u);
    // The three are the token exchange, the user info and the backend sign-in. The repeated
    // callback added none.
    EXPECT_EQ (server.requests().size(), 3u);
}

TEST_F (Account, AFailedSignInShowsTheErrorAndReportsIt)
{
    // From here on this answer takes the place of the fixture's reply for the same path.
    server.reply ("POST", "/oauth/token", { 403, R"({"error":"invalid_grant"})" });
    account->signInWithWebView (OAuthProvider::auth0);
    service->handleCallback ("korimbale://oauth/callback?code=c1&state=" + stateOf (*account->oauthURL.get()));
    settle();
    EXPECT_FALSE (account->isAuthenticated.get());
    EXPECT_TRUE (account->showError.get());
    EXPECT_FALSE (account->showOAuthWebView.get());
    // The message names the HTTP status and leaves out the body the provider sent.
    EXPECT_EQ (account->errorMessage.get(), std::optional<std::string> ("The identity provider refused the sign-in (HTTP 403)."));
    ASSERT_EQ (client->names(), (std::vector<std::string> { "oauth_initiated", "oauth_completed" }));
    EXPECT_EQ (client->events[1].second["success"], false);

    // The provider's own error in the callback: its words, and nothing sent.
    server.reply ("POST", "/oauth/token", { 200, R"({"access_token":"IDP-SECRET"})" });
    account->signInWithWebView (OAuthProvider::auth0);
    EXPECT_FALSE (account->showError.get()) << "a new sign-in clears the last error";
    // Counted here because the failed exchange above has already made a request.
    const auto requestsBefore = server.requests().size();
    // The description arrives percent-encoded and has to be decoded for the message. The state is
    // the valid one, so the callback is taken as the answer to this sign-in.
    service->handleCallback ("korimbale://oauth/callback?error=access_denied&error_description=User%20said%20no&state="
                             + stateOf (*account->oauthURL.get()));
    settle();
    EXPECT_EQ (account->errorMessage.get(), std::optional<std::string> ("Authentication failed: User said no"));
    EXPECT_EQ (server.requests().size(), requestsBefore);
    EXPECT_FALSE (service->isSignInPending());

    // No client configured: said so, and no sheet.
    AppProperties none { json::Json::object() };
    OAuthCredentials unconfigured { none };
    AuthenticationService off (unconfigured, AuthenticationService::Endpoints::forDomain ("login.example.org"), CurlHttpClient::shared(), keychain, "s",
                               queue);
    // This second view model reports to the same analytics client as the fixture's, so its events
    // end up in the same list.
    AuthViewModel offAccount (off, analytics, queue);
    offAccount.signInWithWebView (OAuthProvider::auth0);
    EXPECT_FALSE (offAccount.showOAuthWebView.get());
    EXPECT_TRUE (offAccount.showError.get());
    EXPECT_EQ (offAccount.errorMessage.get(), std::optional<std::string> (AuthenticationService::missingConfigurationMessage));
    // The last event is a start with no completion after it, because the attempt ended before
    // there was a sign-in to complete.
    EXPECT_EQ (client->names().back(), "oauth_initiated");
}

TEST_F (Account, ClosingTheSheetForgetsTheSignInAtOnce)
{
    account->signInWithWebView (OAuthProvider::auth0);
    // Read before the cancel, so that the late callback carries a state that was really issued.
    // Its refusal then comes from the cancel and not from a wrong state.
    const auto state = stateOf (*account->oauthURL.get());
    account->cancelOAuth();
    EXPECT_FALSE (account->isLoading.get());
    EXPECT_FALSE (account->showOAuthWebView.get());
    EXPECT_FALSE (service->isSignInPending());
    service->handleCallback ("korimbale://oauth/callback?code=c1&state=" + state);
    settle();
    EXPECT_TRUE (server.requests().empty()) << "a late callback of a cancelled sign-in sends nothing";
    EXPECT_FALSE (account->isAuthenticated.get());
    EXPECT_EQ (client->names(), (std::vector<std::string> { "oauth_initiated" })) << "no completion for a cancel";
}

TEST_F (Account, SignOutIsReportedAsTheUserThenStartsANewSession)
{
    restoreUser ("Ada");
    // Kept for comparison, since the sign-out is to begin a new session.
    const auto sessionBefore = analytics.sessionId();
    test::LogCapture log;
    account->signOut();
    // The order counts: the event has to go out before the reset, while the analytics still know
    // the user, which the two checks below confirm.
    ASSERT_EQ (client->names(), (std::vector<std::string> { "user_logged_out", "reset" }));
    EXPECT_EQ (client->events[0].second["user_id"], "u1");
    EXPECT_EQ (client->events[0].second["is_authenticated"], true);
    EXPECT_FALSE (account->isAuthenticated.get());
    EXPECT_FALSE (keychain.read (keychainService, "current_user"));

    // Tracked on the analytics directly, to see what they add by themselves after the reset.
    analytics.track ("next", json::OrderedJson::object());
    EXPECT_NE (client->events.back().second["session_id"], sessionBefore);
    EXPECT_EQ (client->events.back().second["is_authenticated"], false);
    EXPECT_TRUE (client->events.back().second["user_id"].is_null());

    // Gone: the analytics no longer hear of an account.
    restoreUser ("Ada");
    // The service still has its user signed in here. The event below reads false because the
    // analytics took their account from the view model, which no longer exists.
    account.reset();
    analytics.track ("after", json::OrderedJson::object());
    EXPECT_EQ (client->events.back().second["is_authenticated"], false);
    // The log has been captured since just before the sign-out. The saved token contains SECRET,
    // so any line that printed it would be found.
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}
