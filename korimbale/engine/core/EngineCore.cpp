// Construction, start-up of devices and plug-in types, destruction.
#include "ZorviEngine.h"

#include "hosting/PluginWindowComponent.h"

#include "core/BuiltInPluginTypes.h"
#include "core/BusRegistry.h"
#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "core/EngineMeters.h"
#include "core/PathCaches.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

//==============================================================================
class ZorviEngine::ZorviEngineBehaviour final : public daw::EngineBehaviour
{
public:
    bool shouldOpenAudioInputByDefault() override { return false; }
    bool enableReadAheadForTimeStretchNodes() override { return true; }
    daw::EditLimits getEditLimits() override
    {
        daw::EditLimits l;
        l.maxNumTracks = 400;
        l.maxClipsInTrack = 1500;
        l.maxPluginsOnClip = 5;
        l.maxPluginsOnTrack = 16;
        l.maxNumMasterPlugins = 4;
        return l;
    }
};

class ZorviEngine::ZorviEngineUIBehaviour final : public daw::UIBehaviour
{
public:
    ZorviEngineUIBehaviour (std::shared_ptr<const zorvi::SoundDoorSlot> door, const zorvi::EngineCallbacks& c) : soundDoor (std::move (door)),
                                                                                                                 callbacks (c) {}

    // A plug-in's window holds its own editor, else the generic one; a
    // rack's window state gets none.
    std::unique_ptr<juce::Component> createPluginWindow (daw::PluginWindowState& ws) override
    {
        return zorvi::createPluginWindowFor (ws, soundDoor);
    }

    // The application tells the person (the log has it already).
    void pluginProblemFound (const juce::String& problem) override
    {
        if (const auto cb = callbacks.get (&zorvi::EngineCallbacks::Slots::pluginProblem))
            cb (problem.toStdString());
    }

private:
    std::shared_ptr<const zorvi::SoundDoorSlot> soundDoor;
    const zorvi::EngineCallbacks& callbacks;
};

class ZorviEngine::EngineWrapper final : public daw::Engine
{
public:
    EngineWrapper (const Options& o, std::shared_ptr<const zorvi::SoundDoorSlot> soundDoor, const zorvi::EngineCallbacks& callbacks)
        : daw::Engine ("ZorviEngine", std::make_unique<ZorviEngineUIBehaviour> (std::move (soundDoor), callbacks), std::make_unique<ZorviEngineBehaviour>())
    {
        auto plugins = std::make_shared<daw::PluginManager> (o.knownPluginListFile);
        plugins->initialise();
        setPluginManager (plugins);
        setDeviceManager (std::make_shared<daw::DeviceManager> (o.devices));
    }

    ~EngineWrapper() override { edit.reset(); }

    std::unique_ptr<daw::Edit> edit;
};

//==============================================================================
/** Hears of tracks coming and going in the current Edit (also by undo), so
    meters and path caches never name a track that has left. */
class ZorviEngine::EditWatcher final : public daw::Edit::Listener
{
public:
    EditWatcher (ZorviEngine& e, daw::Edit& ed) : engine (e),
                                                  edit (ed) { edit.addListener (this); }
    ~EditWatcher() override { edit.removeListener (this); }

    void trackAdded (daw::Track& t) override { engine.trackStructureChanged (t, false); }
    void trackRemoved (daw::Track& t) override { engine.trackStructureChanged (t, true); }

private:
    ZorviEngine& engine;
    daw::Edit& edit;
};

//==============================================================================
namespace
{
juce::File applicationDataFolder()
{
    auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    juce::File base = xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Korimbale");
}

// Runs fn on the message thread, waiting for it without a time limit.
void runOnMessageThreadAndWait (std::function<void()> fn)
{
    auto* mm = juce::MessageManager::getInstance();
    if (mm->isThisTheMessageThread())
    {
        fn();
        return;
    }
    juce::WaitableEvent done (false);
    juce::MessageManager::callAsync ([&] {
        fn();
        done.signal();
    });
    done.wait (-1);
}
} // namespace

ZorviEngine::Options::Options()
{
    const auto data = applicationDataFolder();
    devices.useHardwareDeviceTypes = true;
    devices.useNullDevice = false;
    devices.scanMidiDevices = true;
    devices.settingsFile = data.getChildFile ("ZorviEngine").getChildFile ("devices.xml");
    knownPluginListFile = data.getChildFile ("Plugins").getChildFile ("known-plugins.xml");
}

ZorviEngine::ZorviEngine() : ZorviEngine (Options()) {}

static_assert (ZorviEngine::maxMeterSlots == zorvi::EngineMeters::maxSlots);

ZorviEngine::ZorviEngine (Options o)
    : buses (std::make_unique<zorvi::BusRegistry>()),
      pathCaches (std::make_unique<zorvi::PathCaches>()),
      meters (std::make_unique<zorvi::EngineMeters>()),
      options (std::move (o))
{
    ZORVI_TRACE();

    juce::MessageManager::getInstance();
    // Everything that touches the engine or the Edit happens on the message
    // thread; a caller elsewhere waits for it.
    runOnMessageThreadAndWait ([this] {
        ensureEngineCreatedOnMessageThread();
        // Counted, so an application or test that brought JUCE up keeps it.
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        replaceEdit (std::make_unique<daw::Edit> (daw::Edit::Options {
            *engineWrapper, daw::createEmptyEdit (*engineWrapper), {}, daw::Edit::EditRole::forEditing, 30 }));

        setupDeviceManager();
        registerCustomPlugins();
        zorvi::registerBuiltInEffectSet (engineWrapper->getPluginManager());
        createDefaultBusesAndAuxTracks();
    });
}

ZorviEngine::~ZorviEngine()
{
    ZORVI_TRACE();
    runOnMessageThreadAndWait ([this] {
        stopTimer();
        if (engineWrapper != nullptr)
        {
            auto& dm = engineWrapper->getDeviceManager();
            if (listeningToDevices)
            {
                dm.getAudioDeviceManager().removeChangeListener (this);
                listeningToDevices = false;
            }
            dm.setGlobalOutputAudioProcessor (nullptr);
            replaceEdit (nullptr);
            dropRetiringEdit();
            dm.closeDevices();
            engineWrapper.reset();
        }
        juceInitialiser.reset();
    });
}

void ZorviEngine::ensureEngineCreatedOnMessageThread()
{
    ZORVI_TRACE();
    if (engineWrapper != nullptr)
        return;
    engineWrapper = std::make_unique<EngineWrapper> (options, soundDoor, callbacks);
}

void ZorviEngine::setSessionSoundDoor (zorvi::SoundDoor door)
{
    ZORVI_TRACE();
    const bool given = (bool) door;
    soundDoor->set (std::move (door));
    ZORVI_LOG (zorvi::methodPrefix ("setSessionSoundDoor") << (given ? "Door set" : "Door removed"));
}

void ZorviEngine::removeSessionSoundDoor() { setSessionSoundDoor ({}); }

void ZorviEngine::setPluginProblemCallback (PluginProblemCallback cb)
{
    ZORVI_TRACE();
    const bool given = (bool) cb;
    callbacks.set (&zorvi::EngineCallbacks::Slots::pluginProblem, cb);
    ZORVI_LOG (zorvi::methodPrefix ("setPluginProblemCallback") << (given ? "Callback set" : "Callback removed"));
    // The problems the playback has now were met before anyone listened (a
    // session's graph is built as it loads): the new listener hears them.
    if (auto* edit = getEdit(); given && edit != nullptr)
        if (auto* context = daw::getCurrentPlaybackContext (*edit))
            for (const auto& problem : context->getGraphPluginProblems())
                cb (problem.toStdString());
}

void ZorviEngine::removePluginProblemCallback() { setPluginProblemCallback ({}); }

daw::Engine* ZorviEngine::getEngine() const noexcept { return engineWrapper.get(); }
daw::Edit* ZorviEngine::getEdit() const noexcept { return engineWrapper != nullptr ? engineWrapper->edit.get() : nullptr; }
daw::DeviceManager* ZorviEngine::getDeviceManager() const noexcept
{
    return engineWrapper != nullptr ? &engineWrapper->getDeviceManager() : nullptr;
}

// Here, beside the session's replacement that needs it, so the core alone
// links: the rest of the window handling lives with the hosting.
int ZorviEngine::closeAllPluginWindows()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return 0;
    int closed = 0;
    // Every live plug-in object, those inside racks and those kept for an
    // undo included: a window may belong to any of them.
    for (auto& plugin : daw::getPluginCache (*edit).getAllActivePlugins())
        if (plugin != nullptr && plugin->getWindowState().getWindow() != nullptr)
        {
            plugin->getWindowState().closeWindowExplicitly();
            ++closed;
        }
    ZORVI_LOG (zorvi::methodPrefix ("closeAllPluginWindows") << "Closed " << closed << " plugin windows");
    return closed;
}

void ZorviEngine::replaceEdit (std::unique_ptr<daw::Edit> newEdit)
{
    if (engineWrapper == nullptr)
        return;

    if (auto* old = engineWrapper->edit.get())
    {
        if (auto* t = old->getTransportControl())
        {
            // The graph is torn down before the Edit it plays goes.
            t->stop (false, false, true);
            t->freePlaybackContext();
        }
    }

    // The measurers die with the old Edit: forget the clients without
    // touching them again.
    meters->forgetEdit (engineWrapper->edit.get());
    clearPathCaches();

    editWatcher.reset();
    // No editor outlives its plug-in: the old session's windows close first,
    // while every instance they show is still whole.
    const int windowsClosed = closeAllPluginWindows();
    dropRetiringEdit();
    if (auto old = std::move (engineWrapper->edit))
    {
        if (windowsClosed > 0)
        {
            // A hosted editor hands its events to the host's run loop of its
            // plug-ins, and events it had waiting are still delivered in this
            // turn of the message loop: that loop, which goes with the last
            // hosted instance, must still be there then. The plug-ins go on
            // the next turn (the Edit plays nothing meanwhile).
            retiringEdit = std::move (old);
            juce::MessageManager::callAsync ([this, alive = std::weak_ptr<int> (renderLifeToken)] {
                if (alive.lock() != nullptr)
                    dropRetiringEdit();
            });
        }
        else
        {
            // The old Edit's plug-ins go with it, while it still exists: its
            // cache would otherwise stay until the next Edit first asks for
            // its own (in the middle of that Edit's load, for a large session
            // seconds of tearing down what the old one held).
            daw::releasePluginCache (*old);
        }
    }
    engineWrapper->edit = std::move (newEdit);
    if (auto* e = engineWrapper->edit.get())
    {
        editWatcher = std::make_unique<EditWatcher> (*this, *e);
        // Every Edit the engine holds has its transport: it also plays the
        // tracks' guide notes.
        daw::getTransport (*e);
        // The next tick meters the new Edit (its master included).
        meters->requestRebuild();
    }
    else
    {
        meters->clearLevels();
        meters->resetReportedValues();
    }
    takeBusLinksFromSession();
}

void ZorviEngine::dropRetiringEdit()
{
    if (retiringEdit == nullptr)
        return;
    daw::releasePluginCache (*retiringEdit);
    retiringEdit.reset();
}

//==============================================================================
void ZorviEngine::setupDeviceManager()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setupDeviceManager");
    auto& dm = engineWrapper->getDeviceManager();

    const bool granted = juce::RuntimePermissions::isGranted (juce::RuntimePermissions::recordAudio);
    ZORVI_LOG (prefix << "Microphone permission status: " << (granted ? "GRANTED" : "NOT GRANTED"));
    if (! granted)
    {
        ZORVI_LOG (prefix << "WARNING: Microphone permission not granted!");
        ZORVI_LOG (prefix << "The permission dialog should appear automatically when the app tries to access the microphone.");
        ZORVI_LOG (prefix << "If it doesn't appear, ensure:");
        ZORVI_LOG (prefix << "  1. NSMicrophoneUsageDescription is in Info.plist");
        ZORVI_LOG (prefix << "  2. The app was rebuilt after adding the permission");
        ZORVI_LOG (prefix << "  3. Check System Settings > Privacy & Security > Microphone");
    }

    const auto initError = dm.initialise (2, 2);
    if (initError.isNotEmpty())
        ZORVI_LOG (prefix << "Device error: " << initError);

    auto& adm = dm.getAudioDeviceManager();
    if (options.audioDeviceType.isNotEmpty() && adm.getCurrentAudioDeviceType() != options.audioDeviceType)
    {
        adm.setCurrentAudioDeviceType (options.audioDeviceType, true);
        auto setup = adm.getAudioDeviceSetup();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        const auto error = adm.setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
            ZORVI_LOG (prefix << "Could not open " << options.audioDeviceType << ": " << error);
    }
    if (adm.getCurrentAudioDevice() != nullptr)
    {
        auto setup = adm.getAudioDeviceSetup();
        if (setup.bufferSize < 128)
        {
            setup.bufferSize = 128;
            const auto error = adm.setAudioDeviceSetup (setup, false);
            if (error.isNotEmpty())
                ZORVI_LOG (prefix << "Warning: Could not set buffer size to 128: " << error);
            else
                ZORVI_LOG (prefix << "Set default buffer size to 128 samples");
        }
    }

    dm.enableOutputClipping (true);

    if (listeningToDevices)
        adm.removeChangeListener (this);
    adm.addChangeListener (this);
    listeningToDevices = true;

    dm.rescanWaveDeviceList();
    dm.setAllWaveOutputsToStereoPair();

    for (auto* out : dm.getWaveOutputDevices())
    {
        if (out == nullptr)
            continue;
        const auto channels = out->getChannels();
        if (channels.size() == 2 && channels[0].indexInDevice == 0 && channels[1].indexInDevice == 1)
        {
            out->setAlias ("Out 1 + 2");
            ZORVI_LOG (prefix << "Set alias 'Out 1 + 2' for first stereo pair: " << out->getName());
            dm.setWaveOutChannelsEnabled (channels, true);
        }
        else if (! channels.empty())
        {
            dm.setWaveOutChannelsEnabled (channels, false);
            ZORVI_LOG (prefix << "Disabled " << (int) channels.size()
                              << " output channels beyond stereo for device: " << out->getName());
        }
    }

    dm.setAllWaveInputsToStereoPair();
    ZORVI_LOG (prefix << "Device manager initialized with " << dm.getNumWaveInDevices()
                      << " wave input devices and " << dm.getNumWaveOutDevices() << " wave output devices (stereo only)");
}

void ZorviEngine::registerCustomPlugins()
{
    ZORVI_TRACE();
    zorvi::registerCustomPluginTypes (engineWrapper->getPluginManager());
    scanForPlugins();
}

void ZorviEngine::scanForPlugins()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("scanForPlugins");
    if (engineWrapper == nullptr)
        return;
    if (! options.scanPlugins)
    {
        ZORVI_LOG (prefix << "Plug-in scan switched off");
        return;
    }
    // There are no AudioUnits here: LV2 takes their place beside VST3. A
    // VST3 file is looked into by a program of its own, so a plug-in that
    // crashes or hangs there never takes the engine down; it is blacklisted
    // and skipped at every later start.
    auto& pm = engineWrapper->getPluginManager();
    auto scanner = options.pluginScanner;
    if (scanner == juce::File())
        scanner = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("korimbale-plugin-scanner");
    pm.setOutOfProcessScanner (scanner, options.pluginScanTimeoutMs);
    if (! scanner.existsAsFile())
        ZORVI_LOG (prefix << "No plug-in scanner at " << scanner.getFullPathName() << ": VST3 files are scanned in this process");

    ZORVI_LOG (prefix << "Number of plugin formats: " << pm.pluginFormatManager.getNumFormats());
    for (auto* format : pm.pluginFormatManager.getFormats())
        ZORVI_LOG (prefix << "Found format: " << format->getName());
    for (const juce::String formatName : { "VST3", "LV2" })
    {
        if (pm.findFormat (formatName) == nullptr)
        {
            ZORVI_LOG (prefix << formatName << " format not available in plugin manager");
            continue;
        }
        const auto it = options.pluginSearchPaths.find (formatName);
        const auto paths = it != options.pluginSearchPaths.end() ? it->second : daw::PluginManager::getDefaultSearchPath (formatName);
        ZORVI_LOG (prefix << "Scanning " << formatName << " plugins...");
        ZORVI_LOG (prefix << formatName << " search paths: " << paths.toString());
        const auto result = pm.scanFormat (formatName, paths, [prefix, formatName] (const juce::String& name) {
            ZORVI_LOG (prefix << "Scanning " << formatName << ": " << name);
        });
        ZORVI_LOG (prefix << "Scanned " << result.filesScanned << " " << formatName << " plugin(s)");
        for (auto& failed : result.failedFiles)
            ZORVI_LOG (prefix << "Skipped (crashed, hung or unreadable while scanned): " << failed);
    }
    ZORVI_LOG (prefix << "Total plugins found: " << pm.knownPluginList.getNumTypes());
    for (const auto& d : pm.knownPluginList.getTypes())
        ZORVI_LOG (prefix << "Found plugin: " << d.name << " (" << d.pluginFormatName << ")");
}

void ZorviEngine::createDefaultBusesAndAuxTracks()
{
    for (int n = 1; n <= 10; ++n)
    {
        BusInfo b;
        b.busName = "Bus" + std::to_string (n);
        b.busId = "bus_" + std::to_string (n);
        buses->buses()[b.busName] = b;
        ZORVI_LOG ("ZorviEngine: Constructor - Created default bus: " << juce::String (b.busName));
    }

    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    for (int n = 1; n <= 4; ++n)
    {
        auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr, true);
        if (track == nullptr)
            continue;
        track->setName ("Aux" + juce::String (n));
        track->setTags (juce::StringArray { "aux" });
        const auto busName = "Bus" + std::to_string (n);
        auto& bus = buses->buses()[busName];
        if (bus.busName.empty())
        {
            bus.busName = busName;
            bus.busId = "bus_" + std::to_string (n);
        }
        bus.auxTrackId = track->itemID.toString().toStdString();
        ZORVI_LOG ("ZorviEngine: Constructor - Created aux track: " << track->getName() << " (ID: "
                                                                    << track->itemID.toString() << ") for bus: " << juce::String (busName));
    }
}

//==============================================================================
void ZorviEngine::enterBackgroundMode()
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
    {
        meters->detachMasterMeter (edit);
        daw::getTransport (*edit).freePlaybackContext();
    }
}

void ZorviEngine::exitBackgroundMode()
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
        daw::getTransport (*edit).ensureContextAllocated (false);
}

void ZorviEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    ZORVI_TRACE();
    const auto cb = callbacks.get (&zorvi::EngineCallbacks::Slots::deviceChanged);
    if (! cb)
        return;
    ZORVI_LOG ("ZorviEngine: changeListenerCallback() - Audio device changed, invoking callback");
    cb();
}
