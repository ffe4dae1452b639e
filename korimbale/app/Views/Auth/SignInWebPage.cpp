// The one source that embeds the web engine: the build switches JUCE's web
// browser on for it alone (and for JUCE's own GUI extras).
#include <juce_gui_extra/juce_gui_extra.h>

#include "OAuthWebView.h"

#include "../../Platform/SessionBus.h"
#include "../../Utils/Log.h"

#if ! JUCE_WEB_BROWSER
#error "the sign-in page needs JUCE's web browser: see cmake/JuceShared.cmake"
#endif

namespace korimbale
{
namespace
{
constexpr TypeLog log ("WebView: ");

class Browser final : public juce::WebBrowserComponent
{
public:
    explicit Browser (std::function<bool (const juce::String&)> ask) : juce::WebBrowserComponent (Options {}),
                                                                       asker (std::move (ask)) {}

    bool pageAboutToLoad (const juce::String& url) override { return asker ? asker (url) : true; }
    void pageFinishedLoading (const juce::String&) override { log ("Finished loading"); }
    // The failure is only told; the page stays so the person can retry or close.
    bool pageLoadHadNetworkError (const juce::String& error) override
    {
        log ("Navigation failed: " + error);
        return false;
    }
    void newWindowAttemptingToLoad (const juce::String&) override {}

private:
    std::function<bool (const juce::String&)> asker;
};

class WebEnginePage final : public SignInWebPage
{
public:
    WebEnginePage()
        : browser ([this] (const juce::String& url) {
              return onNavigation ? onNavigation (url.toStdString()) : true;
          })
    {
        addAndMakeVisible (browser);
    }

    void load (const std::string& url) override { browser.goToURL (juce::String::fromUTF8 (url.c_str())); }

    // The engine embeds its window as a child component once its process has
    // started; without one nothing will ever show.
    bool isRunning() const override { return browser.getNumChildComponents() > 0; }

    void resized() override { browser.setBounds (getLocalBounds()); }

private:
    Browser browser;
};
} // namespace

std::unique_ptr<SignInWebPage> makeWebEngineSignInPage (const Environment& environment)
{
    // The engine's process needs a session bus: without one it never ends,
    // and taking its page down would wait for it for good. The system's
    // browser takes the sign-in instead.
    if (! hasSessionBus (environment))
    {
        log ("There is no D-Bus session bus; the web engine is not started");
        return nullptr;
    }
    auto page = std::make_unique<WebEnginePage>();
    if (! page->isRunning())
        log ("The web engine did not start");
    return page;
}

} // namespace korimbale
