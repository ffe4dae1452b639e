/*
 * Hosts a sign-in page under a header and turns its navigations into one outcome for the
 * presenter. The constructor wires the page's navigation hook to handleNavigation, lays out the
 * parts and then loads the address. Two flags carry the state: completed is set when a callback
 * address is caught, gone when the sheet is taken away. Each is set through std::exchange, so a
 * repeated event finds its flag already set and reports nothing again.
 */
#include "OAuthWebView.h"

#include "../../Services/AuthenticationService.h"
#include "../../Utils/Log.h"
#include "../Settings/SettingsParts.h"
#include "../Utils/PaintedButton.h"
#include "../Utils/Theme.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("OAuthWebView: ");

// Without a '#', find gives npos and substr returns the whole address; "page#a" and "page#b" both
// become "page".
std::string withoutFragment (const std::string& url)
{
    return url.substr (0, url.find ('#'));
}
} // namespace

//==============================================================================
WebView::WebView (std::unique_ptr<SignInWebPage> p, std::function<bool (const std::string&)> onNavigationChange) : page (std::move (p))
{
    // The page must not be null. Its hook is set before any load, so the first navigation is asked
    // about too.
    page->onNavigation = std::move (onNavigationChange);
    addAndMakeVisible (*page);
}

void WebView::setURL (const std::string& url)
{
    // Another fragment of the page shown is no reason to load it again.
    if (withoutFragment (url) == withoutFragment (shown))
        return;
    // This keeps the address asked for, not where the page went afterwards; redirects and clicked
    // links do not change it.
    shown = url;
    logLine ("WebView: Loading the sign-in page");
    page->load (url);
}

void WebView::resized()
{
    page->setBounds (getLocalBounds());
}

//==============================================================================
class OAuthWebView::Header final : public juce::Component
{
public:
    Header (const std::string& titleText, std::function<void()> close)
        : title (juce::String::fromUTF8 (titleText.c_str())),
          closeButton ("signIn.sheet.close", "Close", [] (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool) {
              g.setColour (juce::Colours::grey.withAlpha (highlighted ? 0.2f : 0.1f));
              g.fillEllipse (area);
              theme::drawSymbol (g, "xmark", area, 12.0f, theme::colours::secondaryLabel);
          })
    {
        setComponentID ("signIn.sheet.header");
        closeButton.onClick = std::move (close);
        addAndMakeVisible (closeButton);
        titleLabel.setComponentID ("signIn.sheet.title");
        titleLabel.setText (title, juce::dontSendNotification);
        titleLabel.setFont (theme::font (14.0f, theme::Weight::semibold));
        titleLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (titleLabel);
        spinner.setComponentID ("signIn.sheet.progress");
        spinner.setInterceptsMouseClicks (false, false);
        // Added without being made visible; setLoading decides when it shows.
        addChildComponent (spinner);
    }

    void setLoading (bool on) { spinner.setVisible (on); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::colours::windowBackground);
        theme::drawSymbol (g, "person.crop.circle.badge.checkmark", iconArea.toFloat(), 16.0f, theme::colours::accent);
        g.setColour (juce::Colours::grey.withAlpha (0.2f));
        g.fillRect (getLocalBounds().removeFromBottom (1));
    }

    void resized() override
    {
        // At 500 x 56 the row is 460 x 24: icon 20, gap 12, close button 24, gap 8 and spinner 16
        // leave 380 for the title. The spinner's place stays reserved while it is hidden, so the
        // title does not move.
        auto row = getLocalBounds().reduced (20, 16);
        iconArea = row.removeFromLeft (20);
        row.removeFromLeft (12);
        closeButton.setBounds (row.removeFromRight (24).withSizeKeepingCentre (24, 24));
        row.removeFromRight (8);
        spinner.setBounds (row.removeFromRight (16).withSizeKeepingCentre (16, 16));
        titleLabel.setBounds (row);
    }

private:
    juce::String title;
    juce::Label titleLabel;
    PaintedButton closeButton;
    settingsui::Spinner spinner;
    juce::Rectangle<int> iconArea;
};

//==============================================================================
OAuthWebView::OAuthWebView (std::string url, OAuthProvider provider, Callbacks c, std::unique_ptr<SignInWebPage> page, Scheduler& scheduler)
    : callbacks (std::move (c)),
      title ("Sign in with " + std::string (displayName (provider))),
      web (std::move (page), [this] (const std::string& navigation) { return handleNavigation (navigation); })
{
    setComponentID ("signIn.sheet");
    header = std::make_unique<Header> (title, [this] {
        if (callbacks.close)
            callbacks.close();
    });
    header->setLoading (true);
    addAndMakeVisible (*header);
    web.setComponentID ("signIn.sheet.web");
    addAndMakeVisible (web);
    // Calls resized(), which dereferences header, so the header has to exist by now.
    setSize (width, height);
    web.setURL (url);
    // The indicator says the page is coming, not that it came.
    loadingTimer = scheduler.postAfter (1.5, [safe = juce::Component::SafePointer<OAuthWebView> (this)] {
        if (safe != nullptr)
        {
            safe->loading = false;
            safe->header->setLoading (false);
        }
    });
}

OAuthWebView::~OAuthWebView()
{
    loadingTimer.cancel();
    // Covers a sheet destroyed without its presenter calling disappeared(); after such a call,
    // gone makes this do nothing.
    disappeared();
}

void OAuthWebView::disappeared()
{
    // The exchange stands first so that gone is set even after a completed sign-in, which then
    // reports no cancel.
    if (std::exchange (gone, true) || completed)
        return;
    log ("User cancelled authentication");
    if (callbacks.onCancel)
        callbacks.onCancel();
}

bool OAuthWebView::handleNavigation (const std::string& url)
{
    // A sheet that is gone refuses every address; one still up lets ordinary addresses through.
    if (gone || ! AuthenticationService::isSignInCallback (url))
        return ! gone;
    log ("Detected callback URL");
    // Set before onCallback runs, so a handler that takes the sheet away causes no cancel report.
    // A second callback address is stopped here without being handed on.
    if (std::exchange (completed, true))
        return false;
    if (callbacks.onCallback)
        callbacks.onCallback (url);
    // The member callbacks is read again here, so the sheet has to outlive onCallback.
    if (callbacks.close)
        callbacks.close();
    return false;
}

void OAuthWebView::paint (juce::Graphics& g)
{
    g.setColour (theme::colours::windowBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}

void OAuthWebView::resized()
{
    auto area = getLocalBounds();
    header->setBounds (area.removeFromTop (56));
    // At 500 x 600 the page gets 600 - 56 - 6 = 538 in height; the strip below it shows the
    // rounded bottom that paint() draws.
    web.setBounds (area.withTrimmedBottom (6));
}

} // namespace korimbale
