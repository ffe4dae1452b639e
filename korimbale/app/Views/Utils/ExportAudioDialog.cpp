#include "ExportAudioDialog.h"

#include <memory>

namespace korimbale
{

ExportAudioDialog::ExportAudioDialog (const juce::File& initialFile, const std::string& message)
    : browserComponent (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, initialFile, &filter, nullptr),
      dialogBox (title, juce::String::fromUTF8 (message.c_str()), browserComponent, true,
                 browserComponent.findColour (juce::AlertWindow::backgroundColourId), nullptr)
{
    dialogBox.setComponentID ("export.dialog");
    // What an accessibility value would say: the message, for the probe.
    dialogBox.getProperties().set ("accessibilityValue", juce::String::fromUTF8 (message.c_str()));
}

ExportAudioDialog::~ExportAudioDialog()
{
    dialogBox.exitModalState (0);
}

void ExportAudioDialog::show (juce::Component* over, std::function<void (const juce::File&)> chosen)
{
    dialogBox.centreWithDefaultSize (over);
    // The answer comes after the box left its modal state, when this object
    // may be gone with its window.
    dialogBox.enterModalState (true, juce::ModalCallbackFunction::create ([this, chosen, weak = std::weak_ptr<bool> (alive)] (int result) {
                                   if (weak.expired())
                                       return;
                                   // Its answer given, the box goes (it does not hide itself).
                                   dialogBox.setVisible (false);
                                   if (result == 0)
                                       return;
                                   const auto file = browserComponent.getSelectedFile (0);
                                   if (file != juce::File() && chosen)
                                       chosen (file);
                               }),
                               false);
}

} // namespace korimbale
