/*
 * Turns PLUGIN elements into plug-in objects, either hosted or of a built-in type registered by
 * name, and maintains the saved list of hosted plug-ins found by scanning. initialise has to run
 * first, since it adds the formats, reads the list and registers the built-in types. New plug-ins
 * take a detour through the Edit's PluginCache, which gives the element an id, calls back into
 * createPlugin and stores the result. Scans fill knownPluginList, through a child process where
 * one is set, and its changes are written back to the list file.
 */
#include "PluginManager.h"

#include "daw/model/AtomicFile.h"
#include "daw/model/Edit.h"
#include "daw/model/Identifiers.h"
#include "daw/model/XmlReader.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/DynamicsAndEqPlugins.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/Rack.h"

#include <set>
#include "daw/plugins/ReverbPlugin.h"
#include "daw/plugins/SamplerPlugin.h"

namespace daw
{

PluginManager::PluginManager (juce::File file) : listFile (std::move (file)) {}

PluginManager::~PluginManager()
{
    knownPluginList.removeChangeListener (this);
}

void PluginManager::initialise()
{
    // A second run would add the default formats and the change listener again.
    if (initialised)
        return;
    initialised = true;

    pluginFormatManager.addDefaultFormats();

    // A list that cannot be read is dropped: it only saves rescanning. It is
    // read like a session file, within limits and without a document type.
    if (listFile.existsAsFile())
    {
        juce::String error;
        if (auto xml = readXmlAsElement (listFile.loadFileAsString(), error))
        {
            const juce::ScopedValueSetter<bool> svs (loadingList, true);
            knownPluginList.recreateFromXml (*xml);
        }
    }
    // Added after the list has been read, so reading it does not set off a save of the same
    // contents.
    knownPluginList.addChangeListener (this);

    createBuiltInType<VolumeAndPanPlugin>();
    createBuiltInType<LevelMeterPlugin>();
    createBuiltInType<VCAPlugin>();
    createBuiltInType<RackInstance>();
    createBuiltInType<ChorusPlugin>();
    createBuiltInType<PhaserPlugin>();
    createBuiltInType<DelayPlugin>();
    createBuiltInType<LowPassPlugin>();
    createBuiltInType<PitchShiftPlugin>();
    createBuiltInType<ReverbPlugin>();
    createBuiltInType<CompressorPlugin>();
    createBuiltInType<EqualiserPlugin>();
    createBuiltInType<SamplerPlugin>();
}

void PluginManager::registerBuiltInType (std::unique_ptr<BuiltInType> t)
{
    if (t == nullptr || t->type.isEmpty())
        return;
    const auto name = t->type;
    // A type registered again under the same name replaces the earlier one.
    builtInTypes[name] = std::move (t);
}

bool PluginManager::isBuiltInType (const juce::String& type) const
{
    return builtInTypes.count (type) > 0;
}

juce::StringArray PluginManager::getBuiltInTypeNames() const
{
    juce::StringArray r;
    for (auto& [name, t] : builtInTypes)
        r.add (name);
    return r;
}

// Case is ignored, so "VST3" and "vst3" both count as hosted.
bool PluginManager::isExternalType (const juce::String& type)
{
    for (auto* t : { "vst", "vst3", "lv2", "ladspa", "audiounit" })
        if (type.equalsIgnoreCase (t))
            return true;
    return false;
}

// Only constructs the object. Storing it and calling initialiseFully are left to PluginCache, so a
// direct caller gets a plug-in that the cache does not know.
Plugin::Ptr PluginManager::createPlugin (Edit& edit, const juce::ValueTree& v, bool isNew)
{
    if (! v.hasType (IDs::PLUGIN))
        return {};
    const auto type = v[IDs::type].toString();
    PluginCreationInfo info { edit, v, isNew };

    // Hosted names are tested first, so a built-in type registered as "vst3" would not be reached.
    if (isExternalType (type))
        return new ExternalPlugin (info);

    auto it = builtInTypes.find (type);
    if (it == builtInTypes.end())
        return {}; // unknown types keep their element untouched
    return it->second->create (info);
}

Plugin::Ptr PluginManager::createNewPlugin (Edit& edit, const juce::String& type, const juce::PluginDescription& desc)
{
    juce::ValueTree v;
    if (isExternalType (type))
        v = ExternalPlugin::create (desc);
    else if (isBuiltInType (type))
        v = juce::ValueTree (IDs::PLUGIN, { { IDs::type, type } });
    else
        return {};

    // Up to here only an element exists. The cache writes its id and calls createPlugin with isNew
    // set to true.
    return getPluginCache (edit).createNewPlugin (v);
}

//==============================================================================
namespace
{
/** Loads nothing into this process: each VST3 file is looked into by a child
    process, which may crash or hang without harm. */
class ChildProcessScanner final : public juce::KnownPluginList::CustomScanner
{
public:
    ChildProcessScanner (juce::File program, int timeout) : scanner (std::move (program)),
                                                            timeoutMs (timeout) {}

    // KnownPluginList blacklists a file when this answers false, so a failed start, a timeout or a
    // bad exit code keeps the file out of later scans. Answering true with no descriptions means
    // the file was read but held no plug-in.
    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override
    {
        if (format.isTrivialToScan())
        {
            // Metadata only (LV2): nothing of the plug-in runs.
            format.findAllTypesForFile (result, fileOrIdentifier);
            return true;
        }

        // The child writes its findings here. The file is deleted when `output` goes out of scope,
        // on each of the return paths below.
        const juce::TemporaryFile output (".xml");
        juce::ChildProcess child;
        // No pipes: a chatty plug-in can never fill one and stall the child.
        if (! child.start (juce::StringArray { scanner.getFullPathName(), format.getName(), fileOrIdentifier,
                                               output.getFile().getFullPathName() },
                           0))
            return false;
        if (! child.waitForProcessToFinish (timeoutMs))
        {
            // A plug-in that hangs would otherwise leave its child process running after the scan
            // has moved on.
            child.kill();
            return false;
        }
        if (child.getExitCode() != 0)
            return false;

        juce::String error;
        auto xml = readXmlAsElement (output.getFile().loadFileAsString(), error);
        // An exit code of 0 is not enough: the output must also parse and have PLUGINS as its
        // root.
        if (xml == nullptr || ! xml->hasTagName ("PLUGINS"))
            return false;
        for (auto* e : xml->getChildIterator())
        {
            auto d = std::make_unique<juce::PluginDescription>();
            // The array takes ownership on release. An element that is not a plug-in description
            // is skipped, and its object is deleted with the unique_ptr.
            if (d->loadFromXml (*e))
                result.add (d.release());
        }
        return true;
    }

private:
    const juce::File scanner;
    const int timeoutMs;
};
} // namespace

void PluginManager::setOutOfProcessScanner (const juce::File& scanner, int timeoutMs)
{
    scannerProgram = scanner;
    // Timeouts below 100 ms are raised to 100, so a value of 20 still gives the child a tenth of a
    // second. When the program does not exist, the null scanner returns JUCE to scanning inside
    // this process.
    if (scanner.existsAsFile())
        knownPluginList.setCustomScanner (std::make_unique<ChildProcessScanner> (scanner, juce::jmax (100, timeoutMs)));
    else
        knownPluginList.setCustomScanner (nullptr);
}

juce::FileSearchPath PluginManager::getDefaultSearchPath (const juce::String& formatName)
{
    if (formatName == "VST3")
        return juce::FileSearchPath ("~/.vst3/;/usr/lib/vst3/;/usr/local/lib/vst3/");
    if (formatName == "LV2")
        return juce::FileSearchPath ("~/.lv2;/usr/lib/lv2;/usr/local/lib/lv2;/usr/lib/x86_64-linux-gnu/lv2");
    return {};
}

juce::AudioPluginFormat* PluginManager::findFormat (const juce::String& formatName) const
{
    for (auto* f : pluginFormatManager.getFormats())
        if (f->getName() == formatName)
            return f;
    return nullptr;
}

// JUCE's directory scanner notes a plug-in in this file before loading it and takes it out
// afterwards, so a name left behind marks one that brought the program down. It lies beside the
// list file, or in the temporary folder when there is none.
juce::File PluginManager::getDeadMansPedalFile() const
{
    const auto folder = listFile != juce::File() ? listFile.getParentDirectory()
                                                 : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return folder.getChildFile ("RecentlyCrashedPluginsList");
}

PluginManager::ScanResult PluginManager::scanFormat (const juce::String& formatName, const juce::FileSearchPath& path,
                                                     std::function<void (const juce::String&)> progress)
{
    ScanResult result;
    auto* format = findFormat (formatName);
    if (format == nullptr)
        return result;

    // The scanner can only write its crash note if the folder exists.
    getDeadMansPedalFile().getParentDirectory().createDirectory();
    if (formatName == "LV2")
        return scanListedOnce (*format, path, std::move (progress));
    // The first true searches subfolders; the last one admits plug-ins that have to be
    // instantiated asynchronously.
    juce::PluginDirectoryScanner scanner (knownPluginList, *format, path, true, getDeadMansPedalFile(), true);
    juce::String name;
    for (;;)
    {
        // The true skips files whose entry in the list is up to date. With three files to read the
        // calls answer true, true and false, and the last one has still scanned a file, so the
        // counting comes before the exit test.
        const bool more = scanner.scanNextFile (true, name);
        if (name.isNotEmpty())
        {
            ++result.filesScanned;
            if (progress)
                progress (name);
        }
        if (! more)
            break;
    }
    result.failedFiles = scanner.getFailedFiles();
    saveKnownPluginList();
    return result;
}

PluginManager::ScanResult PluginManager::scanListedOnce (juce::AudioPluginFormat& format, const juce::FileSearchPath& path,
                                                         std::function<void (const juce::String&)> progress)
{
    // The LV2 format asks for every plug-in to be read again at every scan,
    // listed or not: 250 plug-ins took six seconds of every start. A plug-in
    // is known by its URI, so one already listed (or blacklisted) is not read
    // again; new ones are.
    ScanResult result;
    // Only entries of this format are gathered, since the identifiers compared below come from
    // this format alone.
    std::set<juce::String> listed;
    for (const auto& d : knownPluginList.getTypes())
        if (d.pluginFormatName == format.getName())
            listed.insert (d.fileOrIdentifier);
    const auto blacklisted = knownPluginList.getBlacklistedFiles();
    bool added = false;
    for (const auto& identifier : format.searchPathsForPlugins (path, true, false))
    {
        if (listed.count (identifier) != 0 || blacklisted.contains (identifier))
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        // The false asks for a real read, as listed identifiers have already been skipped above.
        knownPluginList.scanAndAddFile (identifier, false, found, format);
        ++result.filesScanned;
        // A plug-in that yields no description counts as scanned and as failed, and progress then
        // gets its identifier in place of a name.
        if (found.isEmpty())
            result.failedFiles.add (identifier);
        added = added || ! found.isEmpty();
        if (progress)
            progress (found.isEmpty() ? identifier : found[0]->name);
    }
    if (added)
        saveKnownPluginList();
    return result;
}

void PluginManager::scanForPlugins (std::function<void (const juce::String&)> progress)
{
    // `progress` is copied into each scan and not moved, because the second format needs it too.
    for (auto* name : { "VST3", "LV2" })
        scanFormat (name, getDefaultSearchPath (name), progress);
}

// The name must match exactly. When two formats offer the same name, the one listed first wins.
std::optional<juce::PluginDescription> PluginManager::findDescription (const juce::String& name) const
{
    for (const auto& d : knownPluginList.getTypes())
        if (d.name == name)
            return d;
    return std::nullopt;
}

std::unique_ptr<juce::AudioPluginInstance> PluginManager::createPluginInstance (const juce::PluginDescription& desc,
                                                                                double sampleRate, int blockSize,
                                                                                juce::String& error)
{
    error.clear();
    // Tested up front so that the message can name the missing format.
    if (findFormat (desc.pluginFormatName) == nullptr)
    {
        error = "The plug-in format \"" + desc.pluginFormatName + "\" is not available";
        return nullptr;
    }
    auto instance = pluginFormatManager.createPluginInstance (desc, sampleRate, blockSize, error);
    // Makes sure a null result comes with a message, even when the format gave none.
    if (instance == nullptr && error.isEmpty())
        error = "Could not load the plug-in \"" + desc.name + "\"";
    return instance;
}

bool PluginManager::saveKnownPluginList()
{
    // A manager built with an empty File keeps its list in memory only.
    if (listFile == juce::File())
        return false;
    auto xml = knownPluginList.createXml();
    if (xml == nullptr)
        return false;

    // A new file, flushed and renamed over the old one: a crash mid-write
    // keeps the old list.
    return replaceFileAtomically (listFile, [&xml] (juce::OutputStream& out) {
        xml->writeTo (out);
        return true;
    });
}

// Reached when knownPluginList reports a change, so additions and blacklistings are saved without
// the code that made them asking for it.
void PluginManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! loadingList)
        saveKnownPluginList();
}

} // namespace daw
