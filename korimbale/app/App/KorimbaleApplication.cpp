#include "KorimbaleApplication.h"

#include "../Config/APIKeys.h"
#include "../Config/AppProperties.h"
#include "../Services/AnalyticsTrackingService.h"
#include "../Services/AuthenticationService.h"
#include "../Services/OpenRequests.h"
#include "../Services/PluginInstallationService.h"
#include "../Services/StartScreenText.h"
#include "../Services/WindowFrame.h"
#include "../Utils/Log.h"
#include "../Platform/Linux/LinuxPlatform.h"
#include "../Utils/UserSocketServer.h"
#include "../Views/UITesting/ProcessFigures.h"
#include "../ViewModels/TemporaryTakes.h"
#include "../Views/Utils/Theme.h"

#include <optional>
#include <vector>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("castilvernApp: ");

bool hasArgument (const juce::StringArray& arguments, const char* wanted)
{
    return arguments.contains (wanted);
}

WindowFrame::Frame frameOf (juce::Rectangle<int> r) { return { (double) r.getX(), (double) r.getY(), (double) r.getWidth(), (double) r.getHeight() }; }

juce::Rectangle<int> rectangleOf (const WindowFrame::Frame& f) { return juce::Rectangle<double> (f.x, f.y, f.width, f.height).toNearestInt(); }

/** The screens' visible areas, the main screen's first: the remembered size
    is measured against it. */
std::vector<WindowFrame::Frame> screenFrames()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();
    std::vector<WindowFrame::Frame> screens { frameOf (main != nullptr ? main->userArea : juce::Rectangle<int> (0, 0, 1280, 800)) };
    for (const auto& d : displays.displays)
        if (&d != main)
            screens.push_back (frameOf (d.userArea));
    return screens;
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
        if (auto* bar = getMenuBarComponent())
            bar->setComponentID ("mainMenu.bar");
        addKeyListener (content);
        setResizable (true, false);
        setResizeLimits (800, 600, 16384, 16384);

        const auto screens = screenFrames();
        if (auto frame = WindowFrame::restore (EnvUserDefaults::shared(), screens))
            setBounds (rectangleOf (*frame));
        else
            setBounds (rectangleOf (screens.front()));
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
        fitWithManagersFrame();
        remember();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();
        fitWithManagersFrame();
        remember();
    }

    void activeWindowStatusChanged() override
    {
        juce::DocumentWindow::activeWindowStatusChanged();
        if (isActiveWindow() && content != nullptr && wasInactive)
            content->applicationBecameActive();
        if (! isActiveWindow() && onDeactivated)
            onDeactivated();
        wasInactive = ! isActiveWindow();
    }

    WindowContent& getWindowContent() { return *content; }
    /** The window went to the background (analytics are flushed then). */
    std::function<void()> onDeactivated;

private:
    /** Once a window manager has framed the window (its title bar and
        borders known), the whole of it, frame and all, is brought onto the
        screen as the remembered frame was: a window opened to fill the
        screen, or right at its bottom, would otherwise have its bottom row
        (Show Mixer, the zoom buttons) below it. Once only: where the
        person takes the window afterwards is theirs. */
    void fitWithManagersFrame()
    {
        if (! fittingToManagersFrame || ! isShowing())
            return;
        auto* peer = getPeer();
        const auto border = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        if (! border || border->getTopAndBottom() + border->getLeftAndRight() == 0)
            return;
        fittingToManagersFrame = false;
        const auto outer = border->addedTo (getBounds());
        const auto fitted = rectangleOf (WindowFrame::fitted (frameOf (outer), screenFrames()));
        if (fitted != outer)
            setBounds (border->subtractedFrom (fitted));
    }

    void remember()
    {
        if (! restoring && isShowing())
            WindowFrame::save (EnvUserDefaults::shared(), { (double) getX(), (double) getY(), (double) getWidth(), (double) getHeight() });
    }

    WindowContent* content = nullptr;
    bool restoring = true;
    bool fittingToManagersFrame = true;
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
    // A SIGTERM from here on ends the program through shutdown(), which
    // removes what it put in the temporary folder (the plug-in host's files).
    // The message loop is told to stop the moment the signal comes: work
    // that holds the message thread then (a session being opened) sees that
    // the program ends and gives up, and the quit does not wait for it.
    // (The loop may take the stop before it reads anything more: what the
    // quit says is said here, at once.)
    termination = std::make_unique<platform::TerminationSignal> ([] { juce::JUCEApplication::quit(); },
                                                                 [] {
                                                                     log ("SIGTERM: quitting");
                                                                     if (auto* messages = juce::MessageManager::getInstanceWithoutCreating())
                                                                         messages->stopDispatchLoop();
                                                                 });

    // Files given on the command line (a file manager's "open with").
    juce::Array<juce::File> files;
    juce::StringArray paths;
    std::vector<std::string> links;
    for (const auto& argument : arguments)
    {
        if (argument.startsWith ("--"))
            continue;
        const auto request = OpenRequests::route (argument.unquoted().toStdString(), juce::File::getCurrentWorkingDirectory());
        switch (request.kind)
        {
            case OpenRequests::Kind::sessionFile:
            case OpenRequests::Kind::package:
            case OpenRequests::Kind::otherFile:
                files.add (request.file);
                paths.add (request.file.getFullPathName());
                break;
            case OpenRequests::Kind::signInCallback:
                links.push_back (request.link);
                paths.add (utf8 (request.link));
                break;
            case OpenRequests::Kind::ignored:
                log ("Ignored a request to open something: " + utf8 (request.reason));
                break;
        }
    }

    // A Korimbale that already runs takes the files and this one ends; one
    // that cannot take them is never left silent.
    const auto runtime = UserSocketServer::findRuntimeFolder();
    if (! runtime.problem.isEmpty())
        log (runtime.folder == juce::File() ? "No private folder for the single-instance socket: " + runtime.problem
                                            : "The single-instance socket lies in " + runtime.folder.getFullPathName() + " (" + runtime.problem + ")");
    std::optional<juce::String> startWarning;
    if (runtime.folder == juce::File())
        startWarning = "Korimbale found no folder for itself alone to tell a later start that it runs (" + runtime.problem
                       + "), so a second Korimbale started now runs beside this one instead of handing its files over.";
    const auto handedOff = platform::SingleInstance::handOff (paths);
    switch (handedOff)
    {
        case platform::SingleInstance::HandOff::noInstance:
            break;
        case platform::SingleInstance::HandOff::taken:
            log ("Handed " + juce::String (paths.size()) + " file(s) to the running instance");
            quit();
            return;
        case platform::SingleInstance::HandOff::refused:
        case platform::SingleInstance::HandOff::tooLarge:
        {
            const juce::String why = handedOff == platform::SingleInstance::HandOff::tooLarge ? "the list of files is larger than a hand-over may be"
                                                                                              : "the running Korimbale refused the request";
            log ("Could not hand the files to the running instance: " + why);
            juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Files Not Opened",
                                                         "Korimbale is already running, and the files were not opened: " + why + ". Open them from its File menu.",
                                                         nullptr, juce::ModalCallbackFunction::create ([] (int) { juce::JUCEApplication::quit(); }));
            return;
        }
        case platform::SingleInstance::HandOff::unanswered:
            // Busy or hung: this start opens the files itself rather than lose them.
            log ("The running instance did not answer in time; opening the file(s) here");
            startWarning = juce::String ("Another Korimbale seems to be running but did not answer, so this one opened the files itself.");
            break;
    }

    PlatformServices::install (platform::linuxPlatformServices());
    installAnalytics (testMode);
    APIKeys::shared().setupKeys();
    logLine (utf8 (APIKeys::shared().debugInfo()));
    AuthenticationService::shared().loadSavedUser();
    account = std::make_unique<AuthViewModel>();

    // Before the engine scans its plug-ins, so it finds the instrument that ships beside the program.
    if (! testMode)
        PluginInstallationService::updateDravoIfNeeded (PluginInstallationService::standardPlaces(), EnvUserDefaults::shared());

    // Menus, file choosers and alerts in the windows' own look.
    lookAndFeel = std::make_unique<AppLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (theme::font (13.0f).getTypefacePtr());

    engine = std::make_unique<ZorviEngineManager> (EngineEntryPoints::application());
    textFieldFocus = std::make_unique<TextFieldFocus>();
    window = std::make_unique<MainAppWindow> (*engine, testMode);
    window->onDeactivated = [this] { flushAnalytics(); };
    // From the window's first showing, events say who is signed in.
    account->registerWithAnalytics();
    horizontalWheel = std::make_unique<HorizontalWheelButtons>();
    if (testMode)
        probe = std::make_unique<uitesting::UITestProbeServer>();

    if (! files.isEmpty())
        uitesting::markOpenRequest();
    window->getWindowContent().openFiles (files);
    for (const auto& link : links)
        signInCallback (link);
    if (startWarning && ! testMode)
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Korimbale", *startWarning, nullptr, nullptr);

    // What later instances hand over, once the window exists.
    instance = std::make_unique<platform::SingleInstance> ([this] (const juce::StringArray& handed) {
        if (window == nullptr)
            return;
        window->toFront (true);
        juce::Array<juce::File> received;
        for (const auto& line : handed)
        {
            const auto request = OpenRequests::route (line.toStdString(), juce::File::getCurrentWorkingDirectory());
            if (request.kind == OpenRequests::Kind::signInCallback)
                signInCallback (request.link);
            else if (request.kind != OpenRequests::Kind::ignored)
                received.add (request.file);
            else
                log ("Ignored a request handed over: " + utf8 (request.reason));
        }
        if (! received.isEmpty())
            uitesting::markOpenRequest();
        window->getWindowContent().openFiles (received);
    });
}

void KorimbaleApplication::installAnalytics (bool testMode)
{
    auto facts = AnalyticsTrackingService::MachineFacts::ofThisMachine();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        facts.screenResolution = (juce::String (display->totalArea.getWidth()) + "x" + juce::String (display->totalArea.getHeight())).toStdString();
    // Under test the client stays unconfigured and sends nothing; without a
    // project key it is off too, and the program runs on.
    std::shared_ptr<ProductAnalyticsClient> client;
    if (! testMode)
        client = std::make_shared<HttpAnalyticsClient> (HttpAnalyticsClient::configurationFrom (AppProperties::shared()), CurlHttpClient::shared());
    analyticsEnabled = ! testMode;
    AnalyticsTrackingService::installShared (std::make_shared<AnalyticsTrackingService> (std::move (facts), std::move (client)));
}

void KorimbaleApplication::flushAnalytics()
{
    if (analyticsEnabled)
        AnalyticsTrackingService::shared().flush();
}

void KorimbaleApplication::signInCallback (const std::string& link)
{
    // The link carries the sign-in's code: never logged.
    AuthenticationService::shared().handleCallback (link);
}

void KorimbaleApplication::systemRequestedQuit()
{
    if (window == nullptr)
        return quit();
    window->getWindowContent().whenChangesAreDealtWith ([] { juce::JUCEApplication::quit(); });
}

void KorimbaleApplication::shutdown()
{
    if (analyticsEnabled)
        AnalyticsTrackingService::shared().track ("app_terminated", json::OrderedJson::object());
    flushAnalytics();
    instance.reset();
    probe.reset();
    horizontalWheel.reset();
    window.reset();
    textFieldFocus.reset();
    // Work off the message thread that holds the engine for a moment (a file
    // being checked or cut) is let finish: the engine then ends here, and
    // its plug-in host's folder in the temporary folder with it.
    if (engine != nullptr)
        engine->shutdownAtExit (std::chrono::seconds (5));
    engine.reset();
    // The takes the program left in the temporary folder (only those it made).
    generatedAudio::TemporaryTakes::shared().removeAll();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    account.reset();
    termination.reset();
}

} // namespace korimbale
