#include "KorimbaleApplication.h"

#include "../Config/APIKeys.h"
#include "../Services/StartScreenText.h"
#include "../Services/WindowFrame.h"
#include "../Utils/Log.h"
#include "../Utils/Platform/LinuxPlatform.h"
#include "../Views/Utils/Theme.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("castilvernApp: ");

bool hasArgument (const juce::StringArray& arguments, const char* wanted)
{
    return arguments.contains (wanted);
}
} // namespace

class KorimbaleApplication::MainAppWindow final : public juce::DocumentWindow
{
public:
    MainAppWindow (ZorviEngineManager& engine, bool testMode)
        : juce::DocumentWindow ("Korimbale", theme::colours::windowBackground, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        content = new WindowContent (engine, testMode);
        setContentOwned (content, false);
        setMenuBar (content);
        addKeyListener (content);
        setResizable (true, false);
        setResizeLimits (800, 600, 16384, 16384);

        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto screen = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1280, 800);
        const WindowFrame::Frame visible { (double) screen.getX(), (double) screen.getY(), (double) screen.getWidth(), (double) screen.getHeight() };
        if (auto frame = WindowFrame::restore (EnvUserDefaults::shared(), visible))
            setBounds (juce::Rectangle<double> (frame->x, frame->y, frame->width, frame->height).toNearestInt());
        else
            setBounds (screen);
        restoring = false;
        setVisible (true);
        content->appeared();
    }

    ~MainAppWindow() override
    {
        removeKeyListener (content);
        setMenuBar (nullptr);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

    void moved() override
    {
        juce::DocumentWindow::moved();
        remember();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();
        remember();
    }

    void activeWindowStatusChanged() override
    {
        juce::DocumentWindow::activeWindowStatusChanged();
        if (isActiveWindow() && content != nullptr && wasInactive)
            content->applicationBecameActive();
        wasInactive = ! isActiveWindow();
    }

    WindowContent& getWindowContent() { return *content; }

private:
    void remember()
    {
        if (! restoring && isShowing())
            WindowFrame::save (EnvUserDefaults::shared(), { (double) getX(), (double) getY(), (double) getWidth(), (double) getHeight() });
    }

    WindowContent* content = nullptr;
    bool restoring = true;
    bool wasInactive = false;
};

KorimbaleApplication::KorimbaleApplication() = default;
KorimbaleApplication::~KorimbaleApplication() = default;

const juce::String KorimbaleApplication::getApplicationVersion()
{
    return utf8 (appVersionString()).fromFirstOccurrenceOf ("v ", false, false);
}

void KorimbaleApplication::initialise (const juce::String&)
{
    const auto arguments = getCommandLineParameterArray();
    const bool testMode = hasArgument (arguments, "--uitesting");

    // Files given on the command line (a file manager's "open with").
    juce::Array<juce::File> files;
    juce::StringArray paths;
    for (const auto& argument : arguments)
    {
        if (argument.startsWith ("--"))
            continue;
        if (argument.contains ("://"))
        {
            // Sign-in links ("korimbale://oauth/callback") come with the account subsystem.
            log ("Links are not handled yet: " + argument.upToFirstOccurrenceOf ("://", true, false));
            continue;
        }
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument.unquoted());
        files.add (file);
        paths.add (file.getFullPathName());
    }

    // A Korimbale that already runs takes the files and this one ends.
    switch (platform::SingleInstance::handOff (paths))
    {
        case platform::SingleInstance::HandOff::noInstance:
            break;
        case platform::SingleInstance::HandOff::taken:
            log ("Handed " + juce::String (paths.size()) + " file(s) to the running instance");
            quit();
            return;
        case platform::SingleInstance::HandOff::refused:
            log ("The running instance refused the files handed to it");
            quit();
            return;
    }

    PlatformServices::install (platform::linuxPlatformServices());
    APIKeys::shared().setupKeys();
    logLine (utf8 (APIKeys::shared().debugInfo()));

    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (theme::font (13.0f).getTypefacePtr());

    engine = std::make_unique<ZorviEngineManager> (EngineEntryPoints::application());
    window = std::make_unique<MainAppWindow> (*engine, testMode);
    if (testMode)
        probe = std::make_unique<uitesting::UITestProbeServer>();

    window->getWindowContent().openFiles (files);

    // Files that later instances hand over, once the window exists.
    instance = std::make_unique<platform::SingleInstance> ([this] (const juce::StringArray& handed) {
        if (window == nullptr)
            return;
        window->toFront (true);
        juce::Array<juce::File> received;
        for (const auto& path : handed)
            received.add (juce::File (path));
        window->getWindowContent().openFiles (received);
    });
}

void KorimbaleApplication::systemRequestedQuit()
{
    if (window == nullptr)
        return quit();
    window->getWindowContent().whenChangesAreDealtWith ([] { juce::JUCEApplication::quit(); });
}

void KorimbaleApplication::shutdown()
{
    instance.reset();
    probe.reset();
    window.reset();
    if (engine != nullptr)
        engine->shutdown();
    engine.reset();
}

} // namespace korimbale
