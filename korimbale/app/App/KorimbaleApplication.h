#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../ViewModels/AuthViewModel.h"
#include "../Platform/Linux/SingleInstance.h"
#include "../Platform/Linux/TerminationSignal.h"
#include "../Views/UITesting/UITestProbeServer.h"
#include "../Views/Utils/AppLookAndFeel.h"
#include "../Views/Utils/HorizontalWheelButtons.h"
#include "../Views/Utils/TextFieldFocus.h"
#include "WindowContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korimbale
{

/** The program: one engine for the life of the process and one window
    that shows the start screen or the open session. */
class KorimbaleApplication final : public juce::JUCEApplication
{
public:
    KorimbaleApplication();
    ~KorimbaleApplication() override;

    const juce::String getApplicationName() override { return "Korimbale"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    /** Asks about unsaved changes first. */
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    class MainAppWindow;

    /** "korimbale://oauth/...", handed to the sign-in once it exists. */
    void signInCallback (const std::string& link);
    void installAnalytics (bool testMode);
    void flushAnalytics();

    bool analyticsEnabled = false;
    /** The process's account state, for the life of the program. */
    std::unique_ptr<AuthViewModel> account;

    std::unique_ptr<AppLookAndFeel> lookAndFeel;
    std::unique_ptr<ZorviEngineManager> engine;
    std::unique_ptr<MainAppWindow> window;
    std::unique_ptr<HorizontalWheelButtons> horizontalWheel;
    std::unique_ptr<TextFieldFocus> textFieldFocus;
    std::unique_ptr<uitesting::UITestProbeServer> probe;
    std::unique_ptr<platform::SingleInstance> instance;
    /** SIGTERM quits as the Quit command does, so the clean-up of the exit runs. */
    std::unique_ptr<platform::TerminationSignal> termination;
};

} // namespace korimbale
