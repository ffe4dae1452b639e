#pragma once

#include "daw/model/EngineContext.h"

namespace daw
{

/** The root object of the edit engine: one per application. It owns the
    behaviours, the audio file formats and the per-engine services of the
    device and plug-in layers (EngineContext), and, as the one place that knows
    every layer, makes their defaults. Create it and every Edit on the message
    thread. */
class Engine : public EngineContext
{
public:
    Engine (juce::String applicationName,
            std::unique_ptr<UIBehaviour> uiBehaviour = nullptr,
            std::unique_ptr<EngineBehaviour> engineBehaviour = nullptr);
    ~Engine() override;

    void flushEditState (Edit&) override;

private:
    std::shared_ptr<PluginManager> makeDefaultPluginManager() const override;
    std::shared_ptr<DeviceManager> makeDefaultDeviceManager() const override;
};

} // namespace daw
