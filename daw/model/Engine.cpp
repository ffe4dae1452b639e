#include "daw/model/Engine.h"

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
    jassert (pluginManager != nullptr);
    return *pluginManager;
}

void Engine::setPluginManager (std::shared_ptr<PluginManager> pm)
{
    pluginManager = std::move (pm);
}

DeviceManager& Engine::getDeviceManager() const
{
    jassert (deviceManager != nullptr);
    return *deviceManager;
}

void Engine::setDeviceManager (std::shared_ptr<DeviceManager> dm)
{
    deviceManager = std::move (dm);
}

} // namespace daw
