// Presets of hosted plug-ins: the program list of a plug-in type, and
// choosing a program on a plug-in in a chain.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"
#include "editing/MessageThread.h"
#include "hosting/PluginTargets.h"

#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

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
        return zorvi::callOnMessageThread<std::string> ("getPluginPresets", options.messageThreadWaitMs, "[]", [&]() -> std::string {
            ZORVI_LOG (prefix << "Creating temporary plugin instance for: " << name);
            auto plugin = pm.createNewPlugin (*getEdit(), zorvi::pluginTypeForFormat (description->pluginFormatName), *description);
            if (plugin == nullptr)
            {
                ZORVI_LOG (prefix << "Failed to create plugin instance: " << name);
                return "[]";
            }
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
            zorvi::ordered_json list = zorvi::ordered_json::array();
            const int count = external->getNumPrograms();
            if (count > 0)
            {
                // Names are read without switching programs: the temporary
                // instance keeps the program it has.
                for (int j = 0; j < count; ++j)
                {
                    auto programName = external->getProgramName (j);
                    if (programName.isEmpty())
                        programName = instance->getProgramName (j);
                    if (programName.isEmpty())
                        programName = "Unnamed";
                    zorvi::ordered_json entry;
                    entry["index"] = j;
                    entry["name"] = programName.toStdString();
                    list.push_back (std::move (entry));
                }
                ZORVI_LOG (prefix << "Found " << count << " presets for plugin: " << name);
            }
            else
            {
                ZORVI_LOG (prefix << "No presets found for plugin: " << name << " (format: " << description->pluginFormatName
                                  << "). Plugin may use file-based presets in an unknown location or custom preset system.");
            }
            plugin = nullptr;
            getPluginCache (*getEdit()).purgeUnusedPlugins();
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
        const auto format = external->getPluginDescription().pluginFormatName;
        ZORVI_LOG (prefix << "Plugin format: " << (format == "VST3" || format == "LV2" || format == "VST" ? format : juce::String ("Unknown"))
                          << ", Plugin name: " << external->getName());
        const int programs = external->getNumPrograms();
        if (presetIndex >= programs)
        {
            if (programs > 0)
                ZORVI_LOG (prefix << "Preset index " << presetIndex << " is out of range (0-" << (programs - 1) << ")");
            else
                ZORVI_LOG (prefix << "Plugin has no presets: " << external->getName());
            return false;
        }
        external->setCurrentProgram (presetIndex, true);
        auto programName = external->getProgramName (presetIndex);
        if (programName.isEmpty())
            programName = "Unnamed";
        ZORVI_LOG (prefix << "Successfully set preset " << presetIndex << " (" << programName << ") on plugin: " << external->getName()
                          << " on " << target->location << " " << zorvi::textOf (trackId));
        return true;
    });
}
