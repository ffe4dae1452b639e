/*
 * Starts the audio engine in the constructor, hands out its bridge object and gives the engine up
 * in shutdown. engineHandle says whether an engine is held: getEngineInstance needs only that,
 * while readyEngine also wants a successful start. Status texts and the session counter are posted
 * to the scheduler, so they change after the call that caused them, whereas isInitialized and the
 * plug-in list are set directly.
 */
#include "ZorviEngineManager.h"

#include "../Models/DecodedTimeline.h"
#include "../Services/SessionDirectoryManager.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <thread>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("ZorviEngineManager: ");

bool messageManagerExists()
{
    // getInstance() would create a message manager, and the question would then answer itself.
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}
} // namespace

ZorviEngineManager::ZorviEngineManager (EngineEntryPoints entryPoints) : ZorviEngineManager (std::move (entryPoints), Services {}) {}

// The throttle takes its scheduler and clock from services, so services must stay declared before
// it: members are built in the order of their declaration. The parameter s has been moved from by
// then.
ZorviEngineManager::ZorviEngineManager (EngineEntryPoints entryPoints, Services s)
    : entry (std::move (entryPoints)),
      services (std::move (s)),
      pluginRefreshThrottle (services.scheduler, services.clock, 0.6)
{
    // shutdown calls this without a test, and calling an empty std::function throws.
    if (services.messageLoopIsRunning == nullptr)
        services.messageLoopIsRunning = messageManagerExists;
    requestMicrophonePermission();
    initializeEngine();
}

ZorviEngineManager::~ZorviEngineManager()
{
    // Does nothing when the handle was already given up, so an earlier shutdown or shutdownAtExit
    // does not lead to a second destroy.
    shutdown();
}

void ZorviEngineManager::requestMicrophonePermission()
{
    // Linux asks no permission of a program: whoever may open the audio
    // devices may record from them.
    log ("Current microphone permission status: granted");
    log ("Microphone permission already granted");
}

void ZorviEngineManager::initializeEngine()
{
    log ("Starting engine initialization...");
    services.scheduler.post (weakSelf.bind ([] (ZorviEngineManager& m) { m.errorMessage = std::string ("Engine initialization started"); }));

    log ("Creating zorviEngine instance...");
    // An empty create function is treated like one that returns null: the status text tells of the
    // failure and no handle is held.
    engineHandle = entry.create ? entry.create() : nullptr;
    if (engineHandle == nullptr)
    {
        services.scheduler.post (weakSelf.bind ([] (ZorviEngineManager& m) { m.errorMessage = std::string ("Failed to create zorviEngine instance"); }));
        log ("ERROR - Failed to create zorviEngine instance");
        return;
    }

    log ("ZorviEngine instance created successfully");
    log ("Initializing zorviEngine...");
    const auto result = entry.initialize (engineHandle);
    // Only 1 counts as success. On failure the handle is kept, so shutdown still destroys it and
    // refreshTimeline can still ask its bridge object; isInitialized stays false.
    if (result != 1)
    {
        services.scheduler.post (weakSelf.bind ([] (ZorviEngineManager& m) { m.errorMessage = std::string ("Failed to initialize zorviEngine"); }));
        log ("ERROR - Failed to initialize zorviEngine (result: " + juce::String (result) + ")");
        return;
    }

    isInitialized = true;
    log ("ZorviEngine initialized successfully");
    // Read directly rather than posted, so the list is there when the constructor returns. Without
    // a bridge object it stays unset.
    if (auto bridge = entry.instance (engineHandle))
        availablePlugins = bridge->getAvailablePlugins();
    log ("Cached available plugins");
    services.scheduler.post (weakSelf.bind ([] (ZorviEngineManager& m) { m.errorMessage = std::string ("Engine initialized successfully"); }));
}

void ZorviEngineManager::shutdown()
{
    if (engineHandle == nullptr)
        return;
    if (! services.messageLoopIsRunning())
    {
        // The engine's teardown needs the message thread; without it the
        // process is ending anyway, and the engine goes with it.
        log ("The message loop is gone; the engine is left to the end of the process");
        // With the handle gone, getEngineInstance and readyEngine answer null although
        // isInitialized keeps its value, and a later shutdown returns at once.
        engineHandle = nullptr;
        return;
    }
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    // The member is emptied before destroy runs, so code that asks the manager during the teardown
    // gets null instead of a handle on its way out, and a nested shutdown returns at once.
    entry.destroy (std::exchange (engineHandle, nullptr));
    isInitialized = false;
    logLine ("ZorviEngine shutdown");
}

void ZorviEngineManager::shutdownAtExit (std::chrono::milliseconds patience)
{
    // Held here until the others let go, so that the last reference goes on
    // this thread and not on a worker.
    auto held = engineHandle != nullptr && services.messageLoopIsRunning() ? getEngineInstance() : nullptr;
    // This drops the handle first, so the manager hands out no new references while the loop below
    // waits for the old ones.
    shutdown();
    if (held == nullptr)
        return;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // A count of 1 means that only held is left, so the reset below ends the bridge object on this
    // thread. With a patience of 100 ms the loop sleeps about 20 times at most; with zero it does
    // not sleep at all. The steady clock keeps a change of the system time from stretching the
    // wait.
    while (held.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    if (held.use_count() > 1)
        log ("The engine is still held elsewhere after " + juce::String ((int) patience.count()) + " ms; it ends with its last holder");
    held.reset();
}

std::shared_ptr<ZorviEngineBindings> ZorviEngineManager::getEngineInstance() const
{
    return engineHandle != nullptr ? entry.instance (engineHandle) : nullptr;
}

std::shared_ptr<ZorviEngineBindings> ZorviEngineManager::readyEngine() const
{
    if (! isInitialized.get())
        return nullptr;
    return getEngineInstance();
}

void ZorviEngineManager::bumpSessionGeneration (const std::string& reason)
{
    // The old value is read when the callback runs, not when it is posted, so two bumps in the
    // same turn raise the counter by two.
    services.scheduler.post (weakSelf.bind ([] (ZorviEngineManager& m) { m.sessionGeneration = m.sessionGeneration.get() + 1; }));
    log ("Session generation bumped (" + juce::String (reason) + ")");
}

// The lambda is mutable because its captured text would otherwise be const and could not be moved
// from.
void ZorviEngineManager::postTimeline (std::string text)
{
    // Moved, not copied: a large session's timeline is tens of megabytes.
    services.scheduler.post (weakSelf.bind ([text = std::move (text)] (ZorviEngineManager& m) mutable { m.timeline = std::move (text); }));
}

void ZorviEngineManager::refreshTimeline()
{
    // Deliberately not the readiness check: a handle whose engine failed to
    // initialise still answers through its bridge object, if it has one.
    auto bridge = getEngineInstance();
    if (bridge == nullptr)
        return;
    // The engine is asked now and only the publishing waits, so observers get the timeline as it
    // was at this call. No answer from the engine is published as an empty text.
    postTimeline (bridge->getTimeline().value_or (std::string()));
}

void ZorviEngineManager::publishTimelineNow()
{
    // Without a bridge object the last published timeline stays as it is.
    if (auto bridge = getEngineInstance())
        timeline = bridge->getTimeline().value_or (std::string());
}

void ZorviEngineManager::triggerPluginRefresh()
{
    // The mode is read at each request. Outside auto-mix three requests raise the counter by
    // three; during it the throttle may join them into fewer.
    if (isAutoMixActive.get())
    {
        scheduleCoalescedPluginRefresh();
        return;
    }
    services.scheduler.post (weakSelf.bind ([] (ZorviEngineManager& m) { m.pluginChangeTrigger = m.pluginChangeTrigger.get() + 1; }));
    log ("Plugin refresh triggered");
}

void ZorviEngineManager::scheduleCoalescedPluginRefresh()
{
    pluginRefreshThrottle.request ([this] {
        pluginChangeTrigger = pluginChangeTrigger.get() + 1;
        log ("Plugin refresh triggered (coalesced)");
    });
}

void ZorviEngineManager::autoRefreshAudioDevicesIfNeeded (const std::string& reason)
{
    // The flag is set only once the engine is ready, so a call that came too early does not use up
    // the one refresh and a later one can still do it.
    if (didAutoRefreshAudioDevices)
        return;
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Skipping audio device auto-refresh (" + juce::String (reason) + ") - engine not ready");
        return;
    }
    // Set before the engine is called, so a request that arrives during the reads below returns at
    // once.
    didAutoRefreshAudioDevices = true;
    log ("Auto-refreshing audio device state (" + juce::String (reason) + ")");

    (void) bridge->getAvailableAudioInputDevices();
    (void) bridge->getAvailableAudioOutputDevices();
    (void) bridge->getAvailableSampleRates();
    (void) bridge->getAvailableBufferSizes();
    (void) bridge->getAvailableInputs();
    (void) bridge->getAvailableOutputs();

    const auto bufferSize = services.settings.integer ("last_buffer_size").value_or (0);
    // The range is tested before the value is narrowed to int. A saved 512 is applied, 3000000000
    // is logged and ignored, and zero, which also stands for no saved value, is passed over
    // silently like a negative one.
    if (bufferSize > INT_MAX)
        log ("Ignoring the saved buffer size " + juce::String ((juce::int64) bufferSize) + " (too large)");
    else if (bufferSize > 0)
        (void) bridge->setBufferSize ((int) bufferSize);

    services.scheduler.post (weakSelf.bind ([] (ZorviEngineManager& m) { m.services.notifications.post (notifications::audioDeviceChanged); }));
}

void ZorviEngineManager::setupRecordingDirectories()
{
    const auto recordings = SessionDirectoryManager::recordingsDirectory (services.paths);
    // Failures here are only logged, and the temporary folder below is attempted either way.
    if (auto made = recordings.createDirectory(); made.failed())
    {
        log ("Error setting up Recordings directory: " + made.getErrorMessage());
    }
    else
    {
        log ("Created/verified Recordings directory at: " + recordings.getFullPathName());
        // createDirectory also succeeds for a folder that exists but is read-only, so a small file
        // is written and deleted to show that recordings can be stored.
        const auto probe = recordings.getChildFile (".write_test");
        if (! probe.replaceWithText ("test"))
            log ("Error setting up Recordings directory: cannot write " + probe.getFullPathName());
        else if (! probe.deleteFile())
            log ("Error setting up Recordings directory: cannot delete " + probe.getFullPathName());
        else
            log ("Verified write permissions for Recordings directory");
    }

    const auto temporary = SessionDirectoryManager::temporaryDirectory (services.paths);
    if (auto made = temporary.createDirectory(); made.failed())
        log ("Error setting up Temporary directory: " + made.getErrorMessage());
    else
        log ("Created/verified Temporary directory at: " + temporary.getFullPathName());
}

std::string ZorviEngineManager::sanitizeTimelineForLogging (const std::string& timelineText)
{
    if (timelineText.empty())
        return timelineText;
    const auto decoded = DecodedTimeline::of (timelineText);
    // Text that cannot be decoded goes back as it came, waveforms included if it has any.
    // Otherwise the result is written anew from the decoded document, and the caller's text is not
    // changed.
    if (decoded == nullptr)
        return timelineText;
    return json::write (decoded->withoutWaveforms());
}

} // namespace korimbale
