/*
 * Shows the settings window: a section list on the left, the chosen tab in a scroll view on the
 * right, and two dimming overlays for the sign-in sheet and its error alert. Content owns both
 * view models and reacts to their observable values; a click in the list only writes
 * selectedSection, and the change callback then swaps the tab. Sign-in works the same way: flags
 * on the account model open and close the overlays, and buttons inside them act on that model
 * rather than removing their own panel. The outer window installs Content, becomes visible and
 * only then calls appeared(), which connects the engine before the first tab is told it is shown.
 */
#include "SettingsWindow.h"

#include "../../Platform/Analytics.h"
#include "../../Utils/Log.h"
#include "../../ViewModels/AuthViewModel.h"
#include "../Utils/PaintedButton.h"
#include "../Utils/Theme.h"
#include "AccountSettingsView.h"
#include "AudioSettingsView.h"
#include "DeveloperSettingsView.h"
#include "MidiSettingsView.h"

namespace korimbale
{
namespace
{
using settingsui::text;
using theme::Weight;

juce::String titleOf (SettingsSection section)
{
    // The characters come with an explicit length, so no terminating zero is relied on. The result
    // also ends up in button component IDs and analytics events, so changing a raw value changes
    // those as well.
    const auto raw = rawValue (section);
    return juce::String (raw.data(), raw.size());
}

const char* symbolOf (SettingsSection section)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a section added without a symbol. The empty string at the end covers values outside the
    // enum.
    switch (section)
    {
        case SettingsSection::account:
            return "person.circle.fill";
        case SettingsSection::audio:
            return "waveform";
        case SettingsSection::midi:
            return "music.note";
        case SettingsSection::keyboard:
            return "keyboard";
        case SettingsSection::developer:
            return "hammer";
    }
    return "";
}

/** A modal panel over the window: the window dimmed, one panel centred. */
class Overlay final : public juce::Component
{
public:
    // Clicks that miss the panel land on the overlay, which does nothing with them, so the
    // controls underneath cannot be clicked while it is up.
    Overlay() { setInterceptsMouseClicks (true, true); }
    // The panel must arrive with its size already set, because resized() only moves its centre.
    void show (std::unique_ptr<juce::Component> p, juce::Component& parent)
    {
        panel = std::move (p);
        addAndMakeVisible (*panel);
        parent.addAndMakeVisible (*this);
        setBounds (parent.getLocalBounds());
        // Raises the overlay above its siblings without taking the keyboard focus.
        toFront (false);
    }
    /** Hands the panel back (to be deleted later) and hides. */
    std::unique_ptr<juce::Component> take()
    {
        setVisible (false);
        if (panel != nullptr)
            removeChildComponent (panel.get());
        // A member is not moved implicitly on return, hence the std::move. It leaves panel null,
        // so current() reports nothing shown; calling take() with no panel up returns null.
        return std::move (panel);
    }
    // Non-owning, and null while nothing is shown. Content uses it to tell whether a panel is
    // already up.
    juce::Component* current() const noexcept { return panel.get(); }
    // The overlay draws the panel's shadow because a component's own painting is clipped to its
    // bounds, and the shadow falls outside them.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black.withAlpha (0.4f));
        // The panel floats: black at 0.3, 20 points soft, 10 points down.
        if (panel != nullptr)
            juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 20, { 0, 10 }).drawForRectangle (g, panel->getBounds());
    }
    void resized() override
    {
        if (panel != nullptr)
            panel->setCentrePosition (getLocalBounds().getCentre());
    }

private:
    std::unique_ptr<juce::Component> panel;
};

/** "Authentication Error" with its message and OK. */
class ErrorAlert final : public juce::Component
{
public:
    ErrorAlert (const juce::String& message, std::function<void()> onOK)
    {
        setComponentID ("settings.account.alert");
        title.setText ("Authentication Error", juce::dontSendNotification);
        settingsui::styleLabel (title, 15.0f, Weight::semibold);
        title.setJustificationType (juce::Justification::centred);
        body.setComponentID ("settings.account.alert.message");
        body.setText (message, juce::dontSendNotification);
        settingsui::styleLabel (body, 12.0f);
        body.setJustificationType (juce::Justification::centredTop);
        ok.setComponentID ("settings.account.alert.ok");
        // OK only runs this handler; the alert neither hides nor deletes itself.
        ok.onClick = std::move (onOK);
        // The list type is spelled out because labels and a button have different pointer types,
        // from which no common element type would be deduced.
        for (auto* c : std::initializer_list<juce::Component*> { &title, &body, &ok })
            addAndMakeVisible (*c);
        // Measured after styling, with the label's own font, at the 280 points that remain once
        // resized() trims 20 from each side.
        const auto bodyHeight = settingsui::wrappedHeight (message, body.getFont(), 320 - 40);
        // The terms are the margins, title, gaps and button that resized() cuts away, 116 points
        // in all. A body 30 points high gives an alert 146 high, and the body gets exactly 30
        // back. Change the two methods together.
        setSize (320, 20 + 22 + 10 + bodyHeight + 16 + 28 + 20);
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (theme::colours::windowBackground.brighter (0.08f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
    }
    void resized() override
    {
        auto area = getLocalBounds().reduced (20);
        title.setBounds (area.removeFromTop (22));
        area.removeFromTop (10);
        ok.setBounds (area.removeFromBottom (28).withSizeKeepingCentre (90, 28));
        area.removeFromBottom (16);
        body.setBounds (area);
    }

private:
    juce::Label title, body;
    juce::TextButton ok { "OK" };
};
} // namespace

//==============================================================================
class SettingsWindow::Content final : public juce::Component
{
public:
    explicit Content (Dependencies d) : deps (std::move (d))
    {
        // This already runs resized() while there is no tab; layOutColumn() copes by giving the
        // column no height.
        setSize (SettingsWindow::width, SettingsWindow::height);
        addAndMakeVisible (sectionList);
        sectionList.setComponentID ("settings.sections");
        addAndMakeVisible (listBorder);
        viewport.setComponentID ("settings.content");
        viewport.setScrollBarsShown (true, false);
        // False keeps the viewport from deleting the column, which is a member here.
        viewport.setViewedComponent (&column, false);
        // A tab whose content changes height lays the column out again.
        column.onResized = [this] {
            // layOutColumn() resizes the column itself and so lands here again; the flag stops
            // that recursion.
            if (! layingOut)
                layOutColumn();
        };
        addAndMakeVisible (viewport);
        connections += viewModel.selectedSection.onChange ([this] (SettingsSection s) { sectionChanged (s); });
        // The visible sections depend on the signed-in user's email, so both account changes
        // rebuild the list.
        connections += account.isAuthenticated.onChange ([this] (bool) { rebuildSectionList(); });
        connections += account.currentUser.onChange ([this] (const auto&) { rebuildSectionList(); });
        connections += account.showOAuthWebView.onChange ([this] (bool shown) { sheetFlagChanged (shown); });
        connections += account.showError.onChange ([this] (bool shown) { errorFlagChanged (shown); });
        // The first change of isLoading to false ends the wait for the browser, whatever the
        // outcome of the sign-in was.
        connections += account.isLoading.onChange ([this] (bool loading) {
            if (! loading)
                finishingInBrowser = false;
        });
        // Must come before showTab(), which marks the selected button by comparing with
        // shownSection. The first tab is shown directly rather than through sectionChanged(), so
        // no section change is tracked for it.
        shownSection = viewModel.selectedSection.get();
        rebuildSectionList();
        showTab();
    }

    ~Content() override
    {
        // The tab and an open sheet are told while all of Content's members still exist. With no
        // sheet up, the cast of a null pointer gives null and is skipped.
        if (tab != nullptr)
            tab->tabHidden();
        if (auto* sheet = dynamic_cast<OAuthWebView*> (sheetOverlay.current()))
            sheet->disappeared();
    }

    /** The window came on screen: the engine, then the event. */
    void appeared()
    {
        if (deps.connectEngine)
            deps.connectEngine (viewModel);
        // showTab() does not call tabShown(), so the first tab gets it here, after the engine is
        // connected. Later tabs get it from sectionChanged().
        if (tab != nullptr)
            tab->tabShown();
        Analytics::shared().track ("settings_opened", { { "section", titleOf (viewModel.selectedSection.get()).toStdString() } });
    }

    SettingsSection current() const { return viewModel.selectedSection.get(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::colours::windowBackground);
        g.setColour (theme::colours::controlBackground);
        // The 200 points are repeated in resized() and as the button width in
        // rebuildSectionList(); all three have to agree.
        g.fillRect (getLocalBounds().removeFromLeft (200));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        auto list = area.removeFromLeft (200);
        sectionList.setBounds (list);
        listBorder.setBounds (list);
        viewport.setBounds (area);
        // Has to follow the viewport's setBounds(), since the column's width is taken from the
        // viewport.
        layOutColumn();
        // A hidden overlay is skipped because show() gives it the current bounds when it next
        // appears.
        for (auto* overlay : { &sheetOverlay, &alertOverlay })
            if (overlay->isVisible())
                overlay->setBounds (getLocalBounds());
    }

private:
    /** The tab inside the scroll view, 30 points in on every side. */
    struct Column final : juce::Component
    {
        // Empty until Content's constructor fills it in, hence the check in resized().
        std::function<void()> onResized;
        void resized() override
        {
            if (onResized)
                onResized();
        }
    };

    void layOutColumn()
    {
        // Puts the old flag value back on both ways out, including the early return without a tab.
        const juce::ScopedValueSetter<bool> busy (layingOut, true);
        // Room for the scroll bar is set aside whether or not it shows, so the tab does not change
        // width when the bar appears.
        const auto width = viewport.getWidth() - viewport.getScrollBarThickness();
        if (tab == nullptr)
            return column.setSize (width, 0);
        const auto tabWidth = juce::jmax (200, width - 60);
        // The height depends on the width, so the width is settled first. With an 800-point
        // viewport and a bar of 8, the column is 792 wide and the tab 732; a tab 500 high makes
        // the column 560, leaving 30 points above and below.
        const auto h = tab->heightForWidth (tabWidth);
        column.setSize (width, h + 60);
        tab->setBounds (30, 30, tabWidth, h);
    }

    void rebuildSectionList()
    {
        const auto& user = account.currentUser.get();
        // Signed out is passed as no email at all, not as an empty one.
        const auto visible = visibleSettingsSections (user ? std::optional<std::string> (user->email) : std::nullopt, deps.staffEmailDomain);
        // Destroying the buttons also removes them from sectionList. A section click leads to
        // sectionChanged(), which repaints the buttons instead of coming here, so the one being
        // clicked is not replaced by that step.
        sectionButtons.clear();
        int y = 0;
        for (const auto s : visible)
        {
            const auto title = titleOf (s);
            auto button = std::make_unique<PaintedButton> ("settings.section." + title, title,
                                                           [this, s, title] (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool) {
                                                               // Read at every paint rather than captured, so a
                                                               // repaint is enough to move the highlight.
                                                               const bool selected = viewModel.selectedSection.get() == s;
                                                               if (selected)
                                                               {
                                                                   g.setColour (theme::colours::accent.withAlpha (0.1f));
                                                                   g.fillRect (area);
                                                               }
                                                               const auto colour = selected || highlighted ? juce::Colours::white
                                                                                                           : theme::colours::secondaryLabel;
                                                               // A 200 x 40 button leaves a row of 168 x 20: 20 for
                                                               // the symbol, 12 of gap and 136 for the title.
                                                               auto row = area.reduced (16.0f, 10.0f);
                                                               theme::drawSymbol (g, symbolOf (s), row.removeFromLeft (20.0f), 16.0f, colour);
                                                               row.removeFromLeft (12.0f);
                                                               g.setColour (colour);
                                                               g.setFont (theme::font (14.0f));
                                                               g.drawText (title, row, juce::Justification::centredLeft, false);
                                                           });
            // Only the model is written; sectionChanged() does the rest, so a change made
            // elsewhere takes the same path.
            button->onClick = [this, s] { viewModel.selectedSection = s; };
            button->getProperties().set ("accessibilityValue", viewModel.selectedSection.get() == s ? "selected" : "");
            button->setBounds (0, y, 200, 40);
            y += 40;
            sectionList.addAndMakeVisible (*button);
            sectionButtons.push_back (std::move (button));
        }
    }

    void sectionChanged (SettingsSection s)
    {
        // Writing the section already shown changes nothing and tells no one.
        if (s == shownSection)
            return;
        // Kept before shownSection is overwritten, because the event names both sections.
        // shownSection in turn must be new before showTab() marks the buttons.
        const auto from = shownSection;
        shownSection = s;
        Analytics::shared().track ("settings_section_changed", { { "from_section", titleOf (from).toStdString() }, { "to_section", titleOf (s).toStdString() } });
        Analytics::shared().track ("settings_opened", { { "section", titleOf (s).toStdString() } });
        showTab();
        if (tab != nullptr)
            tab->tabShown();
    }

    void showTab()
    {
        if (tab != nullptr)
        {
            // The old tab is told and leaves the column while it still exists. It is destroyed
            // only by the assignment below, after the new tab has been constructed.
            tab->tabHidden();
            column.removeChildComponent (tab.get());
        }
        // Built afresh each time, so a tab reads what is stored now.
        tab = makeTab (viewModel.selectedSection.get());
        column.addAndMakeVisible (*tab);
        for (auto& b : sectionButtons)
        {
            // The button is found by its component ID, so this string must be built exactly as in
            // rebuildSectionList().
            b->getProperties().set ("accessibilityValue", b->getComponentID() == "settings.section." + titleOf (shownSection) ? "selected" : "");
            b->repaint();
        }
        // Otherwise the new tab would open at the scroll position of the previous one.
        viewport.setViewPosition (0, 0);
        layOutColumn();
    }

    std::unique_ptr<SettingsTab> makeTab (SettingsSection s)
    {
        switch (s)
        {
            case SettingsSection::account:
                // The tab gets a function instead of a copy of the flag, so it sees the value at
                // the time it asks.
                return std::make_unique<AccountSettingsView> (account, [this] { return finishingInBrowser; });
            case SettingsSection::audio:
                return std::make_unique<AudioSettingsView> (viewModel);
            case SettingsSection::midi:
                return std::make_unique<MidiSettingsView> (viewModel);
            case SettingsSection::keyboard:
                return std::make_unique<KeyboardShortcutsView>();
            case SettingsSection::developer:
                // The loader is passed without a move because this tab may be built again later.
                return std::make_unique<DeveloperSettingsView> (EnvUserDefaults::shared(), deps.loadAgentModels);
        }
        // Reached only for a value outside the enum. showTab() dereferences the result unchecked,
        // so this must never return null.
        return std::make_unique<KeyboardShortcutsView>();
    }

    void sheetFlagChanged (bool shown)
    {
        if (! shown)
        {
            // Null when no sheet was up, as after a hand-over to the browser. The deferred
            // deletion wraps the sheet in a shared_ptr because callAsync takes a std::function,
            // whose callable must be copyable.
            auto gone = sheetOverlay.take();
            if (auto* sheet = dynamic_cast<OAuthWebView*> (gone.get()))
                sheet->disappeared();
            // Not now: this may run inside the sheet's own button.
            if (gone != nullptr)
                juce::MessageManager::callAsync ([g = std::shared_ptr<juce::Component> (std::move (gone))] {});
            return;
        }
        // An open sheet is kept, and a request lacking its address or provider is ignored. The
        // model therefore has to set both before it raises the flag.
        if (sheetOverlay.current() != nullptr || ! account.oauthURL->has_value() || ! account.oauthProvider->has_value())
            return;
        const auto url = *account.oauthURL.get();
        auto page = deps.makeSignInPage ? deps.makeSignInPage() : makeWebEngineSignInPage();
        if (page == nullptr || ! page->isRunning())
        {
            // No web engine here: the system's browser takes the sign-in and
            // its callback comes back through the program's link handler.
            logLine ("SettingsWindow: The sign-in goes to the system's browser");
            // A missing openLink counts as a failure to open the browser.
            finishingInBrowser = deps.openLink && deps.openLink (url);
            if (! finishingInBrowser)
            {
                account.cancelOAuth();
                // The message is set before the flag, since errorFlagChanged() reads it as soon as
                // showError rises.
                account.errorMessage = std::string ("The browser could not be opened for the sign-in.");
                account.showError = true;
                return;
            }
            // Lowering the flag leads back to this method with shown false, where take() finds no
            // sheet to remove.
            account.showOAuthWebView = false;
            // finishingInBrowser is a plain bool that notifies no one, so the tab is told directly
            // to lay itself out again.
            if (tab != nullptr)
                tab->resized();
            return;
        }
        OAuthWebView::Callbacks callbacks;
        callbacks.onCallback = [this] (const std::string& callbackURL) { account.authService().handleCallback (callbackURL); };
        callbacks.onCancel = [this] { account.cancelOAuth(); };
        // Closing goes through the flag, so the sheet is removed in one place, the branch for
        // shown being false.
        callbacks.close = [this] { account.showOAuthWebView = false; };
        sheetOverlay.show (std::make_unique<OAuthWebView> (url, *account.oauthProvider.get(), std::move (callbacks), std::move (page)), *this);
    }

    void errorFlagChanged (bool shown)
    {
        if (! shown)
        {
            if (auto gone = alertOverlay.take())
                juce::MessageManager::callAsync ([g = std::shared_ptr<juce::Component> (std::move (gone))] {});
            return;
        }
        // An alert already up keeps its message.
        if (alertOverlay.current() != nullptr)
            return;
        const auto message = account.errorMessage->has_value() ? text (*account.errorMessage.get()) : juce::String ("An unknown error occurred");
        alertOverlay.show (std::make_unique<ErrorAlert> (message,
                                                         [this] {
                                                             // This handler belongs to the alert's button.
                                                             // Lowering the flag detaches the alert but defers
                                                             // its deletion, so the next statement can still run.
                                                             account.showError = false;
                                                             account.errorMessage = std::nullopt;
                                                         }),
                           *this);
    }

    Dependencies deps;
    // Built with a null pointer; deps.connectEngine receives the model in appeared().
    SettingsViewModel viewModel { nullptr };
    AuthViewModel account;
    juce::Component sectionList;
    settingsui::EdgeBorderOverlay listBorder { theme::colours::separator, 0.5f, { EdgeBorder::Edge::trailing } };
    std::vector<std::unique_ptr<PaintedButton>> sectionButtons;
    juce::Viewport viewport;
    Column column;
    std::unique_ptr<SettingsTab> tab;
    // A placeholder until the constructor copies the model's selection.
    SettingsSection shownSection = SettingsSection::audio;
    Overlay sheetOverlay, alertOverlay;
    // finishingInBrowser is true from a successful hand-over to the browser until loading ends;
    // layingOut is true only inside layOutColumn().
    bool finishingInBrowser = false, layingOut = false;
    // Declared last and so destroyed first, before the models and views that the callbacks use.
    ConnectionBag connections;
};

//==============================================================================
SettingsWindow::SettingsWindow (Dependencies dependencies)
    : juce::DocumentWindow ("Settings", theme::colours::windowBackground, juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton),
      onClose (dependencies.onClose)
{
    setUsingNativeTitleBar (true);
    // onClose was copied in the initialiser list, before this move takes the rest of the
    // dependencies.
    content = new Content (std::move (dependencies));
    // The window takes ownership and fits itself to the content's size. The content member is only
    // a plain pointer to it and must not be deleted.
    setContentOwned (content, true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    // The window takes the keys when nothing inside it does (Escape, Ctrl+W).
    setWantsKeyboardFocus (true);
    setVisible (true);
    toFront (true);
    // Comes after the window is visible, so that the tab's tabShown() and the opening event
    // describe a window on screen.
    content->appeared();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::closeButtonPressed()
{
    // The window neither hides nor deletes itself; what closing means is left to onClose, and
    // without one nothing happens.
    if (onClose)
        onClose();
}

bool SettingsWindow::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape counts with any modifiers, while W needs the command modifier alone: Ctrl+Shift+W
    // goes on to the base class. Both letter cases are compared because the key code can arrive as
    // either.
    const bool closeKey = key.isKeyCode (juce::KeyPress::escapeKey)
                          || (mods.isCommandDown() && ! mods.isShiftDown() && ! mods.isAltDown() && (key.getKeyCode() == 'W' || key.getKeyCode() == 'w'));
    if (! closeKey)
        return juce::DocumentWindow::keyPressed (key);
    // onClose may destroy this window, so no member is touched after this call.
    closeButtonPressed();
    return true;
}

SettingsSection SettingsWindow::section() const noexcept
{
    return content->current();
}

} // namespace korimbale
