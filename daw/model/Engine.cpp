#include "daw/model/Engine.h"
#include "daw/devices/DeviceManager.h"
#include "daw/plugins/PluginManager.h"

namespace daw
{

Engine::Engine (juce::String name, std::unique_ptr<UIBehaviour> ui, std::unique_ptr<EngineBehaviour> behaviour)
    : applicationName (std::move (name)),
      uiBehaviour (ui != nullptr ? std::move (ui) : std::make_unique<UIBehaviour>()),
      engineBehaviour (behaviour != nullptr ? std::move (behaviour) : std::make_unique<EngineBehaviour>())
{
    audioFileFormatManager.registerBasicFormats();
}

Engine::~Engine()
{
    // Services of other layers may call back into the engine while they shut
    // down, so they go first, in the reverse order of their set-up.
    deviceManager.reset();
    pluginManager.reset();
}

PluginManager& Engine::getPluginManager() const
{
    // Without one handed over, the first use makes the default: the engine's
    // own types registered, the scanned list not kept between runs.
    if (pluginManager == nullptr)
    {
        pluginManager = std::make_shared<PluginManager>();
        pluginManager->initialise();
    }
    return *pluginManager;
}

void Engine::setPluginManager (std::shared_ptr<PluginManager> pm)
{
    pluginManager = std::move (pm);
}

DeviceManager& Engine::getDeviceManager() const
{
    // Without one handed over, the first use makes the default (ALSA and
    // JACK, nothing opened until initialise()).
    if (deviceManager == nullptr)
        deviceManager = std::make_shared<DeviceManager>();
    return *deviceManager;
}

void Engine::setDeviceManager (std::shared_ptr<DeviceManager> dm)
{
    deviceManager = std::move (dm);
}

} // namespace daw
