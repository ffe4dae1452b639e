#pragma once

#include "daw/plugins/Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>

namespace daw
{

/**
    The engine's registry of plug-in types and of the external plug-ins
    installed on the machine.

    Built-in types are registered by their xml type name (the "type" stored
    in sessions). External plug-ins (VST3 and LV2) are found by scanning into
    a juce::KnownPluginList, which is saved to its file (atomically) on every
    change, and are created as ExternalPlugin (type "vst").
*/
class PluginManager : private juce::ChangeListener
{
public:
    struct BuiltInType
    {
        explicit BuiltInType (juce::String t) : type (std::move (t)) {}
        virtual ~BuiltInType() = default;
        const juce::String type;
        virtual Plugin::Ptr create (const PluginCreationInfo&) = 0;
    };

    template <typename PluginClass>
    struct BuiltInTypeBase : BuiltInType
    {
        BuiltInTypeBase() : BuiltInType (PluginClass::xmlTypeName) {}
        Plugin::Ptr create (const PluginCreationInfo& info) override { return new PluginClass (info); }
    };

    /** `knownPluginListFile` keeps the scanned list between runs (empty: not kept). */
    explicit PluginManager (juce::File knownPluginListFile = {});
    ~PluginManager() override;

    /** Adds the VST3 and LV2 formats, reads the saved list and registers the
        engine's own types (volume and pan, level meter, VCA, rack, chorus,
        phaser, delay, low/high-pass, pitch shifter, reverb, compressor,
        four-band equaliser, sampler). */
    void initialise();

    template <typename PluginClass>
    void createBuiltInType()
    {
        registerBuiltInType (std::make_unique<BuiltInTypeBase<PluginClass>>());
    }
    /** A later registration of the same name replaces the earlier one. */
    void registerBuiltInType (std::unique_ptr<BuiltInType>);
    bool isBuiltInType (const juce::String& type) const;
    juce::StringArray getBuiltInTypeNames() const;

    /** Whether a "type" names an external plug-in: "vst" and the external
        format names ("VST3", "LV2", ...). */
    static bool isExternalType (const juce::String& type);

    /** A new plug-in with a fresh element and id, outside any list: "vst" (or
        an external format name) makes an ExternalPlugin of the description,
        a registered name makes that type. Null for an unknown type. */
    Plugin::Ptr createNewPlugin (Edit&, const juce::String& type, const juce::PluginDescription&);
    /** The object of an existing (or new) PLUGIN element, by its "type". */
    Plugin::Ptr createPlugin (Edit&, const juce::ValueTree& pluginState, bool isNew);

    //==============================================================================
    juce::AudioPluginFormatManager pluginFormatManager;
    juce::KnownPluginList knownPluginList;

    /** The user's and the system's folders of a format on this machine. */
    static juce::FileSearchPath getDefaultSearchPath (const juce::String& formatName);

    struct ScanResult
    {
        int filesScanned = 0;
        juce::StringArray failedFiles;
    };
    /** Scans one format's folders into the known list (not rescanning what is
        listed and unchanged; an LV2 plug-in, known by its URI, is read once).
        A plug-in that crashed a previous scan is in the dead-man's-pedal
        file and gets blacklisted. */
    ScanResult scanFormat (const juce::String& formatName, const juce::FileSearchPath&,
                           std::function<void (const juce::String&)> progress = {});
    /** VST3 then LV2, each over its default folders. */
    void scanForPlugins (std::function<void (const juce::String&)> progress = {});

    juce::AudioPluginFormat* findFormat (const juce::String& formatName) const;
    /** The first known description with this exact name (any format). */
    std::optional<juce::PluginDescription> findDescription (const juce::String& name) const;

    /** Loads a hosted instance; null with the reason in `error`. */
    std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::PluginDescription&, double sampleRate,
                                                                     int blockSize, juce::String& error);

    /** Scans each VST3 file in a child process (`scanner`, run as
        scanner <format> <file> <result file>) that must finish within
        timeoutMs: a plug-in that crashes or hangs there is blacklisted, and
        the blacklist is kept with the list, so it is skipped from then on.
        LV2 is read from its metadata without loading code, in this process.
        Without a scanner program VST3 files are loaded in this process, and
        only the dead-man's-pedal file protects the next start. */
    void setOutOfProcessScanner (const juce::File& scanner, int timeoutMs);
    juce::File getOutOfProcessScanner() const { return scannerProgram; }

    juce::File getKnownPluginListFile() const { return listFile; }
    juce::File getDeadMansPedalFile() const;
    /** Writes the known list now (atomically). */
    bool saveKnownPluginList();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    ScanResult scanListedOnce (juce::AudioPluginFormat&, const juce::FileSearchPath&, std::function<void (const juce::String&)> progress);

    juce::File listFile;
    juce::File scannerProgram;
    std::map<juce::String, std::unique_ptr<BuiltInType>> builtInTypes;
    bool initialised = false;
    bool loadingList = false;

    JUCE_DECLARE_NON_COPYABLE (PluginManager)
};

} // namespace daw
