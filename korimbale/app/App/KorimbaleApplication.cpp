#include "KorimbaleApplication.h"

#include "../Config/APIKeys.h"
#include "../Services/StartScreenText.h"
#include "../Utils/Log.h"
#include "../Utils/Platform/LinuxPlatform.h"
#include "../Views/Utils/Theme.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("castilvernApp: ");

/** The remembered frame of the window, shared by the start screen and the
    session window: four numbers under the environment's prefix. */
struct WindowFrameStore
{
    static constexpr const char* prefix = "sessionWindow";

    static void save (juce::Rectangle<int> frame)
    {
        auto& settings = EnvUserDefaults::shared();
        settings.set (std::string (prefix) + "X", (double) frame.getX());
        settings.set (std::string (prefix) + "Y", (double) frame.getY());
        settings.set (std::string (prefix) + "Width", (double) frame.getWidth());
        settings.set (std::string (prefix) + "Height", (double) frame.getHeight());
    }

    /** The remembered frame when it fits 1.1 times the screen's work area. */
    static std::optional<juce::Rectangle<int>> restore (juce::Rectangle<int> screenArea)
    {
        auto& settings = EnvUserDefaults::shared();
        const auto read = [&settings] (const char* name) { return settings.number (std::string (prefix) + name).value_or (0.0); };
        const auto width = read ("Width"), height = read ("Height");
        if (width <= 0.0 || height <= 0.0 || width > 1.1 * screenArea.getWidth() || height > 1.1 * screenArea.getHeight())
            return std::nullopt;
        return juce::Rectangle<double> (read ("X"), read ("Y"), width, height).toNearestInt();
    }
};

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
        if (auto frame = WindowFrameStore::restore (screen))
            setBounds (*frame);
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
            WindowFrameStore::save (getBounds());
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

    PlatformServices::install (platform::linuxPlatformServices());
    APIKeys::shared().setupKeys();
    logLine (utf8 (APIKeys::shared().debugInfo()));

    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (theme::font (13.0f).getTypefacePtr());

    engine = std::make_unique<ZorviEngineManager> (EngineEntryPoints::application());
    window = std::make_unique<MainAppWindow> (*engine, testMode);
    if (testMode)
        probe = std::make_unique<uitesting::UITestProbeServer>();

    // Files given on the command line (a file manager's "open with").
    for (const auto& argument : arguments)
    {
        if (argument.startsWith ("--"))
            continue;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument.unquoted());
        if (file.existsAsFile())
            window->getWindowContent().openFile (file);
        else
            log ("No such file to open: " + file.getFullPathName());
    }
}

void KorimbaleApplication::systemRequestedQuit()
{
    if (window == nullptr)
        return quit();
    window->getWindowContent().whenChangesAreDealtWith ([] { juce::JUCEApplication::quit(); });
}

void KorimbaleApplication::shutdown()
{
    probe.reset();
    window.reset();
    if (engine != nullptr)
        engine->shutdown();
    engine.reset();
}

} // namespace korimbale
