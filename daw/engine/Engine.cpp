#include "daw/engine/Engine.h"
#include "daw/devices/DeviceManager.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

namespace daw
{

Engine::Engine (juce::String name, std::unique_ptr<UIBehaviour> ui, std::unique_ptr<EngineBehaviour> behaviour)
    : EngineContext (std::move (name), std::move (ui), std::move (behaviour))
{
}

Engine::~Engine()
{
    // Services of other layers may call back into the engine while they shut
    // down, so they go while it is still whole.
    releaseServices();
}

void Engine::flushEditState (Edit& edit)
{
    flushPluginStates (edit);
}

std::shared_ptr<PluginManager> Engine::makeDefaultPluginManager() const
{
    // The engine's own types registered, the scanned list not kept between runs.
    auto pm = std::make_shared<PluginManager>();
    pm->initialise();
    return pm;
}

std::shared_ptr<DeviceManager> Engine::makeDefaultDeviceManager() const
{
    // ALSA and JACK, nothing opened until initialise().
    return std::make_shared<DeviceManager>();
}

} // namespace daw
