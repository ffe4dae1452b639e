// The signed-in user in the real Secret Service (the private D-Bus session
// with gnome-keyring that scripts/test starts for the keyring label).
#include "Platform/Linux/LinuxPlatform.h"
#include "Services/AuthenticationService.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** The real keyring, except that it refuses to keep anything, as a locked
    or broken one does. */
struct RefusingStore final : SecretStore
{
    // Keeps a reference, so the wrapped store must outlive this one.
    explicit RefusingStore (SecretStore& s) : real (s) {}
    std::optional<std::string> read (const std::string& service, const std::string& account) override { return real.read (service, account); }
    // Answers false without touching the real store, so whatever that held before stays readable
    // through this wrapper.
    bool write (const std::string&, const std::string&, const std::string&, const std::string&) override { return false; }
    bool remove (const std::string& service, const std::string& account) override { return real.remove (service, account); }
    SecretStore& real;
};

/** How many items the keyring holds under the service and account. */
int itemsUnder (const std::string& service, const std::string& account)
{
    // Asks the separate secret-tool program rather than the store under test, so duplicates that a
    // single read would hide are counted too. Gives -1 if the tool cannot be started, which
    // matches neither expected count, 0 or 1.
    juce::ChildProcess tool;
    if (! tool.start (juce::StringArray { "secret-tool", "search", "--all", "service", juce::String (service), "account", juce::String (account) },
                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    // The output is drained before the wait, since a child blocked on a full pipe would not exit.
    const auto out = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (5000);
    int items = 0;
    // The tool heads each item with its path in square brackets, so two items give two such lines
    // and a count of 2.
    for (const auto& line : juce::StringArray::fromLines (out))
        items += line.startsWith ("[") ? 1 : 0;
    return items;
}

struct SignInKeyring : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through scripts/test, which starts a private D-Bus session with gnome-keyring";
        // The three replies a sign-in uses in turn: the code is exchanged for a provider token,
        // that gives the user's details, and the backend gives its own token.
        server.reply ("POST", "/oauth/token", { 200, R"({"access_token":"IDP-SECRET","expires_in":3600})" });
        server.reply ("GET", "/userinfo", { 200, R"({"sub":"auth0|7","email":"ada@example.org"})" });
        server.reply ("POST", "/korimbale/auth/signin", { 200, R"({"token":"BACKEND-SECRET"})" });
    }
    void TearDown() override
    {
        store.remove (service, AuthenticationService::keychainAccount);
        store.remove (AuthenticationService::legacyKeychainService, AuthenticationService::keychainAccount);
    }

    // Stands for one run of the program: calling it again with the same store gives a new service
    // that shares just the keyring, the server and the fixture's queue with the one before.
    std::unique_ptr<AuthenticationService> start (SecretStore& secrets)
    {
        AuthenticationService::Endpoints endpoints { server.baseURL() + "/authorize", server.baseURL() + "/oauth/token", server.baseURL() + "/userinfo",
                                                     server.baseURL() + "/korimbale/auth/signin" };
        // The last argument runs its tasks inline, so what is left to pump by hand is the work
        // posted to the queue.
        return std::make_unique<AuthenticationService> (credentials, endpoints, CurlHttpClient::shared(), secrets, service, queue, [] (Task t) { t(); });
    }

    bool signIn (AuthenticationService& auth)
    {
        const auto url = auth.beginSignIn();
        if (! url)
            return false;
        // The callback has to bring back the state that beginSignIn put in its address. Names and
        // values are parallel arrays, so the index of the name finds the value.
        const auto state = juce::URL (juce::String (*url)).getParameterValues()[juce::URL (juce::String (*url)).getParameterNames().indexOf ("state")];
        std::optional<juce::Result> outcome;
        auth.handleCallback ("korimbale://oauth/callback?code=c&state=" + state.toStdString(), [&] (juce::Result r) { outcome = r; });
        // Several rounds, so that a task posted while an earlier one runs gets its turn as well.
        for (int i = 0; i < 3; ++i)
            queue.runPending();
        // False both when the callback gave a failure and when it was not reached within those
        // rounds.
        return outcome && outcome->wasOk();
    }

    // A saved user as the keyring would hold it, with the expiry in Unix seconds or, for nullopt,
    // with none.
    static std::string userJson (std::optional<double> expiresAtUnix)
    {
        return json::write (User ("u1", "ada@example.org", std::nullopt, std::nullopt, OAuthProvider::auth0, "SAVED-SECRET", std::nullopt,
                                  expiresAtUnix ? std::optional<Date> (Date::fromUnixSeconds (*expiresAtUnix)) : std::nullopt)
                                .toJson());
    }

    platform::LibsecretSecretStore store;
    test::FakeHttpServer server;
    AppProperties properties { json::Json { { "Auth0ClientId", "client-1" } } };
    OAuthCredentials credentials { properties };
    ManualScheduler queue;
    // A random name for each test keeps these items apart from those of other tests and of a real
    // sign-in.
    const std::string service = AuthenticationService::keychainServiceFor ("keyring-test-" + juce::Uuid().toString().toStdString());
};
} // namespace

TEST_F (SignInKeyring, TwoSignInsKeepOneItemThatTheNextRunReadsAndSignOutRemoves)
{
    auto auth = start (store);
    ASSERT_TRUE (signIn (*auth));
    ASSERT_TRUE (signIn (*auth));
    EXPECT_EQ (itemsUnder (service, "current_user"), 1);

    // Built over the same keyring while the first service still exists, so the user it shows must
    // have come from the stored item.
    auto nextRun = start (store);
    nextRun->loadSavedUser();
    ASSERT_TRUE (nextRun->isAuthenticated.get());
    EXPECT_EQ (nextRun->currentUser.get()->accessToken, "BACKEND-SECRET");
    nextRun->signOut();
    EXPECT_EQ (itemsUnder (service, "current_user"), 0);
}

TEST_F (SignInKeyring, TheLegacyItemIsDeletedAndAnExpiredUserIsSignedOutAtStart)
{
    // Saved without an expiry, so that its place under the legacy name is what is tested and not
    // its age.
    ASSERT_TRUE (store.write (AuthenticationService::legacyKeychainService, "current_user", userJson (std::nullopt), "Korimbale test"));
    auto run = start (store);
    run->loadSavedUser();
    EXPECT_FALSE (run->isAuthenticated.get()) << "an earlier version's item is never taken over";
    EXPECT_EQ (itemsUnder (AuthenticationService::legacyKeychainService, "current_user"), 0);

    // Milliseconds become seconds, the unit userJson takes; the item below ran out a minute ago
    // and the later one has ten minutes left.
    const auto now = (double) juce::Time::currentTimeMillis() / 1000.0;
    ASSERT_TRUE (store.write (service, "current_user", userJson (now - 60), "Korimbale test"));
    run = start (store);
    run->loadSavedUser();
    EXPECT_FALSE (run->isAuthenticated.get());
    EXPECT_EQ (itemsUnder (service, "current_user"), 0) << "an expired sign-in is deleted";
    EXPECT_TRUE (server.requests().empty()) << "no refresh is asked for";

    ASSERT_TRUE (store.write (service, "current_user", userJson (now + 600), "Korimbale test"));
    run = start (store);
    run->loadSavedUser();
    EXPECT_TRUE (run->isAuthenticated.get());
}

TEST_F (SignInKeyring, ARefusedSaveKeepsTheUserForThisRunWithANoticeAndNothingElsewhere)
{
    // Reads and removals still reach the real keyring, so the counts below show what was truly
    // kept.
    RefusingStore refusing (store);
    auto auth = start (refusing);
    test::LogCapture log;
    ASSERT_TRUE (signIn (*auth));
    EXPECT_TRUE (auth->isAuthenticated.get());
    ASSERT_TRUE (auth->errorMessage.get().has_value());
    EXPECT_NE (auth->errorMessage.get()->find ("keyring did not keep"), std::string::npos);
    EXPECT_EQ (itemsUnder (service, "current_user"), 0);
    auto nextRun = start (store);
    nextRun->loadSavedUser();
    EXPECT_FALSE (nextRun->isAuthenticated.get()) << "signed in for that run only";
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}
