// Presets of hosted plug-ins: the program list of a plug-in type (an LV2
// plug-in's presets, from its bundle and the person's own LV2 folder, are
// its programs), then a VST3 plug-in's preset files from the standard VST3
// preset folders, programs found by probing a plug-in that reports none,
// and the patch folders of the synthesiser that takes its patches by bank
// select and program change; and choosing one on a plug-in in a chain.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"
#include "editing/MessageThread.h"
#include "hosting/PluginPrograms.h"
#include "hosting/PluginTargets.h"
#include "hosting/PresetFolders.h"

#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

#include <algorithm>

namespace
{
// A preset file bigger than this is no preset.
constexpr juce::int64 maxPresetFileBytes = 64 * 1024 * 1024;

/** Gives the plug-in the state a .vstpreset file holds. */
bool loadPresetFile (daw::ExternalPlugin& external, const juce::File& file, int messageThreadWaitMs, const juce::String& prefix,
                     const juce::String& trackText, const juce::String& location)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
    {
        ZORVI_LOG (prefix << "Preset file does not exist: " << file.getFullPathName());
        return false;
    }
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        ZORVI_LOG (prefix << "Failed to read preset file: " << file.getFullPathName());
        return false;
    }
    // The instance takes its new state on the message thread, as it takes any.
    const bool loaded = zorvi::callOnMessageThread<bool> ("setPluginPreset", messageThreadWaitMs, false, [&] {
        auto* instance = external.getAudioPluginInstance();
        struct Loader final : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock& bytes;
            bool taken = false;
            explicit Loader (const juce::MemoryBlock& b) : bytes (b) {}
            void visitVST3Client (const VST3Client& c) override { taken = c.setPreset (bytes); }
        } loader (data);
        if (instance != nullptr)
            instance->getExtensions (loader);
        if (! loader.taken)
            return false;
        external.flushPluginStateToValueTree();
        external.changed();
        return true;
    });
    if (! loaded)
    {
        ZORVI_LOG (prefix << "The plugin did not take the preset file: " << file.getFullPathName());
        return false;
    }
    ZORVI_LOG (prefix << "Successfully loaded preset file " << file.getFileNameWithoutExtension() << " on plugin: " << external.getName()
                      << " on " << location << " " << trackText);
    return true;
}

/** The synthesiser's base folders on this machine, or the ones the engine
    was given. */
std::vector<juce::File> patchBases (const ZorviEngine::Options& o)
{
    return zorvi::presets::patchBaseFolders (o.userDocumentsFolder == juce::File() ? zorvi::presets::userDocumentsFolder() : o.userDocumentsFolder,
                                             o.systemDataFolder);
}

zorvi::ordered_json programEntry (int index, const juce::String& name)
{
    zorvi::ordered_json entry;
    entry["index"] = index;
    entry["name"] = name.toStdString();
    return entry;
}

/** "AudioUnit", "VST3", "VST" or "LV2"; "Unknown" for any other. */
juce::String formatWord (const juce::String& format)
{
    for (auto* f : { "AudioUnit", "VST3", "VST", "LV2" })
        if (format == f)
            return format;
    return "Unknown";
}

/** Selects a patch of the synthesiser's folders: bank select (only for a
    bank above 0) and program change on channel 1, handed to the plug-in's
    instance at the start of a block. */
bool selectPatch (daw::ExternalPlugin& external, int presetIndex, const std::vector<zorvi::presets::Patch>& patches, const juce::String& prefix)
{
    ZORVI_LOG (prefix << "Using MIDI program change for Surge XT, index: " << presetIndex);
    if (patches.empty())
    {
        ZORVI_LOG (prefix << "No presets found for Surge XT");
        return false;
    }
    if (presetIndex >= (int) patches.size())
    {
        ZORVI_LOG (prefix << "Preset index " << presetIndex << " is out of range for Surge XT presets");
        return false;
    }
    const auto& patch = patches[(size_t) presetIndex];
    ZORVI_LOG (prefix << "Surge XT preset: " << patch.name << ", Bank: " << patch.bank << ", Program: " << patch.program);
    if (external.getAudioPluginInstance() == nullptr)
    {
        ZORVI_LOG (prefix << "Failed to get plugin instance for Surge XT");
        return false;
    }
    std::vector<juce::MidiMessage> messages;
    if (patch.bank > 0)
    {
        messages.push_back (juce::MidiMessage::controllerEvent (1, 0, patch.bank));
        messages.push_back (juce::MidiMessage::controllerEvent (1, 32, 0));
        ZORVI_LOG (prefix << "Added MIDI bank select to buffer: " << patch.bank);
    }
    messages.push_back (juce::MidiMessage::programChange (1, patch.program));
    ZORVI_LOG (prefix << "Added MIDI program change to buffer: channel=1, program=" << patch.program);
    // Only this plug-in is given them: sent to the default MIDI input they
    // would reach every instrument that listens to it.
    if (! external.sendMidiToInstance (messages))
    {
        ZORVI_LOG (prefix << "The plugin's MIDI queue is full; the preset was not selected: " << external.getName());
        return false;
    }
    ZORVI_LOG (prefix << "Successfully processed MIDI messages for Surge XT preset " << presetIndex << " (" << patch.name << ")");
    return true;
}
} // namespace

std::string ZorviEngine::getPluginPresets (const char* pluginName)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "getPluginPresets", std::string ("[]"), [&]() -> std::string {
        const auto prefix = zorvi::methodPrefix ("getPluginPresets");
        if (getEngine() == nullptr || getEdit() == nullptr)
        {
            ZORVI_LOG (prefix << "Engine not initialized");
            return "[]";
        }
        if (zorvi::isEmptyText (pluginName))
        {
            ZORVI_LOG (prefix << "Plugin name is required");
            return "[]";
        }
        const auto name = zorvi::textOf (pluginName);
        auto& pm = getEngine()->getPluginManager();
        auto description = zorvi::findKnownDescription (pm, name);
        if (! description)
        {
            ZORVI_LOG (prefix << "Plugin description not found: " << name);
            return "[]";
        }
        if (zorvi::presets::isPatchFolderSynth (name))
            if (const auto patches = zorvi::presets::patchFolderPatches (patchBases (options), prefix); ! patches.empty())
            {
                zorvi::ordered_json list = zorvi::ordered_json::array();
                for (const auto& patch : patches)
                {
                    auto entry = programEntry ((int) list.size(), patch.name);
                    entry["bank"] = patch.bank;
                    entry["program"] = patch.program;
                    list.push_back (std::move (entry));
                }
                return zorvi::writeJson (list, zorvi::documentDigits);
            }
        return zorvi::callOnMessageThread<std::string> ("getPluginPresets", options.messageThreadWaitMs, "[]", [&]() -> std::string {
            ZORVI_LOG (prefix << "Creating temporary plugin instance for: " << name);
            auto plugin = pm.createNewPlugin (*getEdit(), zorvi::pluginTypeForFormat (description->pluginFormatName), *description);
            if (plugin == nullptr)
            {
                ZORVI_LOG (prefix << "Failed to create plugin instance: " << name);
                return "[]";
            }
            // Whatever the answer, the temporary plug-in goes with it.
            struct Dropped
            {
                daw::Plugin::Ptr& plugin;
                daw::Edit& edit;
                ~Dropped()
                {
                    plugin = nullptr;
                    getPluginCache (edit).purgeUnusedPlugins();
                }
            } dropped { plugin, *getEdit() };
            plugin->initialiseFully();
            auto* external = dynamic_cast<daw::ExternalPlugin*> (plugin.get());
            if (external == nullptr)
            {
                ZORVI_LOG (prefix << "Plugin is not an external plugin, presets not supported: " << name);
                return "[]";
            }
            auto* instance = external->getAudioPluginInstance();
            if (instance == nullptr)
            {
                ZORVI_LOG (prefix << "Failed to get plugin instance: " << name);
                return "[]";
            }
            // Some plug-ins name their programs only once they have been
            // prepared to play.
            if (instance->getSampleRate() <= 0.0 || instance->getBlockSize() <= 0)
            {
                instance->setRateAndBufferSizeDetails (44100.0, 512);
                instance->prepareToPlay (44100.0, 512);
            }
            zorvi::ordered_json list = zorvi::ordered_json::array();
            const auto programs = zorvi::presets::namedPrograms (*external);
            for (const auto& program : programs)
                list.push_back (programEntry (program.index, program.name));
            if (! programs.empty())
                ZORVI_LOG (prefix << "Found " << (int) programs.size() << " presets for plugin: " << name);
            // Preset files after the programs, numbered on from them.
            const auto files = zorvi::presets::vst3PresetFiles (*description);
            for (size_t f = 0; f < files.size(); ++f)
            {
                auto entry = programEntry ((int) programs.size() + (int) f, files[f].getFileNameWithoutExtension());
                entry["file"] = files[f].getFullPathName().toStdString();
                list.push_back (std::move (entry));
            }
            if (! files.empty())
                ZORVI_LOG (prefix << "Found " << (int) files.size() << " preset files for plugin: " << name);
            // Probing only where the list is otherwise empty: an entry found
            // so is named by its program number, which must not be taken
            // for the number of a preset file.
            if (list.empty())
            {
                ZORVI_LOG (prefix << "getNumPrograms() returned 0, trying program discovery for: " << name << " (format: "
                                  << description->pluginFormatName << ")");
                const auto found = zorvi::presets::discoverPrograms (*instance);
                for (const auto& program : found)
                    list.push_back (programEntry (program.index, program.name));
                if (! found.empty())
                    ZORVI_LOG (prefix << "Discovered " << (int) found.size() << " presets for plugin: " << name);
            }
            if (list.empty())
            {
                ZORVI_LOG (prefix << "Trying file-based preset discovery for: " << name);
                ZORVI_LOG (prefix << "No presets found for plugin: " << name << " (format: " << description->pluginFormatName
                                  << "). Plugin may use file-based presets in an unknown location or custom preset system.");
            }
            return zorvi::writeJson (list, zorvi::documentDigits);
        });
    });
}

bool ZorviEngine::setPluginPreset (const char* trackId, const char* pluginId, int presetIndex)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "setPluginPreset", false, [&]() -> bool {
        const auto prefix = zorvi::methodPrefix ("setPluginPreset");
        if (getEngine() == nullptr || getEdit() == nullptr)
        {
            ZORVI_LOG (prefix << "Engine not initialized");
            return false;
        }
        if (zorvi::isEmptyText (trackId))
        {
            ZORVI_LOG (prefix << "Invalid track ID provided");
            return false;
        }
        if (zorvi::isEmptyText (pluginId))
        {
            ZORVI_LOG (prefix << "Invalid plugin ID provided");
            return false;
        }
        if (presetIndex < 0)
        {
            ZORVI_LOG (prefix << "Invalid preset index: " << presetIndex);
            return false;
        }
        auto target = zorvi::lookupPluginTarget (*this, trackId, zorvi::textOf (pluginId), prefix);
        if (! target)
            return false;
        auto* external = dynamic_cast<daw::ExternalPlugin*> (target->plugin.get());
        if (external == nullptr)
        {
            ZORVI_LOG (prefix << "Plugin is not an external plugin, presets not supported: " << target->plugin->getName());
            return false;
        }
        external->initialiseFully();
        ZORVI_LOG (prefix << "Plugin format: " << formatWord (external->getPluginDescription().pluginFormatName)
                          << ", Plugin name: " << external->getName());
        const int programs = external->getNumPrograms();
        if (presetIndex < programs)
        {
            const auto program = zorvi::presets::programsInListOrder (*external)[(size_t) presetIndex];
            external->setCurrentProgram (program.second, true);
            ZORVI_LOG (prefix << "Successfully set preset " << presetIndex << " (" << program.first << ") on plugin: " << external->getName()
                              << " on " << target->location << " " << zorvi::textOf (trackId));
            return true;
        }
        // The synthesiser's patches are the list only when its folders hold
        // any; without them its list is the one of any other plug-in.
        if (zorvi::presets::isPatchFolderSynth (external->getName()))
            if (const auto patches = zorvi::presets::patchFolderPatches (patchBases (options), prefix); ! patches.empty())
                return selectPatch (*external, presetIndex, patches, prefix);
        if (const auto files = zorvi::presets::vst3PresetFiles (external->getPluginDescription()); presetIndex - programs < (int) files.size())
            return loadPresetFile (*external, files[(size_t) (presetIndex - programs)], options.messageThreadWaitMs, prefix, zorvi::textOf (trackId),
                                   target->location);
        if (programs > 0)
            ZORVI_LOG (prefix << "Preset index " << presetIndex << " is out of range (0-" << (programs - 1) << ")");
        else
            ZORVI_LOG (prefix << "Plugin has no presets: " << external->getName());
        return false;
    });
}
