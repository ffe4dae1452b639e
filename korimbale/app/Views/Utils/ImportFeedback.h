#pragma once

#include "../../ViewModels/EditViewModel.h"
#include "AlertDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** What the session window shows of its drops and imports: a window with
    the progress of a large copy and a Cancel button (ids `import.progress`
    and `import.cancel`), and an alert naming each file that was not
    imported and why. The progress window is modal, so every key of the
    program's windows comes to it: the keys it does not take itself go to
    `commandKeys` (the program's shortcuts), so the program can still be
    quit or the session closed while a copy runs. */
class ImportFeedback
{
public:
    explicit ImportFeedback (EditViewModel& edit, std::function<bool (const juce::KeyPress&)> commandKeys = {});
    ~ImportFeedback();

    bool isShowingProgress() const noexcept { return progressWindow != nullptr; }

private:
    void showProgress (const std::optional<EditViewModel::ImportProgress>& progress);
    void showNotice (const std::optional<std::string>& notice);

    EditViewModel& edit;
    AlertDialogs alerts;
    /** What the progress bar shows (it reads this value). */
    double share = 0.0;
    struct CommandKeys final : juce::KeyListener
    {
        std::function<bool (const juce::KeyPress&)> pass;
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return pass && pass (key); }
    } commandKeys;
    std::unique_ptr<juce::AlertWindow> progressWindow;
    /** Gone with this object: a window's answer after that does nothing. */
    std::shared_ptr<bool> editAlive = std::make_shared<bool> (true);
    ConnectionBag connections;
};

} // namespace korimbale
