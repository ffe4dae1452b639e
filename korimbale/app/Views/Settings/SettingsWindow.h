#pragma once

#include "../../Services/SettingsSection.h"
#include "../../Utils/Reactive/Connection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** The window titled "Settings" (800 x 500, centred): the sections down its
    side and the chosen one's page. It follows "selectSettingsSection". The
    pages themselves come with the settings of each area; until then a page
    names its section. */
class SettingsWindow final : public juce::DocumentWindow
{
public:
    /** `onClose` runs when the user closes the window; `openLink` opens an
        address in the browser (the sign-in page). */
    explicit SettingsWindow (std::function<void()> onClose, std::function<bool (const std::string&)> openLink = {});
    ~SettingsWindow() override;

    void closeButtonPressed() override;
    /** Escape and Ctrl+W close the window, as its close button does. */
    bool keyPressed (const juce::KeyPress&) override;
    SettingsSection section() const noexcept;

private:
    class Content;
    Content* content = nullptr;
    std::function<void()> onClose;
};

} // namespace korimbale
