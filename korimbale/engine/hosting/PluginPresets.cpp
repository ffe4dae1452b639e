// Presets of hosted plug-ins: the program list of a plug-in type (an LV2
// plug-in's presets, from its bundle and the person's own LV2 folder, are
// its programs), then a VST3 plug-in's preset files from the standard VST3
// preset folders; and choosing one on a plug-in in a chain.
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

#include <algorithm>

namespace
{
// A preset file bigger than this is no preset.
constexpr juce::int64 maxPresetFileBytes = 64 * 1024 * 1024;
constexpr int maxPresetFiles = 4096;

/** The folders a VST3 plug-in's preset files live in on Linux, the person's
    own first: <root>/<vendor>/<plug-in name> under ~/.vst3/presets,
    /usr/share/vst3/presets, /usr/local/share/vst3/presets and the
    program's own vst3/presets. The vendor and name come from the plug-in:
    one that would leave its root (a separator, "." or "..") gives none. */
std::vector<juce::File> vst3PresetFolders (const juce::PluginDescription& d)
{
    auto part = [] (const juce::String& text) -> juce::String {
        const auto t = text.trim();
        if (t.isEmpty() || t == "." || t == ".." || t.containsAnyOf ("/\\") || t.containsChar (0))
            return {};
        return t;
    };
    const auto vendor = part (d.manufacturerName), name = part (d.name);
    if (d.pluginFormatName != "VST3" || vendor.isEmpty() || name.isEmpty())
        return {};
    const juce::File roots[] { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/presets"),
                               juce::File ("/usr/share/vst3/presets"), juce::File ("/usr/local/share/vst3/presets"),
                               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("vst3/presets") };
    std::vector<juce::File> folders;
    for (const auto& root : roots)
        folders.push_back (root.getChildFile (vendor).getChildFile (name));
    return folders;
}

/** The .vstpreset files of those folders (their sub-folders too), each
    folder's sorted, in the order of the folders. */
std::vector<juce::File> vst3PresetFiles (const juce::PluginDescription& d)
{
    std::vector<juce::File> files;
    for (const auto& folder : vst3PresetFolders (d))
    {
        if (! folder.isDirectory())
            continue;
        auto found = folder.findChildFiles (juce::File::findFiles, true, "*.vstpreset");
        found.sort();
        for (const auto& f : found)
            if ((int) files.size() < maxPresetFiles)
                files.push_back (f);
    }
    return files;
}
/** The plug-in's programs in the order the preset list gives them: their
    own order, but an LV2 plug-in's by name, since two instances of one LV2
    plug-in need not list its presets in the same order (the number a
    person chose from the list must name the same preset on the instance in
    the chain). Each: the name and the instance's own program number. */
std::vector<std::pair<juce::String, int>> programsInListOrder (daw::ExternalPlugin& external)
{
    std::vector<std::pair<juce::String, int>> programs;
    auto* instance = external.getAudioPluginInstance();
    for (int j = 0; j < external.getNumPrograms(); ++j)
    {
        auto programName = external.getProgramName (j);
        if (programName.isEmpty() && instance != nullptr)
            programName = instance->getProgramName (j);
        if (programName.isEmpty())
            programName = "Unnamed";
        programs.emplace_back (programName, j);
    }
    if (external.getPluginDescription().pluginFormatName == "LV2")
        std::stable_sort (programs.begin(), programs.end(), [] (const auto& a, const auto& b) {
            return a.first.compareNatural (b.first) < 0;
        });
    return programs;
}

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
            // Names are read without switching programs: the temporary
            // instance keeps the program it has.
            const auto programs = programsInListOrder (*external);
            const int count = (int) programs.size();
            for (int j = 0; j < count; ++j)
            {
                zorvi::ordered_json entry;
                entry["index"] = j;
                entry["name"] = programs[(size_t) j].first.toStdString();
                list.push_back (std::move (entry));
            }
            if (count > 0)
                ZORVI_LOG (prefix << "Found " << count << " presets for plugin: " << name);
            // Preset files after the programs, numbered on from them.
            const auto files = vst3PresetFiles (*description);
            for (size_t f = 0; f < files.size(); ++f)
            {
                zorvi::ordered_json entry;
                entry["index"] = count + (int) f;
                entry["name"] = files[f].getFileNameWithoutExtension().toStdString();
                entry["file"] = files[f].getFullPathName().toStdString();
                list.push_back (std::move (entry));
            }
            if (! files.empty())
                ZORVI_LOG (prefix << "Found " << (int) files.size() << " preset files for plugin: " << name);
            if (list.empty())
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
            if (const auto files = vst3PresetFiles (external->getPluginDescription());
                presetIndex - programs < (int) files.size() && presetIndex - programs >= 0)
                return loadPresetFile (*external, files[(size_t) (presetIndex - programs)], options.messageThreadWaitMs, prefix,
                                       zorvi::textOf (trackId), target->location);
        if (presetIndex >= programs)
        {
            if (programs > 0)
                ZORVI_LOG (prefix << "Preset index " << presetIndex << " is out of range (0-" << (programs - 1) << ")");
            else
                ZORVI_LOG (prefix << "Plugin has no presets: " << external->getName());
            return false;
        }
        const auto program = programsInListOrder (*external)[(size_t) presetIndex];
        external->setCurrentProgram (program.second, true);
        const auto& programName = program.first;
        ZORVI_LOG (prefix << "Successfully set preset " << presetIndex << " (" << programName << ") on plugin: " << external->getName()
                          << " on " << target->location << " " << zorvi::textOf (trackId));
        return true;
    });
}
