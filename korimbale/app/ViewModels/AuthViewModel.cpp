/*
 * Mirrors the authentication service's state into values a view can observe, runs the web sign-in
 * and keeps analytics informed of the account. Service changes flow in through the subscriptions
 * made in the constructor, while user actions flow out to the service and to the event log.
 * Account details reach analytics once registerWithAnalytics has been called, and from then on
 * each change of user or sign-in state pushes them again.
 */
#include "AuthViewModel.h"

#include "../Utils/Log.h"

#include <juce_core/juce_core.h>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("AuthViewModel: ");

json::OrderedJson providerProperties (OAuthProvider provider)
{
    return { { "provider", std::string (toText (provider)) } };
}
} // namespace

AuthViewModel::AuthViewModel (AuthenticationService& s, AnalyticsTrackingService& a, Scheduler& queue) : service (s),
                                                                                                         analytics (a),
                                                                                                         mainQueue (queue)
{
    // Each observation delivers the service's value now (a user restored from
    // the keychain shows at once) and every later change.
    connections += service.isAuthenticated.subscribe ([this] (bool value) {
        // The mirror is updated before the push, because pushAccountToAnalytics reads the mirrored
        // values and not the service.
        isAuthenticated = value;
        pushAccountToAnalytics();
    });
    connections += service.currentUser.subscribe ([this] (const std::optional<User>& user) {
        currentUser = user;
        pushAccountToAnalytics();
    });
    connections += service.isLoading.subscribe ([this] (bool value) { isLoading = value; });
    connections += service.errorMessage.subscribe ([this] (const std::optional<std::string>& message) {
        errorMessage = message;
        // A cleared message also takes the error display down.
        showError = message.has_value();
    });
}

AuthViewModel::~AuthViewModel()
{
    // An instance that never registered leaves the account alone, since another one may have set
    // it.
    if (registered)
        analytics.setAccount (std::nullopt);
}

void AuthViewModel::signInWithWebView (OAuthProvider provider)
{
    analytics.track ("oauth_initiated", providerProperties (provider));
    auto authorization = service.getAuthorizationURL();
    // Without an address the sign-in never starts, so the "oauth_initiated" event sent above gets
    // no "oauth_completed" from this attempt.
    if (! authorization.url)
    {
        errorMessage = authorization.error;
        showError = true;
        return;
    }
    // The outcome arrives once, on any thread: it goes back to the main
    // queue, and the event is sent even when this object is gone by then.
    service.startWebViewSignIn ([weak = weakSelf.weak(), &analytics = analytics, &queue = mainQueue, provider] (juce::Result result) {
        // Analytics and the queue are captured by reference and must outlive the sign-in; this
        // object need not, as the weak handle is locked before use.
        queue.post ([weak, &analytics, provider, result] {
            auto properties = providerProperties (provider);
            properties["success"] = result.wasOk();
            if (auto alive = weak.lock())
            {
                auto& self = **alive;
                if (result.wasOk())
                    log ("Sign-in successful for " + utf8 (self.currentUser.get() ? self.currentUser.get()->id : std::string()));
                else
                {
                    log ("Sign-in failed: " + result.getErrorMessage());
                    self.showError = true;
                }
                self.showOAuthWebView = false;
            }
            analytics.track ("oauth_completed", properties);
        });
    });
    oauthURL = *authorization.url;
    oauthProvider = provider;
    // Shown last, so that the address and provider are in place when the view appears.
    showOAuthWebView = true;
}

void AuthViewModel::cancelOAuth()
{
    showOAuthWebView = false;
    service.cancelSignIn();
    log ("OAuth cancelled by user");
}

void AuthViewModel::signOut()
{
    // The event goes out before the reset and the new session id, so it still belongs to the
    // session that is ending.
    analytics.track ("user_logged_out", json::OrderedJson::object());
    analytics.reset();
    analytics.renewSessionId();
    service.signOut();
    log ("User signed out");
}

std::string AuthViewModel::userDisplayName() const
{
    const auto& user = currentUser.get();
    if (! user)
        return "User";
    if (user->name && ! user->name->empty())
        return *user->name;
    return user->email;
}

std::string AuthViewModel::userInitials() const
{
    const auto name = juce::String::fromUTF8 (userDisplayName().c_str());
    juce::StringArray words;
    words.addTokens (name, " ", "");
    words.removeEmptyStrings();
    // The first two words give a letter each, so "blue sky band" becomes "BS"; a single word gives
    // its first two characters, and with no user "User" becomes "US".
    if (words.size() >= 2)
        return (words[0].substring (0, 1) + words[1].substring (0, 1)).toUpperCase().toStdString();
    return name.substring (0, 2).toUpperCase().toStdString();
}

void AuthViewModel::registerWithAnalytics()
{
    // Set before the push, which returns at once while this is false.
    registered = true;
    pushAccountToAnalytics();
}

void AuthViewModel::pushAccountToAnalytics()
{
    if (! registered)
        return;
    AnalyticsTrackingService::Account account;
    account.isAuthenticated = isAuthenticated.get();
    if (const auto& user = currentUser.get())
        account.userId = user->id;
    analytics.setAccount (account);
}

} // namespace korimbale
