/*
 * Turns the edit model's import progress and import notice into windows. The progress value alone
 * decides how long the progress window lives: the first value builds it, later ones only move its
 * bar, and an empty one takes it away. Answers from the windows go back to the model through
 * callbacks that first check a weak reference to `editAlive`, since they can arrive after this
 * object is gone.
 */
#include "ImportFeedback.h"

#include "../../Utils/Log.h"

namespace korimbale
{

ImportFeedback::ImportFeedback (EditViewModel& e, std::function<bool (const juce::KeyPress&)> keys) : edit (e)
{
    commandKeys.pass = std::move (keys);
    connections += edit.importProgress.subscribe ([this] (const auto& progress) { showProgress (progress); });
    connections += edit.importNotice.subscribe ([this] (const auto& notice) { showNotice (notice); });
}

ImportFeedback::~ImportFeedback()
{
    // Any result but 0 will do: the callback reads 0 as Cancel, and closing the window from here
    // is not a wish to stop the copy.
    if (progressWindow != nullptr)
        progressWindow->exitModalState (1);
}

void ImportFeedback::showProgress (const std::optional<EditViewModel::ImportProgress>& progress)
{
    if (! progress)
    {
        if (progressWindow != nullptr)
            progressWindow->exitModalState (1);
        progressWindow.reset();
        return;
    }
    // Set before the early return: the bar holds a reference to this member, so a new number here
    // is the whole update of an open window.
    share = progress->share;
    if (progressWindow != nullptr)
        return;
    progressWindow = std::make_unique<juce::AlertWindow> ("Importing Audio", "Copying \"" + utf8 (progress->fileName) + "\" into the session...",
                                                          juce::MessageBoxIconType::NoIcon);
    progressWindow->setComponentID ("import.progress");
    progressWindow->addKeyListener (&commandKeys);
    progressWindow->addProgressBarComponent (share);
    progressWindow->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    for (auto* child : progressWindow->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Cancel")
            button->setComponentID ("import.cancel");
    // Cancel stops the copy at its next piece; the window goes when the
    // import has ended (and said so through the progress).
    auto* editModel = &edit;
    // Result 0 comes from the Cancel button or Escape. The last argument keeps JUCE from deleting
    // the window when its modal state ends, because `progressWindow` owns it.
    progressWindow->enterModalState (true, juce::ModalCallbackFunction::create ([editModel, alive = std::weak_ptr<bool> (editAlive)] (int result) {
                                         if (result == 0 && ! alive.expired())
                                             editModel->cancelImport();
                                     }),
                                     false);
}

void ImportFeedback::showNotice (const std::optional<std::string>& notice)
{
    if (! notice)
        return;
    Dialogs::Alert alert;
    alert.style = Dialogs::Style::warning;
    alert.message = "Some files were not imported";
    alert.informativeText = *notice;
    alerts.show (alert, [editModel = &edit, alive = std::weak_ptr<bool> (editAlive)] (bool) {
        if (! alive.expired())
            editModel->dismissImportNotice();
    });
}

} // namespace korimbale
