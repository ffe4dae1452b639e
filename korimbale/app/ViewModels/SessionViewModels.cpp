/*
 * Connects one window's view models to the engine in steps: construction passes it to the library,
 * `wire` to the transport, mixer and arrangement, and `bindAssistant` hands the prompt pointers to
 * those same models.
 */
#include "SessionViewModels.h"

#include "../Engine/ZorviEngineManager.h"

namespace korimbale
{

SessionViewModels::SessionViewModels (ZorviEngineManager& e) : library (e),
                                                               engine (e) {}

void SessionViewModels::wire (std::optional<juce::File> sessionFile)
{
    transport.setEngineManager (engine);
    transport.setEditViewModel (edit);
    mixer.setEngineManager (engine);
    mixer.setEditViewModel (edit);
    // Also hands the engine to the MIDI store, before the timeline comes.
    edit.setEngineManager (engine);
    edit.timelineContent().setSessionURL (std::move (sessionFile));
}

void SessionViewModels::bindAssistant (std::optional<std::string> sessionName, SelectionContextManager* selection)
{
    prompt.setDependencies (&engine, &mixer, &edit, &transport, std::move (sessionName), selection);
}

void SessionViewModels::updateMetersActive()
{
    // One visible mixer is enough; otherwise the call returns and leaves meters already running as
    // they are.
    if (! layout.isMixerVisible && ! layout.showMixerOnEdit)
        return;
    if (! edit.isEngineReady.get())
        return;
    mixer.startMeterUpdates();
}

} // namespace korimbale
