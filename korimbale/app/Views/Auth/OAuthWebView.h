#pragma once

#include "../../Models/User.h"
#include "../../Platform/Environment.h"
#include "../../Utils/Reactive/Scheduler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace korimbale
{

/** What the sign-in sheet hosts: a page that loads an address and asks
    before every navigation of its main frame whether it may go ahead. */
class SignInWebPage : public juce::Component
{
public:
    /** True lets the navigation go ahead, false cancels it (it is never
        loaded, and never handed to the system). */
    std::function<bool (const std::string& url)> onNavigation;

    virtual void load (const std::string& url) = 0;
    /** False when the web engine could not start: the caller signs in
        through the system's browser instead. */
    virtual bool isRunning() const = 0;
};

/** The embedded web engine (WebKitGTK in a process of its own; its data in
    the program's own folder); none without a D-Bus session bus, which the
    engine cannot do without. */
std::unique_ptr<SignInWebPage> makeWebEngineSignInPage (const Environment& environment = Environment::shared());

/** Holds the page and loads an address only when it differs from the one
    shown in more than its fragment. */
class WebView final : public juce::Component
{
public:
    WebView (std::unique_ptr<SignInWebPage> page, std::function<bool (const std::string&)> onNavigationChange);

    void setURL (const std::string& url);
    bool isRunning() const { return page->isRunning(); }
    void resized() override;

private:
    std::unique_ptr<SignInWebPage> page;
    std::string shown;
};

/** The sign-in sheet: 500 x 600, a header ("Sign in with Zorvi", a progress
    indicator for the first 1.5 s, the close button) over the identity
    provider's page. A navigation to "korimbale://oauth/..." is caught, never
    loaded, and handed on once; a sheet that goes without one reports a
    cancel once. */
class OAuthWebView final : public juce::Component
{
public:
    struct Callbacks
    {
        /** The caught callback address, whole. */
        std::function<void (const std::string&)> onCallback;
        /** The sheet went away without a callback. */
        std::function<void()> onCancel;
        /** The sheet asks its presenter to close it (`isPresented` = false). */
        std::function<void()> close;
    };

    OAuthWebView (std::string url, OAuthProvider provider, Callbacks callbacks, std::unique_ptr<SignInWebPage> page,
                  Scheduler& scheduler = Scheduler::shared());
    ~OAuthWebView() override;

    /** The presenter took the sheet away (whatever closed it). */
    void disappeared();

    /** The callback rule, for every navigation: true lets it go ahead. */
    bool handleNavigation (const std::string& url);

    bool isLoading() const noexcept { return loading; }
    bool hasCompletedAuth() const noexcept { return completed; }
    bool isWebEngineRunning() const { return web.isRunning(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int width = 500, height = 600;

private:
    class Header;

    Callbacks callbacks;
    std::string title;
    bool loading = true, completed = false, gone = false;
    std::unique_ptr<Header> header;
    WebView web;
    ScheduledTask loadingTimer;
};

} // namespace korimbale
