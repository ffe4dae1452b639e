/*
 * Builds the Account tab from a header, a panel that depends on whether someone is signed in, and
 * the provider keys and hosts below it. A change reported by the account view model runs the tab's
 * update(), which swaps the two panels, refreshes their texts and has the parent lay out again,
 * since the panels differ in height. The key and host rows do not go through that view model: they
 * write to the shared stores, read the result back for display and post a notification on success.
 * Heights are written out twice, as sums in the height methods and as steps in resized(), so the
 * two must change together.
 */
#include "AccountSettingsView.h"

#include "../../Config/OAuthCredentials.h"
#include "../../Services/SettingsPages.h"
#include "../../Utils/Reactive/NotificationCenter.h"
#include "../Utils/PaintedButton.h"

namespace korimbale
{
namespace
{
using settingsui::secondary;
using settingsui::styleLabel;
using settingsui::text;
using theme::Weight;

/** A full-width plain button: a symbol and a title in white on a filled
    rounded rectangle. */
std::unique_ptr<PaintedButton> wideButton (const juce::String& id, const juce::String& title, juce::Colour fill, float corner, float symbolPoints,
                                           float textPoints)
{
    // The painter outlives this call, so it captures the title, colour and sizes by value. Symbol,
    // an 8 point gap and text are measured together and centred as one group: a 15 point symbol
    // with a 50 point title gives a row 73 wide in the middle of the button.
    return std::make_unique<PaintedButton> (id, title, [=] (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool down) {
        // Pressed is tested before hovered, because a button under a held mouse normally counts as
        // both.
        g.setColour (down ? fill.brighter (0.2f) : highlighted ? fill.brighter (0.1f)
                                                               : fill);
        g.fillRoundedRectangle (area, corner);
        const auto font = theme::font (textPoints, Weight::medium);
        const auto textWidth = font.getStringWidthFloat (title);
        const auto total = symbolPoints + 8.0f + textWidth;
        auto row = area.withSizeKeepingCentre (total, area.getHeight());
        theme::drawSymbol (g, "rectangle.portrait.and.arrow.right", row.removeFromLeft (symbolPoints), symbolPoints, juce::Colours::white);
        row.removeFromLeft (8.0f);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (title, row, juce::Justification::centredLeft, false);
    });
}
} // namespace

//==============================================================================
class AccountSettingsView::SignInPanel final : public juce::Component
{
public:
    // Runs while the tab itself is still being constructed, from its initialiser list. It
    // therefore just keeps the reference and uses the tab inside callbacks; reading the tab's
    // state is left to update().
    explicit SignInPanel (AccountSettingsView& t) : tab (t)
    {
        setComponentID ("settings.account.signInPanel");
        signIn = wideButton ("settings.account.signIn", "Sign In", juce::Colours::white.withAlpha (0.08f), 5.0f, 15.0f, 14.0f);
        signIn->onClick = [this] { tab.pressSignIn(); };
        addAndMakeVisible (*signIn);
        signingIn.setComponentID ("settings.account.signingIn");
        signingIn.setText ("Signing in...", juce::dontSendNotification);
        styleLabel (signingIn, 13.0f, Weight::regular, secondary);
        signingIn.setJustificationType (juce::Justification::centred);
        // Added without being made visible, like the other parts that belong to one state;
        // update() decides what shows.
        addChildComponent (signingIn);
        addChildComponent (spinner);
        browserNote.setComponentID ("settings.account.finishInBrowser");
        browserNote.setText ("Finish the sign-in in your browser; Korimbale takes it from there.", juce::dontSendNotification);
        styleLabel (browserNote, 12.0f, Weight::regular, secondary);
        browserNote.setJustificationType (juce::Justification::centred);
        addChildComponent (browserNote);
        cancel.setComponentID ("settings.account.cancelSignIn");
        cancel.onClick = [this] { tab.account.cancelOAuth(); };
        addChildComponent (cancel);
        noService.setComponentID ("settings.account.noAccountService");
        noService.setText ("This build has no account service to sign in to. The assistant works with a key of your own, under Provider Keys below.",
                           juce::dontSendNotification);
        styleLabel (noService, 12.0f, Weight::regular, secondary);
        noService.setJustificationType (juce::Justification::centred);
        addChildComponent (noService);
    }

    // Chooses between three states: idle with the button, signing in with spinner and text, and
    // signing in through the browser, which adds the note and Cancel. With loading true and the
    // browser callback answering false, the spinner turns but there is no Cancel.
    void update()
    {
        const bool loading = tab.account.isLoading.get();
        // The order of the tests matters: the callback is asked only during a sign-in, and an
        // empty std::function is skipped, since calling one throws.
        const bool inBrowser = loading && tab.finishingInBrowser && tab.finishingInBrowser();
        // While a sign-in runs there is no button to start a second one.
        signIn->setVisible (! loading);
        spinner.setVisible (loading);
        signingIn.setVisible (loading);
        browserNote.setVisible (inBrowser);
        cancel.setVisible (inBrowser);
        noService.setVisible (! loading && ! tab.account.authService().hasAccountService());
        // Changing a child's visibility does not lay this panel out again, yet the positions below
        // depend on which children are visible, so it is done by hand.
        resized();
    }

    void resized() override
    {
        auto area = getLocalBounds();
        if (signIn->isVisible())
            signIn->setBounds (area.withSizeKeepingCentre (area.getWidth(), 40));
        noService.setBounds (area.withSizeKeepingCentre (area.getWidth(), 40).translated (0, 40 + 10).withHeight (20));
        // The progress group is centred as a whole, so its height depends on whether the browser
        // parts show: 50 without them, 112 with them. In a 140 point panel the spinner then starts
        // at 45 or at 14. In the short form the rectangle is used up after the text, which leaves
        // the hidden note and Cancel with no height.
        auto middle = area.withSizeKeepingCentre (area.getWidth(), 16 + 16 + 18 + (cancel.isVisible() ? 12 + 18 + 8 + 24 : 0));
        spinner.setBounds (middle.removeFromTop (16).withSizeKeepingCentre (16, 16));
        middle.removeFromTop (16);
        signingIn.setBounds (middle.removeFromTop (18));
        middle.removeFromTop (12);
        browserNote.setBounds (middle.removeFromTop (18));
        middle.removeFromTop (8);
        cancel.setBounds (middle.removeFromTop (24).withSizeKeepingCentre (90, 24));
    }

private:
    AccountSettingsView& tab;
    std::unique_ptr<PaintedButton> signIn;
    settingsui::Spinner spinner;
    juce::Label signingIn, browserNote, noService;
    juce::TextButton cancel { "Cancel" };
};

//==============================================================================
class AccountSettingsView::SignedInPanel final : public juce::Component
{
public:
    explicit SignedInPanel (AuthViewModel& a) : account (a)
    {
        setComponentID ("settings.account.signedInPanel");
        card.setComponentID ("settings.account.profile");
        // The card is a bare component that gives the profile area its id and bounds. It draws
        // nothing itself, as paint() fills the background from those bounds, and it lets mouse
        // clicks pass.
        card.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (card);
        for (const auto& [label, id] : { std::pair<juce::Label*, const char*> { &initials, "settings.account.initials" },
                                         { &name, "settings.account.name" },
                                         { &email, "settings.account.email" },
                                         { &badge, "settings.account.provider" } })
        {
            label->setComponentID (id);
            addAndMakeVisible (*label);
        }
        styleLabel (initials, 28.0f, Weight::bold);
        initials.setJustificationType (juce::Justification::centred);
        styleLabel (name, 20.0f, Weight::semibold);
        styleLabel (email, 14.0f, Weight::regular, secondary);
        styleLabel (badge, 11.0f, Weight::regular, secondary);
        addAndMakeVisible (divider);
        signOut = wideButton ("settings.account.signOut", "Sign Out", juce::Colour (0xffff453a), 8.0f, 14.0f, 14.0f);
        signOut->onClick = [this] { account.signOut(); };
        addAndMakeVisible (*signOut);
    }

    // Also runs while nobody is signed in, so the user may be absent; email and badge are then
    // emptied instead of keeping the previous person's data.
    void update()
    {
        initials.setText (text (account.userInitials()), juce::dontSendNotification);
        name.setText (text (account.userDisplayName()), juce::dontSendNotification);
        const auto& user = account.currentUser.get();
        email.setText (user ? text (user->email) : juce::String(), juce::dontSendNotification);
        badge.setText (user ? "Signed in with " + text (std::string (displayName (user->provider))) : juce::String(), juce::dontSendNotification);
        // This flag also decides whether paint() draws the pill and symbol behind the badge text.
        badge.setVisible (user.has_value());
        repaint();
    }

    // Card, gap, divider, gap and button, 221 in total. The tab reserves exactly this much, so it
    // must match the steps in resized().
    static constexpr int height = 120 + 30 + 1 + 30 + 40;

    // A parent paints before its children, so these shapes end up behind the labels. They are
    // derived from the labels' bounds and follow whatever resized() sets.
    void paint (juce::Graphics& g) override
    {
        const auto cardArea = card.getBounds().toFloat();
        g.setColour (juce::Colours::grey.withAlpha (0.05f));
        g.fillRoundedRectangle (cardArea, 10.0f);
        const auto avatar = initials.getBounds().toFloat();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffbf5af2), avatar.getTopLeft(), juce::Colour (0xff0a84ff), avatar.getBottomRight(), false));
        g.fillEllipse (avatar);
        if (badge.isVisible())
        {
            // The pill: 8 points of inset, the symbol, 6 points, the text.
            const auto text = badge.getBounds().toFloat();
            // Grows the text's bounds by 25 on the left and 8 on the right. A badge text at x 145
            // that is 100 wide gets a pill from 120 to 253, which starts level with the name above
            // it.
            const juce::Rectangle<float> pill (text.getX() - 8.0f - 11.0f - 6.0f, text.getY() - 4.0f, text.getWidth() + 8.0f + 11.0f + 6.0f + 8.0f,
                                               text.getHeight() + 8.0f);
            g.setColour (juce::Colours::grey.withAlpha (0.1f));
            g.fillRoundedRectangle (pill, 4.0f);
            theme::drawSymbol (g, "person.crop.circle.badge.checkmark", { pill.getX() + 8.0f, text.getY(), 11.0f, text.getHeight() }, 11.0f, secondary);
        }
    }

    void resized() override
    {
        auto area = getLocalBounds();
        auto cardArea = area.removeFromTop (120);
        card.setBounds (cardArea);
        auto inner = cardArea.reduced (20);
        initials.setBounds (inner.removeFromLeft (80).withSizeKeepingCentre (80, 80));
        inner.removeFromLeft (20);
        // The three lines and their gaps come to 76, centred in the 80 points left inside the
        // card, so they sit level with the avatar.
        auto details = inner.withSizeKeepingCentre (inner.getWidth(), 26 + 8 + 18 + 8 + 16);
        name.setBounds (details.removeFromTop (26));
        details.removeFromTop (8);
        email.setBounds (details.removeFromTop (18));
        details.removeFromTop (8);
        // The label is cut to its own text because paint() builds the pill from its width. The
        // width is rounded up with 4 to spare: 87.3 becomes 92.
        const auto badgeWidth = (int) std::ceil (badge.getFont().getStringWidthFloat (badge.getText())) + 4;
        // Leaves 25 points free on the left for the pill's inset, the symbol and the gap that
        // paint() draws there.
        badge.setBounds (details.removeFromTop (16).withTrimmedLeft (8 + 11 + 6).withWidth (badgeWidth));
        area.removeFromTop (30);
        divider.setBounds (area.removeFromTop (1));
        area.removeFromTop (30);
        signOut->setBounds (area.removeFromTop (40));
    }

private:
    AuthViewModel& account;
    juce::Component card;
    juce::Label initials, name, email, badge;
    settingsui::Divider divider;
    std::unique_ptr<PaintedButton> signOut;
};

//==============================================================================
/** The provider keys and hosts: a key typed into a field that shows no
    character of it, kept in the keyring and shown only as where it comes
    from; beside it the host the key goes to (the vendor's public one until
    the person gives their own). Both count from the next request. */
class AccountSettingsView::ProviderKeys final : public juce::Component
{
public:
    // Creates the rows once; later changes go through refresh(), which only alters their contents.
    // The callbacks hold plain Row pointers, which stay valid because the rows live on the heap,
    // are owned by the vector and are not removed while the panel exists.
    ProviderKeys()
    {
        title.setText ("Provider Keys", juce::dontSendNotification);
        styleLabel (title, 16.0f, Weight::semibold);
        caption.setText ("Keys are kept in the keyring, hosts in the settings; both count from the next request. A key set in the environment wins "
                         "over one saved here. A host takes https://, or http:// to a server of your own on this machine.",
                         juce::dontSendNotification);
        styleLabel (caption, 11.0f, Weight::regular, secondary);
        caption.setJustificationType (juce::Justification::topLeft);
        caption.setMinimumHorizontalScale (1.0f);
        notice.setComponentID ("settings.keys.notice");
        styleLabel (notice, 11.0f, Weight::regular, juce::Colour (0xffff9f0a));
        message.setComponentID ("settings.keys.message");
        styleLabel (message, 11.0f, Weight::regular, secondary);
        message.setMinimumHorizontalScale (1.0f);
        for (auto* c : { &title, &caption, &message })
            addAndMakeVisible (*c);
        addChildComponent (notice);
        for (const auto& info : providerKeys)
        {
            // This key gets no row, so the rows are not a one-to-one copy of providerKeys. Code
            // that matches by position has to allow for that.
            if (info.key == ProviderKey::adminJWT)
                continue;
            auto row = std::make_unique<Row> (info.key);
            const auto id = juce::String ("settings.keys.") + info.storedName;
            row->name.setText (info.displayName, juce::dontSendNotification);
            styleLabel (row->name, 13.0f);
            row->name.setJustificationType (juce::Justification::centredLeft);
            row->status.setComponentID (id + ".status");
            styleLabel (row->status, 12.0f, Weight::regular, secondary);
            row->status.setJustificationType (juce::Justification::centredLeft);
            row->field.setComponentID (id + ".field");
            row->field.setPasswordCharacter ((juce::juce_wchar) 0x2022);
            row->field.setTextToShowWhenEmpty ("Paste a new key", secondary);
            // Captures the raw pointer rather than the local unique_ptr, which is emptied when the
            // row moves into the vector at the end of this pass.
            row->field.onReturnKey = [this, r = row.get()] { save (*r); };
            // Escape leaves the field, so the next one closes the window as anywhere else.
            row->field.onEscapeKey = [r = row.get()] { r->field.giveAwayKeyboardFocus(); };
            row->save.setButtonText ("Save");
            row->save.setComponentID (id + ".save");
            row->save.onClick = [this, r = row.get()] { save (*r); };
            row->remove.setButtonText ("Remove");
            row->remove.setComponentID (id + ".remove");
            row->remove.onClick = [this, r = row.get()] {
                report (ProviderKeySettings::remove (APIKeys::shared(), r->key), "Removed; the next request goes without it.");
            };

            // The entry is used without a check, so a key that gets a row must also have a host
            // entry. Adding a provider key means adding its host too.
            const auto hostId = juce::String ("settings.hosts.") + hostEntryFor (info.key)->settingName;
            row->hostName.setText ("Host", juce::dontSendNotification);
            styleLabel (row->hostName, 12.0f, Weight::regular, secondary);
            row->hostName.setJustificationType (juce::Justification::centredRight);
            row->hostStatus.setComponentID (hostId + ".status");
            styleLabel (row->hostStatus, 12.0f, Weight::regular, secondary);
            row->hostStatus.setJustificationType (juce::Justification::centredLeft);
            row->hostField.setComponentID (hostId + ".field");
            row->hostField.onReturnKey = [this, r = row.get()] { saveHost (*r); };
            row->hostField.onEscapeKey = [r = row.get()] { r->hostField.giveAwayKeyboardFocus(); };
            row->hostSave.setButtonText ("Save");
            row->hostSave.setComponentID (hostId + ".save");
            row->hostSave.onClick = [this, r = row.get()] { saveHost (*r); };
            row->hostReset.setButtonText ("Reset");
            row->hostReset.setComponentID (hostId + ".reset");
            // Reset is the same as saving an empty field, so both share one path for storing,
            // message and notification.
            row->hostReset.onClick = [this, r = row.get()] {
                r->hostField.clear();
                saveHost (*r);
            };
            for (auto* c : std::initializer_list<juce::Component*> { &row->name, &row->status, &row->field, &row->save, &row->remove, &row->hostName,
                                                                     &row->hostStatus, &row->hostField, &row->hostSave, &row->hostReset })
                addAndMakeVisible (*c);
            rows.push_back (std::move (row));
        }
        // Fills in the statuses before the panel is first shown. There is no parent yet, so no
        // layout is requested from here.
        refresh();
    }

    // Follows resized() step by step: 66 above the rows, 22 more for a visible notice, 72 a row
    // and 18 for the message. Three rows need 300 without the notice and 322 with it.
    int heightNeeded() const { return 24 + 4 + 30 + 8 + (notice.isVisible() ? 22 : 0) + (int) rows.size() * (28 + 4 + 28 + 12) + 18; }

    void resized() override
    {
        auto area = getLocalBounds();
        title.setBounds (area.removeFromTop (24));
        area.removeFromTop (4);
        caption.setBounds (area.removeFromTop (30));
        area.removeFromTop (8);
        if (notice.isVisible())
            notice.setBounds (area.removeFromTop (22));
        // One line for the key, one for its host, laid out alike: the name,
        // what it is now, the field, Save and the button that undoes it.
        const auto layOut = [] (juce::Rectangle<int> line, juce::Label& name, juce::Label& status, juce::TextEditor& field, juce::Button& save,
                                juce::Button& undo) {
            name.setBounds (line.removeFromLeft (100));
            undo.setBounds (line.removeFromRight (72));
            line.removeFromRight (6);
            save.setBounds (line.removeFromRight (60));
            line.removeFromRight (6);
            field.setBounds (line.removeFromRight (260));
            line.removeFromRight (8);
            status.setBounds (line);
        };
        for (auto& row : rows)
        {
            layOut (area.removeFromTop (28), row->name, row->status, row->field, row->save, row->remove);
            area.removeFromTop (4);
            layOut (area.removeFromTop (28), row->hostName, row->hostStatus, row->hostField, row->hostSave, row->hostReset);
            // The host caption is right-aligned, so trimming its right edge opens a gap before the
            // status without moving the status out of line with the key row above.
            row->hostName.setBounds (row->hostName.getBounds().withTrimmedRight (12));
            area.removeFromTop (12);
        }
        message.setBounds (area.removeFromTop (18));
    }

private:
    // One provider's key and the widgets of its two lines. Components cannot be copied, and
    // callbacks point at the row, so rows are held by pointer.
    struct Row
    {
        explicit Row (ProviderKey k) : key (k) {}
        ProviderKey key;
        juce::Label name, status, hostName, hostStatus;
        juce::TextEditor field, hostField;
        juce::TextButton save, remove, hostSave, hostReset;
    };

    // Built anew on each call, so a caller that has just stored a host reads the new one.
    static ProviderHosts hosts() { return ProviderHosts::configured (AppProperties::shared(), EnvUserDefaults::shared()); }

    void save (Row& row)
    {
        // The text has to be copied out before the field is cleared. An empty field is passed on
        // as well; whether that is an error is for store() to say, and report() shows its answer.
        const auto typed = row.field.getText().toStdString();
        // The field never keeps the key once it was handed on.
        row.field.clear();
        report (ProviderKeySettings::store (APIKeys::shared(), row.key, typed), ProviderKeySettings::storedMessage (Environment::shared(), APIKeys::shared(), row.key));
    }

    void saveHost (Row& row)
    {
        const auto typed = row.hostField.getText().toStdString();
        const auto result = ProviderHostSettings::store (EnvUserDefaults::shared(), row.key, typed);
        // This default wording serves an empty field and Reset. If storing fails, neither wording
        // is used, as report() shows the error instead.
        std::string done = "Back to the public host; the next request goes there.";
        // The host named in the message is read back through hosts() after storing, so it is the
        // one in effect and not simply the typed text. A field holding just spaces counts as empty
        // here and keeps the wording above.
        if (result.wasOk() && ! juce::String (typed).trim().isEmpty())
            done = "Saved; the next request to " + std::string (infoFor (row.key).displayName) + " goes to " + hosts().hostFor (row.key).value_or ("nowhere")
                   + ".";
        report (result, text (done));
    }

    // The common end of saving and removing a key and of saving and resetting a host. The rows are
    // refreshed after a failure too, so they show what is really stored, while the notification
    // goes out only on success.
    void report (const juce::Result& result, const juce::String& done)
    {
        message.setText (result.wasOk() ? done : result.getErrorMessage(), juce::dontSendNotification);
        refresh();
        // The assistant panels read their providers again: the change counts now.
        if (result.wasOk())
            NotificationCenter::shared().post (notifications::providerSettingsChanged);
    }

    void refresh()
    {
        const auto now = ProviderKeySettings::rows (Environment::shared(), APIKeys::shared());
        const auto hostRows = ProviderHostSettings::rows (hosts(), EnvUserDefaults::shared());
        // Keys are paired by position, so this relies on ProviderKeySettings::rows() giving the
        // same keys in the same order as the rows here. The double bound just prevents reading
        // past the shorter list. The hosts below are paired by key instead.
        for (std::size_t i = 0; i < rows.size() && i < now.size(); ++i)
        {
            rows[i]->status.setText (text (now[i].status), juce::dontSendNotification);
            // Remove works on the saved key, so it is off when the key comes from elsewhere, such
            // as the environment, or when there is none.
            rows[i]->remove.setEnabled (now[i].source == ProviderKeySettings::Source::keyring);
        }
        for (auto& row : rows)
            for (const auto& h : hostRows)
                if (h.key == row->key)
                {
                    row->hostStatus.setText (text (h.status), juce::dontSendNotification);
                    // A field being typed in is left alone; otherwise a refresh would replace the
                    // unfinished text with the stored host.
                    if (! row->hostField.hasKeyboardFocus (true))
                        row->hostField.setText (text (h.own), false);
                    // With no host of the person's own, the empty field shows in grey the host in
                    // use, or the public one if there is none.
                    row->hostField.setTextToShowWhenEmpty (text (h.host.value_or (h.publicHost)), secondary);
                    row->hostReset.setEnabled (! h.own.empty());
                }
        const bool keptForThisRun = ! APIKeys::shared().keychainPersists();
        notice.setText (keptForThisRun ? "No keyring answers here (no D-Bus session or Secret Service): keys saved now last until Korimbale quits."
                                       : juce::String(),
                        juce::dontSendNotification);
        // The notice takes up 22 points, so a change in its visibility changes heightNeeded(). The
        // parent has to lay out again, because it is what sets this panel's height; doing so only
        // on a change avoids needless layouts.
        if (notice.isVisible() != keptForThisRun)
        {
            notice.setVisible (keptForThisRun);
            if (auto* parent = getParentComponent())
                parent->resized();
        }
        repaint();
    }

    juce::Label title, caption, notice, message;
    // In the order of providerKeys, minus the skipped key; refresh() depends on that order.
    std::vector<std::unique_ptr<Row>> rows;
};

//==============================================================================
AccountSettingsView::AccountSettingsView (AuthViewModel& a, std::function<bool()> inBrowser)
    : account (a),
      finishingInBrowser (std::move (inBrowser)),
      signInPanel (std::make_unique<SignInPanel> (*this)),
      signedInPanel (std::make_unique<SignedInPanel> (a)),
      keys (std::make_unique<ProviderKeys>())
{
    setComponentID ("settings.account");
    title.setComponentID ("settings.account.header");
    title.setText ("Account", juce::dontSendNotification);
    styleLabel (title, 28.0f, Weight::bold);
    subtitle.setText ("Sign in to manage your account and access ai features", juce::dontSendNotification);
    styleLabel (subtitle, 14.0f, Weight::regular, secondary);
    for (auto* c : std::initializer_list<juce::Component*> { &title, &subtitle, &divider, &keysDivider, keys.get() })
        addAndMakeVisible (*c);
    // Both panels start hidden, and update() shows the one that fits the account.
    addChildComponent (*signInPanel);
    addChildComponent (*signedInPanel);
    // Connected once the children exist, since update() uses both panels. The direct call after it
    // shows the current account without waiting for a change.
    changes = account.changed.connect ([this] { update(); });
    update();
}

// Defined here because the header merely declares the three panel classes, and unique_ptr needs
// their full definitions to delete them.
AccountSettingsView::~AccountSettingsView() = default;

void AccountSettingsView::pressSignIn()
{
    // A client id or secret that still holds its placeholder is no client:
    // the page says so rather than doing nothing.
    const auto& credentials = OAuthCredentials::shared();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: "YOUR_ID" matches, "MY_YOUR_ID" does not. Either value matching is enough to stop.
    if (credentials.auth0ClientId().rfind ("YOUR_", 0) == 0 || credentials.auth0ClientSecret().rfind ("YOUR_", 0) == 0)
    {
        // The text is set before the flag, so whoever reacts to the flag finds the message in
        // place.
        account.errorMessage = std::string (AuthenticationService::missingConfigurationMessage);
        account.showError = true;
        return;
    }
    account.signInWithWebView (OAuthProvider::auth0);
}

void AccountSettingsView::update()
{
    const bool signedIn = account.isAuthenticated.get();
    signInPanel->setVisible (! signedIn);
    signedInPanel->setVisible (signedIn);
    signInPanel->update();
    signedInPanel->update();
    // Swapping panels changes this tab's height, which the parent sets. The tab's own resized() is
    // then called as well, because setting unchanged bounds does not trigger it and the newly
    // visible panel would keep its old ones.
    if (auto* parent = getParentComponent())
        parent->resized();
    resized();
}

int AccountSettingsView::heightForWidth (int)
{
    // The sum of the steps in resized(), with the width ignored: 403 plus the keys when signed in
    // (panel 221), 322 plus the keys when signed out (panel 140).
    return 34 + 8 + 18 + 30 + 1 + 30 + (account.isAuthenticated.get() ? SignedInPanel::height : 140) + 30 + 1 + 30 + keys->heightNeeded();
}

void AccountSettingsView::resized()
{
    auto area = getLocalBounds();
    title.setBounds (area.removeFromTop (34));
    area.removeFromTop (8);
    subtitle.setBounds (area.removeFromTop (18));
    area.removeFromTop (30);
    divider.setBounds (area.removeFromTop (1));
    area.removeFromTop (30);
    // Must test the same condition as heightForWidth(). The hidden panel is not placed and keeps
    // its earlier bounds until it is needed.
    if (account.isAuthenticated.get())
        signedInPanel->setBounds (area.removeFromTop (SignedInPanel::height));
    else
        signInPanel->setBounds (area.removeFromTop (140));
    area.removeFromTop (30);
    keysDivider.setBounds (area.removeFromTop (1));
    area.removeFromTop (30);
    keys->setBounds (area.removeFromTop (keys->heightNeeded()));
}

} // namespace korimbale
