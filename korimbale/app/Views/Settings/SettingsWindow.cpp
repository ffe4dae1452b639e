#include "SettingsWindow.h"

#include "../../Services/AuthenticationService.h"
#include "../../Services/SessionDirectoryManager.h"
#include "../../Services/SessionPackageManager.h"
#include "../../Services/SettingsPages.h"
#include "../../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Theme.h"

namespace korimbale
{
namespace
{
juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

void styleCaption (juce::Label& label, float points = 11.0f)
{
    label.setFont (theme::font (points));
    label.setColour (juce::Label::textColourId, theme::colours::secondaryLabel);
}

void styleTitle (juce::Label& label)
{
    label.setFont (theme::font (16.0f, theme::Weight::bold));
}

/** Onboarding and demo sessions: the flags the program's start reads. */
class DeveloperPage final : public juce::Component
{
public:
    DeveloperPage()
    {
        auto& settings = EnvUserDefaults::shared();
        onboardingTitle.setText ("Onboarding", juce::dontSendNotification);
        styleTitle (onboardingTitle);
        alwaysShow.setButtonText ("Show onboarding on every launch");
        alwaysShow.setComponentID ("settings.developer.alwaysShowOnboarding");
        alwaysShow.setToggleState (DeveloperSettings::alwaysShowOnboarding (settings), juce::dontSendNotification);
        alwaysShow.onClick = [this, &settings] { DeveloperSettings::setAlwaysShowOnboarding (settings, alwaysShow.getToggleState()); };
        alwaysShowCaption.setText ("Resets the onboarding completed flag so the modal appears each time the app starts.", juce::dontSendNotification);
        styleCaption (alwaysShowCaption);
        resetOnboarding.setButtonText ("Reset Onboarding Now");
        resetOnboarding.setComponentID ("settings.developer.resetOnboarding");
        resetOnboarding.onClick = [&settings] { DeveloperSettings::resetOnboarding (settings); };

        demoTitle.setText ("Demo Sessions", juce::dontSendNotification);
        styleTitle (demoTitle);
        reinstall.setButtonText ("Reinstall Demo Sessions");
        reinstall.setComponentID ("settings.developer.reinstallDemos");
        reinstall.onClick = [this, &settings] {
            showStatus (DeveloperSettings::reinstallDemoSessions (settings, SessionPackageManager::bundledResourceFolder(),
                                                                  SessionDirectoryManager::demoSessionsDirectory()));
        };
        resetFlag.setButtonText ("Reset Demo Install Flag");
        resetFlag.setComponentID ("settings.developer.resetDemoFlag");
        resetFlag.onClick = [this, &settings] { showStatus (DeveloperSettings::resetDemoInstallFlag (settings)); };
        status.setComponentID ("settings.developer.demoStatus");
        styleCaption (status);
        location.setText ("Demo sessions location: " + SessionDirectoryManager::demoSessionsDirectory().getFullPathName() + "/", juce::dontSendNotification);
        styleCaption (location);
        for (auto* c : std::initializer_list<juce::Component*> { &onboardingTitle, &alwaysShow, &alwaysShowCaption, &resetOnboarding, &demoTitle, &reinstall,
                                                                 &resetFlag, &status, &location })
            addAndMakeVisible (*c);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        onboardingTitle.setBounds (area.removeFromTop (24));
        area.removeFromTop (8);
        alwaysShow.setBounds (area.removeFromTop (24));
        alwaysShowCaption.setBounds (area.removeFromTop (18));
        area.removeFromTop (8);
        resetOnboarding.setBounds (area.removeFromTop (28).withWidth (200));
        area.removeFromTop (24);
        demoTitle.setBounds (area.removeFromTop (24));
        area.removeFromTop (8);
        auto row = area.removeFromTop (28);
        reinstall.setBounds (row.removeFromLeft (200));
        row.removeFromLeft (12);
        resetFlag.setBounds (row.removeFromLeft (200));
        area.removeFromTop (6);
        status.setBounds (area.removeFromTop (18));
        location.setBounds (area.removeFromTop (18));
    }

private:
    void showStatus (const std::string& line) { status.setText (text (line), juce::dontSendNotification); }

    juce::Label onboardingTitle, alwaysShowCaption, demoTitle, status, location;
    juce::ToggleButton alwaysShow;
    juce::TextButton resetOnboarding, reinstall, resetFlag;
};

/** The provider keys: typed into a field that shows no character of them,
    kept in the keyring, and shown only as where they come from. */
class ProviderKeysPage final : public juce::Component
{
public:
    ProviderKeysPage()
    {
        title.setText ("Provider Keys", juce::dontSendNotification);
        styleTitle (title);
        caption.setText ("Keys are kept in the keyring and take effect at the next start. A key set in the environment wins.", juce::dontSendNotification);
        styleCaption (caption);
        message.setComponentID ("settings.keys.message");
        styleCaption (message);
        addAndMakeVisible (title);
        addAndMakeVisible (caption);
        addAndMakeVisible (message);
        for (const auto& info : providerKeys)
        {
            if (info.key == ProviderKey::adminJWT)
                continue;
            auto row = std::make_unique<Row> (info.key);
            const auto id = juce::String ("settings.keys.") + info.storedName;
            row->name.setText (info.displayName, juce::dontSendNotification);
            row->status.setComponentID (id + ".status");
            styleCaption (row->status, 12.0f);
            row->field.setComponentID (id + ".field");
            row->field.setPasswordCharacter ((juce::juce_wchar) 0x2022);
            row->field.setTextToShowWhenEmpty ("Paste a new key", theme::colours::secondaryLabel);
            row->field.onReturnKey = [this, r = row.get()] { save (*r); };
            row->save.setButtonText ("Save");
            row->save.setComponentID (id + ".save");
            row->save.onClick = [this, r = row.get()] { save (*r); };
            row->remove.setButtonText ("Remove");
            row->remove.setComponentID (id + ".remove");
            row->remove.onClick = [this, r = row.get()] { report (ProviderKeySettings::remove (APIKeys::shared(), r->key), "Removed from the keyring."); };
            for (auto* c : std::initializer_list<juce::Component*> { &row->name, &row->status, &row->field, &row->save, &row->remove })
                addAndMakeVisible (*c);
            rows.push_back (std::move (row));
        }
        refresh();
    }

    void resized() override
    {
        auto area = getLocalBounds();
        title.setBounds (area.removeFromTop (24));
        caption.setBounds (area.removeFromTop (18));
        area.removeFromTop (8);
        for (auto& row : rows)
        {
            auto line = area.removeFromTop (28);
            row->name.setBounds (line.removeFromLeft (100));
            row->remove.setBounds (line.removeFromRight (72));
            line.removeFromRight (6);
            row->save.setBounds (line.removeFromRight (60));
            line.removeFromRight (6);
            row->field.setBounds (line.removeFromRight (200));
            row->status.setBounds (line);
            area.removeFromTop (6);
        }
        message.setBounds (area.removeFromTop (18));
    }

private:
    struct Row
    {
        explicit Row (ProviderKey k) : key (k) {}
        ProviderKey key;
        juce::Label name, status;
        juce::TextEditor field;
        juce::TextButton save, remove;
    };

    void save (Row& row)
    {
        const auto typed = row.field.getText().toStdString();
        // The field never keeps the key once it was handed on.
        row.field.clear();
        report (ProviderKeySettings::store (APIKeys::shared(), row.key, typed), "Kept in the keyring; it is used from the next start.");
    }

    void report (const juce::Result& result, const juce::String& done)
    {
        message.setText (result.wasOk() ? done : result.getErrorMessage(), juce::dontSendNotification);
        refresh();
    }

    void refresh()
    {
        const auto now = ProviderKeySettings::rows (Environment::shared(), APIKeys::shared());
        for (std::size_t i = 0; i < rows.size() && i < now.size(); ++i)
        {
            rows[i]->status.setText (text (now[i].status), juce::dontSendNotification);
            rows[i]->remove.setEnabled (now[i].source == ProviderKeySettings::Source::keyring);
        }
    }

    juce::Label title, caption, message;
    std::vector<std::unique_ptr<Row>> rows;
};

/** The account: who is signed in (the keychain holds the sign-in), the
    sign-in in the browser and the sign-out; then the provider keys. */
class AccountPage final : public juce::Component
{
public:
    explicit AccountPage (std::function<bool (const std::string&)> linkOpener) : openLink (std::move (linkOpener))
    {
        auto& auth = AuthenticationService::shared();
        title.setText ("Zorvi Account", juce::dontSendNotification);
        styleTitle (title);
        who.setComponentID ("settings.account.status");
        styleCaption (who, 13.0f);
        signIn.setComponentID ("settings.account.signIn");
        signIn.onClick = [this] { toggleSignIn(); };
        for (auto* c : std::initializer_list<juce::Component*> { &title, &who, &signIn, &keys })
            addAndMakeVisible (*c);
        connections += auth.isAuthenticated.onChange ([this] (bool) { refresh(); });
        refresh();
    }

    void resized() override
    {
        auto area = getLocalBounds();
        title.setBounds (area.removeFromTop (24));
        area.removeFromTop (6);
        auto row = area.removeFromTop (28);
        signIn.setBounds (row.removeFromRight (100));
        who.setBounds (row);
        area.removeFromTop (20);
        keys.setBounds (area);
    }

private:
    void toggleSignIn()
    {
        auto& auth = AuthenticationService::shared();
        if (auth.isAuthenticated.get())
        {
            auth.signOut();
            return;
        }
        const auto address = auth.beginSignIn();
        if (! address)
            return who.setText ("Sign-in is not configured for this build (no identity provider client).", juce::dontSendNotification);
        if (! openLink || ! openLink (*address))
        {
            auth.cancelSignIn();
            return who.setText ("The browser could not be opened for the sign-in.", juce::dontSendNotification);
        }
        who.setText ("Finish the sign-in in your browser; Korimbale takes it from there.", juce::dontSendNotification);
    }

    void refresh()
    {
        const auto& user = AuthenticationService::shared().currentUser.get();
        if (user)
            who.setText ("Signed in as " + text (user->name.value_or (user->email)) + " (" + text (user->email) + ")", juce::dontSendNotification);
        else
            who.setText ("Not signed in. Sign in to use the assistant's Zorvi services.", juce::dontSendNotification);
        signIn.setButtonText (user ? "Sign Out" : "Sign In");
    }

    std::function<bool (const std::string&)> openLink;
    juce::Label title, who;
    juce::TextButton signIn;
    ProviderKeysPage keys;
    ConnectionBag connections;
};

std::unique_ptr<juce::Component> pageFor (SettingsSection section, const std::function<bool (const std::string&)>& openLink)
{
    switch (section)
    {
        case SettingsSection::account:
            return std::make_unique<AccountPage> (openLink);
        case SettingsSection::developer:
            return std::make_unique<DeveloperPage>();
        case SettingsSection::audio:
        case SettingsSection::midi:
        case SettingsSection::keyboard:
            break;
    }
    return nullptr;
}
} // namespace

class SettingsWindow::Content final : public juce::Component
{
public:
    explicit Content (std::function<bool (const std::string&)> linkOpener) : openLink (std::move (linkOpener))
    {
        for (const auto s : allSettingsSections)
        {
            const auto raw = rawValue (s);
            auto button = std::make_unique<juce::TextButton> (juce::String (raw.data(), raw.size()));
            button->setComponentID ("settings.section." + juce::String (raw.data(), raw.size()));
            button->setClickingTogglesState (false);
            button->onClick = [this, s] { show (s); };
            addAndMakeVisible (*button);
            buttons.push_back (std::move (button));
        }
        title.setComponentID ("settings.title");
        title.setFont (theme::font (20.0f, theme::Weight::bold));
        addAndMakeVisible (title);
        selected = NotificationCenter::shared().addObserver (notifications::selectSettingsSection, [this] (const Notification& n) {
            show (settingsSectionFor (n.userInfo));
        });
        show (SettingsSection::account);
    }

    void show (SettingsSection s)
    {
        current = s;
        const auto raw = rawValue (s);
        title.setText (juce::String (raw.data(), raw.size()), juce::dontSendNotification);
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setToggleState (allSettingsSections[i] == s, juce::dontSendNotification);
        // Built afresh each time, so a page reads what is stored now.
        page = pageFor (s, openLink);
        if (page != nullptr)
            addAndMakeVisible (*page);
        resized();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::colours::windowBackground);
        g.setColour (theme::colours::underPageBackground);
        g.fillRect (getLocalBounds().removeFromLeft (200));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        auto side = area.removeFromLeft (200).reduced (12);
        for (auto& b : buttons)
        {
            b->setBounds (side.removeFromTop (32));
            side.removeFromTop (6);
        }
        auto content = area.reduced (24);
        title.setBounds (content.removeFromTop (32));
        content.removeFromTop (16);
        if (page != nullptr)
            page->setBounds (content);
    }

    SettingsSection current = SettingsSection::account;

private:
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::Label title;
    std::function<bool (const std::string&)> openLink;
    std::unique_ptr<juce::Component> page;
    Connection selected;
};

SettingsWindow::SettingsWindow (std::function<void()> closed, std::function<bool (const std::string&)> openLink)
    : juce::DocumentWindow ("Settings", theme::colours::windowBackground, juce::DocumentWindow::allButtons),
      onClose (std::move (closed))
{
    setUsingNativeTitleBar (true);
    content = new Content (std::move (openLink));
    setContentOwned (content, false);
    setResizable (true, false);
    centreWithSize (800, 500);
    // The window takes the keys when nothing inside it does (Escape, Ctrl+W).
    setWantsKeyboardFocus (true);
    setVisible (true);
    toFront (true);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

bool SettingsWindow::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool closeKey = key.isKeyCode (juce::KeyPress::escapeKey)
                          || (mods.isCommandDown() && ! mods.isShiftDown() && ! mods.isAltDown() && (key.getKeyCode() == 'W' || key.getKeyCode() == 'w'));
    if (! closeKey)
        return juce::DocumentWindow::keyPressed (key);
    closeButtonPressed();
    return true;
}

SettingsSection SettingsWindow::section() const noexcept
{
    return content->current;
}

} // namespace korimbale
