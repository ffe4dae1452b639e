/*
 * Holds what the engine's layers share: behaviours, audio formats, remembered file headers and two
 * services. A service getter fills an empty slot through a virtual makeDefault function, so one
 * handed over earlier is used instead. The remembered headers have their own lock; the service
 * slots have none.
 */
#include "daw/model/EngineContext.h"
#include "daw/model/FileStamp.h"
#include "daw/model/SndfileAudioFormat.h"
#include "daw/rt/WorkerPool.h"

namespace daw
{

EngineContext::EngineContext (juce::String name, std::unique_ptr<UIBehaviour> ui, std::unique_ptr<EngineBehaviour> behaviour)
    : applicationName (std::move (name)),
      uiBehaviour (ui != nullptr ? std::move (ui) : std::make_unique<UIBehaviour>()),
      engineBehaviour (behaviour != nullptr ? std::move (behaviour) : std::make_unique<EngineBehaviour>())
{
    registerAudioFileFormats (audioFileFormatManager);
}

EngineContext::~EngineContext()
{
    // Does nothing for services already released, since resetting an empty shared_ptr has no
    // effect.
    releaseServices();
}

void EngineContext::releaseServices()
{
    // Services of other layers may call back into the engine while they shut
    // down, so they go first, in the reverse order of their set-up.
    deviceManager.reset();
    pluginManager.reset();
}

EngineContext::AudioFileInfo EngineContext::getAudioFileInfo (const juce::File& file)
{
    // Taken before the file is read: if the file changes meanwhile, the stored stamp no longer
    // matches and the next call reads it again.
    const auto stamp = fileStampOf (file);
    if (! stamp)
        return {};
    const auto path = file.getFullPathName();
    const auto size = stamp->size;
    const auto modified = juce::Time (stamp->modifiedMs);

    {
        // Held for the lookup only, so a slow open doesn't block other threads. Two threads may
        // then read the same file, and the later result replaces the earlier.
        const juce::ScopedLock sl (audioFileInfoLock);
        if (auto it = audioFileInfos.find (path); it != audioFileInfos.end() && it->second.size == size && it->second.modified == modified)
            return it->second.info;
    }

    AudioFileInfo info;
    std::unique_ptr<juce::AudioFormatReader> reader (audioFileFormatManager.createReaderFor (file));
    if (reader != nullptr && reader->sampleRate > 0 && reader->numChannels > 0)
    {
        info.valid = true;
        info.lengthInSamples = reader->lengthInSamples;
        info.numChannels = (int) reader->numChannels;
        info.bitsPerSample = (int) reader->bitsPerSample;
        info.sampleRate = reader->sampleRate;
    }

    const juce::ScopedLock sl (audioFileInfoLock);
    // A file that gave no usable reader is stored too, with valid false, and isn't opened again
    // until its size or time changes.
    audioFileInfos[path] = { size, modified, info };
    return info;
}

PluginManager& EngineContext::getPluginManager() const
{
    if (pluginManager == nullptr)
        pluginManager = makeDefaultPluginManager();
    return *pluginManager;
}

void EngineContext::setPluginManager (std::shared_ptr<PluginManager> pm)
{
    // After a null pointer is set, the next getPluginManager makes a default again.
    pluginManager = std::move (pm);
}

int EngineContext::getNumAudioWorkers() const noexcept
{
    if (numAudioWorkers >= 0)
        return numAudioWorkers;
    return WorkerPool::defaultNumWorkers();
}

DeviceManager& EngineContext::getDeviceManager() const
{
    if (deviceManager == nullptr)
        deviceManager = makeDefaultDeviceManager();
    return *deviceManager;
}

void EngineContext::setDeviceManager (std::shared_ptr<DeviceManager> dm)
{
    deviceManager = std::move (dm);
}

} // namespace daw
