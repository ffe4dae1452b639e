#pragma once

#include "../Services/AnalyticsTrackingService.h"
#include "../Services/AuthenticationService.h"
#include "../Utils/Reactive/Connection.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"
#include "../Utils/Reactive/WeakSelf.h"

#include <optional>
#include <string>

namespace korimbale
{

/** The account state the windows show: who is signed in, whether a sign-in
    is under way, the error to show and the sign-in sheet's state. It
    mirrors the sign-in service at all times, starts and cancels the sheet's
    sign-in and signs out. Message thread. */
class AuthViewModel
{
public:
    explicit AuthViewModel (AuthenticationService& service = AuthenticationService::shared(),
                            AnalyticsTrackingService& analytics = AnalyticsTrackingService::shared(), Scheduler& mainQueue = Scheduler::shared());
    ~AuthViewModel();

    AuthViewModel (const AuthViewModel&) = delete;
    AuthViewModel& operator= (const AuthViewModel&) = delete;

    Signal<> changed;
    Published<bool> isAuthenticated { false, changed };
    Published<std::optional<User>> currentUser { std::nullopt, changed };
    Published<bool> isLoading { false, changed };
    Published<std::optional<std::string>> errorMessage { std::nullopt, changed };
    Published<bool> showError { false, changed };
    Published<bool> showOAuthWebView { false, changed };
    Published<std::optional<std::string>> oauthURL { std::nullopt, changed };
    Published<std::optional<OAuthProvider>> oauthProvider { std::nullopt, changed };

    /** "oauth_initiated", then the authorisation address: on success the
        sheet opens with it; without one the error shows and no sheet opens. */
    void signInWithWebView (OAuthProvider provider);
    /** The sheet closed without a callback: the sign-in is forgotten. */
    void cancelOAuth();
    /** "user_logged_out" (still about the signed-in user), the analytics
        client reset with a new session, then the service's sign-out. */
    void signOut();

    /** The name, else the e-mail address, else "User". */
    std::string userDisplayName() const;
    /** The first letters of the first two words of the display name, else
        its first two characters, upper-cased. */
    std::string userInitials() const;

    AuthenticationService& authService() noexcept { return service; }

    /** From now on, until this object goes, the analytics' common
        properties follow this object's sign-in state. */
    void registerWithAnalytics();

private:
    void pushAccountToAnalytics();

    AuthenticationService& service;
    AnalyticsTrackingService& analytics;
    Scheduler& mainQueue;
    bool registered = false;
    ConnectionBag connections;
    WeakSelf<AuthViewModel> weakSelf { *this };
};

} // namespace korimbale
