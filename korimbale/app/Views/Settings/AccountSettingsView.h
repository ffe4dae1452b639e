#pragma once

#include "../../ViewModels/AuthViewModel.h"
#include "SettingsParts.h"

namespace korimbale
{

/** The Account tab: the header, then the Sign In panel ("Signing in..."
    while a sign-in is under way) or the signed-in user's card with Sign Out,
    then the provider keys (kept in the keyring, shown only as set or not).
    The sheet and the error alert lie over the whole window (SettingsWindow). */
class AccountSettingsView final : public SettingsTab
{
public:
    /** `finishingInBrowser` tells whether the pending sign-in went to the
        system's browser (no web engine), where it can be cancelled. */
    AccountSettingsView (AuthViewModel& account, std::function<bool()> finishingInBrowser);
    ~AccountSettingsView() override;

    int heightForWidth (int width) override;
    void resized() override;

    /** Sign In: the sheet's sign-in, or, with no client configured, an
        error that says so. */
    void pressSignIn();

private:
    class SignInPanel;
    class SignedInPanel;
    class ProviderKeys;
    void update();

    AuthViewModel& account;
    std::function<bool()> finishingInBrowser;
    juce::Label title, subtitle;
    settingsui::Divider divider, keysDivider;
    std::unique_ptr<SignInPanel> signInPanel;
    std::unique_ptr<SignedInPanel> signedInPanel;
    std::unique_ptr<ProviderKeys> keys;
    Connection changes;
};

} // namespace korimbale
