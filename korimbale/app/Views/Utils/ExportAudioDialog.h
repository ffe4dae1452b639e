#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace korimbale
{

/** The save dialog of "Export Audio...": the library's file browser under
    the title "Export Audio" and a message that says what is exported, the
    range included (its id "export.dialog", the message its value).
    WAV, AIFF and MP3 names are offered; an existing file is replaced only
    once the person agrees. */
class ExportAudioDialog
{
public:
    static constexpr const char* title = "Export Audio";

    ExportAudioDialog (const juce::File& initialFile, const std::string& message);
    ~ExportAudioDialog();

    /** Shows it over `over`, modal; `chosen` hears the file chosen, once,
        and nothing when the person cancels. */
    void show (juce::Component* over, std::function<void (const juce::File&)> chosen);

    juce::FileChooserDialogBox& window() noexcept { return dialogBox; }
    juce::FileBrowserComponent& browser() noexcept { return browserComponent; }

private:
    juce::WildcardFileFilter filter { "*.wav;*.aiff;*.mp3", {}, "Audio files" };
    juce::FileBrowserComponent browserComponent;
    juce::FileChooserDialogBox dialogBox;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace korimbale
