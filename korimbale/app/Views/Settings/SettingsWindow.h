#pragma once

#include "../../Services/SettingsSection.h"
#include "../../ViewModels/DeveloperSettingsModel.h"
#include "../../ViewModels/SettingsViewModel.h"
#include "../../Utils/Reactive/Connection.h"
#include "../Auth/OAuthWebView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** The window titled "Settings": a 1000 x 700 panel with the sections down
    its left side (Developer only for staff) and the chosen section's tab in
    a scroll view. It opens on Audio and follows "selectSettingsSection". */
class SettingsWindow final : public juce::DocumentWindow
{
public:
    struct Dependencies
    {
        /** The user closed the window. */
        std::function<void()> onClose;
        /** Opens an address in the system's browser (the sign-in, when the
            web engine cannot start). */
        std::function<bool (const std::string&)> openLink;
        /** Hands the window's view model the application's engine. */
        std::function<void (SettingsViewModel&)> connectEngine;
        /** The backend agent's models, for the Developer tab. */
        DeveloperSettingsModel::ModelLoader loadAgentModels;
        /** The sign-in sheet's page; the embedded web engine by default. */
        std::function<std::unique_ptr<SignInWebPage>()> makeSignInPage;
        /** The maker's staff domain; none lists Developer for everyone. */
        std::optional<std::string> staffEmailDomain;
    };

    explicit SettingsWindow (Dependencies dependencies);
    ~SettingsWindow() override;

    void closeButtonPressed() override;
    /** Escape and Ctrl+W close the window, as its close button does. */
    bool keyPressed (const juce::KeyPress&) override;
    SettingsSection section() const noexcept;

    static constexpr int width = 1000, height = 700;

private:
    class Content;
    Content* content = nullptr;
    std::function<void()> onClose;
};

} // namespace korimbale
